/*
 * Builds one text request, carries it as the body of an HTTP POST over a connection the caller
 * supplies, and takes the reply text apart. BeginRequest and AddArgument grow m_request;
 * SendRequest wraps it once into m_sentRequest, and transactImpl joins that send to
 * ReceiveResponse and the checks on the reply. m_requestState and m_sentRequest together decide
 * which call is allowed: a successful send returns the state to idle, while the saved bytes stay
 * for a repeat until a complete reply, a new BeginRequest or Close clears them. An accepted reply
 * is kept whole in m_response, where GetArgumentValue searches from m_argumentStart.
 */
#include "vendor/NmcCMTPTransaction.h"

#include <cstring>
#include <map>

#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "transport/NmcHTTPHead.h"
#include "vendor/NmcVendorLimits.h"

namespace {

const char kLineEnd[] = "\r\n";
const char kEndOfHead[] = "\r\n\r\n";
const char kResponseLine[] = "Response ";
const char kResultLine[] = "Result:";
const char kMethodLine[] = "Method:";
const char kContentType[] = "application/x-cmtp";

// A value travels on one line: CR, LF and the escape character itself are escaped.
void AppendEscaped(std::string& out, const char* value)
{
    // The backslash must be escaped too, or a value holding a backslash followed by r would come
    // back from Unescape as a CR. The value a, LF, b goes out as four characters: a, backslash, n,
    // b.
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c == '\r')
            out += "\\r";
        else if (*c == '\n')
            out += "\\n";
        else if (*c == '\\')
            out += "\\\\";
        else
            out += *c;
    }
}

// The reverse: a backslash before any other character is dropped with it, and a
// backslash at the very end is dropped.
std::string Unescape(const std::string& text, size_t begin, size_t end)
{
    std::string out;
    // Works left to right and consumes each escape as a pair, so backslash, backslash, r gives a
    // backslash and a plain r, not a CR.
    for (size_t i = begin; i < end; ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the escaped character. The value lies inside a longer text, so the character
        // at end belongs to the line end and must not be taken as the second half of a pair.
        if (++i == end)
            break;
        if (text[i] == 'r')
            out += '\r';
        else if (text[i] == 'n')
            out += '\n';
        else if (text[i] == '\\')
            out += '\\';
    }
    return out;
}

// Limits a single wait, not a whole response: ReceiveResponse takes a fresh value before each
// WaitReadable.
timeval WaitTime()
{
    timeval wait = {kNmcCMTPWaitSeconds, 0};
    return wait;
}

// Reads a line that must begin with prefix at position at and end with CR LF: its
// text after the prefix, and at moves past the line. False when either is missing.
bool ReadPrefixedLine(const std::string& body, size_t& at, const char* prefix, std::string* value)
{
    const size_t prefixLength = strlen(prefix);
    // compare throws when at lies beyond the end of body, so at may at most equal its size, which
    // is simply a mismatch.
    if (body.compare(at, prefixLength, prefix) != 0)
        return false;
    // The search starts right after the prefix, so an empty text is accepted: "Result:" followed
    // directly by CR LF gives an empty value and moves at by 7 + 2 = 9.
    const size_t end = body.find(kLineEnd, at + prefixLength);
    if (end == std::string::npos)
        return false;
    *value = body.substr(at + prefixLength, end - at - prefixLength);
    at = end + 2;
    return true;
}

}  // namespace

NmcCMTPTransaction::NmcCMTPTransaction()
    : m_connection(nullptr), m_secure(0), m_requestState(eIDLE), m_responseReady(0), m_argumentStart(0)
{
    memset(m_statistics, 0, sizeof m_statistics);
    memset(m_counters, 0, sizeof m_counters);
}

// Leaves the connection open, since it belongs to the caller; disconnecting takes an explicit
// Close.
NmcCMTPTransaction::~NmcCMTPTransaction() {}

