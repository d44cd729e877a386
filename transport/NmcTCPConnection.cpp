/*
 * Opens a TCP connection directly or by way of a proxy or gateway, adds a tunnel, TLS and the
 * gateway login as configured, and then moves bytes through the resulting stream object. Connect
 * repeats connectSocket after handshake timeouts and logs in when a gateway is set; ConnectOnce
 * does a single connectSocket. Blocking operations run inside a BusyScope, which records the
 * working thread, so that Disconnect from another thread only wakes it and sets m_abortRequested.
 * GetBuffer and Read share one receive buffer, which is emptied whenever the stream is replaced or
 * closed.
 */
#include "transport/NmcTCPConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "NmcHTTPMessage.h"
#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "transport/NmcGatewayLogin.h"
#include "transport/NmcSSLSocket.h"
#include "transport/NmcSocket.h"

namespace {

// Milliseconds for poll(): microseconds round up so that a short wait is not a poll;
// a null time waits without limit.
int toMilliseconds(const timeval* timeout)
{
    if (timeout == nullptr)
        return -1;
    // A zero or negative time becomes a single poll without waiting.
    if (timeout->tv_sec < 0 || (timeout->tv_sec == 0 && timeout->tv_usec <= 0))
        return 0;
    // The sum is made in long long so that large seconds do not overflow before the clamp. For
    // example, 2 s and 1 µs give 2000 + (1 + 999) / 1000 = 2001 ms.
    const long long milliseconds =
        static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec > 0 ? (timeout->tv_usec + 999) / 1000 : 0);
    return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

std::wstring hostURL(const wchar_t* host)
{
    return std::wstring(L"http://") + (host != nullptr ? host : L"") + L"/";
}

}  // namespace

NmcTCPConnection::BusyScope::BusyScope(NmcTCPConnection& connection) : m_connection(connection)
{
    std::lock_guard<std::mutex> guard(m_connection.m_streamLock);
    // Scopes nest, as when GetBuffer calls Receive. Only the outermost one clears the abort flag,
    // so a cancellation lasts through all retries of the operation it hit.
    if (m_connection.m_busyDepth++ == 0) {
        m_connection.m_busyThread = std::this_thread::get_id();
        m_connection.m_abortRequested = false;
    }
}

NmcTCPConnection::BusyScope::~BusyScope()
{
    std::lock_guard<std::mutex> guard(m_connection.m_streamLock);
    // With no owner recorded, a Disconnect from whichever thread closes the stream itself.
    if (--m_connection.m_busyDepth == 0)
        m_connection.m_busyThread = std::thread::id();
}

NmcTCPConnection::NmcTCPConnection()
    : m_stream(nullptr),
      m_localAddress(),
      m_ssl(0),
      m_tunnel(0),
      m_proxy(0),
      m_gateway(0),
      m_connectTimeout{kNmcConnectTimeoutSeconds, 0},
      m_handshakeTimeout(kNmcTLSHandshakeTimeoutMilliseconds),
      m_statistics(),
      m_receiveCapacity(0),
      m_receiveFill(0),
      m_receiveOffset(0),
      m_busyDepth(0),
      m_abortRequested(false)
{
    (void)SetReceiveBufferSize(kNmcReceiveBufferSize);  // fails only for 0
    // Also puts the connect timeout back to its default, through SetGatewayAddress.
    ResetConnectionProperty();
}

NmcTCPConnection::~NmcTCPConnection()
{
    // Deleting the stream does not close its handle, so Disconnect must come first. It closes only
    // when no other thread is inside an operation, so the object must not be destroyed while one
    // is.
    Disconnect();
    delete m_stream;
}

int NmcTCPConnection::ResetConnectionProperty()
{
    // These settings are read by connectSocket, so changing them affects the next connect and not
    // a stream already open.
    SetProxyAddress(nullptr);
    SetSSL(0);
    SetTunnel(0);
    SetGatewayAddress(nullptr);
    return 0;
}

int NmcTCPConnection::SetSSL(int ssl)
{
    m_ssl = ssl;
    return 0;
}

int NmcTCPConnection::SetTunnel(int tunnel)
{
    m_tunnel = tunnel;
    return 0;
}

