#ifndef NMC_WINSOCK_UTIL_H
#define NMC_WINSOCK_UTIL_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcTypes.h"

// Makes, binds, switches and closes the library's IPv4 sockets and turns host names
// into dotted addresses. Every owner of a socket or resolver of a host holds one; the
// object holds a start-up of the sockets layer for as long as it lives and keeps no
// other state, so any thread may call it. It is the one place that writes socket
// failures to the log.
class NMC_EXPORT NmcWinsockUtil {
public:
    NmcWinsockUtil();
    // A copy holds a start-up of its own, so that each destructor ends exactly one.
    NmcWinsockUtil(const NmcWinsockUtil& other);
    NmcWinsockUtil& operator=(const NmcWinsockUtil& other);
    virtual ~NmcWinsockUtil();

    // 0, calling nothing, for a null pointer or INVALID_SOCKET; 1 after a close, which
    // writes INVALID_SOCKET into the variable; 0 with the variable unchanged when the
    // close fails.
    int CloseSocket(SOCKET* sock) const;
    // Blocking 0 makes the socket non-blocking, anything else blocking again; 1 or 0.
    int SetBlockingMode(SOCKET* sock, int blocking) const;

    // out = host; a dotted-decimal host gives 1 at once, any other name the result of
    // GetHostByName. 0 for a null host.
    int ResolveHostname(const wchar_t* host, NmcString& out);
    // 1 with the host's first IPv4 address as "a.b.c.d" in out; 0, with out unchanged,
    // when the name has none.
    int GetHostByName(const wchar_t* host, NmcString& out);

    // An IPv4 socket (stream for tcp non-zero, else datagram) bound to every local
    // address and *port. With nextPortWhenInUse a busy port makes it try the ports
    // above, after 65535 one the system chooses; *port then holds the port bound.
    // Port 0 asks the system for a port and writes back the one it gave. A failure
    // leaves INVALID_SOCKET in *sock.
    NmcOpStatus::nmcStatus MakeSocket(SOCKET* sock, int tcp, unsigned short* port, int nextPortWhenInUse,
                                      int blocking);

private:
    int InitWinSock();
    int TermWinsock();
};

#endif
