/*
 * Runs a TLS client session over a non-blocking socket and does its waiting in poll(). Sessions
 * come from one shared client context behind a lock, and a custom BIO carries their encrypted
 * bytes. Connect drives the handshake; afterwards fill is the one place that calls SSL_read,
 * putting decrypted bytes into m_plaintext and recording the stream's end in m_readState, and
 * Receive, WaitReadable and Peek interpret what it left. m_sessionUsable turns true only after a
 * finished handshake and false on a fatal error, after which the session is no longer read,
 * written or shut down.
 */
#include "transport/NmcSSLSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "foundation/NmcLimits.h"

namespace {

using Clock = std::chrono::steady_clock;

// The socket underneath a TLS session. OpenSSL's own socket BIO writes with write(),
// which raises SIGPIPE when the peer has gone; this one sends with MSG_NOSIGNAL, so
// the application's signal handling is never involved.
struct SocketBioState {
    int handle;
    // Set once recv returns 0, and handed to OpenSSL through socketBioCtrl.
    bool endOfStream;
};

int socketBioWrite(BIO* bio, const char* data, int length)
{
    SocketBioState* state = static_cast<SocketBioState*>(BIO_get_data(bio));
    // A retry flag left from an earlier call would make SSL_get_error report a wait where this
    // call failed for good.
    BIO_clear_retry_flags(bio);
    ssize_t result;
    do {
        result = send(state->handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_write(bio);
    return static_cast<int>(result);
}

int socketBioRead(BIO* bio, char* data, int length)
{
    SocketBioState* state = static_cast<SocketBioState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t result;
    do {
        result = recv(state->handle, data, static_cast<size_t>(length), 0);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        state->endOfStream = true;
    else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_read(bio);
    return static_cast<int>(result);
}

long socketBioCtrl(BIO* bio, int command, long, void*)
{
    SocketBioState* state = static_cast<SocketBioState*>(BIO_get_data(bio));
    switch (command) {
    // The BIO buffers nothing, but OpenSSL flushes during the handshake and takes an answer of 0
    // as a failed write.
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        // OpenSSL tells a stream that ended from a failed read by this answer.
        return state != nullptr && state->endOfStream ? 1 : 0;
    default:
        return 0;
    }
}

int socketBioDestroy(BIO* bio)
{
    delete static_cast<SocketBioState*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

BIO_METHOD* socketBioMethod()
{
    // The static initializer runs once even when several threads make their first connection
    // together. The method table is shared by every socket BIO and stays allocated for the life of
    // the process.
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                        "nmc socket");
        if (made != nullptr) {
            BIO_meth_set_write(made, socketBioWrite);
            BIO_meth_set_read(made, socketBioRead);
            BIO_meth_set_ctrl(made, socketBioCtrl);
            BIO_meth_set_destroy(made, socketBioDestroy);
        }
        return made;
    }();
    return method;
}

// The handle is never closed by the BIO: the socket object owns it.
BIO* newSocketBio(int handle)
{
    BIO_METHOD* method = socketBioMethod();
    if (method == nullptr)
        return nullptr;
    BIO* bio = BIO_new(method);
    if (bio == nullptr)
        return nullptr;
    // The BIO owns this state from here on; socketBioDestroy deletes it when the BIO is freed.
    BIO_set_data(bio, new SocketBioState{handle, false});
    // OpenSSL refuses reads and writes on a BIO that is not marked as initialized.
    BIO_set_init(bio, 1);
    return bio;
}

SSL_CTX* newClientContext(const std::string& caFile)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return nullptr;
    bool ready = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1
                 && SSL_CTX_set_default_verify_paths(context) == 1;
    // The CA file adds to the default store loaded above rather than replacing it.
    if (ready && !caFile.empty())
        ready = SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
    if (!ready) {
        SSL_CTX_free(context);
        // Errors left in the thread's queue could mislead a later SSL_get_error on an unrelated
        // session.
        ERR_clear_error();
        return nullptr;
    }
    // With SSL_VERIFY_PEER a client handshake fails when the server's chain does not verify; the
    // null callback leaves OpenSSL's own verdict in force.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return context;
}

// The lock that guards the client context in use.
std::mutex& contextLock()
{
    static std::mutex lock;
    return lock;
}

// The client context in use, made on first use; guarded by contextLock().
SSL_CTX*& currentContext()
{
    static SSL_CTX* context = nullptr;
    return context;
}

// Milliseconds left before the deadline, 0 once it has passed; -1 (no deadline)
// stays -1.
int millisecondsLeft(const Clock::time_point& deadline, int timeoutMilliseconds)
{
    if (timeoutMilliseconds < 0)
        return -1;
    // The cast truncates, so 0.6 ms left counts as 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool isIPAddress(const char* host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
}

}  // namespace

NmcOpStatus::nmcStatus NmcTLSContext::SetCAFile(const char* path)
{
    // The new context is built completely before the lock is taken, so a bad file leaves the
    // current one in use and loading does not hold up NewSession.
    SSL_CTX* context = newClientContext(path != nullptr ? path : "");
    if (context == nullptr)
        return NmcOpStatus::eERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(contextLock());
    // Sessions made on the old context keep their own reference to it.
    SSL_CTX_free(currentContext());
    currentContext() = context;
    return NmcOpStatus::eSUCCESS;
}

SSL* NmcTLSContext::NewSession()
{
    // The lock must cover SSL_new too: it takes the session's own reference, and until then
    // SetCAFile could free the context.
    std::lock_guard<std::mutex> guard(contextLock());
    if (currentContext() == nullptr)
        currentContext() = newClientContext("");
    if (currentContext() == nullptr)
        return nullptr;
    return SSL_new(currentContext());
}

NmcSSLSocket::NmcSSLSocket()
    : m_ssl(nullptr),
      m_sessionUsable(false),
      m_readState(eREAD_OPEN),
      m_plaintext(new char[kNmcTLSRecordSize]),
      m_plaintextSize(0),
      m_plaintextOffset(0)
{
}

NmcSSLSocket::~NmcSSLSocket()
{
    // This also frees the BIO and its state, but not the handle.
    if (m_ssl != nullptr)
        SSL_free(m_ssl);
}

NmcSSLSocket::ConnectResult NmcSSLSocket::Connect(SOCKET handle, unsigned int timeoutMilliseconds,
                                                  const char* hostName)
{
    // The handle is attached before anything can fail, so this object holds it even when Connect
    // returns an error.
    Attach(handle);
    m_plaintextSize = m_plaintextOffset = 0;
    m_readState = eREAD_OPEN;
    // Without a name there would be nothing to match the certificate against.
    if (hostName == nullptr || hostName[0] == '\0')
        return eTLS_HANDSHAKE_FAILED;
    const int flags = fcntl(handle, F_GETFL);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0)
        return eTLS_HANDSHAKE_FAILED;

