/*
 * Gives the whole input to the request-head parser of a connection that has no socket. A rejected
 * head ends the run. For an accepted one, the method, URI, version, length and headers are read
 * back and checked for the form that handlers depend on.
 */
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "transport/NmcHTTPServer.h"

// Input: a request head as a device might send it. The parser must take anything
// and, when it accepts a head, leave fields that the handlers can rely on.

namespace {

void Require(bool condition)
{
    if (!condition)
        abort();
}

// Compares with 'a' to 'z' directly, so the result does not depend on the locale.
bool HasLowerCase(const std::string& text)
{
    for (const char c : text) {
        if (c >= 'a' && c <= 'z')
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sockaddr_in peer;
    memset(&peer, 0, sizeof(peer));
    NmcHTTPServerConnection connection(INVALID_SOCKET, peer, 0, nullptr, NmcHTTPServerTimeouts());
    const std::string head(reinterpret_cast<const char*>(data), size);
    if (!connection.ParseRequestHead(head))
        return 0;
    Require(!connection.GetMethod()->empty());
    Require(connection.GetMethod()->find(' ') == std::string::npos);
    // A query must not stay in the URI: "/a?b=1" may not come back with its '?'.
    Require(connection.GetURI()->find_first_of(" ?\r\n") == std::string::npos);
    Require(connection.GetVersion()->compare(0, 5, "HTTP/") == 0);
    Require(connection.GetVersion()->find("\r\n") == std::string::npos);
    // This must hold for a head without a length header too.
    Require(connection.GetContentLength() >= 0);
    std::string name;
    std::string value;
    for (unsigned int i = 0; i < connection.GetHeaderCount(); ++i) {
        Require(connection.GetHeader(i, &name, &value) == 1);
        Require(!HasLowerCase(name));
        Require(name.find("\r\n") == std::string::npos && value.find("\r\n") == std::string::npos);
        std::string first;
        // Only the lookup's success is checked, because a repeated name may answer with another
        // entry's value.
        Require(connection.GetHeaderValue(name.c_str(), &first) == 1);
    }
    NmcString wide;
    // The header may be absent, so the result of this wide-character lookup is ignored.
    connection.GetHeaderValue(L"Content-Length", &wide);
    return 0;
}
