/*
 * Runs test servers on loopback: one accept thread hands each connection to a thread of its own,
 * which does the TLS handshake if asked and then calls the handler. The scripted and HTTP servers
 * are such handlers, each wrapped around an NmcLoopbackServer. Handlers read through a buffer in
 * NmcTestConnection, so bytes that arrive beyond one request serve the next read. Stop first ends
 * accepting, then shuts down the open sockets to wake their threads, then joins them. Test threads
 * and connection threads share the recorded requests and routes under each server's m_lock.
 */
#include "NmcLoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "platform/NmcWideText.h"

namespace {

// The server's threads write to clients that may have gone: SIGPIPE is blocked on
// them (it is aimed at the writing thread), never for the process.
void blockSigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Bounds the calls that block in the socket itself, such as SSL_accept or a send to a client that
// stopped reading; SetTimeout changes only the poll in readSome. For example, 1500 ms becomes 1 s
// and 500000 microseconds.
void setTimeouts(int handle, int milliseconds)
{
    timeval limit = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

// Takes ownership of both: the destructor frees ssl and closes handle.
NmcTestConnection::NmcTestConnection(int handle, SSL* ssl)
    : m_handle(handle), m_ssl(ssl), m_timeout(kDefaultTimeoutMilliseconds), m_clientClosed(false)
{
}

NmcTestConnection::~NmcTestConnection()
{
    if (m_ssl != nullptr) {
        // The close notification needs the descriptor still open, so it goes out before close.
        // After Abort the handle is -1 and none is sent.
        if (m_handle >= 0)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    if (m_handle >= 0)
        close(m_handle);
    ERR_clear_error();
}

bool NmcTestConnection::Write(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t result;
        // OpenSSL writes to the socket without MSG_NOSIGNAL, so the TLS path relies on the SIGPIPE
        // mask that serve sets on its thread.
        if (m_ssl != nullptr)
            result = SSL_write(m_ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        else
            result = send(m_handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result <= 0)
            return false;
        sent += static_cast<size_t>(result);
    }
    return true;
}

int NmcTestConnection::readSome()
{
    if (m_handle < 0)
        return 0;
    // Bytes OpenSSL has already decrypted no longer show on the socket, so polling with some
    // pending could time out although data is there.
    if (m_ssl == nullptr || SSL_pending(m_ssl) == 0) {
        pollfd entry = {m_handle, POLLIN, 0};
        if (poll(&entry, 1, m_timeout) <= 0)
            return -1;
    }
    char block[16384];
    ssize_t result;
    if (m_ssl != nullptr) {
        result = SSL_read(m_ssl, block, sizeof block);
        if (result <= 0) {
            ERR_clear_error();
            // OpenSSL gives ZERO_RETURN after the client's close notification; other results count
            // as a timeout or failure, not as a close.
            if (SSL_get_error(m_ssl, static_cast<int>(result)) != SSL_ERROR_ZERO_RETURN)
                return -1;
            m_clientClosed = true;
            return 0;
        }
    } else {
        result = recv(m_handle, block, sizeof block, 0);
        if (result < 0)
            return -1;
        m_clientClosed = result == 0;
    }
    m_buffered.append(block, static_cast<size_t>(result));
    return static_cast<int>(result);
}

bool NmcTestConnection::ReadUntil(const std::string& terminator, std::string& out, size_t limit)
{
    size_t searched = 0;
    for (;;) {
        const size_t found = m_buffered.find(terminator, searched);
        if (found != std::string::npos) {
            out = m_buffered.substr(0, found + terminator.size());
            m_buffered.erase(0, found + terminator.size());
            return true;
        }
        if (m_buffered.size() > limit)
            return false;
        // Resumes where a terminator split between two reads could begin. With 10 bytes buffered
        // and a terminator of 4, the next search starts at 7, so the last 3 bytes are looked at
        // again.
        searched = m_buffered.size() >= terminator.size() ? m_buffered.size() - terminator.size() + 1 : 0;
        if (readSome() <= 0)
            return false;
    }
}

// On failure nothing is consumed: the bytes that did arrive stay buffered.
bool NmcTestConnection::ReadExactly(size_t count, std::string& out)
{
    while (m_buffered.size() < count) {
        if (readSome() <= 0)
            return false;
    }
    out = m_buffered.substr(0, count);
    m_buffered.erase(0, count);
    return true;
}

// Drops whatever is buffered or still arriving. The connection's own timeout is put back
// afterwards, since readSome takes its wait from m_timeout.
bool NmcTestConnection::WaitForClientClose(int timeoutMilliseconds)
{
    const int saved = m_timeout;
    m_timeout = timeoutMilliseconds;
    int result;
    do {
        m_buffered.clear();
        result = readSome();
    } while (result > 0);
    m_timeout = saved;
    return result == 0;
}

void NmcTestConnection::ShutdownWrite()
{
    if (m_ssl != nullptr)
        SSL_shutdown(m_ssl);
    shutdown(m_handle, SHUT_WR);
}

void NmcTestConnection::Abort()
{
    if (m_handle < 0)
        return;
    // A zero linger time sends a reset, as a crashed peer's system would.
    linger hard = {1, 0};
    setsockopt(m_handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(m_handle);
    // Marks the descriptor as gone, so later reads report a close and the destructor does not
    // close the number again.
    m_handle = -1;
}

NmcLoopbackServer::NmcLoopbackServer(Handler handler, SSL_CTX* tls)
    : m_handler(std::move(handler)), m_tls(tls), m_port(0), m_accepted(0), m_stopping(false)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeEnds[2];
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 64) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback listener failed");
    m_wakeRead = pipeEnds[0];
    m_wakeWrite = pipeEnds[1];
    m_port = ntohs(address.sin_port);
    // Started last, because acceptLoop uses the listener and the pipe. The socket already listens,
    // so a client may connect as soon as the constructor returns.
    m_acceptThread = std::thread(&NmcLoopbackServer::acceptLoop, this);
}

NmcLoopbackServer::~NmcLoopbackServer()
{
    Stop();
    close(m_wakeRead);
    close(m_wakeWrite);
}

std::string NmcLoopbackServer::HostPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

// Later calls return at once, which lets the destructor follow an explicit Stop. Call it from
// outside the handlers, since it joins their threads.
void NmcLoopbackServer::Stop()
{
    if (m_stopping.exchange(true))
        return;
    const char wake = 1;
    (void)!write(m_wakeWrite, &wake, 1);
    // Once this thread has ended, no connection can be added and nothing polls the listener, so it
    // can be closed.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    close(m_listener);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // shutdown wakes blocked reads but leaves each descriptor to its connection to close.
        for (int handle : m_open)
            shutdown(handle, SHUT_RDWR);
        threads.swap(m_threads);
    }
    // Joined without m_lock, because each serve thread needs that lock to finish.
    for (std::thread& thread : threads)
        thread.join();
}

void NmcLoopbackServer::acceptLoop()
{
    blockSigpipe();
    for (;;) {
        // Rebuilt on each pass, so revents is 0 after an interrupted poll. The pipe is what ends
        // this wait, which has no timeout.
        pollfd entries[2] = {{m_listener, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (poll(entries, 2, -1) < 0 && errno != EINTR)
            return;
        if (entries[1].revents != 0 || m_stopping.load())
            return;
        if ((entries[0].revents & POLLIN) == 0)
            continue;
        const int handle = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (handle < 0)
            continue;
        // Answers go out at once, as a server's would, rather than waiting behind
        // the client's delayed acknowledgement of the TLS session tickets.
        const int noDelay = 1;
        (void)setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);  // a hint only
        // Counted before the handshake, so connections that fail TLS are included.
        ++m_accepted;
        std::lock_guard<std::mutex> guard(m_lock);
        reapFinished();
        m_open.push_back(handle);
        m_threads.emplace_back(&NmcLoopbackServer::serve, this, handle);
    }
}

void NmcLoopbackServer::serve(int handle)
{
    blockSigpipe();
    setTimeouts(handle, NmcTestConnection::kDefaultTimeoutMilliseconds);
    SSL* ssl = nullptr;
    bool ready = true;
    if (m_tls != nullptr) {
        ssl = SSL_new(m_tls);
        SSL_set_fd(ssl, handle);
        ready = SSL_accept(ssl) == 1;
        ERR_clear_error();
    }
    {
        // After a failed handshake the connection owns only the descriptor, and ssl is freed here,
        // so its destructor attempts no TLS shutdown.
        NmcTestConnection connection(handle, ready ? ssl : nullptr);
        if (!ready)
            SSL_free(ssl);
        if (ready && m_handler)
            m_handler(connection);
        // Declared after connection and so released before it is destroyed: the TLS shutdown and
        // close run without m_lock.
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < m_open.size(); ++i) {
            if (m_open[i] == handle) {
                m_open.erase(m_open.begin() + static_cast<long>(i));
                break;
            }
        }
        // The descriptor is closed as the connection goes, after it left m_open,
        // so Stop never shuts down a number that was reused.
    }
    // Reported only after the connection is gone, so the join in reapFinished waits for no handler
    // or close.
    std::lock_guard<std::mutex> guard(m_lock);
    m_finished.push_back(std::this_thread::get_id());
}

// Joins the connection threads that have ended, so that a server taking many
// connections keeps only the live ones. Called with m_lock held; a thread on the
// finished list takes the lock no more.
void NmcLoopbackServer::reapFinished()
{
    for (const std::thread::id& id : m_finished) {
        for (size_t i = 0; i < m_threads.size(); ++i) {
            if (m_threads[i].get_id() == id) {
                m_threads[i].join();
                m_threads.erase(m_threads.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    m_finished.clear();
}

// Each pause comes before its bytes: steps {"a", 0} and {"b", 200} send a at once and b 200 ms
// later. A step with empty bytes only pauses.
bool NmcPlayScript(NmcTestConnection& connection, const std::vector<NmcScriptStep>& steps)
{
    for (const NmcScriptStep& step : steps) {
        if (step.delayMilliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMilliseconds));
        if (!connection.Write(step.bytes))
            return false;
    }
    return true;
}

NmcScriptedServer::NmcScriptedServer(std::vector<NmcScriptStep> steps, bool hold, SSL_CTX* tls)
    : m_steps(std::move(steps)), m_hold(hold), m_tls(tls != nullptr)
{
    // The handler uses this object's members from connection threads. m_server is declared last
    // and so destroyed first, which joins those threads while the members still exist.
    m_server.reset(new NmcLoopbackServer(
        [this](NmcTestConnection& connection) {
            std::string head;
            if (!connection.ReadHead(head))
                return;
            {
                // Released before the script plays, so LastRequest can be read while an answer is
                // still pausing.
                std::lock_guard<std::mutex> guard(m_lock);
                m_lastRequest = head;
            }
            if (!NmcPlayScript(connection, m_steps))
                return;
            // The hold gives up after 5000 ms without data; the connection then closes.
            if (m_hold)
                connection.WaitForClientClose(NmcTestConnection::kDefaultTimeoutMilliseconds);
        },
        tls));
}

std::string NmcScriptedServer::URL(const std::string& path) const
{
    return std::string(m_tls ? "https://" : "http://") + HostPort() + path;
}

std::string NmcScriptedServer::LastRequest() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastRequest;
}

std::string NmcTestHTTPRequest::Header(const std::string& name) const
{
    const auto found = headers.find(NmcAsciiUpper(name));
    return found == headers.end() ? std::string() : found->second;
}

// The length is given even for an empty body ("Content-Length: 0"), so a client on a kept-alive
// connection knows where the response ends.
NmcTestHTTPResponse NmcTestHTTPResponse::Make(int code, const std::string& reason, const std::string& body,
                                              const std::string& contentType)
{
    NmcTestHTTPResponse response;
    response.bytes = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Type: " + contentType
                     + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return response;
}

NmcTestHTTPServer::NmcTestHTTPServer(Handler handler, SSL_CTX* tls)
    : m_handler(std::move(handler)), m_tls(tls != nullptr), m_closedByClient(0)
{
    m_server.reset(new NmcLoopbackServer(
        [this](NmcTestConnection& connection) {
            serve(connection);
            // The flag was set by whichever read met the close, whether waiting for a request or
            // during a delay.
            if (connection.ClientClosed())
                ++m_closedByClient;
        },
        tls));
}

void NmcTestHTTPServer::Serve(const std::string& path, const std::string& body, const std::string& contentType)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[path] = NmcTestHTTPResponse::Make(200, "OK", body, contentType);
}

void NmcTestHTTPServer::ServeRaw(const std::string& path, const std::string& response, bool close)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[path] = NmcTestHTTPResponse{response, close};
}

// Replaces an earlier script and starts at its first response. A fixed route for the same path
// wins, as answer looks there first.
void NmcTestHTTPServer::Script(const std::string& path, const std::vector<NmcTestHTTPResponse>& responses)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_scripts[path] = responses;
}

