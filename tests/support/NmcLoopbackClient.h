#ifndef NMC_LOOPBACK_CLIENT_H
#define NMC_LOOPBACK_CLIENT_H

#include <netinet/in.h>

#include <string>

// A TCP client on 127.0.0.1 for tests and benchmarks of the library's servers.
// Every wait is bounded by the time the caller gives.
class NmcLoopbackClient {
public:
    NmcLoopbackClient();
    ~NmcLoopbackClient();
    NmcLoopbackClient(const NmcLoopbackClient&) = delete;
    NmcLoopbackClient& operator=(const NmcLoopbackClient&) = delete;

    bool Connect(unsigned short port);
    // "a.b.c.d:port": a host in a namespace the test made, or on loopback.
    bool Connect(const std::string& hostPort);
    bool Send(const std::string& data);
    // What arrives within the time, up to the peer's close.
    std::string ReceiveFor(unsigned int milliseconds);
    // One HTTP response: the head and a body of its Content-Length. "" when no
    // whole response arrived within the time. Bytes after it are kept for the next.
    std::string ReceiveResponse(unsigned int milliseconds);
    // true when the peer closed (or reset) the connection within the time; data
    // still arriving is dropped.
    bool WaitClosed(unsigned int milliseconds);
    void Close();
    bool IsConnected() const { return m_socket >= 0; }

private:
    bool Connect(const sockaddr_in& address);
    // One read into m_pending within the time: bytes read, 0 closed, -1 timeout or error.
    int readSome(unsigned int milliseconds);

    int m_socket;
    std::string m_pending;
};

// Sends every byte on a connected stream socket, without SIGPIPE; false when the
// peer went or a send failed.
bool NmcSendAll(int sock, const std::string& bytes);

// Opens a TCP socket bound to 127.0.0.1 on a port the system chooses, for a
// server under test to listen on; -1 on failure. *port receives the port.
int NmcMakeLoopbackSocket(unsigned short* port);

#endif
