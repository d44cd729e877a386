#include "NmcWinsockUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "platform/NmcWinsock.h"

namespace {

// Windows Sockets 1.1: minor version in the high byte, major in the low one.
const uint16_t kWinsockVersion = 0x0101;

// Logs the text of the error that just happened; errno is read before anything
// else can change it.
void LogLastError()
{
    const int error = errno;
    m_gStringUtil.PrintErrorString(error);
}

}  // namespace

NmcWinsockUtil::NmcWinsockUtil()
{
    InitWinSock();
}

NmcWinsockUtil::NmcWinsockUtil(const NmcWinsockUtil&)
{
    InitWinSock();
}

NmcWinsockUtil& NmcWinsockUtil::operator=(const NmcWinsockUtil&)
{
    return *this;
}

NmcWinsockUtil::~NmcWinsockUtil()
{
    TermWinsock();
}

int NmcWinsockUtil::InitWinSock()
{
    const int result = WSAStartup(kWinsockVersion);
    if (result != 0) {
        m_gLog.Log(0, 0, "WSAStartup failed: %d\n", result);
        m_gStringUtil.PrintErrorString(result);
        return 0;
    }
    return 1;
}

int NmcWinsockUtil::TermWinsock()
{
    if (WSACleanup() != 0) {
        LogLastError();
        return 0;
    }
    return 1;
}

int NmcWinsockUtil::CloseSocket(SOCKET* sock) const
{
    if (sock == nullptr || *sock == INVALID_SOCKET)
        return 0;
    if (close(*sock) != 0) {
        LogLastError();
        return 0;
    }
    *sock = INVALID_SOCKET;
    return 1;
}

int NmcWinsockUtil::SetBlockingMode(SOCKET* sock, int blocking) const
{
    if (sock == nullptr)
        return 0;
    const int flags = fcntl(*sock, F_GETFL);
    if (flags == -1 || fcntl(*sock, F_SETFL, blocking == 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == -1) {
        LogLastError();
        return 0;
    }
    return 1;
}

int NmcWinsockUtil::ResolveHostname(const wchar_t* host, NmcString& out)
{
    if (host == nullptr)
        return 0;
    out = host;
    if (m_gStringUtil.IsNumericalHostname(host))
        return 1;
    return GetHostByName(host, out);
}

int NmcWinsockUtil::GetHostByName(const wchar_t* host, NmcString& out)
{
    if (host == nullptr)
        return 0;
    std::string name;
    if (m_gStringUtil.ConvertFromUNICODE(0, name, host) < 0)
        return 0;
    in_addr address = {};
    if (!NmcHostLookup::Get()->LookupIPv4(name.c_str(), &address))
        return 0;
    out = NmcWideDottedAddress(address).c_str();
    return 1;
}

NmcOpStatus::nmcStatus NmcWinsockUtil::MakeSocket(SOCKET* sock, int tcp, unsigned short* port,
                                                  int nextPortWhenInUse, int blocking)
{
    if (sock == nullptr || port == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Every failure below goes through here, so no path returns with the socket open
    // (on Linux a descriptor is released even when close reports an error).
    auto fail = [this, sock](NmcOpStatus::nmcStatus status) {
        CloseSocket(sock);
        *sock = INVALID_SOCKET;
        return status;
    };

    *sock = socket(AF_INET, (tcp != 0 ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (*sock == INVALID_SOCKET) {
        LogLastError();
        return fail(NmcOpStatus::eERR_SOCK_FAILED);
    }
    if (blocking == 0 && !SetBlockingMode(sock, 0))
        return fail(NmcOpStatus::eERR_SOCK_SETBLOCKINGMODE_FAILED);
    if (tcp != 0) {
        // A listener that restarts must not find its own port busy while connections
        // of its previous run sit in TIME_WAIT; a live listener still blocks the port.
        // Datagram sockets go without: on Linux the option lets two of them share a
        // unicast port.
        const int on = 1;
        if (setsockopt(*sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
            LogLastError();
            return fail(NmcOpStatus::eERR_SOCK_FAILED);
        }
    }

    // A socket whose bind failed is still unbound, so the next port is tried on the
    // same socket. The steps end at the latest when every port has been tried once.
    const unsigned short first = *port;
    for (;;) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(*port);
        if (bind(*sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            break;
        const int error = errno;
        const unsigned short next = static_cast<unsigned short>(*port + 1);
        if (error != EADDRINUSE || nextPortWhenInUse == 0 || next == first) {
            m_gStringUtil.PrintErrorString(error);
            return fail(NmcOpStatus::eERR_SOCK_BIND_FAILED);
        }
        *port = next;
    }

    if (*port == 0) {
        sockaddr_in bound = {};
        socklen_t length = sizeof(bound);
        if (getsockname(*sock, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            LogLastError();
            return fail(NmcOpStatus::eERR_SOCK_GETSOCKNAME_FAILED);
        }
        *port = ntohs(bound.sin_port);
    }
    return NmcOpStatus::eSUCCESS;
}
