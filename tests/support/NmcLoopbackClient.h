#ifndef NMC_LOOPBACK_CLIENT_H
#define NMC_LOOPBACK_CLIENT_H

#include <netinet/in.h>

#include <string>

// A TCP client (on 127.0.0.1 unless told otherwise) for tests and benchmarks of the library's servers.
// Every wait is bounded by the time the caller gives.
class NmcLoopbackClient {
public:
    NmcLoopbackClient();
    ~NmcLoopbackClient();
    NmcLoopbackClient(const NmcLoopbackClient&) = delete;
    NmcLoopbackClient& operator=(const NmcLoopbackClient&) = delete;

    // Connects to 127.0.0.1; with a source address (one of 127.0.0.0/8) the
    // connection comes from that address.
    bool Connect(unsigned short port, const char* sourceAddress = nullptr);
    // Connects to another IPv4 address (a peer of the rig, in its namespace).
    bool ConnectTo(const char* address, unsigned short port);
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
    bool connectFrom(const sockaddr_in& target, const char* sourceAddress);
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