    m_ssl = NmcTLSContext::NewSession();
    if (m_ssl == nullptr)
        return eTLS_HANDSHAKE_FAILED;
    BIO* bio = newSocketBio(handle);
    if (bio == nullptr)
        return eTLS_HANDSHAKE_FAILED;
    // One BIO serves both directions, and the session takes over its ownership.
    SSL_set_bio(m_ssl, bio, bio);

    // RFC 6066 sends only DNS names as SNI; an address is checked against the
    // certificate's IP entries instead.
    bool named;
    if (isIPAddress(hostName)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), hostName) == 1;
    } else {
        // Wildcards must fill a whole label: "*.example.com" can match, "www*.example.com" cannot.
        SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set_tlsext_host_name(m_ssl, hostName) == 1 && SSL_set1_host(m_ssl, hostName) == 1;
    }
    // Going on without a registered name would accept a valid certificate issued for some other
    // host.
    if (!named)
        return eTLS_HANDSHAKE_FAILED;

    // The clamp keeps the value from turning negative: 4294967295 would become -1, which
    // millisecondsLeft and WaitFor take as no limit.
    const int timeout = timeoutMilliseconds > static_cast<unsigned int>(INT_MAX) ? INT_MAX
                                                                                  : static_cast<int>(timeoutMilliseconds);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    // One deadline covers the whole handshake, however many round trips it takes, so each pass
    // waits only for what is left.
    for (;;) {
        ERR_clear_error();
        const int result = SSL_connect(m_ssl);
        if (result == 1) {
            m_sessionUsable = true;
            return eTLS_CONNECTED;
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            return eTLS_HANDSHAKE_FAILED;
        }
        const int left = millisecondsLeft(deadline, timeout);
        if (left == 0)
            return eTLS_HANDSHAKE_TIMEOUT;
        const int ready = WaitFor(m_handle, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left);
        if (ready == 0)
            return eTLS_HANDSHAKE_TIMEOUT;
        if (ready < 0)
            return eTLS_HANDSHAKE_FAILED;
    }
}

// SSL_shutdown must not follow a fatal error, hence the check of m_sessionUsable. It has to run
// before the base class closes the handle it writes to.
bool NmcSSLSocket::Close()
{
    // One attempt at the close notification: the socket is non-blocking, so a peer
    // that does not read cannot hold the close up.
    if (m_ssl != nullptr && m_sessionUsable && m_handle != INVALID_SOCKET)
        SSL_shutdown(m_ssl);
    ERR_clear_error();
    m_sessionUsable = false;
    m_readState = eREAD_CLOSED;
    return NmcSocket::Close();
}