std::string NmcTestHTTPServer::URL(const std::string& path) const
{
    return std::string(m_tls ? "https://" : "http://") + HostPort() + path;
}

std::vector<NmcTestHTTPRequest> NmcTestHTTPServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// Counts by exact target, query included, and includes requests answered with 404.
int NmcTestHTTPServer::FetchCount(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_counts.find(path);
    return found == m_counts.end() ? 0 : found->second;
}

// Looks in the routes, then the scripts, then asks the handler. The request is recorded first, so
// it is visible while its answer is delayed. m_lock is released before the handler runs, so a
// handler may call Requests or Serve; handlers of several connections can run at once.
NmcTestHTTPResponse NmcTestHTTPServer::answer(const NmcTestHTTPRequest& request)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
        ++m_counts[request.target];
        const auto route = m_routes.find(request.target);
        if (route != m_routes.end())
            return route->second;
        const auto script = m_scripts.find(request.target);
        if (script != m_scripts.end() && !script->second.empty()) {
            const NmcTestHTTPResponse next = script->second.front();
            // The last response stays. With A and B scripted, the first request gets A, and the
            // second and later ones B.
            if (script->second.size() > 1)
                script->second.erase(script->second.begin());
            return next;
        }
    }
    if (m_handler)
        return m_handler(request);
    return NmcTestHTTPResponse::Make(404, "Not Found", "");
}

