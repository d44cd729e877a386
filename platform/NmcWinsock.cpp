/*
 * Two separate things stand here: the start-up count, an atomic number with no socket resource
 * behind it, and the IPv4 resolver that NMC_DEFINE_REPLACEABLE names as the default host look-up.
 * The address helpers share no state with either.
 */
#include "platform/NmcWinsock.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/NmcReplaceable.h"

namespace {

std::atomic<int> g_startupCount{0};

class SystemHostLookup : public NmcHostLookup {
public:
    int LookupIPv4(const char* name, in_addr* address) override
    {
        if (name == nullptr || address == nullptr)
            return 0;
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        // One entry per address instead of one per socket type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* results = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr)
            return 0;
        int found = 0;
        for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
            // The family and length are checked before the cast, so the read of sin_addr stays
            // inside the entry.
            if (entry->ai_family == AF_INET && entry->ai_addr != nullptr &&
                entry->ai_addrlen >= sizeof(sockaddr_in)) {
                *address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
                found = 1;
                break;
            }
        }
        freeaddrinfo(results);
        return found;
    }
};

}  // namespace

int WSAStartup(uint16_t version)
{
    // 0x0101 (1.1) is the lowest version accepted; 0x0001 is 1.0 and 0x0100 has major 0, so both
    // are refused and not counted.
    const unsigned major = version & 0xFFu;
    const unsigned minor = version >> 8;
    if (major == 0 || (major == 1 && minor == 0))
        return EINVAL;
    ++g_startupCount;
    return 0;
}

int WSACleanup()
{
    int count = g_startupCount.load();
    // A failed exchange reloads count, so the zero test runs again on the fresh value and two
    // threads ending the last start-up cannot take it below zero.
    do {
        if (count == 0) {
            errno = EINVAL;
            return -1;
        }
    } while (!g_startupCount.compare_exchange_weak(count, count - 1));
    return 0;
}

int NmcWinsockStartupCount()
{
    return g_startupCount.load();
}

NMC_DEFINE_REPLACEABLE(NmcHostLookup, SystemHostLookup)

std::string NmcDottedAddress(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

std::wstring NmcWideDottedAddress(in_addr address)
{
    const std::string text = NmcDottedAddress(address);
    return std::wstring(text.begin(), text.end());
}
