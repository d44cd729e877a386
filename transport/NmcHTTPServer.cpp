/*
 * Accepts TCP connections, gives each one its own thread, and passes the requests that arrive on
 * it to handlers looked up by path. The listener loop starts connections, shuts down those past
 * their deadline and drops those that have ended. A connection repeats four steps, reading a head,
 * parsing it, dispatching it and skipping the rest of the body, until a step fails or the socket
 * is shut down. Bytes received beyond a head stay in m_input, from which the body and the next
 * head are served first. The connections and Stop share one poll event that wakes the listener.
 */
#include "transport/NmcHTTPServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "platform/NmcClock.h"

namespace {

// Content-Length must match the text after the empty line: "File Not Found" has 14 characters and
// "Bad Request" 11. With a wrong figure the client would misjudge where the next answer on a kept
// connection begins.
const char kNotFoundResponse[] = "HTTP/1.1 404 File Not Found\r\nContent-Length: 14\r\n\r\nFile Not Found";
const char kBadRequestResponse[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 11\r\n\r\nBad Request";
const char kHeadEnd[] = "\r\n\r\n";
// Optional white space around a header value (RFC 9110 section 5.6.3).
const char kWhiteSpace[] = " \t";

std::string trimRight(const std::string& text)
{
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string trimLeft(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    // Text of white space alone gives an empty string; substr would throw std::out_of_range on
    // npos.
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

NmcHTTPHandlerInfo::NmcHTTPHandlerInfo(const wchar_t* path, NmcHTTPHandlerFunc handler, void* context,
                                       const std::string& filePath, uint32_t delay)
    : m_path(path), m_handler(handler), m_context(context), m_filePath(filePath), m_delay(delay)
{
}

NmcHTTPHandlerTable::NmcHTTPHandlerTable() {}

NmcHTTPHandlerTable::~NmcHTTPHandlerTable()
{
    Clear();
}

// Callers hold m_sync, because the index is good only while m_handlers stays unchanged.
int NmcHTTPHandlerTable::indexOf(const wchar_t* path) const
{
    for (size_t i = 0; i < m_handlers.size(); ++i) {
        if (m_handlers[i]->m_path.compare(path) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// A path has at most one entry: registering it again swaps the handler instead of adding a second
// one. ReplaceHandler takes m_sync again on the same thread, so the lock has to be re-entrant.
int NmcHTTPHandlerTable::RegisterHandler(const boost::shared_ptr<NmcHTTPHandlerInfo>& info)
{
    NmcScopedLock lock(&m_sync);
    if (!info)
        return 0;
    if (!ReplaceHandler(info))
        m_handlers.push_back(info);
    return 1;
}

int NmcHTTPHandlerTable::UnregisterHandler(const wchar_t* path)
{
    NmcScopedLock lock(&m_sync);
    if (path == nullptr)
        return 0;
    const int index = indexOf(path);
    if (index < 0)
        return 0;
    m_handlers.erase(m_handlers.begin() + index);
    return 1;
}

// An exact match wins; otherwise the entry registered under "*" serves as the catch-all, and 0
// means that neither exists. The caller gets its own shared_ptr, so the entry outlives the lock
// even if another thread unregisters it while its handler runs.
int NmcHTTPHandlerTable::FindHandler(const wchar_t* path, boost::shared_ptr<NmcHTTPHandlerInfo>* info)
{
    NmcScopedLock lock(&m_sync);
    if (path == nullptr || info == nullptr)
        return 0;
    int index = indexOf(path);
    if (index < 0)
        index = indexOf(L"*");
    if (index < 0)
        return 0;
    *info = m_handlers[index];
    return 1;
}

// Looks for the exact path and ignores the "*" fallback, so FindHandler can succeed for a path
// that gives 0 here.
int NmcHTTPHandlerTable::IsRegistered(const wchar_t* path)
{
    NmcScopedLock lock(&m_sync);
    return path != nullptr && indexOf(path) >= 0 ? 1 : 0;
}

// Swaps the entry in place. A path that is not in the table gives 0 and adds nothing, which is
// RegisterHandler's cue to append.
int NmcHTTPHandlerTable::ReplaceHandler(const boost::shared_ptr<NmcHTTPHandlerInfo>& info)
{
    NmcScopedLock lock(&m_sync);
    if (!info)
        return 0;
    const int index = indexOf(info->m_path.c_str());
    if (index < 0)
        return 0;
    m_handlers[index] = info;
    return 1;
}

unsigned int NmcHTTPHandlerTable::GetCount()
{
    NmcScopedLock lock(&m_sync);
    return static_cast<unsigned int>(m_handlers.size());
}

int NmcHTTPHandlerTable::Clear()
{
    NmcScopedLock lock(&m_sync);
    m_handlers.clear();
    return 1;
}

NmcHTTPServerTimeouts::NmcHTTPServerTimeouts()
    : m_idle(kNmcHTTPServerIdleTimeoutMs),
      m_life(kNmcHTTPServerLifeTimeoutMs),
      m_bodyWait(kNmcHTTPServerBodyWaitMs),
      m_sendWait(kNmcHTTPServerSendWaitMs)
{
}

// Takes over the accepted descriptor, while the table is held by pointer and has to outlive the
// connection. The deadline is fixed here and no later request extends it; it must come from
// NmcSocketClockMilliseconds, the clock that waitSocket and the listener compare it with.
NmcHTTPServerConnection::NmcHTTPServerConnection(SOCKET sock, const sockaddr_in& peer, unsigned int index,
                                                 NmcHTTPHandlerTable* table, const NmcHTTPServerTimeouts& timeouts)
    : m_socket(sock),
      m_closing(0),
      m_peer(peer),
      m_index(index),
      m_inputOffset(0),
      m_unreadBody(0),
      m_table(table),
      m_acceptTime(NmcClock::Get()->WallSeconds()),
      m_deadline(NmcSocketClockMilliseconds() + timeouts.m_life),
      m_timeouts(timeouts),
      m_ended(0),
      m_endedEvent(nullptr)
{
}

// The order matters: the shutdown wakes a thread that waits on the socket, Stop then ends that
// thread, and only after that may the descriptor go. The last call also covers a connection whose
// thread never started, since Run would otherwise have closed the socket.
NmcHTTPServerConnection::~NmcHTTPServerConnection()
{
    CloseSocket();
    Stop();
    closeOwnSocket();
}

// Body of the connection's thread, serving one request per pass. A handler that asks to end, a
// failed read or answer, a malformed head, a body too long to skip or a shutdown leaves the loop.
int NmcHTTPServerConnection::Run()
{
    if (m_socket == INVALID_SOCKET)
        return 0;
    SetStarted();
    while (IsRunning() && !isClosing()) {
        std::string head;
        if (!readRequestHead(head))
            break;
        if (!ParseRequestHead(head)) {
            m_gLog.Log(0, 0, "HTTP connection %u: malformed request head, answered 400\n", m_index);
            // The connection ends here whether the answer went out or not.
            (void)SendBadRequest();
            break;
        }
        if (!dispatch() || !skipUnreadBody())
            break;
        // Has to follow skipUnreadBody, because it zeroes the m_unreadBody count which that step
        // works from.
        resetRequest();
    }
    SetStarted();
    closeOwnSocket();
    // The flag goes up before the event. In the other order the listener could consume the event,
    // find the connection not yet ended and go back to sleep.
    m_ended.store(1);
    if (m_endedEvent != nullptr)
        m_endedEvent->Set();
    return 1;
}

// Fills head with everything up to and including the empty line and leaves m_inputOffset just
// behind it, where the body starts. Returns 0 when the head is too long, the peer closes or a wait
// runs out.
int NmcHTTPServerConnection::readRequestHead(std::string& head)
{
    // Drops the previous head and the body bytes already handed out; what remains is the start of
    // the next request, if the client sent it early.
    m_input.erase(0, m_inputOffset);
    m_inputOffset = 0;
    size_t searchFrom = 0;
    for (;;) {
        const size_t position = m_input.find(kHeadEnd, searchFrom);
        // Until the end marker turns up, all buffered bytes count as head, so a client that never
        // sends the marker still runs into the limit.
        const size_t headLength = position == std::string::npos ? m_input.size() : position + 4;
        if (headLength > kNmcHTTPServerMaxHeadSize) {
            m_gLog.Log(0, 0, "HTTP connection %u: request head above %u bytes, closed\n", m_index,
                       static_cast<unsigned int>(kNmcHTTPServerMaxHeadSize));
            return 0;
        }
        if (position != std::string::npos) {
            head.assign(m_input, 0, headLength);
            m_inputOffset = headLength;
            return 1;
        }
        // The end marker may straddle two reads.
        searchFrom = m_input.size() < 3 ? 0 : m_input.size() - 3;
        if (readMore(m_timeouts.m_idle) <= 0)
            return 0;
    }
}

// Appends one chunk to m_input and returns its size, 0 when the peer has closed its side, or -1 on
// a timeout or error. A timeout is not logged, as an idle connection ends that way in normal use.
int NmcHTTPServerConnection::readMore(unsigned int waitMilliseconds)
{
    char buffer[kNmcHTTPServerReadSize];
    for (;;) {
        const int ready = waitSocket(POLLIN, waitMilliseconds);
        if (ready <= 0) {
            if (ready < 0)
                m_gStringUtil.PrintErrorString(errno);
            return -1;
        }
        const ssize_t count = recv(m_socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (count >= 0) {
            m_input.append(buffer, static_cast<size_t>(count));
            return static_cast<int>(count);
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        // A peer that aborts the connection ends it without a word in the log.
        if (errno != ECONNABORTED)
            m_gStringUtil.PrintErrorString(errno);
        return -1;
    }
}

// Splits a complete head into the request members. For "GET /a?x=1 HTTP/1.1" methodEnd is 3,
// targetStart 4, targetEnd 10 and versionStart 11, which gives m_uri "/a" and m_query "x=1". On 0
// the members may be partly filled, though m_receivedText holds the whole head.
int NmcHTTPServerConnection::ParseRequestHead(const std::string& head)
{
    resetRequest();
    m_receivedText = head;
    // NUL, CR and LF never belong to a field; CR and LF only as the CRLF that ends
    // a line (RFC 9110 section 5.5, RFC 9112 section 2.2).
    for (size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '\0' || (c == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) ||
            (c == '\n' && (i == 0 || head[i - 1] != '\r')))
            return 0;
    }
    const size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string::npos)
        return 0;

    // request-line = method SP request-target SP HTTP-version (RFC 9112 section 3);
    // runs of spaces between the parts are tolerated.
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t methodEnd = requestLine.find(' ');
    if (methodEnd == std::string::npos || methodEnd == 0)
        return 0;
    const size_t targetStart = requestLine.find_first_not_of(' ', methodEnd);
    const size_t targetEnd = targetStart == std::string::npos ? std::string::npos : requestLine.find(' ', targetStart);
    const size_t versionStart =
        targetEnd == std::string::npos ? std::string::npos : requestLine.find_first_not_of(' ', targetEnd);
    if (versionStart == std::string::npos || requestLine.compare(versionStart, 5, "HTTP/") != 0)
        return 0;
    m_method = requestLine.substr(0, methodEnd);
    const std::string target = requestLine.substr(targetStart, targetEnd - targetStart);
    m_version = requestLine.substr(versionStart);
    const size_t question = target.find('?');
    m_uri = target.substr(0, question);
    if (question != std::string::npos)
        m_query = target.substr(question + 1);

    // field-line = field-name ":" OWS field-value OWS (RFC 9112 section 5). A line
    // without a colon cannot be split and makes the head malformed.
    size_t position = lineEnd + 2;
    for (;;) {
        const size_t end = head.find("\r\n", position);
        // Two line ends in a row mean the empty line that closes the head.
        if (end == std::string::npos || end == position)
            break;
        const std::string line = trimLeft(head.substr(position, end - position));
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return 0;
        std::string name;
        // GetHeaderValue passes its key through the same conversion, which is what makes lookups
        // independent of case.
        m_gStringUtil.MakeUpper(name, trimRight(line.substr(0, colon)).c_str());
        m_headers.emplace(name, trimRight(trimLeft(line.substr(colon + 1))));
        position = end + 2;
    }
    // Needs the finished m_headers, as GetContentLength looks the field up there. The result is
    // never negative, so the cast to size_t cannot wrap.
    m_unreadBody = static_cast<size_t>(GetContentLength());
    return 1;
}

// Returns 1 if the connection may serve another request. A handler returns 0 to end it, and a
// shutdown during the handler has the same effect.
int NmcHTTPServerConnection::dispatch()
{
    std::wstring path;
    if (m_gStringUtil.ConvertToUNICODE(0, path, m_uri.c_str()) < 0) {
        // The connection ends here whether the answer went out or not.
        (void)SendBadRequest();
        return 0;
    }
    boost::shared_ptr<NmcHTTPHandlerInfo> info;
    if (m_table != nullptr && m_table->FindHandler(path.c_str(), &info)) {
        if (info->m_handler != nullptr && info->m_handler(info->m_context, this) == 0)
            return 0;
        return isClosing() ? 0 : 1;
    }
    return Send(kNotFoundResponse, sizeof(kNotFoundResponse) - 1) == NmcOpStatus::eSUCCESS ? 1 : 0;
}

// Reads and discards what the handler left of the body. With a Content-Length of 10 and 4 bytes
// taken by the handler, 6 are skipped here. Above the limit it returns 0, so the connection ends
// instead of reading on.
int NmcHTTPServerConnection::skipUnreadBody()
{
    // Keeping the connection means finding the next request head after this body.
    if (m_unreadBody > kNmcHTTPServerMaxSkippedBody)
        return 0;
    char buffer[kNmcHTTPServerReadSize];
    while (m_unreadBody > 0) {
        unsigned int received = 0;
        const unsigned int length = static_cast<unsigned int>(std::min(m_unreadBody, sizeof(buffer)));
        // Receive lowers m_unreadBody through consumeBody, and that is what ends this loop.
        if (Receive(buffer, length, &received) != NmcOpStatus::eSUCCESS)
            return 0;
    }
    return 1;
}

void NmcHTTPServerConnection::resetRequest()
{
    m_receivedText.clear();
    m_method.clear();
    m_uri.clear();
    m_query.clear();
    m_version.clear();
    m_headers.clear();
    m_unreadBody = 0;
}

// The clamp matters because the count is unsigned: a read that goes past the body would otherwise
// wrap it to a huge value.
void NmcHTTPServerConnection::consumeBody(size_t count)
{
    m_unreadBody -= std::min(m_unreadBody, count);
}

int NmcHTTPServerConnection::GetHeaderValue(const char* name, std::string* value) const
{
    if (name == nullptr || value == nullptr)
        return 0;
    std::string key;
    m_gStringUtil.MakeUpper(key, name);
    const auto found = m_headers.find(key);
    if (found == m_headers.end())
        return 0;
    *value = found->second;
    return 1;
}

// Converts the name, uses the narrow lookup and converts the result back; a failed conversion
// gives 0, just like a missing header.
int NmcHTTPServerConnection::GetHeaderValue(const wchar_t* name, NmcString* value) const
{
    if (name == nullptr || value == nullptr)
        return 0;
    std::string narrowName;
    std::string narrowValue;
    if (m_gStringUtil.ConvertFromUNICODE(0, narrowName, name) < 0 || !GetHeaderValue(narrowName.c_str(), &narrowValue))
        return 0;
    return m_gStringUtil.ConvertToUNICODE(0, *value, narrowValue.c_str()) < 0 ? 0 : 1;
}

unsigned int NmcHTTPServerConnection::GetHeaderCount() const
{
    return static_cast<unsigned int>(m_headers.size());
}

// The index follows the iteration order of m_headers, not necessarily the order on the wire, and
// names come back in their converted form.
int NmcHTTPServerConnection::GetHeader(unsigned int index, std::string* name, std::string* value) const
{
    if (index >= m_headers.size() || name == nullptr || value == nullptr)
        return 0;
    auto header = m_headers.begin();
    std::advance(header, index);
    *name = header->first;
    *value = header->second;
    return 1;
}

int NmcHTTPServerConnection::GetContentLength() const
{
    // Content-Length = 1*DIGIT (RFC 9110 section 8.6); anything else gives no body.
    std::string text;
    if (!GetHeaderValue("Content-Length", &text) || text.empty())
        return 0;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value never exceeds INT_MAX before the next multiplication
        // and long long cannot overflow. "2147483647" is the largest length accepted.
        if (value > INT_MAX)
            return 0;
    }
    return static_cast<int>(value);
}

// Returns 1 when the socket is ready, 0 when the time is up and -1 with errno set. The wait is cut
// to what is left of the connection's life: asked for 30000 ms with 5000 ms left, it polls for
// 5000. Errors and hang-ups also count as ready, and the send or recv that follows reports them.
int NmcHTTPServerConnection::waitSocket(short events, unsigned int milliseconds) const
{
    for (;;) {
        const uint64_t now = NmcSocketClockMilliseconds();
        if (now >= m_deadline)
            return 0;
        const uint64_t timeout = std::min<uint64_t>(milliseconds, m_deadline - now);
        pollfd entry = {m_socket, events, 0};
        const int result = poll(&entry, 1, static_cast<int>(timeout));
        if (result > 0)
            return 1;
        if (result == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// Sends all of data or fails, and after a failure part of it may already be out. m_sendWait limits
// each single wait, so a slow but steady peer is bounded only by the connection's deadline.
NmcOpStatus::nmcStatus NmcHTTPServerConnection::Send(const char* data, int length)
{
    if (data == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (m_socket == INVALID_SOCKET || isClosing())
        return NmcOpStatus::eERR_SOCK_INVALID;
    if (length < 0)
        return NmcOpStatus::eERR_INVALID_PARAM;
    int sent = 0;
    while (sent < length) {
        const int ready = waitSocket(POLLOUT, m_timeouts.m_sendWait);
        if (ready < 0) {
            m_gStringUtil.PrintErrorString(errno);
            return NmcOpStatus::eERR_SOCK_SENDSELECT_FAILED;
        }
        if (ready == 0)
            return NmcOpStatus::eERR_SOCK_SEND_TIMEOUT;
        // MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE would by default end
        // the process. MSG_DONTWAIT keeps the call from blocking beyond the deadline, so waiting
        // happens in waitSocket alone.
        const ssize_t count =
            send(m_socket, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_gStringUtil.PrintErrorString(errno);
            return NmcOpStatus::eERR_SOCK_SEND_FAILED;
        }
        sent += static_cast<int>(count);
    }
    return NmcOpStatus::eSUCCESS;
}

// Succeeds only once length bytes have arrived; on a later failure *received tells how many did.
// Bytes read along with the head come first, and the socket is used for the remainder. The length
// is not compared with the body, so callers derive it from Content-Length.
NmcOpStatus::nmcStatus NmcHTTPServerConnection::Receive(char* buffer, unsigned int length, unsigned int* received)
{
    if (buffer == nullptr || received == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const size_t buffered = std::min<size_t>(length, m_input.size() - m_inputOffset);
    memcpy(buffer, m_input.data() + m_inputOffset, buffered);
    m_inputOffset += buffered;
    consumeBody(buffered);
    *received = static_cast<unsigned int>(buffered);
    if (*received == length)
        return NmcOpStatus::eSUCCESS;
    if (m_socket == INVALID_SOCKET || isClosing())
        return NmcOpStatus::eERR_SOCK_INVALID;
    while (*received < length) {
        const int ready = waitSocket(POLLIN, m_timeouts.m_bodyWait);
        if (ready < 0) {
            m_gStringUtil.PrintErrorString(errno);
            return NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED;
        }
        if (ready == 0)
            return NmcOpStatus::eERR_SOCK_RECV_TIMEOUT;
        const ssize_t count = recv(m_socket, buffer + *received, length - *received, MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_gStringUtil.PrintErrorString(errno);
            return NmcOpStatus::eERR_SOCK_RECV_FAILED;
        }
        if (count == 0)
            return NmcOpStatus::eERR_SOCK_DISCONNECTED;
        *received += static_cast<unsigned int>(count);
        consumeBody(static_cast<size_t>(count));
    }
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcHTTPServerConnection::SendBadRequest()
{
    return Send(kBadRequestResponse, sizeof(kBadRequestResponse) - 1);
}

// Callable from another thread. It only shuts the socket down, which wakes the owner from poll,
// and leaves the descriptor open so that its number cannot be reused while the owner still works
// with it. Only the first call on an open socket returns 1.
int NmcHTTPServerConnection::CloseSocket()
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    if (m_socket == INVALID_SOCKET || m_closing.exchange(1) != 0)
        return 0;
    shutdown(m_socket, SHUT_RDWR);
    return 1;
}

// Shares m_socketMutex with CloseSocket, so that a shutdown can never hit a descriptor number that
// was just closed and given to something else.
void NmcHTTPServerConnection::closeOwnSocket()
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    m_winsock.CloseSocket(&m_socket);
}

// Has to be called before Start, since the thread reads the pointer without a lock; the event must
// outlive the connection.
void NmcHTTPServerConnection::SetEndedEvent(NmcPollEvent* ended)
{
    m_endedEvent = ended;
}

int NmcHTTPServerConnection::IsOverdue(uint64_t nowMilliseconds) const
{
    return nowMilliseconds >= m_deadline ? 1 : 0;
}

NmcHTTPServer::NmcHTTPServer()
    : m_port(0),
      m_backlog(kNmcHTTPServerBacklog),
      m_socket(INVALID_SOCKET),
      m_table(nullptr),
      m_nextIndex(0),
      m_connectionCount(0)
{
}

// Stops the thread here because the members that Run uses are gone by the time the base class
// destructor runs.
NmcHTTPServer::~NmcHTTPServer()
{
    Close();
}

// Takes effect for connections accepted from now on; the deadline of an open one was fixed when it
// was constructed.
void NmcHTTPServer::SetTimeouts(const NmcHTTPServerTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(m_timeoutsMutex);
    m_timeouts = timeouts;
}

int NmcHTTPServer::Open()
{
    if (!Listen())
        return 0;
    return Start();
}

// Can be called with a socket that already exists. The made flag records whether this call created
// it, so a failure closes only a socket made here.
int NmcHTTPServer::Listen()
{
    bool made = false;
    if (m_socket == INVALID_SOCKET) {
        if (m_port == 0)
            m_port = kNmcHTTPServerDefaultPort;
        if (m_winsock.MakeSocket(&m_socket, 1, &m_port, 1, 1) != NmcOpStatus::eSUCCESS)
            return 0;
        made = true;
    }
    if (listen(m_socket, m_backlog) != 0) {
        m_gStringUtil.PrintErrorString(errno);
        if (made)
            m_winsock.CloseSocket(&m_socket);
        return 0;
    }
    // A connection that the peer resets between poll and accept leaves nothing to
    // accept; a blocking accept would then hold the listener.
    if (!m_winsock.SetBlockingMode(&m_socket, 0)) {
        if (made)
            m_winsock.CloseSocket(&m_socket);
        return 0;
    }
    return 1;
}

// The listener thread has to be out of poll before its descriptor is closed, hence Stop first.
int NmcHTTPServer::Close()
{
    Stop();
    m_winsock.CloseSocket(&m_socket);
    return 1;
}

int NmcHTTPServer::Stop()
{
    // Cleared before the wake-up: the other way round, the listener could consume the event, still
    // see itself running and sleep again.
    SetRunning(0);
    m_wake.Set();
    return NmcThread::Stop();
}

// m_connections needs no lock because only this thread, through the methods called here, touches
// it.
int NmcHTTPServer::Run()
{
    SetStarted();
    while (IsRunning()) {
        reap(false);
        // The listener sleeps until a connection arrives, a connection ends, the
        // first connection's life runs out or Stop. At the connection limit it
        // leaves the listen socket out, and the backlog holds the rest until a
        // connection ends.
        const bool accepting = m_connections.size() < kNmcHTTPServerMaxConnections;
        pollfd entries[2] = {{m_wake.Fd(), POLLIN, 0}, {m_socket, POLLIN, 0}};
        const int result = poll(entries, accepting ? 2 : 1, nextWait());
        // Consumed before the next reap, not after it: a connection that ends during or after the
        // reap then leaves the event set, and the following poll returns at once.
        m_wake.Consume();
        if (result < 0) {
            if (errno != EINTR) {
                m_gStringUtil.PrintErrorString(errno);
                SleepSlice(kNmcHTTPServerAcceptRetryMs);
            }
            continue;
        }
        if (accepting && (entries[1].revents & POLLIN) != 0)
            acceptConnection();
    }
    // Ends the remaining connections while m_wake, which they signal, still exists.
    reap(true);
    SetStarted();
    return 1;
}

// Takes one connection per call; others that are pending keep the listen socket readable for the
// next poll.
void NmcHTTPServer::acceptConnection()
{
    sockaddr_in peer;
    socklen_t peerLength = sizeof(peer);
    memset(&peer, 0, sizeof(peer));
    const SOCKET sock = accept4(m_socket, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (sock == INVALID_SOCKET) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
            return;
        m_gStringUtil.PrintErrorString(errno);
        // Out of descriptors, say: the pending connection stays readable, so pause
        // rather than spin.
        SleepSlice(kNmcHTTPServerAcceptRetryMs);
        return;
    }
    NmcHTTPServerTimeouts timeouts;
    {
        std::lock_guard<std::mutex> lock(m_timeoutsMutex);
        timeouts = m_timeouts;
    }
    std::unique_ptr<NmcHTTPServerConnection> connection(
        new NmcHTTPServerConnection(sock, peer, m_nextIndex++, m_table, timeouts));
    connection->SetEndedEvent(&m_wake);
    // On failure the unique_ptr destroys the connection, and its destructor closes the accepted
    // socket.
    if (!connection->Start())
        return;
    connection->WaitForStarted(INFINITE);
    m_connections.push_back(std::move(connection));
    m_connectionCount = static_cast<unsigned int>(m_connections.size());
}

// Gives the poll timeout in milliseconds, where -1 means no limit. With deadlines at 5000 and 7000
// and the clock at 4000 it returns 1000; a deadline already passed gives 0, so that reap runs
// without delay.
int NmcHTTPServer::nextWait() const
{
    // Without an event to wait on, Stop is noticed at the retry pace.
    if (m_wake.Fd() < 0)
        return static_cast<int>(kNmcHTTPServerAcceptRetryMs);
    if (m_connections.empty())
        return -1;
    const uint64_t now = NmcSocketClockMilliseconds();
    uint64_t first = UINT64_MAX;
    for (const std::unique_ptr<NmcHTTPServerConnection>& connection : m_connections)
        first = std::min(first, connection->GetDeadline());
    return first <= now ? 0 : static_cast<int>(std::min<uint64_t>(first - now, INT_MAX));
}

// With all set it ends every connection, otherwise only those that are overdue or finished. An
// overdue one whose thread is still busy is just shut down and stays in the list for a later pass,
// so that the listener does not wait for it.
void NmcHTTPServer::reap(bool all)
{
    const uint64_t now = NmcSocketClockMilliseconds();
    for (size_t i = 0; i < m_connections.size();) {
        NmcHTTPServerConnection* connection = m_connections[i].get();
        // The thread closes its own socket; shutting it down wakes the thread
        // wherever it waits.
        if (all || connection->IsOverdue(now))
            connection->CloseSocket();
        // A connection that has ended is at most returning from its thread.
        if (all || connection->HasEnded() || connection->Wait(0)) {
            connection->Stop();
            // The index stays put, since erasing moves the next connection into this place.
            m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    m_connectionCount = static_cast<unsigned int>(m_connections.size());
}