int NmcTCPConnection::SetProxyAddress(const wchar_t* host)
{
    if (host == nullptr) {
        m_proxy = 0;
        m_proxyURL.Clear();
        return 0;
    }
    m_proxy = 1;
    m_proxyURL.Set(hostURL(host).c_str(), 0);
    return 0;
}

int NmcTCPConnection::SetGatewayAddress(const wchar_t* host, unsigned int connectTimeoutSeconds)
{
    if (host == nullptr) {
        m_gateway = 0;
        m_gatewayURL.Clear();
        m_connectTimeout = {kNmcConnectTimeoutSeconds, 0};
        return 0;
    }
    m_gateway = 1;
    m_gatewayURL.Set(hostURL(host).c_str(), 0);
    // This limit applies only when the caller of a connect passes no timeout of its own. A value
    // of 0 gives the connect no time to wait.
    m_connectTimeout = {static_cast<time_t>(connectTimeoutSeconds), 0};
    return 0;
}

int NmcTCPConnection::IsSSL(int* ssl) const
{
    if (ssl != nullptr)
        *ssl = m_ssl;
    return 0;
}

int NmcTCPConnection::IsProxyUsed(int* proxy) const
{
    if (proxy != nullptr)
        *proxy = m_proxy;
    return 0;
}

int NmcTCPConnection::IsGatewayUsed(int* gateway) const
{
    if (gateway != nullptr)
        *gateway = m_gateway;
    return 0;
}

int NmcTCPConnection::GetLocalAddress(sockaddr_in* address) const
{
    if (address != nullptr)
        *address = m_localAddress;
    return 0;
}

int NmcTCPConnection::GetStatistics(unsigned int* statistics) const
{
    if (statistics != nullptr)
        memcpy(statistics, m_statistics, sizeof m_statistics);
    return 0;
}

void NmcTCPConnection::SetHandshakeTimeout(unsigned int milliseconds)
{
    m_handshakeTimeout = milliseconds;
}

NmcOpStatus::nmcStatus NmcTCPConnection::Connect(const wchar_t* host, const timeval* timeout)
{
    if (host == nullptr)
        return NmcOpStatus::eERR_INVALID_HOST_NAME;
    // The scope opens before the first socket exists, so a Disconnect from another thread is
    // noticed at any stage of the connect, including between attempts.
    BusyScope busy(*this);
    memset(m_statistics, 0, sizeof m_statistics);
    return connectWithRetry(host, timeout, true);
}

NmcOpStatus::nmcStatus NmcTCPConnection::Connect(const char* host, const timeval* timeout)
{
    std::wstring wide;
    if (host == nullptr || m_gStringUtil.ConvertToUNICODE(0, wide, host) < 0)
        return NmcOpStatus::eERR_INVALID_HOST_NAME;
    return Connect(wide.c_str(), timeout);
}

// Makes one attempt, without the repeat after a handshake timeout and without the gateway login,
// even when a gateway is set.
NmcOpStatus::nmcStatus NmcTCPConnection::ConnectOnce(const wchar_t* host, const timeval* timeout)
{
    if (host == nullptr)
        return NmcOpStatus::eERR_INVALID_HOST_NAME;
    BusyScope busy(*this);
    memset(m_statistics, 0, sizeof m_statistics);
    return connectSocket(host, timeout);
}

NmcOpStatus::nmcStatus NmcTCPConnection::connectWithRetry(const wchar_t* host, const timeval* timeout,
                                                          bool mayLoginAgain)
{
    // connectSocket leaves the connection closed whenever it fails.
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    // Only a handshake timeout is worth another attempt; every other result, including a cancelled
    // connect, ends the loop at once.
    for (int attempt = 1; attempt <= kNmcTLSHandshakeAttempts; ++attempt) {
        status = connectSocket(host, timeout);
        if (status != NmcOpStatus::eERR_SOCK_SSL_HANDSHAKE_TIMEOUT)
            break;
    }
    if (status != NmcOpStatus::eSUCCESS || !m_gateway)
        return status;

    const boost::shared_ptr<NmcGatewayLogin> session = NmcGatewayLogin::Get();
    // The login relies on keys that RequestMachineID obtains over this same connection, so that
    // exchange comes first when the session has none.
    if (!session->HasKeys()) {
        status = session->RequestMachineID(this, &m_statistics[6]);
        if (status != NmcOpStatus::eSUCCESS) {
            Disconnect();
            return status;
        }
    }
    status = session->Login(this, &m_statistics[8]);
    // From here on the socket is open but the login has failed, so the connection is closed rather
    // than left half set up.
    if (status == NmcOpStatus::eSUCCESS)
        return status;
    Disconnect();
    // The gateway dropped the session the login named, and the session has
    // forgotten it: one fresh connect and login follow, never more.
    if (status == NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704 && mayLoginAgain) {
        // The counters then describe only the connection that is finally used. Passing false below
        // limits the recursion to one level.
        memset(m_statistics, 0, sizeof m_statistics);
        status = connectWithRetry(host, timeout, false);
    }
    return status;
}

