/*
 * Sends one prepared HTTP request over a TCP connection and reads the response into the caller's
 * string or a file. SetRequest builds the whole request text; Go then connects where needed, sends
 * it, reads the head byte by byte and takes the body by chunks, by length or until the peer
 * closes. All reads of a response share one time limit, counted from m_responseStart. Changes to
 * the current connection and the close flag are made under m_lock, so that Close can come from
 * another thread. DivideHTTPMessage works the other way, splitting a raw request into its parts.
 */
#include "NmcHTTPMessage.h"

#include <algorithm>
#include <cstring>

#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "platform/NmcClock.h"
#include "platform/NmcWideText.h"
#include "transport/NmcHTTPHead.h"
#include "transport/NmcTCPConnection.h"

namespace {

// A CR or LF in a host, port or path would end its line early and let the rest pass as a header
// line. The scan ends at the first NUL, as do the C strings SetRequest builds from.
bool holdsControlCharacter(const NmcString& text)
{
    for (const wchar_t* c = text.c_str(); *c != L'\0'; ++c) {
        if (*c < 0x20 || *c == 0x7F)
            return true;
    }
    return false;
}

}  // namespace

// A connect limit of 0 seconds and 0 microseconds means that Connect is given no limit by this
// message. Body mode 0 counts the body bytes and drops them, 1 writes them to a file and 2 appends
// them to a string.
NmcHTTPMessage::NmcHTTPMessage()
    : m_timeoutSeconds(kNmcResponseTimeoutSeconds),
      m_timeoutMicroseconds(0),
      m_connectTimeoutSeconds(0),
      m_connectTimeoutMicroseconds(0),
      m_responseHead(nullptr),
      m_bodyMode(0),
      m_responseBody(nullptr),
      m_maxResponseSize(kNmcMaxResponseSize),
      m_localAddress(),
      m_forwardContext(nullptr),
      m_forwardFunction(nullptr),
      m_connection(nullptr),
      m_closeRequested(false),
      m_bodyLength(0),
      m_totalReceived(0),
      m_sendRecvTime(0.0),
      m_responseStart(0)
{
}

// A copy starts with no connection, even when the other message is in the middle of a transaction.
NmcHTTPMessage::NmcHTTPMessage(const NmcHTTPMessage& other)
    : m_connection(nullptr), m_closeRequested(false)
{
    copyFrom(other);
}

