#ifndef NMC_PLATFORM_WINSOCK_H
#define NMC_PLATFORM_WINSOCK_H

#include <cstdint>
#include <netinet/in.h>
#include <string>

#include <boost/shared_ptr.hpp>

// The BSD sockets need no start-up. The Windows sockets start-up stays only as a
// process-wide count, so that the holders of the sockets layer keep their shape and
// tests can see that every start-up is ended exactly once.

// Adds one start-up for the version word (minor version in the high byte, major in
// the low one): 0, or EINVAL for a version below 1.1, which the Windows sockets layer
// does not serve.
int WSAStartup(uint16_t version);
// Ends one start-up: 0, or -1 with errno EINVAL when none is left.
int WSACleanup();
// The number of start-ups not yet ended.
int NmcWinsockStartupCount();

// The dotted-quad text of an IPv4 address in network order, e.g. "192.168.0.10";
// the wide form holds the same ASCII characters.
std::string NmcDottedAddress(in_addr address);
std::wstring NmcWideDottedAddress(in_addr address);

// The name service behind the host-name look-ups: getaddrinfo for IPv4 unless a test
// put a service of its own in place (so that no test sends a query off the machine).
class NmcHostLookup {
public:
    virtual ~NmcHostLookup() {}

    // 1 with the first IPv4 address of the 8-bit host name in address (network
    // order), 0 when the name has none. Must be safe to call from any thread.
    virtual int LookupIPv4(const char* name, in_addr* address) = 0;

    // The service in use, and its replacement (see NmcReplaceable); the system's
    // unless a test replaced it.
    static boost::shared_ptr<NmcHostLookup> Get();
    static boost::shared_ptr<NmcHostLookup> Replace(const boost::shared_ptr<NmcHostLookup>& lookup);
};

#endif
