/*
 * Reads one HTTP answer at a time: the head is collected up to its empty line, split into status
 * code and headers, and used to decide how the body ends. ReadHead comes before ReadBody, because
 * it resets the framing counters and picks the mode that readBody switches on. Body bytes pass
 * through waitAndReceive, and progress within a length or a chunk is kept in members, so a read
 * that timed out can be repeated and goes on where it stopped. SetStartTime belongs before each
 * ReadHead, as the stored time is used up. Splitting a Content-Type value needs no connection.
 */
#include "vendor/NmcStreamResponse.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "foundation/NmcLimits.h"
#include "platform/NmcClock.h"
#include "platform/NmcCodePage.h"
#include "transport/NmcHTTPHead.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcVendorLimits.h"

namespace {

const char kHeadEnd[] = "\r\n\r\n";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips spaces and tabs at both ends and keeps inner ones; a text of blanks alone gives an empty
// string, as the first loop then runs up to the end.
std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}


// Header texts are 8-bit in code page 0; a text that does not convert reads as
// empty.
void toWide(const std::string& text, NmcString* out)
{
    std::wstring wide;
    if (NmcCodePageToWide(kNmcCodePageAnsi, text.data(), text.size(), wide) != 0)
        wide.clear();
    *out = wide.c_str();
}

}  // namespace

// The parameter cursor starts at the end of the empty list, so NextParameter gives false until a
// value has been parsed and BeginParameters called.
NmcStreamResponse::NmcStreamResponse(NmcTCPConnection* connection)
    : m_connection(connection),
      m_waitInterval(kNmcStreamWaitIntervalMilliseconds),
      m_inChunk(false),
      m_bodyMode(eUNTIL_CLOSE),
      m_chunkRemaining(0),
      m_chunkSize(0),
      m_contentLength(0),
      m_lengthRemaining(0),
      m_waitingForFirstByte(false),
      m_timeout(kNmcStreamResponseTimeoutSeconds),
      m_startTime(0),
      m_endOfBody(false),
      m_connectionClosed(false),
      m_separatorLeft(0),
      m_parameterCursor(m_parameters.end())
{
    // The connection belongs to the engine for its life; a buffer of this size
    // takes in chunk framing and data together with one receive.
    if (m_connection != nullptr)
        (void)m_connection->SetReceiveBufferSize(kNmcStreamReceiveBufferSize);  // refuses only 0
}

NmcStreamResponse::~NmcStreamResponse() {}

NmcOpStatus::nmcStatus NmcStreamResponse::SetTimeout(long seconds)
{
    m_timeout = seconds;
    return NmcOpStatus::eSUCCESS;
}

// readHeadBytes sets this back to 0 at the first byte or when that byte is overdue. With 0 left in
// place, the whole clock value would count as time already waited.
NmcOpStatus::nmcStatus NmcStreamResponse::SetStartTime(time_t start)
{
    m_startTime = start;
    return NmcOpStatus::eSUCCESS;
}

// The old challenge is the one answer text not cleared here: it stays until the next 401. If the
// head fails, the body mode remains eUNTIL_CLOSE.
NmcOpStatus::nmcStatus NmcStreamResponse::ReadHead()
{
    m_rawHead.clear();
    m_headers.clear();
    m_statusCode.clear();
    // Nothing of an earlier body on this object counts for the next one.
    m_bodyMode = eUNTIL_CLOSE;
    m_inChunk = false;
    m_chunkRemaining = m_chunkSize = 0;
    m_contentLength = m_lengthRemaining = 0;
    m_chunkLine.clear();
    m_separatorLeft = 0;
    NmcOpStatus::nmcStatus status = readHeadBytes();
    if (status == NmcOpStatus::eSUCCESS)
        status = parseHead();
    // These flags are reset before chooseBodyMode, not after it, because a Content-Length of 0
    // sets the end of the body there.
    m_endOfBody = false;
    m_connectionClosed = false;
    if (status == NmcOpStatus::eSUCCESS)
        status = chooseBodyMode();
    return status;
}

