#ifndef NMC_HTTP_MESSAGE_H
#define NMC_HTTP_MESSAGE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcSync.h"
#include "NmcURL.h"

class NmcTCPConnection;

// A receiver of body bytes for a caller that streams them. SetForwardFunction only
// stores it: no read of this message calls it.
typedef NmcOpStatus::nmcStatus (*NmcForwardFunction)(const void* context, const char* data, unsigned int length);

// One HTTP/1.x request and the reading of its response. Go sends the request over
// the caller's connection (kept open for reuse) or over one of its own (closed
// afterwards), then reads the response: interim "100" heads are skipped, HEAD and
// 204, 205 and 304 responses have no body, and a body is chunked, Content-Length
// delimited or read until the server closes. A response that breaks these rules,
// runs past its timeout or grows beyond the size limit ends with a status that says
// so; whatever arrived stays in the caller's strings.
class NMC_EXPORT NmcHTTPMessage {
public:
    NmcHTTPMessage();
    // A copy takes over the request, settings and last response; the head and body
    // targets stay shared with the source, and the copy has a lock of its own.
    NmcHTTPMessage(const NmcHTTPMessage& other);
    NmcHTTPMessage& operator=(const NmcHTTPMessage& other);
    virtual ~NmcHTTPMessage();

    // Builds the request: method, path (with query), version, the HOST line, then
    // the header text (which ends with the empty line; "\r\n" when null), then the
    // body. 0 when method, version or URL is null, or when the URL's host, port,
    // path or query holds a control character; spaces in the path are sent as %20.
    int SetRequest(const char* method, const char* version, const NmcURL* url, const char* header,
                   const char* body, const char* reserved);
    // Splits a raw request (through its empty line, then the body) into its parts:
    // the method and version, the URL from the target and the "HOST:" line (port 80
    // when the line names none), the header lines after the "HOST:" line, and the
    // body; an empty "CONTENT-LENGTH:" value receives the body's length. The four
    // texts are new arrays the caller frees with delete[], null when empty. 0, with
    // every output null, for a text that is not a request with a "HOST:" line or
    // whose target, host or port the URL refuses.
    int DivideHTTPMessage(const char* raw, char** method, char** version, NmcURL& url, char** header,
                          char** body);
    // One exchange. On a caller's TLS connection an exchange that failed with
    // eERR_SOCK_DISCONNECTED or eERR_SOCK_TRANSMIT_FAILED before any byte of the
    // response came is tried once more on a fresh connect.
    NmcOpStatus::nmcStatus Go(NmcTCPConnection* connection);
    // Sends the request and reads the response on the connection as it is.
    NmcOpStatus::nmcStatus SendReceive(NmcTCPConnection* connection);
    // One read within the response's time: up to maximum bytes from the
    // connection's buffered reader. eERR_SOCK_DISCONNECTED when the peer closed.
    NmcOpStatus::nmcStatus GetBuffer(NmcTCPConnection* connection, const char** data, unsigned int maximum,
                                     int* count);

    // The time allowed for the whole response (30 s unless set).
    void SetTimeout(long seconds, long microseconds);
    // The connect timeout for connections this message opens; 0 keeps the
    // connection's own.
    void SetConnectTimeout(long seconds, long microseconds);
    // The largest body kept (1,048,576 bytes unless set); 0 switches the limit off.
    void SetMaxResponseSize(unsigned long size);
    // Each response's head text goes there.
    void SetResponseHeader(std::string* head);
    // The body is appended to the string.
    void SetResponseBody(std::string* body);
    // The body is written to the file (8-bit path); a file that cannot be opened or
    // written ends the response with eERR_706_WRITE_ERROR.
    void SetResponseBody(const char* path);