NmcOpStatus::nmcStatus NmcTCPConnection::connectSocket(const wchar_t* host, const timeval* timeout)
{
    // Closes the previous stream and drops its buffered bytes, so that nothing from the old
    // connection is read on the new one.
    Disconnect();
    NmcURL target;
    // The proxy has priority: with both set, the socket goes to the proxy, and the gateway is
    // reached through the tunnel if one is enabled.
    const std::wstring targetText =
        m_proxy ? m_proxyURL.GetValue().c_str() : m_gateway ? m_gatewayURL.GetValue().c_str() : hostURL(host);
    if (!target.Set(targetText.c_str(), 1))
        return NmcOpStatus::eERR_INVALID_HOST_NAME;
    const sockaddr_in destination = target.GetSockAddrIn();

    SOCKET handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle == INVALID_SOCKET)
        return NmcOpStatus::eERR_SOCK_FAILED;
    // Handing the socket to m_stream at once lets Disconnect reach it from another thread and
    // makes the cleanup at the end close it on failure.
    replaceStream(new NmcSocket(handle));

    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t localLength = sizeof m_localAddress;
    // A peer that stops reading cannot hold a send up for longer than this.
    const timeval sendLimit = {kNmcSendTimeoutMilliseconds / 1000, (kNmcSendTimeoutMilliseconds % 1000) * 1000};
    // The steps below form one chain in which the first failure sets the status and skips the
    // rest. The abort check has to follow replaceStream: an earlier Disconnect could only set the
    // flag, while a later one also shuts this socket down.
    if (setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit) != 0) {
        status = NmcOpStatus::eERR_SOCK_FAILED;
    } else if (abortRequested()) {
        status = NmcOpStatus::eERR_SOCK_CONNECT_FAILED;
    } else if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        status = NmcOpStatus::eERR_SOCK_BIND_FAILED;
    } else if (!m_winsockUtil.SetBlockingMode(&handle, 0)) {
        status = NmcOpStatus::eERR_SOCK_SETBLOCKINGMODE_FAILED;
    } else if (connect(handle, reinterpret_cast<const sockaddr*>(&destination), sizeof destination) != 0
               && errno != EINPROGRESS && errno != EINTR) {
        status = NmcOpStatus::eERR_SOCK_CONNECT_FAILED;
    } else {
        // A non-blocking connect is done when the socket turns writable; whether it
        // succeeded is only in SO_ERROR (a refused connect is writable too).
        const int ready = NmcSocket::WaitFor(handle, POLLOUT, toMilliseconds(timeout != nullptr ? timeout
                                                                                                 : &m_connectTimeout));
        int error = 0;
        socklen_t errorLength = sizeof error;
        // The abort check after the wait matters because a shutdown from another thread wakes the
        // poll as well. Blocking mode is restored because the plain socket's reads and sends count
        // on it; the TLS object switches it off again for itself.
        if (ready < 0)
            status = NmcOpStatus::eERR_SOCK_CONNECTSELECT_FAILED;
        else if (ready == 0)
            status = NmcOpStatus::eERR_SOCK_CONNECT_TIMEOUT;
        else if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error != 0
                 || abortRequested())
            status = NmcOpStatus::eERR_SOCK_CONNECT_FAILED;
        else if (!m_winsockUtil.SetBlockingMode(&handle, 1))
            status = NmcOpStatus::eERR_SOCK_SETBLOCKINGMODE_FAILED;
        else if (getsockname(handle, reinterpret_cast<sockaddr*>(&m_localAddress), &localLength) != 0)
            status = NmcOpStatus::eERR_SOCK_GETSOCKNAME_FAILED;
    }
    // The tunnel must be open before TLS starts, because the handshake is meant for the host
    // behind the proxy and not for the proxy.
    if (status == NmcOpStatus::eSUCCESS && m_tunnel && m_proxy)
        status = openTunnel(host);
    if (status == NmcOpStatus::eSUCCESS && m_ssl) {
        std::string hostName;
        // The certificate is checked against the gateway's name when there is one, otherwise
        // against the requested host, whose port is stripped by the URL.
        if (m_gateway) {
            hostName = m_gatewayURL.GetCharHostname() != nullptr ? m_gatewayURL.GetCharHostname() : "";
        } else {
            NmcURL given;
            given.Set(hostURL(host).c_str(), 0);
            hostName = given.GetCharHostname() != nullptr ? given.GetCharHostname() : "";
        }
        // During the handshake both objects hold the same handle. The plain one stays in m_stream,
        // so Disconnect from another thread can still shut the socket down.
        NmcSSLSocket* tls = new NmcSSLSocket();
        const NmcSSLSocket::ConnectResult result = tls->Connect(handle, m_handshakeTimeout, hostName.c_str());
        if (result == NmcSSLSocket::eTLS_CONNECTED && !abortRequested()) {
            // Deletes the plain object without closing the handle, which the TLS object now owns
            // alone.
            replaceStream(tls);
        } else {
            // Deleting the TLS object leaves the handle open as well; m_stream still holds it, and
            // Disconnect below closes it once.
            delete tls;
            // The two results must stay apart, because connectWithRetry repeats the connect only
            // for the timeout.
            status = result == NmcSSLSocket::eTLS_HANDSHAKE_TIMEOUT ? NmcOpStatus::eERR_SOCK_SSL_HANDSHAKE_TIMEOUT
                                                                    : NmcOpStatus::eERR_SOCK_SSL_HANDSHAKE_FAILED;
        }
    }
    if (status != NmcOpStatus::eSUCCESS)
        Disconnect();
    return status;
}