// Two limits apply in turn: wall-clock seconds since the start time until the first byte, then a
// monotonic deadline for the rest, which a change of the wall clock cannot move. With a timeout of
// 30, a first byte still missing after 30 elapsed seconds is a failure.
NmcOpStatus::nmcStatus NmcStreamResponse::readHeadBytes()
{
    const timeval wait = waitLimit();
    const boost::shared_ptr<NmcClock> clock = NmcClock::Get();
    uint64_t headDeadline = 0;
    m_waitingForFirstByte = true;
    for (;;) {
        if (m_waitingForFirstByte) {
            if (m_timeout <= clock->WallSeconds() - m_startTime) {
                m_startTime = 0;
                return NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED;
            }
        } else if (clock->MonotonicMilliseconds() >= headDeadline) {
            return NmcOpStatus::eERR_HTTP_HEADER_TIMEOUT;
        }
        NmcOpStatus::nmcStatus status = m_connection->WaitReadable(&wait);
        // An idle interval is no failure by itself; the loop goes back to check the limit, so a
        // timeout may be noticed up to about one interval late.
        if (status == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT)
            continue;
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        char byte = 0;
        unsigned int received = 0;
        status = m_connection->Receive(&byte, 1, &received);
        // A peer that closes before the head is complete is reported like a failed receive.
        if (status != NmcOpStatus::eSUCCESS || received == 0)
            return NmcOpStatus::eERR_SOCK_RECEIVE_FAILED;
        if (m_waitingForFirstByte) {
            m_waitingForFirstByte = false;
            m_startTime = 0;
            // The rest of the head gets the full timeout again, counted from the first byte: 30
            // seconds become 30000 milliseconds.
            headDeadline = clock->MonotonicMilliseconds() + static_cast<uint64_t>(m_timeout) * 1000;
        }
        m_rawHead += byte;
        // Only the last four bytes can complete the empty line.
        if (byte == '\n' && m_rawHead.size() >= 4 && m_rawHead.compare(m_rawHead.size() - 4, 4, kHeadEnd) == 0)
            return NmcOpStatus::eSUCCESS;
        // Checked after the test for the empty line, so a head that ends exactly at the limit is
        // still accepted.
        if (m_rawHead.size() >= kNmcMaxResponseHeadSize)
            return NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG;
    }
}

// Relies on readHeadBytes having stopped at CR LF CR LF: each search for a line end then finds
// one, and the empty last line ends the header loop.
NmcOpStatus::nmcStatus NmcStreamResponse::parseHead()
{
    size_t lineEnd = m_rawHead.find("\r\n");
    const std::string statusLine = m_rawHead.substr(0, lineEnd);
    const size_t firstSpace = statusLine.find(' ');
    if (firstSpace == std::string::npos)
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE;
    const std::string version = statusLine.substr(0, firstSpace);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_VERSION;
    // The status line needs a space after the code, as the reason phrase follows it.
    const size_t secondSpace = statusLine.find(' ', firstSpace + 1);
    if (secondSpace == std::string::npos)
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE;
    // The code stays text and is not checked for digits. In "HTTP/1.1 200 OK" the spaces are at 8
    // and 12, so 12 - 8 - 1 = 3 characters are taken from position 9.
    m_statusCode = statusLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);

    std::string name;
    std::string value;
    bool collecting = false;
    bool anyHeader = false;
    // A header is stored only when the line after it has been seen, since that line may be a
    // continuation. The empty line at the end thus stores the last header.
    for (size_t at = lineEnd + 2; at < m_rawHead.size(); at = lineEnd + 2) {
        lineEnd = m_rawHead.find("\r\n", at);
        const std::string line = m_rawHead.substr(at, lineEnd - at);
        if (!line.empty() && isBlank(line[0])) {
            // An obsolete line folding (RFC 9112, 5.2) joins the value with one space.
            if (collecting)
                value += " " + trimmed(line);
            continue;
        }
        // insert keeps the first of two headers spelled alike; names that differ in case become
        // separate entries.
        if (collecting)
            m_headers.insert(std::make_pair(name, trimmed(value)));
        const size_t colon = line.find(':');
        // The empty line ends the loop here, and so does any other line without a colon; headers
        // stored before it are kept.
        if (colon == std::string::npos)
            break;
        name = line.substr(0, colon);
        value = line.substr(colon + 1);
        collecting = anyHeader = true;
    }
    // A head without headers gets one entry with an empty name and value, so the map is not empty
    // after a successful parse.
    if (!anyHeader)
        m_headers.insert(std::make_pair(std::string(), std::string()));
    return NmcOpStatus::eSUCCESS;
}

