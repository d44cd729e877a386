#ifndef NMC_FUZZ_OFFLINE_LOOKUP_H
#define NMC_FUZZ_OFFLINE_LOOKUP_H

#include <arpa/inet.h>
#include <cstring>

#include "platform/NmcWinsock.h"

// A fuzzer must never send a query off the machine: names resolve from this table
// of one entry, "device" at 10.0.0.1.
class NmcFuzzOfflineLookup : public NmcHostLookup {
public:
    int LookupIPv4(const char* name, in_addr* address) override
    {
        if (std::strcmp(name, "device") != 0)
            return 0;
        address->s_addr = htonl(0x0A000001);
        return 1;
    }
};

#endif