    const std::string& GetHTTPVersion() const { return m_responseVersion; }
    const std::string& GetStatusCode() const { return m_statusCode; }
    const std::string& GetReasonPhrase() const { return m_reasonPhrase; }
    // The status code converted from the system code page.
    void GetStatusCode(std::wstring& code) const;
    // 1 when the status code is exactly "200".
    int IsOK() const;
    unsigned int GetNumberOfHeader() const;
    // The header at that position in name order; 0 when the index is not below the
    // count.
    int GetHeader(unsigned int index, std::string& name, std::string& value) const;
    // Headers are looked up without regard to case: 1 and the value when present,
    // else 0 with the output untouched. The wide forms convert through the system
    // code page.
    int GetHeaderValue(const std::string& name, std::string& value) const;
    int GetHeaderValue(const char* name, std::string& value) const;
    int GetHeaderValue(const wchar_t* name, NmcString& value) const;
    int GetHeaderValue(const wchar_t* name, std::wstring& value) const;
    // The Content-Length value; 0 when absent or not a valid length.
    unsigned int GetContentLength() const;
    // The local address of the connection used last; returns 0.
    int GetSockName(sockaddr_in* address) const;
    void SetForwardFunction(const void* context, NmcForwardFunction function);
    // Every byte read for the current response, head included.
    unsigned int GetTotalReceivedLength() const { return m_totalReceived; }
    int GetSendRecvTime(double* time) const;
    const std::string& GetRequest() const { return m_request; }
    const NmcURL& GetURL() const { return m_url; }
    // Closes the connection the running exchange uses, from any thread: the
    // exchange then returns at once with a failure and is not tried again.
    int Close();

private:
    NmcOpStatus::nmcStatus processOneTransaction(NmcTCPConnection* connection);
    NmcOpStatus::nmcStatus connectSendReceive(NmcTCPConnection* connection);
    NmcOpStatus::nmcStatus sendRequest(NmcTCPConnection* connection);
    NmcOpStatus::nmcStatus receiveResponse(NmcTCPConnection* connection);
    NmcOpStatus::nmcStatus readResponse(NmcTCPConnection* connection);
    NmcOpStatus::nmcStatus readHead(NmcTCPConnection* connection, std::string& head);
    NmcOpStatus::nmcStatus readLine(NmcTCPConnection* connection, std::string& line, size_t limit,
                                    NmcOpStatus::nmcStatus tooLong);
    NmcOpStatus::nmcStatus readChunkedBody(NmcTCPConnection* connection);
    NmcOpStatus::nmcStatus readBodyBytes(NmcTCPConnection* connection, uint64_t count, bool untilClose);
    NmcOpStatus::nmcStatus waitForData(NmcTCPConnection* connection);
    NmcOpStatus::nmcStatus readByte(NmcTCPConnection* connection, char* byte);
    NmcOpStatus::nmcStatus appendBody(const char* data, unsigned int length);
    void clearResponeData();
    bool isCloseRequested();
    void setTCPConnection(NmcTCPConnection* connection);
    void resetTCPConnection();
    void copyFrom(const NmcHTTPMessage& other);

    // Closes a body file whose read did not come to the regular close, which looks
    // at the result of fclose.
    struct FileCloser {
        void operator()(FILE* file) const;
    };

    std::string m_method;
    std::string m_version;
    NmcURL m_url;
    std::string m_request;
    long m_timeoutSeconds;
    long m_timeoutMicroseconds;
    long m_connectTimeoutSeconds;
    long m_connectTimeoutMicroseconds;
    std::string m_responseVersion;
    std::string m_statusCode;
    std::string m_reasonPhrase;
    std::string* m_responseHead;
    int m_bodyMode;
    // Open only while a response is read into the file.
    std::unique_ptr<FILE, FileCloser> m_bodyFile;
    std::string m_bodyFilePath;
    std::string* m_responseBody;
    unsigned long m_maxResponseSize;
    std::map<std::string, std::string> m_headers;
    sockaddr_in m_localAddress;
    const void* m_forwardContext;
    NmcForwardFunction m_forwardFunction;
    // The connection of the running exchange: the caller's, or m_ownConnection.
    NmcTCPConnection* m_connection;
    // The connection this message opened for an exchange without one of the
    // caller's; closed and deleted when the exchange ends.
    std::unique_ptr<NmcTCPConnection> m_ownConnection;
    bool m_closeRequested;
    uint64_t m_bodyLength;
    unsigned int m_totalReceived;
    double m_sendRecvTime;
    // Guards m_connection, m_ownConnection and m_closeRequested.
    NmcCriticalSection m_lock;
    // Monotonic milliseconds at which the response reading began.
    uint64_t m_responseStart;
    std::vector<char> m_bodyBuffer;
};

#endif