// Needs the parsed headers and the eUNTIL_CLOSE default from ReadHead, which stays in force
// wherever no other mode is set.
NmcOpStatus::nmcStatus NmcStreamResponse::chooseBodyMode()
{
    if (m_statusCode == "401") {
        std::string challenge;
        (void)GetHeaderValue("WWW-Authenticate", &challenge);  // absent: the challenge is empty
        m_challenge = challenge;
        return NmcOpStatus::eERR_AUTH_REQD;
    }
    if (m_statusCode == "200" || m_statusCode == "206") {
        std::string value;
        // Transfer-Encoding goes before Content-Length: when it is present the length is not
        // looked at, and a value other than "chunked" leaves the body running until the close.
        if (GetHeaderValue("Transfer-Encoding", &value) == NmcOpStatus::eSUCCESS) {
            if (NmcEqualNoCase(value, "chunked"))
                m_bodyMode = eCHUNKED;
        } else if (GetHeaderValue("Content-Length", &value) == NmcOpStatus::eSUCCESS) {
            uint64_t length = 0;
            if (!NmcParseContentLength(value, kNmcStreamMaxContentLength, &length))
                return NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH;
            m_contentLength = m_lengthRemaining = static_cast<int64_t>(length);
            m_bodyMode = eCONTENT_LENGTH;
            // An empty body is finished at once; otherwise the first ReadBody would wait for bytes
            // that do not come.
            m_endOfBody = length == 0;
        }
        return NmcOpStatus::eSUCCESS;
    }
    // Text that is no number gives 0 and counts as no error. A 302 also returns eSUCCESS, so the
    // caller has to look at the status code itself.
    const int code = atoi(m_statusCode.c_str());
    if (code == 400 || (code >= 402 && code <= 417) || (code >= 500 && code <= 505))
        return NmcOpStatus::eERR_HTTP_ERROR;
    return NmcOpStatus::eSUCCESS;
}

// When the bytes delivered fill the buffer, nothing is left to clear, so a terminating zero is
// there only if the count is below size.
NmcOpStatus::nmcStatus NmcStreamResponse::ReadBody(char* buffer, int size, int* count)
{
    if (buffer == nullptr)
        return NmcOpStatus::eERR_NULL_BUFFER_POINTER;
    if (size < 1)
        return NmcOpStatus::eERR_INVALID_PARAM;
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = 0;
    const NmcOpStatus::nmcStatus status = readBody(buffer, size, count);
    // The buffer beyond the bytes delivered holds zeros, so that a text stream can
    // be read as a terminated string; the bytes delivered need no clearing first.
    memset(buffer + *count, 0, static_cast<size_t>(size - *count));
    return status;
}

NmcOpStatus::nmcStatus NmcStreamResponse::readBody(char* buffer, int size, int* count)
{
    // Once the end is known, further calls give a count of 0 without touching the connection.
    if (m_endOfBody)
        return NmcOpStatus::eSUCCESS;
    unsigned int received = 0;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    switch (m_bodyMode) {
    case eCONTENT_LENGTH: {
        // Asks for no more than the body still holds: with 10 bytes left and a buffer of 4, full
        // reads deliver 4, 4 and 2, and the last one marks the end.
        const uint64_t wanted = static_cast<uint64_t>(size) < static_cast<uint64_t>(m_lengthRemaining)
                                    ? static_cast<uint64_t>(size)
                                    : static_cast<uint64_t>(m_lengthRemaining);
        status = waitAndReceive(buffer, wanted, &received);
        m_lengthRemaining -= received;
        m_endOfBody = m_lengthRemaining == 0;
        break;
    }
    // No length is known here, so the end shows only as m_connectionClosed; m_endOfBody stays
    // false.
    case eUNTIL_CLOSE:
        status = waitAndReceive(buffer, static_cast<uint64_t>(size), &received);
        break;
    case eCHUNKED:
        return readChunked(buffer, size, count);
    }
    *count = static_cast<int>(received);
    return status;
}