NmcOpStatus::nmcStatus NmcTCPConnection::openTunnel(const wchar_t* host)
{
    NmcURL requestURL;
    std::wstring target;
    if (m_gateway) {
        requestURL = m_gatewayURL;
        // CONNECT takes "host:port" as its target, so the gateway's two parts are joined, for
        // example "gateway" and "443" into "gateway:443". Without a gateway the host is passed on
        // exactly as the caller wrote it.
        target = std::wstring(m_gatewayURL.GetHostname().c_str()) + L":" + m_gatewayURL.GetPort().c_str();
    } else {
        requestURL.Set(hostURL(host).c_str(), 0);
        target = host;
    }
    // The target goes in as the path, so the URL object carries it into the request.
    requestURL.SetPath(target.c_str());

    NmcHTTPMessage message;
    std::string head;
    std::string body;
    if (!message.SetRequest("CONNECT", "HTTP/1.0", &requestURL, nullptr, nullptr, nullptr))
        return NmcOpStatus::eERR_INVALID_HOST_NAME;
    // The reply is collected in local strings, and only its status code is used afterwards.
    message.SetResponseHeader(&head);
    message.SetResponseBody(&body);
    // The exchange runs on the stream just connected, never on a new one: a probe
    // that found a proxy gone at once would otherwise connect again from inside this
    // connect, and this one would go on with a descriptor it no longer owns.
    NmcOpStatus::nmcStatus status = message.SendReceive(this);
    // A proxy that hangs up on a request for a TLS tunnel says so by closing.
    if (status == NmcOpStatus::eERR_SOCK_DISCONNECTED && m_ssl)
        status = NmcOpStatus::eERR_SOCK_DISCONNECTED_BY_PROXY;
    const std::string& code = message.GetStatusCode();
    // A refusal may carry a body that ends with the proxy's close; its code still
    // says why.
    const bool refusedWithClose = (status == NmcOpStatus::eERR_SOCK_DISCONNECTED
                                   || status == NmcOpStatus::eERR_SOCK_DISCONNECTED_BY_PROXY)
                                  && !code.empty() && code != "200";
    // A disconnect that came with code "407" goes on to the mapping below and reports a proxy that
    // wants authentication, while one without a code returns the disconnect itself.
    if (status != NmcOpStatus::eSUCCESS && !refusedWithClose)
        return status;
    if (code == "200")
        return NmcOpStatus::eSUCCESS;
    if (code == "403")
        return NmcOpStatus::eERR_CONNECTION_TO_GATEWAY_IS_NOT_ALLOWED;
    if (code == "405")
        return NmcOpStatus::eERR_THIS_IS_NOT_PROXY;
    if (code == "407")
        return NmcOpStatus::eERR_THIS_IS_AUTH_PROXY;
    // Every code not named above ends here, including an empty one after a successful exchange.
    return NmcOpStatus::eERR_PROXY_CANNOT_CONNECT_TO_GATEWAY;
}