int NmcSSLSocket::Pending() const
{
    // Counts both the bytes still in m_plaintext and those OpenSSL has decrypted but not yet
    // handed over.
    const int held = static_cast<int>(m_plaintextSize - m_plaintextOffset);
    return held + (m_ssl != nullptr && m_sessionUsable ? SSL_pending(m_ssl) : 0);
}

int NmcSSLSocket::copyPending(char* buffer, int length)
{
    // The length must not be negative, since the cast would turn it into a huge size; Receive
    // checks that first. With 100 bytes held and a length of 30, 30 are copied and 70 stay for the
    // next call.
    const size_t held = m_plaintextSize - m_plaintextOffset;
    const size_t count = held < static_cast<size_t>(length) ? held : static_cast<size_t>(length);
    memcpy(buffer, m_plaintext.get() + m_plaintextOffset, count);
    m_plaintextOffset += count;
    if (m_plaintextOffset == m_plaintextSize)
        m_plaintextOffset = m_plaintextSize = 0;
    return static_cast<int>(count);
}

int NmcSSLSocket::fill(int timeoutMilliseconds)
{
    // Unread bytes or a known end already answer the question, and reading now would overwrite the
    // bytes.
    if (m_plaintextOffset < m_plaintextSize || m_readState != eREAD_OPEN)
        return 1;
    if (m_ssl == nullptr || !m_sessionUsable) {
        m_readState = eREAD_CLOSED;
        return 1;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        ERR_clear_error();
        const int result = SSL_read(m_ssl, m_plaintext.get(), static_cast<int>(kNmcTLSRecordSize));
        if (result > 0) {
            m_plaintextSize = static_cast<size_t>(result);
            m_plaintextOffset = 0;
            return 1;
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            // TLS may need the opposite direction, so the event comes from the error rather than
            // from the fact that this is a read. A time of 0 still polls once.
            const int ready = WaitFor(m_handle, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                                      millisecondsLeft(deadline, timeoutMilliseconds));
            if (ready <= 0)
                return ready;
            continue;
        }
        // The server ended its side properly, so m_sessionUsable stays true and Close can still
        // answer with its own notification.
        if (error == SSL_ERROR_ZERO_RETURN) {
            m_readState = eREAD_CLOSED;
        } else if (error == SSL_ERROR_SSL
                   && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            // Many servers end the stream without a close notification; that is a
            // close when it falls between records and a failure inside one.
            m_readState = SSL_has_pending(m_ssl) ? eREAD_FAILED : eREAD_CLOSED;
            m_sessionUsable = false;
        } else {
            m_readState = eREAD_FAILED;
            m_sessionUsable = false;
        }
        ERR_clear_error();
        // Even a failure returns 1, because the outcome is now known; callers learn which it was
        // from m_readState.
        return 1;
    }
}

int NmcSSLSocket::Receive(char* buffer, int length)
{
    if (m_ssl == nullptr || length <= 0)
        return 0;
    // A timeout is reported as an error here, because 0 would read as the end of the stream.
    if (m_plaintextOffset == m_plaintextSize && fill(kNmcTLSReceiveTimeoutMilliseconds) <= 0)
        return -1;
    if (m_plaintextOffset < m_plaintextSize)
        return copyPending(buffer, length);
    return m_readState == eREAD_FAILED ? -1 : 0;
}

bool NmcSSLSocket::SendAll(const char* data, int length)
{
    if (m_ssl == nullptr || !m_sessionUsable)
        return false;
    int sent = 0;
    while (sent < length) {
        ERR_clear_error();
        // After a wait, OpenSSL expects the same write again; sent has not moved, so pointer and
        // length are unchanged.
        const int result = SSL_write(m_ssl, data + sent, length - sent);
        if (result > 0) {
            sent += result;
            continue;
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            m_sessionUsable = false;
            return false;
        }
        // The limit applies to each wait, not to the whole buffer, so a slow peer that keeps
        // accepting data is not cut off.
        if (WaitFor(m_handle, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, kNmcSendTimeoutMilliseconds) <= 0)
            return false;
    }
    return true;
}

int NmcSSLSocket::WaitReadable(int timeoutMilliseconds)
{
    return fill(timeoutMilliseconds);
}

int NmcSSLSocket::Peek()
{
    if (fill(0) < 0)
        return -1;
    // An open state with no bytes means that no complete data has arrived yet, which still counts
    // as a live connection.
    if (m_plaintextOffset < m_plaintextSize || m_readState == eREAD_OPEN)
        return 1;
    return m_readState == eREAD_CLOSED ? 0 : -1;
}