// Runs through separator, size line and data, and delivers data of at most one chunk per call. For
// "4", CR LF, "Wiki", CR LF, "0", CR LF and a large buffer, the first call can give 4 bytes; the
// next takes the separator and the size 0 and gives a count of 0 with the end marked.
NmcOpStatus::nmcStatus NmcStreamResponse::readChunked(char* buffer, int size, int* count)
{
    unsigned int received = 0;
    // The CR LF after the last chunk's data; it may arrive in a later read.
    while (m_separatorLeft > 0) {
        char byte = 0;
        const NmcOpStatus::nmcStatus status = waitAndReceive(&byte, 1, &received);
        // Returning here loses nothing: m_separatorLeft tells the next call which byte is due. A
        // close gives eSUCCESS with a count of 0, but without the end of the body.
        if (status != NmcOpStatus::eSUCCESS || received == 0)
            return status;
        if (byte != (m_separatorLeft == 2 ? '\r' : '\n'))
            return NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR;
        --m_separatorLeft;
    }
    if (m_chunkRemaining > 0)
        m_inChunk = true;
    if (!m_inChunk) {
        // The size line, one byte at a time, so that no data byte is taken with it.
        for (;;) {
            char byte = 0;
            const NmcOpStatus::nmcStatus status = waitAndReceive(&byte, 1, &received);
            // The part of the size line read so far stays in m_chunkLine for the next call.
            if (status != NmcOpStatus::eSUCCESS || received == 0)
                return status;
            if (byte == '\n' && !m_chunkLine.empty() && m_chunkLine.back() == '\r')
                break;
            // A CR must be followed directly by LF. The CR counts towards the size limit, the LF
            // does not.
            if (m_chunkLine.size() >= kNmcMaxChunkLineSize || (!m_chunkLine.empty() && m_chunkLine.back() == '\r'))
                return NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR;
            m_chunkLine += byte;
        }
        m_chunkLine.pop_back();
        const bool parsed = NmcParseChunkSize(m_chunkLine, kNmcStreamMaxChunkSize, &m_chunkSize);
        // Cleared whether or not parsing worked, so that the next size line starts empty.
        m_chunkLine.clear();
        if (!parsed)
            return NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR;
        m_chunkRemaining = m_chunkSize;
        m_inChunk = true;
    }
    // Tests the chunk's size, not what remains of it: a size of 0 with m_inChunk set can only come
    // from a size line just read.
    if (m_chunkSize == 0) {
        // The last chunk; the trailer after it is left unread, as the server closes.
        m_inChunk = false;
        m_endOfBody = true;
        return NmcOpStatus::eSUCCESS;
    }
    const uint64_t wanted = static_cast<uint64_t>(size) < m_chunkRemaining ? static_cast<uint64_t>(size)
                                                                           : m_chunkRemaining;
    const NmcOpStatus::nmcStatus status = waitAndReceive(buffer, wanted, &received);
    *count = static_cast<int>(received);
    m_chunkRemaining -= received;
    if (m_chunkRemaining == 0 && received > 0) {
        m_chunkSize = 0;
        m_inChunk = false;
        // The CR LF is left to the next call, so the data already received is handed over without
        // another wait.
        m_separatorLeft = 2;
    }
    return status;
}

// Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs, which keeps
// the second field below one million.
timeval NmcStreamResponse::waitLimit() const
{
    return {static_cast<time_t>(m_waitInterval / 1000), static_cast<suseconds_t>((m_waitInterval % 1000) * 1000)};
}