NmcHTTPMessage& NmcHTTPMessage::operator=(const NmcHTTPMessage& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

// The lock, the connections, the close flag, the open file and the read buffer stay with their own
// message. m_responseHead and m_responseBody are copied as pointers, so both messages then write
// into the same caller strings.
void NmcHTTPMessage::copyFrom(const NmcHTTPMessage& other)
{
    m_method = other.m_method;
    m_version = other.m_version;
    m_url = other.m_url;
    m_request = other.m_request;
    m_timeoutSeconds = other.m_timeoutSeconds;
    m_timeoutMicroseconds = other.m_timeoutMicroseconds;
    m_connectTimeoutSeconds = other.m_connectTimeoutSeconds;
    m_connectTimeoutMicroseconds = other.m_connectTimeoutMicroseconds;
    m_responseVersion = other.m_responseVersion;
    m_statusCode = other.m_statusCode;
    m_reasonPhrase = other.m_reasonPhrase;
    m_responseHead = other.m_responseHead;
    m_bodyMode = other.m_bodyMode;
    m_bodyFilePath = other.m_bodyFilePath;
    m_responseBody = other.m_responseBody;
    m_maxResponseSize = other.m_maxResponseSize;
    m_headers = other.m_headers;
    m_localAddress = other.m_localAddress;
    m_forwardContext = other.m_forwardContext;
    m_forwardFunction = other.m_forwardFunction;
    m_bodyLength = other.m_bodyLength;
    m_totalReceived = other.m_totalReceived;
    m_sendRecvTime = other.m_sendRecvTime;
    m_responseStart = other.m_responseStart;
}

// Closes a connection the message made itself; one passed in by the caller is only forgotten.
NmcHTTPMessage::~NmcHTTPMessage()
{
    resetTCPConnection();
}

void NmcHTTPMessage::FileCloser::operator()(FILE* file) const
{
    // Only a file whose read never came to the regular close in receiveResponse
    // (an allocation that failed on the way) is closed here; nothing is left to
    // report the result to.
    (void)fclose(file);
}

// The checks come before the first assignment, so a call that returns 0 leaves the earlier request
// as it was.
int NmcHTTPMessage::SetRequest(const char* method, const char* version, const NmcURL* url, const char* header,
                               const char* body, const char*)
{
    if (method == nullptr || version == nullptr || url == nullptr)
        return 0;
    // Nothing taken from a device may start a line of its own in the request.
    if (holdsControlCharacter(url->GetHostname()) || holdsControlCharacter(url->GetPort())
        || holdsControlCharacter(url->GetPath()))
        return 0;
    m_method = method;
    m_version = version;
    m_url = *url;
    const char* path = m_url.GetCharPath();
    std::string target;
    // Only spaces are escaped: "/a b" becomes "/a%20b", while a path that already holds "%20"
    // passes unchanged and is not escaped twice.
    for (const char* c = path != nullptr ? path : ""; *c != '\0'; ++c) {
        if (*c == ' ')
            target += "%20";
        else
            target += *c;
    }
    const char* host = m_url.GetCharHostname();
    const char* port = m_url.GetCharPort();
    m_request = m_method + " " + target + " " + m_version + "\r\nHOST: " + (host != nullptr ? host : "") + ":"
                + (port != nullptr ? port : "") + "\r\n";
    // A header text has to bring the CR LF of its lines and the empty line that ends the head.
    // Without one, the "\r\n" here is that empty line.
    m_request += header != nullptr ? header : "\r\n";
    if (body != nullptr)
        m_request += body;
    return 1;
}

// The caller owns the texts returned, each made with new[]. A part that is empty stays null
// although the result is 1, so a request without a body gives a null body.
int NmcHTTPMessage::DivideHTTPMessage(const char* raw, char** method, char** version, NmcURL& url, char** header,
                                      char** body)
{
    // The outputs are nulled before the text is looked at, so that a caller can tell after a
    // failure that there is nothing to free. The order here has to match that of the parts at the
    // end.
    char** outputs[] = {method, version, header, body};
    for (char** output : outputs) {
        if (output == nullptr)
            return 0;
        *output = nullptr;
    }
    url.Set(L"http://127.0.0.1/", 1);
    if (raw == nullptr)
        return 0;
    const std::string text(raw);
    const size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return 0;
    std::string head = text.substr(0, headEnd + 4);
    const std::string bodyText = text.substr(headEnd + 4);

    const size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace =
        firstSpace == std::string::npos ? std::string::npos : requestLine.find(' ', firstSpace + 1);
    // Method, target and version must each be non-empty: "GET  HTTP/1.1", with two spaces, has no
    // target and is refused.
    if (firstSpace == 0 || secondSpace == std::string::npos || secondSpace == firstSpace + 1
        || secondSpace + 1 == requestLine.size())
        return 0;
    const std::string methodText = requestLine.substr(0, firstSpace);
    const std::string path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string versionText = requestLine.substr(secondSpace + 1);

    // Only a line of its own names the host, not a "HOST:" inside the target.
    const std::string hostName = "\r\nHOST:";
    // The search starts at the CR LF of the request line itself, so a HOST line directly after it
    // is found too.
    const size_t hostLine = head.find(hostName, lineEnd);
    if (hostLine == std::string::npos)
        return 0;
    const size_t valueStart = hostLine + hostName.size();
    const size_t valueEnd = head.find("\r\n", valueStart);
    const size_t first = head.find_first_not_of(' ', valueStart);
    const size_t last = head.find_last_not_of(' ', valueEnd - 1);
    // A value of blanks alone leaves first at the CR, which is valueEnd, and so gives an empty
    // host, refused below.
    const std::string hostValue = first < valueEnd ? head.substr(first, last + 1 - first) : std::string();
    // The header output starts after the HOST line, since SetRequest writes the request line and
    // the HOST line itself.
    head.erase(0, valueEnd + 2);
    const size_t colon = hostValue.find(':');
    const std::string host = hostValue.substr(0, colon);
    // "tv:8080" gives host "tv" and port "8080"; "tv" alone gives port "80".
    const std::string port = colon == std::string::npos ? "80" : hostValue.substr(colon + 1);
    if (host.empty() || !url.SetHostname(host.c_str(), 0) || !url.SetPort(port.c_str()) || !url.SetPath(path.c_str()))
        return 0;
    url.FormalizeValue();

    // A length line without a value is filled in from the body: with 12 body bytes it becomes
    // "CONTENT-LENGTH: 12". The - 2 puts the number before the line's CR LF.
    const std::string emptyLength = "CONTENT-LENGTH:\r\n";
    const size_t lengthLine = head.find(emptyLength);
    if (lengthLine != std::string::npos)
        head.insert(lengthLine + emptyLength.size() - 2, " " + std::to_string(bodyText.size()));

    const std::string* parts[] = {&methodText, &versionText, &head, &bodyText};
    for (size_t i = 0; i < sizeof(parts) / sizeof(parts[0]); ++i) {
        if (parts[i]->empty())
            continue;
        *outputs[i] = new char[parts[i]->size() + 1];
        memcpy(*outputs[i], parts[i]->c_str(), parts[i]->size() + 1);
    }
    return 1;
}

// Runs the request and, for a caller's connection that was already TLS, may run it a second time.
// A failure on a plain connection, or on the message's own, is returned without a retry.
NmcOpStatus::nmcStatus NmcHTTPMessage::Go(NmcTCPConnection* connection)
{
    // Asked before the transaction, which may itself turn TLS on through SetSSL.
    int ssl = 0;
    if (connection != nullptr)
        connection->IsSSL(&ssl);
    {
        NmcScopedLock guard(&m_lock);
        // Cleared once per Go and not per attempt, so a Close during the first attempt also
        // prevents the second.
        m_closeRequested = false;
    }
    NmcOpStatus::nmcStatus status = processOneTransaction(connection);
    if (status == NmcOpStatus::eSUCCESS || connection == nullptr || !ssl)
        return status;

    connection->Disconnect();
    // A CONNECT is not repeated; a connection closed during it is reported as closed by the proxy.
    if (m_method == "CONNECT")
        return status == NmcOpStatus::eERR_SOCK_DISCONNECTED ? NmcOpStatus::eERR_SOCK_DISCONNECTED_BY_PROXY : status;
    // A TLS connection kept for reuse may have been closed by the server in the
    // meantime; that shows as a failure before any byte of a response.
    if (isCloseRequested() || m_totalReceived != 0
        || (status != NmcOpStatus::eERR_SOCK_DISCONNECTED && status != NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED))
        return status;
    // The Disconnect above makes this attempt open a new connection instead of using the stale one
    // again. The request text is sent unchanged.
    status = processOneTransaction(connection);
    if (status != NmcOpStatus::eSUCCESS)
        connection->Disconnect();
    return status;
}

NmcOpStatus::nmcStatus NmcHTTPMessage::processOneTransaction(NmcTCPConnection* connection)
{
    if (m_method.empty() || m_version.empty())
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    setTCPConnection(connection);
    // TLS and the tunnel are set before connectSendReceive, because that is where the connection
    // is opened.
    if (wcscmp(m_url.GetProtocol().c_str(), L"https") == 0) {
        m_connection->SetSSL(1);
        int proxy = 0;
        m_connection->IsProxyUsed(&proxy);
        if (proxy)
            m_connection->SetTunnel(1);
    }
    // receiveResponse clears these too, but a failed connect or send never gets there; Go would
    // then judge its retry by the byte count of an earlier run.
    clearResponeData();
    NmcOpStatus::nmcStatus status;
    {
        // Close from another thread, even between two reads, only shuts the stream
        // down; this thread closes it.
        NmcTCPConnection::BusyScope busy(*m_connection);
        // A Close that came after the connection was set up but before it was
        // marked busy has closed it outright; connecting again would undo it.
        status = isCloseRequested() ? NmcOpStatus::eERR_SOCK_DISCONNECTED : connectSendReceive(m_connection);
    }
    // Has to stay outside the scope above: this destroys the message's own connection, which
    // BusyScope still refers to until it ends.
    resetTCPConnection();
    return status;
}

bool NmcHTTPMessage::isCloseRequested()
{
    NmcScopedLock guard(&m_lock);
    return m_closeRequested;
}

// A null connection makes the message create its own, which lasts for one transaction.
void NmcHTTPMessage::setTCPConnection(NmcTCPConnection* connection)
{
    NmcScopedLock guard(&m_lock);
    if (connection == nullptr) {
        m_ownConnection.reset(new NmcTCPConnection());
        (void)m_ownConnection->SetReceiveBufferSize(kNmcOwnConnectionReceiveBufferSize);  // fails only for 0
        connection = m_ownConnection.get();
    }
    m_connection = connection;
}

// Taking the lock here means that Close finds either a live connection or null, and not one being
// destroyed. A caller's connection is left open, ready for the next request.
void NmcHTTPMessage::resetTCPConnection()
{
    NmcScopedLock guard(&m_lock);
    if (m_ownConnection)
        m_ownConnection->Disconnect();
    m_ownConnection.reset();
    m_connection = nullptr;
}

NmcOpStatus::nmcStatus NmcHTTPMessage::connectSendReceive(NmcTCPConnection* connection)
{
    m_sendRecvTime = 0.0;
    if (connection == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A connection that is still up is used as it is, and the connect limit then plays no part.
    if (connection->CheckConnection() == NmcOpStatus::eERR_SOCK_DISCONNECTED) {
        const std::wstring target = std::wstring(m_url.GetHostname().c_str()) + L":" + m_url.GetPort().c_str();
        const timeval limit = {static_cast<time_t>(m_connectTimeoutSeconds),
                               static_cast<suseconds_t>(m_connectTimeoutMicroseconds)};
        const bool ownLimit = m_connectTimeoutSeconds != 0 || m_connectTimeoutMicroseconds != 0;
        const NmcOpStatus::nmcStatus status = connection->Connect(target.c_str(), ownLimit ? &limit : nullptr);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
    }
    connection->GetLocalAddress(&m_localAddress);
    return SendReceive(connection);
}

NmcOpStatus::nmcStatus NmcHTTPMessage::SendReceive(NmcTCPConnection* connection)
{
    if (connection == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus status = sendRequest(connection);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return receiveResponse(connection);
}

// Every send failure becomes eERR_SOCK_TRANSMIT_FAILED, one of the two statuses after which Go may
// try again.
NmcOpStatus::nmcStatus NmcHTTPMessage::sendRequest(NmcTCPConnection* connection)
{
    return connection->Send(m_request.data(), static_cast<unsigned int>(m_request.size())) == NmcOpStatus::eSUCCESS
               ? NmcOpStatus::eSUCCESS
               : NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED;
}

void NmcHTTPMessage::clearResponeData()
{
    m_responseVersion.clear();
    m_statusCode.clear();
    m_reasonPhrase.clear();
    m_headers.clear();
    m_bodyLength = 0;
    m_totalReceived = 0;
}

// Waits for at most what is left of the time for the whole response, so a peer that sends a byte
// now and then cannot stretch it. With 30 s allowed and 12500 ms gone, 17500 ms are left, passed
// on as 17 s and 500000 µs.
NmcOpStatus::nmcStatus NmcHTTPMessage::waitForData(NmcTCPConnection* connection)
{
    const uint64_t allowed = static_cast<uint64_t>(m_timeoutSeconds > 0 ? m_timeoutSeconds : 0) * 1000
                             + static_cast<uint64_t>(m_timeoutMicroseconds > 0 ? m_timeoutMicroseconds : 0) / 1000;
    const uint64_t elapsed = NmcSocketClockMilliseconds() - m_responseStart;
    // Once the time is used up the limit becomes 0; the plain unsigned difference would wrap to a
    // huge wait.
    const uint64_t left = elapsed < allowed ? allowed - elapsed : 0;
    const timeval limit = {static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
    return connection->WaitReadable(&limit);
}

NmcOpStatus::nmcStatus NmcHTTPMessage::GetBuffer(NmcTCPConnection* connection, const char** data,
                                                 unsigned int maximum, int* count)
{
    if (connection == nullptr || data == nullptr || count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = 0;
    NmcOpStatus::nmcStatus status = waitForData(connection);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    unsigned int received = 0;
    if (connection->GetBuffer(data, maximum, &received) != NmcOpStatus::eSUCCESS)
        return NmcOpStatus::eERR_SOCK_RECV_FAILED;
    // Go repeats a request only while this count is 0, so bytes have to be counted as soon as they
    // arrive.
    m_totalReceived += received;
    *count = static_cast<int>(received);
    // A successful read of no bytes means that the peer has closed its side.
    return received == 0 ? NmcOpStatus::eERR_SOCK_DISCONNECTED : NmcOpStatus::eSUCCESS;
}

// The head and the chunk lines are read one byte at a time, so that reading stops exactly at their
// end and the body bytes are left for readBodyBytes.
NmcOpStatus::nmcStatus NmcHTTPMessage::readByte(NmcTCPConnection* connection, char* byte)
{
    const char* data = nullptr;
    int count = 0;
    const NmcOpStatus::nmcStatus status = GetBuffer(connection, &data, 1, &count);
    if (status == NmcOpStatus::eSUCCESS)
        *byte = *data;
    return status;
}

NmcOpStatus::nmcStatus NmcHTTPMessage::receiveResponse(NmcTCPConnection* connection)
{
    if (connection == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (m_responseHead != nullptr)
        m_responseHead->clear();
    if (m_bodyMode == 2 && m_responseBody != nullptr)
        m_responseBody->clear();
    clearResponeData();
    // The clock starts after the request has been sent; connecting and sending do not use up the
    // response time.
    m_responseStart = NmcSocketClockMilliseconds();
    if (m_bodyMode == 1) {
        // Opened before the first byte is read, and "wb" empties an existing file, so its old
        // content is lost even when the response then fails.
        m_bodyFile.reset(fopen(m_bodyFilePath.c_str(), "wb"));
        if (!m_bodyFile)
            return NmcOpStatus::eERR_706_WRITE_ERROR;
    }
    NmcOpStatus::nmcStatus status = readResponse(connection);
    // The last bytes reach the file only on the close, which can fail too.
    if (m_bodyFile && fclose(m_bodyFile.release()) != 0 && status == NmcOpStatus::eSUCCESS)
        status = NmcOpStatus::eERR_706_WRITE_ERROR;
    return status;
}

NmcOpStatus::nmcStatus NmcHTTPMessage::readResponse(NmcTCPConnection* connection)
{
    std::string head;
    // Interim 100 heads are skipped until another status comes. They share the time limit of the
    // final response, as m_responseStart is not set again.
    do {
        const NmcOpStatus::nmcStatus status = readHead(connection, head);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
    } while (m_statusCode == "100");

    m_bodyLength = 0;
    if (m_responseHead != nullptr)
        *m_responseHead = head;
    // These responses carry no body even when a Content-Length is given; reading one would wait
    // for bytes that do not come.
    if (m_method == "HEAD" || m_statusCode == "204" || m_statusCode == "205" || m_statusCode == "304")
        return NmcOpStatus::eSUCCESS;
    std::string value;
    // Chunked coding is looked at first, so it wins over a Content-Length in the same head.
    if (GetHeaderValue("Transfer-Encoding", value) && NmcAsciiUpper(value).find("CHUNKED") != std::string::npos)
        return readChunkedBody(connection);
    if (GetHeaderValue("Content-Length", value)) {
        uint64_t length = 0;
        if (!NmcParseContentLength(value, kNmcMaxMessageLength, &length))
            return NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH;
        return length == 0 ? NmcOpStatus::eSUCCESS : readBodyBytes(connection, length, false);
    }
    // No length: a response to these methods has no body (GENA, and a proxy's
    // answer to CONNECT, whose tunnel starts right after the head).
    if (m_method == "SUBSCRIBE" || m_method == "UNSUBSCRIBE" || m_method == "CONNECT")
        return NmcOpStatus::eSUCCESS;
    // The close is the only end mark here, so a body read to its end returns
    // eERR_SOCK_DISCONNECTED, with its bytes already delivered.
    return readBodyBytes(connection, 0, true);
}

NmcOpStatus::nmcStatus NmcHTTPMessage::readHead(NmcTCPConnection* connection, std::string& head)
{
    head.clear();
    // An interim head's fields say nothing about the final response.
    m_headers.clear();
    for (;;) {
        char byte;
        const NmcOpStatus::nmcStatus status = readByte(connection, &byte);
        if (status != NmcOpStatus::eSUCCESS)
            return status == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT ? NmcOpStatus::eERR_HTTP_HEADER_TIMEOUT : status;
        head += byte;
        // Only the last four bytes can complete the empty line.
        if (byte == '\n' && head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
            break;
        // Tested after the end of the head, so a head of exactly the maximum size is still
        // accepted.
        if (head.size() >= kNmcMaxResponseHeadSize)
            return NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG;
    }
    // The parser reads a C string: a NUL in the head would hide part of it.
    if (head.find('\0') != std::string::npos
        || !m_gStringUtil.ParseHTTPResponseHeader(head.c_str(), &m_responseVersion, &m_statusCode, &m_reasonPhrase,
                                                  &m_headers))
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE;
    return NmcOpStatus::eSUCCESS;
}

// Reads up to CR LF and returns the line without it. The limit counts the CR but not the LF: with
// a limit of 4, "abc" fits and "abcd" gives tooLong. A CR or LF on its own stays part of the line.
NmcOpStatus::nmcStatus NmcHTTPMessage::readLine(NmcTCPConnection* connection, std::string& line, size_t limit,
                                                NmcOpStatus::nmcStatus tooLong)
{
    line.clear();
    for (;;) {
        char byte;
        const NmcOpStatus::nmcStatus status = readByte(connection, &byte);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        if (byte == '\n' && !line.empty() && line.back() == '\r') {
            line.pop_back();
            return NmcOpStatus::eSUCCESS;
        }
        if (line.size() >= limit)
            return tooLong;
        line += byte;
    }
}

// For "5", "hello", "0" and an empty line, each ended by CR LF, the first pass reads five bytes
// and their CR LF, the second leaves the loop at size 0, and the trailer loop ends at the empty
// line. A close before that point is a cut response, reported as eERR_TCP_CONN_CUT.
NmcOpStatus::nmcStatus NmcHTTPMessage::readChunkedBody(NmcTCPConnection* connection)
{
    std::string line;
    for (;;) {
        NmcOpStatus::nmcStatus status =
            readLine(connection, line, kNmcMaxChunkLineSize, NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR);
        if (status != NmcOpStatus::eSUCCESS)
            return status == NmcOpStatus::eERR_SOCK_DISCONNECTED ? NmcOpStatus::eERR_TCP_CONN_CUT : status;
        uint64_t size = 0;
        if (!NmcParseChunkSize(line, kNmcMaxMessageLength, &size))
            return NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR;
        if (size == 0)
            break;
        // m_bodyLength runs on from chunk to chunk, so the response limit holds for the whole body
        // and not for a single chunk.
        status = readBodyBytes(connection, size, false);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        char end[2];
        for (char& byte : end) {
            status = readByte(connection, &byte);
            if (status != NmcOpStatus::eSUCCESS)
                return status == NmcOpStatus::eERR_SOCK_DISCONNECTED ? NmcOpStatus::eERR_TCP_CONN_CUT : status;
        }
        if (end[0] != '\r' || end[1] != '\n')
            return NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR;
    }
    // The trailer fields after the last chunk end with an empty line; they are read
    // and dropped, within the bound of a head.
    size_t trailer = 0;
    for (;;) {
        // A line may fill the remaining limit with its CR, and its LF then takes trailer one past
        // the maximum. Without this test the subtraction below would wrap to a huge limit.
        if (trailer >= kNmcMaxResponseHeadSize)
            return NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG;
        const NmcOpStatus::nmcStatus status = readLine(connection, line, kNmcMaxResponseHeadSize - trailer,
                                                       NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG);
        if (status != NmcOpStatus::eSUCCESS)
            return status == NmcOpStatus::eERR_SOCK_DISCONNECTED ? NmcOpStatus::eERR_TCP_CONN_CUT : status;
        if (line.empty())
            return NmcOpStatus::eSUCCESS;
        // The 2 stands for the CR LF that readLine took off.
        trailer += line.size() + 2;
    }
}

// Reads count bytes, or up to the close when untilClose is set, in which case count is ignored. A
// body may take several calls, one for each chunk.
NmcOpStatus::nmcStatus NmcHTTPMessage::readBodyBytes(NmcTCPConnection* connection, uint64_t count, bool untilClose)
{
    // The buffer is kept between calls, so a body of many small chunks does not allocate it each
    // time.
    if (m_bodyBuffer.size() < kNmcBodyReadSize)
        m_bodyBuffer.resize(kNmcBodyReadSize);
    // A body of known length fills its text without regrowing; only as far as the
    // response limit, since the length is the peer's word.
    if (!untilClose && m_bodyMode == 2 && m_responseBody != nullptr && m_maxResponseSize != 0)
        m_responseBody->reserve(m_responseBody->size() +
                                static_cast<size_t>(std::min<uint64_t>(count, m_maxResponseSize - m_bodyLength)));
    uint64_t done = 0;
    while (untilClose || done < count) {
        uint64_t want = kNmcBodyReadSize;
        if (!untilClose && count - done < want)
            want = count - done;
        // Never asks for more than the limit leaves: with a limit of 1000 and 900 bytes read, want
        // is at most 100. The difference cannot wrap, since the loop returns once m_bodyLength
        // reaches the limit.
        if (m_maxResponseSize != 0 && m_maxResponseSize - m_bodyLength < want)
            want = m_maxResponseSize - m_bodyLength;
        NmcOpStatus::nmcStatus status = waitForData(connection);
        unsigned int received = 0;
        if (status == NmcOpStatus::eSUCCESS
            && connection->Read(m_bodyBuffer.data(), static_cast<unsigned int>(want), &received)
                   != NmcOpStatus::eSUCCESS)
            status = NmcOpStatus::eERR_SOCK_RECV_FAILED;
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        m_totalReceived += received;
        if (received == 0)
            return untilClose ? NmcOpStatus::eERR_SOCK_DISCONNECTED : NmcOpStatus::eERR_TCP_CONN_CUT;
        status = appendBody(m_bodyBuffer.data(), received);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        done += received;
        m_bodyLength += received;
        // Reaching the limit already ends the read, so a body of exactly that size gets this
        // status too, with all its bytes delivered. A limit of 0 means none.
        if (m_maxResponseSize != 0 && m_bodyLength >= m_maxResponseSize)
            return NmcOpStatus::eERR_SOCK_MAX_RESPONSE_SIZE;
    }
    return NmcOpStatus::eSUCCESS;
}

// With body mode 0 or a null string the bytes are dropped and the result is still success; they
// count towards the limit all the same.
NmcOpStatus::nmcStatus NmcHTTPMessage::appendBody(const char* data, unsigned int length)
{
    if (m_bodyMode == 2 && m_responseBody != nullptr) {
        m_responseBody->append(data, length);
    } else if (m_bodyMode == 1 && m_bodyFile) {
        if (fwrite(data, 1, length, m_bodyFile.get()) != length)
            return NmcOpStatus::eERR_706_WRITE_ERROR;
    }
    return NmcOpStatus::eSUCCESS;
}

// Limits the whole response, from the sent request to the last body byte. A negative part counts
// as 0, and microseconds are cut to whole milliseconds.
void NmcHTTPMessage::SetTimeout(long seconds, long microseconds)
{
    m_timeoutSeconds = seconds;
    m_timeoutMicroseconds = microseconds;
}

void NmcHTTPMessage::SetConnectTimeout(long seconds, long microseconds)
{
    m_connectTimeoutSeconds = seconds;
    m_connectTimeoutMicroseconds = microseconds;
}

void NmcHTTPMessage::SetMaxResponseSize(unsigned long size)
{
    m_maxResponseSize = size;
}

// Only the pointer is kept, so the string has to live until Go returns. It receives the raw final
// head, with its empty line; null turns this off.
void NmcHTTPMessage::SetResponseHeader(std::string* head)
{
    m_responseHead = head;
}

// The string must outlive Go as well. This call and the one with a path replace each other: the
// last one made sets the body mode.
void NmcHTTPMessage::SetResponseBody(std::string* body)
{
    m_bodyMode = 2;
    m_responseBody = body;
}

// The path is only stored here; a file that cannot be opened shows up later, as
// eERR_706_WRITE_ERROR from Go.
void NmcHTTPMessage::SetResponseBody(const char* path)
{
    m_bodyMode = 1;
    m_bodyFilePath = path != nullptr ? path : "";
}

void NmcHTTPMessage::GetStatusCode(std::wstring& code) const
{
    m_gStringUtil.ConvertToUNICODE(0, code, m_statusCode.c_str());
}

// Only 200 counts; other success codes such as 204 or 206 give 0.
int NmcHTTPMessage::IsOK() const
{
    return m_statusCode == "200" ? 1 : 0;
}

unsigned int NmcHTTPMessage::GetNumberOfHeader() const
{
    return static_cast<unsigned int>(m_headers.size());
}

// The index follows the sorted order of the upper-case names, not the order in which the lines
// arrived, and holds only until the next response.
int NmcHTTPMessage::GetHeader(unsigned int index, std::string& name, std::string& value) const
{
    if (index >= m_headers.size())
        return 0;
    auto entry = m_headers.begin();
    std::advance(entry, index);
    name = entry->first;
    value = entry->second;
    return 1;
}

// The parser stores names in upper case, so "Content-Length" is looked up as "CONTENT-LENGTH". A
// missing header leaves value untouched.
int NmcHTTPMessage::GetHeaderValue(const std::string& name, std::string& value) const
{
    const auto found = m_headers.find(NmcAsciiUpper(name));
    if (found == m_headers.end())
        return 0;
    value = found->second;
    return 1;
}

int NmcHTTPMessage::GetHeaderValue(const char* name, std::string& value) const
{
    return name != nullptr ? GetHeaderValue(std::string(name), value) : 0;
}

int NmcHTTPMessage::GetHeaderValue(const wchar_t* name, std::wstring& value) const
{
    std::string narrowName;
    std::string narrowValue;
    if (name == nullptr || m_gStringUtil.ConvertFromUNICODE(0, narrowName, name) < 0
        || !GetHeaderValue(narrowName, narrowValue))
        return 0;
    return m_gStringUtil.ConvertToUNICODE(0, value, narrowValue.c_str()) < 0 ? 0 : 1;
}

int NmcHTTPMessage::GetHeaderValue(const wchar_t* name, NmcString& value) const
{
    std::wstring wide;
    if (!GetHeaderValue(name, wide))
        return 0;
    value = wide.c_str();
    return 1;
}

// This is the length the head announces, not the number of bytes received. The result 0 stands for
// a missing or malformed header as well as for a real 0.
unsigned int NmcHTTPMessage::GetContentLength() const
{
    std::string value;
    uint64_t length = 0;
    if (!GetHeaderValue("Content-Length", value) || !NmcParseContentLength(value, kNmcMaxMessageLength, &length))
        return 0;
    return static_cast<unsigned int>(length);
}

// Gives the local address noted once the connection was up; it can still be asked for after the
// connection is gone.
int NmcHTTPMessage::GetSockName(sockaddr_in* address) const
{
    if (address != nullptr)
        *address = m_localAddress;
    return 0;
}

void NmcHTTPMessage::SetForwardFunction(const void* context, NmcForwardFunction function)
{
    m_forwardContext = context;
    m_forwardFunction = function;
}

int NmcHTTPMessage::GetSendRecvTime(double* time) const
{
    if (time != nullptr)
        *time = m_sendRecvTime;
    return 1;
}

// The lock is held through Disconnect, so the transaction thread cannot destroy the connection
// meanwhile. The flag keeps Go from taking the broken connection for a stale one and sending the
// request again. Outside a transaction there is no connection and nothing happens.
int NmcHTTPMessage::Close()
{
    NmcScopedLock guard(&m_lock);
    if (m_connection != nullptr) {
        m_closeRequested = true;
        m_connection->Disconnect();
    }
    return 1;
}
