#ifndef NMC_TRANSPORT_TCP_CONNECTION_H
#define NMC_TRANSPORT_TCP_CONNECTION_H

#include <mutex>
#include <string>
#include <sys/time.h>
#include <thread>

#include <boost/shared_array.hpp>
#include <netinet/in.h>

#include "NmcOpStatus.h"
#include "foundation/NmcLimits.h"
#include "NmcSync.h"
#include "NmcURL.h"
#include "NmcWinsockUtil.h"

class NmcSocket;

// One client TCP connection, reusable across HTTP exchanges. It connects directly to
// a host, to the remote-access gateway, or to an HTTP proxy (optionally through a
// CONNECT tunnel), runs TLS on top when asked, and in gateway mode logs in through
// the RMAP session before it counts as connected. Then it offers send-all, single
// reads, readiness waits, a liveness probe and a buffered byte reader.
//
// One thread at a time uses a connection; users that share one (the gateway's
// control connection) hold Lock and Unlock around each whole exchange. Another
// thread may call Disconnect while the user blocks: that only shuts the stream down,
// which wakes the blocked call; the descriptor is closed by the user's thread, never
// while a call waits on it. The connection writes nothing to the log.
class NmcTCPConnection : public NmcSync {
public:
    static const int kStatisticsWords = 16;

    NmcTCPConnection();
    virtual ~NmcTCPConnection();
    NmcTCPConnection(const NmcTCPConnection&) = delete;
    NmcTCPConnection& operator=(const NmcTCPConnection&) = delete;

    using NmcSync::Lock;
    using NmcSync::Unlock;

    // Settings for the next connect; they survive disconnects. Each returns 0.
    int ResetConnectionProperty();
    int SetSSL(int ssl);
    int SetTunnel(int tunnel);
    // A host (with an optional ":port") sends the next connect to that proxy;
    // null switches the proxy off.
    int SetProxyAddress(const wchar_t* host);
    // A host puts the connection in gateway mode: it connects to the gateway in
    // place of its target, logs in there, and waits the gateway connect timeout
    // given (seconds) for the connect. Null ends gateway mode and restores the
    // 10-second timeout.
    int SetGatewayAddress(const wchar_t* host, unsigned int connectTimeoutSeconds = kNmcConnectTimeoutSeconds);
    int IsSSL(int* ssl) const;
    int IsProxyUsed(int* proxy) const;
    int IsGatewayUsed(int* gateway) const;
    int GetLocalAddress(sockaddr_in* address) const;
    // Copies the kStatisticsWords words of the statistics block.
    int GetStatistics(unsigned int* statistics) const;
    // The handshake time allowed for each TLS attempt.
    void SetHandshakeTimeout(unsigned int milliseconds);

    // Connects to "host" or "host:port" as the settings say; a null timeout means
    // the connection's own connect timeout. The 8-bit form reads the system code
    // page. A failure leaves the connection closed.
    NmcOpStatus::nmcStatus Connect(const wchar_t* host, const timeval* timeout);
    NmcOpStatus::nmcStatus Connect(const char* host, const timeval* timeout);
    // One connect attempt as the settings say, without the repeats after a TLS
    // handshake timeout and without the gateway login.
    NmcOpStatus::nmcStatus ConnectOnce(const wchar_t* host, const timeval* timeout);
    // Closes the stream (after the TLS close notification) or, called while another
    // thread uses the connection, shuts it down so that thread's call returns.
    int Disconnect();
    // 0 while the stream is open, eERR_SOCK_DISCONNECTED (closing it) once the peer
    // has gone; nothing is consumed.
    NmcOpStatus::nmcStatus CheckConnection();
    NmcOpStatus::nmcStatus Send(const char* data, unsigned int length);
    // One read of at most length bytes; a count of 0 means the peer closed. A
    // failure gives eERR_SOCK_RECEIVE_FAILED with the count 0.
    NmcOpStatus::nmcStatus Receive(char* buffer, unsigned int length, unsigned int* count);
    // Ready at once while received bytes wait in the connection; a null timeout
    // waits without limit.
    NmcOpStatus::nmcStatus WaitReadable(const timeval* timeout);
    NmcOpStatus::nmcStatus WaitWritable(const timeval* timeout);
    // A size of 0 is refused with eERR_INVALID_PARAM.
    NmcOpStatus::nmcStatus SetReceiveBufferSize(unsigned short size);
    // The buffered reader: hands out up to maximum bytes of the receive buffer,
    // filling it with one read when it is empty. data points into the buffer until
    // the next call. A count of 0 means the peer closed.
    NmcOpStatus::nmcStatus GetBuffer(const char** data, unsigned int maximum, unsigned int* count);
    // The same reader in copying form: buffered bytes first, otherwise one read,
    // straight into the caller's buffer when maximum is at least the buffer's size.
    NmcOpStatus::nmcStatus Read(char* buffer, unsigned int maximum, unsigned int* count);

    // Takes over a stream that is already connected (owned from then on), as if a
    // connect had made it.
    void Attach(NmcSocket* stream);

    // Marks the calling thread as the connection's user for the length of the
    // scope. Every call of the connection holds one; an exchange of several calls
    // holds one around them all, so that a Disconnect from another thread in a gap
    // between two calls also only shuts the stream down.
    class BusyScope {
    public:
        explicit BusyScope(NmcTCPConnection& connection);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        NmcTCPConnection& m_connection;
    };

private:

    NmcOpStatus::nmcStatus connectWithRetry(const wchar_t* host, const timeval* timeout, bool mayLoginAgain);
    NmcOpStatus::nmcStatus connectSocket(const wchar_t* host, const timeval* timeout);
    NmcOpStatus::nmcStatus openTunnel(const wchar_t* host);
    bool isOpen() const;
    void replaceStream(NmcSocket* stream);
    bool abortRequested();

    NmcWinsockUtil m_winsockUtil;
    NmcSocket* m_stream;
    sockaddr_in m_localAddress;
    int m_ssl;
    int m_tunnel;
    int m_proxy;
    int m_gateway;
    NmcURL m_gatewayURL;
    NmcURL m_proxyURL;
    timeval m_connectTimeout;
    unsigned int m_handshakeTimeout;
    unsigned int m_statistics[kStatisticsWords];
    unsigned short m_receiveCapacity;
    unsigned int m_receiveFill;
    unsigned int m_receiveOffset;
    boost::shared_array<char> m_receiveBuffer;

    // Guards m_stream against a Disconnect from another thread, and the record of
    // the thread inside a call (m_busyThread, m_busyDepth, m_abortRequested).
    std::mutex m_streamLock;
    std::thread::id m_busyThread;
    int m_busyDepth;
    bool m_abortRequested;
};

#endif