// The length must not be 0, since a count of 0 is taken as a close. The callers ensure this: size
// is at least 1, and a finished length or chunk does not get here.
NmcOpStatus::nmcStatus NmcStreamResponse::waitAndReceive(char* buffer, uint64_t length, unsigned int* count)
{
    *count = 0;
    const timeval wait = waitLimit();
    NmcOpStatus::nmcStatus status = m_connection->WaitReadable(&wait);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // Capped at 2147483647 so that the count fits the int that ReadBody hands out.
    const unsigned int asked = length < 0x7FFFFFFFu ? static_cast<unsigned int>(length) : 0x7FFFFFFFu;
    // Through the connection's buffer: the framing of a chunked body is read a byte
    // at a time without a receive per byte, and what the buffer took in beyond it
    // is handed out first by the next read.
    status = m_connection->Read(buffer, asked, count);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    if (*count == 0)
        m_connectionClosed = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcStreamResponse::GetStatusCode(std::string* code) const
{
    if (code == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *code = m_statusCode;
    return NmcOpStatus::eSUCCESS;
}

// Goes through all entries because the map orders names by exact bytes; its own find would miss
// "content-length" when asked for "Content-Length".
std::map<std::string, std::string>::const_iterator NmcStreamResponse::findHeader(const std::string& name) const
{
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        if (NmcEqualNoCase(it->first, name))
            return it;
    }
    return m_headers.end();
}

NmcOpStatus::nmcStatus NmcStreamResponse::GetHeaderValue(const std::string& name, std::string* value) const
{
    if (value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const auto found = findHeader(name);
    if (found == m_headers.end())
        return NmcOpStatus::eERR_HTTP_HEADER_NOT_FOUND;
    *value = found->second;
    return NmcOpStatus::eSUCCESS;
}

bool NmcStreamResponse::HasHeader(const std::string& name) const
{
    return findHeader(name) != m_headers.end();
}

NmcOpStatus::nmcStatus NmcStreamResponse::GetAuthChallenge(std::string* challenge) const
{
    if (challenge == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *challenge = m_challenge;
    return NmcOpStatus::eSUCCESS;
}

// For "text/html; charset=utf-8" the slash is at 4 and the semicolon at 9, giving "text", the 4
// characters "html" and the parameter charset with the value utf-8. A semicolon with nothing after
// it is accepted. Quotes around a value are stored with it.
bool NmcStreamResponse::ParseContentType(const std::string& value, std::string* type, std::string* subtype)
{
    m_parameters.clear();
    // Clearing the map invalidates a cursor that pointed to an entry, so it moves to the end.
    m_parameterCursor = m_parameters.end();
    bool parsed = false;
    const size_t slash = value.find('/');
    if (slash != std::string::npos) {
        m_contentType = value.substr(0, slash);
        const size_t semicolon = value.find(';', slash + 1);
        m_contentSubtype = value.substr(slash + 1, semicolon == std::string::npos ? std::string::npos
                                                                                  : semicolon - slash - 1);
        parsed = true;
        size_t at = semicolon == std::string::npos ? value.size() : semicolon + 1;
        while (parsed) {
            while (at < value.size() && isBlank(value[at]))
                ++at;
            if (at >= value.size())
                break;
            const size_t equals = value.find('=', at);
            // A parameter needs a value right after its "=" (RFC 9110, 5.6.6).
            if (equals == std::string::npos || equals + 1 >= value.size() || isBlank(value[equals + 1])) {
                parsed = false;
                break;
            }
            const std::string name = value.substr(at, equals - at);
            const size_t next = value.find(';', equals + 1);
            const std::string parameter = value.substr(equals + 1, next == std::string::npos ? std::string::npos
                                                                                             : next - equals - 1);
            // The first of two parameters with the same name is kept.
            m_parameters.insert(std::make_pair(name, parameter));
            if (next == std::string::npos)
                break;
            // A quoted value that does not close before the next parameter is malformed.
            if (parameter[0] == '"' && (parameter.size() < 2 || parameter.back() != '"'))
                parsed = false;
            at = next + 1;
        }
    }
    if (!parsed) {
        m_contentType.clear();
        m_contentSubtype.clear();
    }
    if (type != nullptr)
        *type = m_contentType;
    if (subtype != nullptr)
        *subtype = m_contentSubtype;
    return parsed;
}

// Gives true for an empty list too; only NextParameter tells whether there is an entry.
bool NmcStreamResponse::BeginParameters()
{
    m_parameterCursor = m_parameters.begin();
    return true;
}

// Entries come sorted by name, not in the order of the header. Past the last one the outputs are
// emptied and the cursor stays put; either output may be null.
bool NmcStreamResponse::NextParameter(std::string* name, std::string* value)
{
    const bool more = m_parameterCursor != m_parameters.end();
    const std::string empty;
    if (name != nullptr)
        *name = more ? m_parameterCursor->first : empty;
    if (value != nullptr)
        *value = more ? m_parameterCursor->second : empty;
    if (more)
        ++m_parameterCursor;
    return more;
}

void NmcStreamResponse::GetStatusCodeText(NmcString* code) const
{
    toWide(m_statusCode, code);
}

// A challenge that does not convert to wide text also gives false, as toWide leaves it empty.
bool NmcStreamResponse::GetAuthChallengeText(NmcString* challenge) const
{
    toWide(m_challenge, challenge);
    return challenge->size() != 0;
}

// The name must be a terminated string. True means that the header exists; its text can still be
// empty.
bool NmcStreamResponse::GetHeaderValueText(const wchar_t* name, NmcString* value) const
{
    *value = L"";
    std::string narrow;
    std::string text;
    if (NmcWideToCodePage(kNmcCodePageAnsi, name, wcslen(name), narrow) != 0
        || GetHeaderValue(narrow, &text) != NmcOpStatus::eSUCCESS)
        return false;
    toWide(text, value);
    return true;
}

// Folds only a to z, independent of the locale; other bytes must match exactly.
bool NmcEqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return true;
}