bool NmcReadTestHTTPRequest(NmcTestConnection& connection, NmcTestHTTPRequest& request)
{
    if (!connection.ReadHead(request.head))
        return false;
    const size_t lineEnd = request.head.find("\r\n");
    const std::string line = request.head.substr(0, lineEnd);
    // "GET /a?b=1 HTTP/1.1" has its spaces at 3 and 10, giving the method "GET", the 6-character
    // target "/a?b=1" and the version from 11 on.
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    request.version = line.substr(second + 1);
    size_t position = lineEnd + 2;
    for (;;) {
        const size_t end = request.head.find("\r\n", position);
        // An empty line ends the fields; lines without a colon are skipped.
        if (end == std::string::npos || end == position)
            break;
        const std::string field = request.head.substr(position, end - position);
        const size_t colon = field.find(':');
        if (colon != std::string::npos) {
            size_t valueStart = colon + 1;
            while (valueStart < field.size() && field[valueStart] == ' ')
                ++valueStart;
            request.headers[NmcAsciiUpper(field.substr(0, colon))] = field.substr(valueStart);
        }
        position = end + 2;
    }
    const std::string length = request.Header("Content-Length");
    // Without a Content-Length the request counts as having no body.
    return length.empty() || connection.ReadExactly(std::stoul(length), request.body);
}

void NmcTestHTTPServer::serve(NmcTestConnection& connection)
{
    for (;;) {
        // Made anew for each request, so headers or a body from the one before cannot carry over.
        NmcTestHTTPRequest request;
        if (!NmcReadTestHTTPRequest(connection, request))
            return;
        const NmcTestHTTPResponse response = answer(request);
        // The delay is spent watching for a close, which discards bytes that arrive meanwhile.
        if (response.delayMilliseconds > 0 && connection.WaitForClientClose(response.delayMilliseconds))
            return;
        if (!connection.Write(response.bytes) || response.close)
            return;
    }
}