int NmcTCPConnection::Disconnect()
{
    // The lock keeps replaceStream from deleting the stream object while it is being shut down
    // here.
    std::lock_guard<std::mutex> guard(m_streamLock);
    // While another thread is working, the handle is only shut down, not closed. Closing it would
    // free the descriptor number for reuse while that thread still passes it to system calls. The
    // working thread sees its call fail and does the closing itself where its operation requires
    // it. The receive buffer is left alone for the same reason.
    if (m_busyDepth > 0 && m_busyThread != std::this_thread::get_id()) {
        m_abortRequested = true;
        if (m_stream != nullptr)
            m_stream->Shutdown();
        return 0;
    }
    if (m_stream != nullptr)
        m_stream->Close();
    m_receiveFill = m_receiveOffset = 0;
    return 0;
}

void NmcTCPConnection::replaceStream(NmcSocket* stream)
{
    std::lock_guard<std::mutex> guard(m_streamLock);
    // The old object's handle is either closed or now held by the new object.
    delete m_stream;
    m_stream = stream;
    m_receiveFill = m_receiveOffset = 0;
}

void NmcTCPConnection::Attach(NmcSocket* stream)
{
    // The present handle must be closed first, because replaceStream would delete its object and
    // lose it. From then on this connection owns the given stream and deletes it later.
    Disconnect();
    replaceStream(stream);
}

bool NmcTCPConnection::abortRequested()
{
    std::lock_guard<std::mutex> guard(m_streamLock);
    return m_abortRequested;
}

bool NmcTCPConnection::isOpen() const
{
    // Close leaves the object in place with an invalid handle, so a non-null pointer alone does
    // not mean an open connection.
    return m_stream != nullptr && m_stream->GetHandle() != INVALID_SOCKET;
}

NmcOpStatus::nmcStatus NmcTCPConnection::CheckConnection()
{
    BusyScope busy(*this);
    if (!isOpen())
        return NmcOpStatus::eERR_SOCK_DISCONNECTED;
    // Bytes already received count as a working connection even if the peer has closed since, so
    // that they can still be read.
    if (m_receiveOffset < m_receiveFill || m_stream->Pending() > 0)
        return NmcOpStatus::eSUCCESS;
    const int readable = m_stream->WaitReadable(0);
    // Nothing readable is the normal idle state. Readable may mean data or the peer's close, and
    // Peek tells them apart without consuming anything.
    if (readable == 0 || (readable > 0 && m_stream->Peek() > 0))
        return NmcOpStatus::eSUCCESS;
    Disconnect();
    return NmcOpStatus::eERR_SOCK_DISCONNECTED;
}

NmcOpStatus::nmcStatus NmcTCPConnection::Send(const char* data, unsigned int length)
{
    // Nothing to send is sent, whatever the state of the socket.
    if (length == 0)
        return NmcOpStatus::eSUCCESS;
    BusyScope busy(*this);
    // The stream takes an int length, so a larger block is refused as a whole rather than sent in
    // part.
    if (!isOpen() || data == nullptr || length > static_cast<unsigned int>(INT_MAX))
        return NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED;
    return m_stream->SendAll(data, static_cast<int>(length)) ? NmcOpStatus::eSUCCESS
                                                               : NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED;
}