NmcOpStatus::nmcStatus NmcCMTPTransaction::SetURL(const char* url)
{
    std::wstring wide;
    NmcURL parsed;
    if (url == nullptr || m_gStringUtil.ConvertToUNICODE(0, wide, url) < 0 || !parsed.Set(wide.c_str(), 1))
        return NmcOpStatus::eERR_INVALID_URL_SCHEME;
    return SetURL(parsed);
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::SetURL(const NmcURL& url)
{
    int secure;
    if (url.GetProtocol().compare(L"https") == 0)
        secure = 1;
    else if (url.GetProtocol().compare(L"http") == 0)
        secure = 0;
    else
        return NmcOpStatus::eERR_INVALID_URL_SCHEME;
    const char* host = url.GetCharHostname();
    const char* port = url.GetCharPort();
    const char* path = url.GetCharPath();
    if (host == nullptr || port == nullptr || path == nullptr)
        return NmcOpStatus::eERR_INVALID_URL_SCHEME;
    // Nothing is assigned before this point, so a refused URL cannot leave the host of one URL
    // beside the scheme or port of another.
    m_secure = secure;
    m_host = host;
    m_port = port;
    m_path = path;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::BeginRequest(const char* protocol, const char* version, const char* method)
{
    // A request whose send failed still counts as begun, so a new one is refused until a repeat
    // succeeds or Close resets the state.
    if (m_requestState != eIDLE)
        return NmcOpStatus::eERR_ILLEGAL_SCAP_STATE;
    if (protocol == nullptr || version == nullptr || method == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // For protocol P, version 1.0 and method M the text is "Request P/1.0" and "Method:M", each
    // ended by CR LF.
    m_request = std::string("Request ") + protocol + "/" + version + kLineEnd + kMethodLine + method + kLineEnd;
    // Gives up an earlier request that was sent but never answered; otherwise AddArgument would
    // refuse and SendRequest would send the old bytes.
    m_sentRequest.clear();
    m_requestState = eBEGUN;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::AddArgument(const char* name, const char* value)
{
    // The state alone is not enough: after a failed send it is still eBEGUN, but the text and its
    // Content-Length are already fixed in m_sentRequest.
    if (m_requestState != eBEGUN || !m_sentRequest.empty())
        return NmcOpStatus::eERR_ILLEGAL_SCAP_STATE;
    if (name == nullptr || value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Only the value is escaped. The name goes out as given, so it must not contain CR or LF,
    // which would split the line.
    m_request += name;
    m_request += ':';
    AppendEscaped(m_request, value);
    m_request += kLineEnd;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::Connect(NmcTCPConnection* connection)
{
    // Cleared first, so that a null or already live connection reports zeros and not the figures
    // of an earlier connect.
    memset(m_statistics, 0, sizeof m_statistics);
    memset(m_counters, 0, sizeof m_counters);
    // Kept even if connecting fails, because Close disconnects through this pointer. The object
    // must therefore stay alive until Close.
    m_connection = connection;
    if (connection == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Every status but eERR_SOCK_DISCONNECTED counts as live, and the peer is not compared with
    // m_host and m_port. After SetURL names another host, the old connection has to be closed
    // first.
    if (connection->CheckConnection() != NmcOpStatus::eERR_SOCK_DISCONNECTED)
        return NmcOpStatus::eSUCCESS;
    // For "http" the connection's own TLS setting is left alone: the gateway
    // connection manager may have switched it on for the gateway.
    if (m_secure)
        connection->SetSSL(1);
    const NmcOpStatus::nmcStatus status = connection->Connect((m_host + ":" + m_port).c_str(), nullptr);
    // Fetched before the status is returned, so a failed connect leaves its figures as well.
    connection->GetStatistics(m_statistics);
    return status;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::Transact(NmcTCPConnection* connection, std::string* protocol,
                                                    std::string* version, std::string* method, std::string* result,
                                                    unsigned int maximumBody, unsigned int* received)
{
    memset(m_counters, 0, sizeof m_counters);
    return transactImpl(connection, protocol, version, method, result, maximumBody, received);
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::SendRequest(NmcTCPConnection* connection)
{
    // The POST is built once per request. Later calls find m_sentRequest filled and skip the state
    // test, because the state is already eIDLE when a send succeeded but its answer did not
    // arrive.
    if (m_sentRequest.empty()) {
        if (m_requestState != eBEGUN)
            return NmcOpStatus::eERR_ILLEGAL_SCAP_STATE;
        // Tested before m_request is touched: a call without a connection must not add the closing
        // empty line, or the next attempt would add a second one.
        if (connection == nullptr)
            return NmcOpStatus::eERR_SOCK_DISCONNECTED;
        // Added before the head is made, since Content-Length counts it. "Request P/1.0" and
        // "Method:M" with their line ends take 15 + 10 bytes, and the empty line makes 27.
        m_request += kLineEnd;
        std::string head = "POST " + m_path + " HTTP/1.1\r\nHost: " + m_host + ":" + m_port
                           + "\r\nContent-Length: " + std::to_string(m_request.size())
                           + "\r\nContent-Type: application/x-cmtp; charset=UTF-8\r\n";
        m_gStringUtil.AddAVVersionHeader(head);
        m_gStringUtil.AddAVPhysicalUnitInfoHeader(head);
        m_sentRequest = head + kLineEnd + m_request;
    } else if (connection == nullptr) {
        return NmcOpStatus::eERR_SOCK_DISCONNECTED;
    }
    const NmcOpStatus::nmcStatus status =
        connection->Send(m_sentRequest.data(), static_cast<unsigned int>(m_sentRequest.size()));
    // After a failure the state stays eBEGUN, which keeps BeginRequest from replacing a request
    // that may be partly sent.
    if (status == NmcOpStatus::eSUCCESS)
        m_requestState = eIDLE;
    return status;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::ReceiveResponse(NmcTCPConnection* connection, std::string* version,
                                                           std::string* code, std::string* contentType,
                                                           std::string* body, unsigned int maximumBody,
                                                           unsigned int* received)
{
    // Two phases share one buffer: read up to the empty line that ends the head, then read on
    // until Content-Length is met. body is replaced only on success, but version, code and
    // contentType may already be written when an error is returned.
    if (connection == nullptr || version == nullptr || code == nullptr || contentType == nullptr
        || body == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    unsigned int ignored = 0;
    // A null received is redirected to a local, so the loops count without testing it. The count
    // covers head and body bytes and stands after a failure too.
    unsigned int& counter = received != nullptr ? *received : ignored;
    counter = 0;
    char block[kNmcCMTPReadSize];
    std::string head;
    size_t headEnd;
    for (;;) {
        const timeval wait = WaitTime();
        // The status of the wait is passed on unchanged here, while the body loop maps it to other
        // codes, so a timeout before the head is complete can be told from one within the body.
        const NmcOpStatus::nmcStatus ready = connection->WaitReadable(&wait);
        if (ready != NmcOpStatus::eSUCCESS)
            return ready;
        unsigned int count = 0;
        if (connection->Read(block, sizeof block, &count) != NmcOpStatus::eSUCCESS)
            return NmcOpStatus::eERR_SOCK_RECV_FAILED;
        // A successful read of zero bytes means that the peer has closed the connection.
        if (count == 0)
            return NmcOpStatus::eERR_SOCK_DISCONNECTED;
        counter += count;
        // The end may straddle two reads: look again from the last three bytes.
        const size_t from = head.size() < 3 ? 0 : head.size() - 3;
        head.append(block, count);
        // If 10 bytes are held and the last three are CR LF CR, the search starts at 7 and finds
        // the end once the next read brings the LF.
        headEnd = head.find(kEndOfHead, from);
        if (headEnd != std::string::npos)
            break;
        // Tested only while the end is missing, so a head whose end arrives in the current read
        // may pass the limit by up to one read.
        if (head.size() > kNmcCMTPMaxHeadSize)
            return NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG;
    }
    // The last read may have brought body bytes along. They are saved before the head is cut,
    // because no later read delivers them again.
    std::string start = head.substr(headEnd + 4);
    head.resize(headEnd + 4);
    std::map<std::string, std::string> headers;
    if (!m_gStringUtil.ParseHTTPResponseHeader(head.c_str(), version, code, nullptr, &headers))
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE;
    const auto type = headers.find("CONTENT-TYPE");
    const auto lengthHeader = headers.find("CONTENT-LENGTH");
    uint64_t length = 0;
    // Both headers are required. Without a Content-Length the loop below could not know where the
    // body ends, so a chunked answer, for instance, is refused.
    if (type == headers.end() || lengthHeader == headers.end() || !NmcParseContentLength(lengthHeader->second, kNmcMaxMessageLength, &length))
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE;
    m_gStringUtil.MakeLower(*contentType, type->second.c_str());
    // Decided before any more of the body is read; a length equal to maximumBody still passes.
    if (length > maximumBody)
        return NmcOpStatus::eERR_CONTENT_LENGTH_TOO_LONG;
    // Does not run at all when the length is 0 or the whole body came with the head.
    while (start.size() < length) {
        const timeval wait = WaitTime();
        const NmcOpStatus::nmcStatus ready = connection->WaitReadable(&wait);
        if (ready == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT)
            return NmcOpStatus::eERR_SOCK_SELECT_TIMEOUT;
        if (ready != NmcOpStatus::eSUCCESS)
            return NmcOpStatus::eERR_SOCK_SELECT_FAILED;
        unsigned int count = 0;
        if (connection->Read(block, sizeof block, &count) != NmcOpStatus::eSUCCESS)
            return NmcOpStatus::eERR_RECV_FAILED;
        if (count == 0)
            return NmcOpStatus::eERR_SOCK_DISCONNECTED;
        counter += count;
        start.append(block, count);
    }
    // Bytes beyond the length belong to no part of this answer.
    start.resize(length);
    body->swap(start);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::transactImpl(NmcTCPConnection* connection, std::string* protocol,
                                                        std::string* version, std::string* method,
                                                        std::string* result, unsigned int maximumBody,
                                                        unsigned int* received)
{
    // Tested before the send, because a request that has gone out could not have its answer
    // delivered.
    if (protocol == nullptr || version == nullptr || method == nullptr || result == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcOpStatus::nmcStatus status = SendRequest(connection);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    std::string httpVersion;
    std::string code;
    std::string contentType;
    std::string body;
    // *received is first written in this call, so after a failed send it still holds what the
    // caller put there.
    status = ReceiveResponse(connection, &httpVersion, &code, &contentType, &body, maximumBody, received);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // The answer has come: the request is answered and is not sent again.
    m_sentRequest.clear();
    // From here on a refusal is final for this request: its saved bytes are gone and the state is
    // idle, so the next step is BeginRequest.
    if (httpVersion != "HTTP/1.1")
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_VERSION;
    // The type is searched for, not compared, because parameters such as a charset may follow it.
    // The lower case made by ReceiveResponse lets any spelling match.
    if (code != "200" || contentType.find(kContentType) == std::string::npos)
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE;

    const size_t prefixLength = sizeof kResponseLine - 1;
    if (body.compare(0, prefixLength, kResponseLine) != 0)
        return NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE;
    // In "Response P/1.0" the prefix takes 9 characters and the slash is at 10, so the protocol is
    // "P". The line end at 14 makes the version "1.0" and the next line start at 16.
    const size_t slash = body.find('/', prefixLength);
    if (slash == std::string::npos)
        return NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE;
    const size_t lineEnd = body.find(kLineEnd, slash + 1);
    if (lineEnd == std::string::npos)
        return NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE;
    std::string resultCode;
    std::string responseMethod;
    size_t at = lineEnd + 2;
    // The order of the two lines is fixed, because at moves from one to the next. They are read
    // into locals, so none of the four outputs changes when a line is missing.
    if (!ReadPrefixedLine(body, at, kResultLine, &resultCode) || !ReadPrefixedLine(body, at, kMethodLine, &responseMethod))
        return NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE;

    *protocol = body.substr(prefixLength, slash - prefixLength);
    *version = body.substr(slash + 1, lineEnd - slash - 1);
    *result = resultCode;
    *method = responseMethod;
    // The swap keeps the text as it is, so at remains a valid offset into it. It fits an unsigned
    // int because the body is no longer than maximumBody.
    m_response.swap(body);
    m_argumentStart = static_cast<unsigned int>(at);
    m_responseReady = 1;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::GetArgumentValue(const char* name, std::string* value) const
{
    if (!m_responseReady)
        return NmcOpStatus::eERR_ILLEGAL_SCAP_STATE;
    if (name == nullptr || value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A name counts only at the start of an argument line: "ID" must not match the
    // end of "SessionID", nor "Nonce" the end of "XNonce".
    const std::string key = std::string(name) + ":";
    size_t line = m_argumentStart;
    // Goes from line start to line start; end + 2 is at most the size, where the compare fails
    // without throwing. The closing empty line is passed like any other, and of two lines with the
    // same name the first is taken.
    while (m_response.compare(line, key.size(), key) != 0) {
        const size_t end = m_response.find(kLineEnd, line);
        if (end == std::string::npos)
            return NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE;
        line = end + 2;
    }
    const size_t valueStart = line + key.size();
    // The first CR LF is the true end of the value, since CR and LF inside a value travel escaped.
    const size_t valueEnd = m_response.find(kLineEnd, valueStart);
    if (valueEnd == std::string::npos)
        return NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE;
    *value = Unescape(m_response, valueStart, valueEnd);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::GetStatistics(unsigned int* statistics) const
{
    if (statistics == nullptr)
        return NmcOpStatus::eSUCCESS;
    // No length is passed in, so the array must have room for the connection's words and the two
    // counters behind them.
    memcpy(statistics, m_statistics, sizeof m_statistics);
    memcpy(statistics + NmcTCPConnection::kStatisticsWords, m_counters, sizeof m_counters);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCMTPTransaction::Close()
{
    if (m_connection != nullptr)
        m_connection->Disconnect();
    m_connection = nullptr;
    // The URL fields are kept, so a new Connect needs no SetURL.
    m_requestState = eIDLE;
    m_sentRequest.clear();
    m_responseReady = 0;
    m_response.clear();
    return NmcOpStatus::eSUCCESS;
}
