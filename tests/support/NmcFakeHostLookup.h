#ifndef NMC_FAKE_HOST_LOOKUP_H
#define NMC_FAKE_HOST_LOOKUP_H

#include <map>
#include <string>

#include "platform/NmcWinsock.h"

// A name service that answers from a table and counts its queries, so that tests
// resolve host names without a query leaving the machine. A test installs it with
// NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup>.
class NmcFakeHostLookup : public NmcHostLookup {
public:
    int LookupIPv4(const char* name, in_addr* address) override;

    // 8-bit host name to dotted address.
    std::map<std::string, std::string> names;
    int queries = 0;
};

#endif
