#ifndef NMC_VENDOR_STREAM_RESPONSE_H
#define NMC_VENDOR_STREAM_RESPONSE_H

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <sys/time.h>

#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcTCPConnection;

// The reading half of the streaming HTTP engine. After NmcStreamRequest has sent a
// request, it reads the answer's head from the same connection, maps the status
// code, decides how the body is delimited (a length, chunks or the close) and hands
// the body out piece by piece, straight into the caller's buffer. It also splits a
// Content-Type value into type, subtype and parameters.
//
// The head is read one byte per receive, so no body byte is taken with it. Outside
// input is bounded: a head of at most kNmcMaxResponseHeadSize bytes that must be
// complete within the response timeout once its first byte came, chunk-size lines
// of at most kNmcMaxChunkLineSize bytes. Every body wait lasts one wait interval;
// the caller decides whether to wait again. One thread at a time uses an object.
class NmcStreamResponse {
public:
    enum nmcBodyMode { eCHUNKED = 0, eCONTENT_LENGTH = 1, eUNTIL_CLOSE = 2 };

    explicit NmcStreamResponse(NmcTCPConnection* connection);
    ~NmcStreamResponse();
    NmcStreamResponse(const NmcStreamResponse&) = delete;
    NmcStreamResponse& operator=(const NmcStreamResponse&) = delete;

    // The seconds allowed between the start time and the first byte of a head, and
    // then for the rest of that head.
    NmcOpStatus::nmcStatus SetTimeout(long seconds);
    // The moment the request went out (seconds of the library's clock).
    NmcOpStatus::nmcStatus SetStartTime(time_t start);
    // The length of every single wait for data (kNmcStreamWaitIntervalMilliseconds).
    void SetWaitInterval(unsigned int milliseconds) { m_waitInterval = milliseconds; }

    // Reads and parses one head and chooses the body mode: eSUCCESS for 200, 206
    // and the codes that are not errors, eERR_AUTH_REQD for 401, eERR_HTTP_ERROR for
    // 400, 402-417 and 500-505, or the failure (24 no first byte in time, 268 the
    // rest of the head not in time, 51 too long, 198 receive failed or closed, 29 and
    // 30 a malformed status line, 194 a Content-Length that is no length).
    NmcOpStatus::nmcStatus ReadHead();
    // One read of at most size body bytes: eSUCCESS with the count (0 at the end of
    // the body, or when the peer closed: see the two flags), eERR_SOCK_RECV_TIMEOUT
    // when nothing came within one wait interval, eERR_BAD_CHUNK_SEPARATOR for a
    // malformed chunk framing, or the connection's failure.
    NmcOpStatus::nmcStatus ReadBody(char* buffer, int size, int* count);

    NmcOpStatus::nmcStatus GetStatusCode(std::string* code) const;
    // The first header in map order whose name equals the given one ignoring ASCII
    // case; eERR_HTTP_HEADER_NOT_FOUND leaves the output untouched.
    NmcOpStatus::nmcStatus GetHeaderValue(const std::string& name, std::string* value) const;
    bool HasHeader(const std::string& name) const;
    // The WWW-Authenticate value of the last 401 answer.
    NmcOpStatus::nmcStatus GetAuthChallenge(std::string* challenge) const;
    // The same three as wide text (code page 0), for the exported getters: the code
    // (empty before any head), the challenge and a header named in wide text; the
    // last two give false, with an empty output, when there is none.
    void GetStatusCodeText(NmcString* code) const;
    bool GetAuthChallengeText(NmcString* challenge) const;
    bool GetHeaderValueText(const wchar_t* name, NmcString* value) const;
    bool IsEndOfBody() const { return m_endOfBody; }
    bool IsConnectionClosed() const { return m_connectionClosed; }

    // Splits a Content-Type value (RFC 9110, 8.3) into type, subtype and
    // parameters; each call starts from an empty parameter list. False for a value
    // that is no media type (type and subtype are then emptied); the outputs receive
    // the stored type and subtype in every case.
    bool ParseContentType(const std::string& value, std::string* type, std::string* subtype);
    bool BeginParameters();
    bool NextParameter(std::string* name, std::string* value);
    int GetParameterCount() const { return static_cast<int>(m_parameters.size()); }

private:
    NmcOpStatus::nmcStatus readHeadBytes();
    NmcOpStatus::nmcStatus parseHead();
    NmcOpStatus::nmcStatus chooseBodyMode();
    NmcOpStatus::nmcStatus readBody(char* buffer, int size, int* count);
    NmcOpStatus::nmcStatus readChunked(char* buffer, int size, int* count);
    // One wait of the wait interval, then one read of at most length bytes; a count
    // of 0 sets the connection-closed flag.
    NmcOpStatus::nmcStatus waitAndReceive(char* buffer, uint64_t length, unsigned int* count);
    timeval waitLimit() const;
    std::map<std::string, std::string>::const_iterator findHeader(const std::string& name) const;

    std::map<std::string, std::string> m_headers;
    NmcTCPConnection* m_connection;
    unsigned int m_waitInterval;
    std::string m_rawHead;
    std::string m_statusCode;
    std::string m_challenge;
    bool m_inChunk;
    nmcBodyMode m_bodyMode;
    uint64_t m_chunkRemaining;
    uint64_t m_chunkSize;
    int64_t m_contentLength;
    int64_t m_lengthRemaining;
    bool m_waitingForFirstByte;
    long m_timeout;
    time_t m_startTime;
    bool m_endOfBody;
    bool m_connectionClosed;
    // Chunked framing carried across reads: the size line read so far, and how many
    // bytes of the CR LF after a chunk's data are still to come.
    std::string m_chunkLine;
    int m_separatorLeft;
    std::string m_contentType;
    std::string m_contentSubtype;
    std::map<std::string, std::string> m_parameters;
    std::map<std::string, std::string>::const_iterator m_parameterCursor;
};

// Whether two header texts are equal ignoring ASCII case (names, media types,
// parameters).
bool NmcEqualNoCase(const std::string& a, const std::string& b);

#endif
