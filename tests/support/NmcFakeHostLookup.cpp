/*
 * Counts each lookup, then parses the mapped text into the address; an unknown name or unparsable
 * text gives 0.
 */
#include "NmcFakeHostLookup.h"

#include <arpa/inet.h>

int NmcFakeHostLookup::LookupIPv4(const char* name, in_addr* address)
{
    ++queries;
    const auto found = names.find(name);
    if (found == names.end())
        return 0;
    return inet_pton(AF_INET, found->second.c_str(), address) == 1 ? 1 : 0;
}