NmcOpStatus::nmcStatus NmcTCPConnection::Receive(char* buffer, unsigned int length, unsigned int* count)
{
    if (count == nullptr || buffer == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = 0;
    BusyScope busy(*this);
    if (!isOpen())
        return NmcOpStatus::eERR_SOCK_RECEIVE_FAILED;
    // A read may deliver less than asked for, so a length beyond INT_MAX is simply cut down.
    // Success with a count of 0 means that the peer closed, given a length above 0. This reads the
    // stream directly and does not look at bytes held in the receive buffer.
    const int received = m_stream->Receive(buffer, length > static_cast<unsigned int>(INT_MAX) ? INT_MAX
                                                                                               : static_cast<int>(length));
    if (received < 0)
        return NmcOpStatus::eERR_SOCK_RECEIVE_FAILED;
    *count = static_cast<unsigned int>(received);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcTCPConnection::WaitReadable(const timeval* timeout)
{
    BusyScope busy(*this);
    // Buffered bytes no longer show up in poll(), so without this check the wait could time out
    // although data is at hand.
    if (m_receiveOffset < m_receiveFill)
        return NmcOpStatus::eSUCCESS;
    if (!isOpen())
        return NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED;
    const int ready = m_stream->WaitReadable(toMilliseconds(timeout));
    if (ready > 0)
        return NmcOpStatus::eSUCCESS;
    return ready == 0 ? NmcOpStatus::eERR_SOCK_RECV_TIMEOUT : NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED;
}

NmcOpStatus::nmcStatus NmcTCPConnection::WaitWritable(const timeval* timeout)
{
    BusyScope busy(*this);
    if (!isOpen())
        return NmcOpStatus::eERR_SOCK_SENDSELECT_FAILED;
    // Polls the handle itself, so for TLS it reports room in the socket and nothing about the
    // session.
    const int ready = NmcSocket::WaitFor(m_stream->GetHandle(), POLLOUT, toMilliseconds(timeout));
    if (ready > 0)
        return NmcOpStatus::eSUCCESS;
    return ready == 0 ? NmcOpStatus::eERR_SOCK_SEND_TIMEOUT : NmcOpStatus::eERR_SOCK_SENDSELECT_FAILED;
}

NmcOpStatus::nmcStatus NmcTCPConnection::SetReceiveBufferSize(unsigned short size)
{
    if (size == 0)
        return NmcOpStatus::eERR_INVALID_PARAM;
    // Unread bytes are dropped together with the old buffer, and pointers returned by GetBuffer
    // become invalid.
    m_receiveBuffer.reset(new char[size]);
    m_receiveCapacity = size;
    m_receiveFill = m_receiveOffset = 0;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcTCPConnection::GetBuffer(const char** data, unsigned int maximum, unsigned int* count)
{
    if (data == nullptr || count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = 0;
    BusyScope busy(*this);
    // The stream is read only when the buffer is used up, so one call returns buffered or new
    // bytes but does not join the two.
    if (m_receiveOffset == m_receiveFill) {
        unsigned int received = 0;
        const NmcOpStatus::nmcStatus status = Receive(m_receiveBuffer.get(), m_receiveCapacity, &received);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        m_receiveFill = received;
        m_receiveOffset = 0;
    }
    // With 500 bytes held and a maximum of 200, successive calls hand out 200, 200 and 100. After
    // a close by the peer, held is 0 and the call succeeds with a count of 0.
    const unsigned int held = m_receiveFill - m_receiveOffset;
    *count = held < maximum ? held : maximum;
    *data = m_receiveBuffer.get() + m_receiveOffset;
    m_receiveOffset += *count;
    // Only the offsets are reset; the bytes stay where they are, so the returned pointer remains
    // usable until the buffer is refilled or replaced.
    if (m_receiveOffset == m_receiveFill)
        m_receiveFill = m_receiveOffset = 0;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcTCPConnection::Read(char* buffer, unsigned int maximum, unsigned int* count)
{
    if (buffer == nullptr || count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = 0;
    BusyScope busy(*this);
    // A read smaller than the buffer goes through it, so that what follows stays
    // there for the next call; a larger one skips the copy.
    if (m_receiveOffset == m_receiveFill && maximum >= m_receiveCapacity)
        return Receive(buffer, maximum, count);
    const char* data = nullptr;
    const NmcOpStatus::nmcStatus status = GetBuffer(&data, maximum, count);
    // On failure GetBuffer leaves data null, so the copy must depend on success.
    if (status == NmcOpStatus::eSUCCESS)
        memcpy(buffer, data, *count);
    return status;
}
