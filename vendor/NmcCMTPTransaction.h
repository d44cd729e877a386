#ifndef NMC_VENDOR_CMTP_TRANSACTION_H
#define NMC_VENDOR_CMTP_TRANSACTION_H

#include <string>

#include "NmcOpStatus.h"
#include "NmcURL.h"
#include "transport/NmcTCPConnection.h"

// One CMTP exchange: a request text of CR LF lines ("Request " protocol "/" version,
// "Method:" method, then one "name:value" line per argument and an empty line) sent
// as the body of an HTTP/1.1 POST of type "application/x-cmtp", answered in the body
// of an HTTP 200 by a text of the same shape ("Response", "Result" and "Method"
// lines, then the arguments). Values are escaped on the wire: CR, LF and backslash
// travel as backslash-r, backslash-n and two backslashes. All text is 8-bit and
// passed through without any code-page conversion.
//
// Calling order: SetURL; BeginRequest; AddArgument for each argument; Connect;
// Transact; the caller judges protocol, method and result code; GetArgumentValue;
// Close, or BeginRequest again for the next request over the kept connection.
//
// A request is frozen by its first send: a Transact that follows a failed send, or a
// send whose answer never came, sends the very same bytes again (after the caller has
// reconnected), until a response has been received in full. The class never owns the
// connection, takes no lock and logs nothing (bodies carry session secrets); one
// caller uses an object at a time.
class NmcCMTPTransaction {
public:
    enum nmcRequestState { eIDLE = 0, eBEGUN = 1 };

    // The connection's statistics words, then the two counters of this class.
    static constexpr int kStatisticsWords = NmcTCPConnection::kStatisticsWords + 2;

    NmcCMTPTransaction();
    virtual ~NmcCMTPTransaction();
    NmcCMTPTransaction(const NmcCMTPTransaction&) = delete;
    NmcCMTPTransaction& operator=(const NmcCMTPTransaction&) = delete;

    // An "http" or "https" URL; any other text or scheme gives eERR_INVALID_URL_SCHEME
    // and leaves the URL as it was. The text is read in the system code page.
    NmcOpStatus::nmcStatus SetURL(const char* url);
    NmcOpStatus::nmcStatus SetURL(const NmcURL& url);

    // eERR_ILLEGAL_SCAP_STATE unless no request is being built.
    NmcOpStatus::nmcStatus BeginRequest(const char* protocol, const char* version, const char* method);
    // eERR_ILLEGAL_SCAP_STATE unless a request is being built and has not been sent.
    NmcOpStatus::nmcStatus AddArgument(const char* name, const char* value);

    // A live connection is kept as it is; otherwise it connects to the URL's host and
    // port (with TLS for "https"). The connection's own connect timeout applies.
    NmcOpStatus::nmcStatus Connect(NmcTCPConnection* connection);
    // Sends the request and reads and checks the answer. maximumBody bounds the
    // response body; *received (may be null) counts the response bytes read, so a
    // caller can tell whether any answer began.
    NmcOpStatus::nmcStatus Transact(NmcTCPConnection* connection, std::string* protocol, std::string* version,
                                    std::string* method, std::string* result, unsigned int maximumBody,
                                    unsigned int* received);
    // The unescaped value of the argument line of the last response that begins with
    // name and ":"; eERR_UNEXPECTED_CMTP_RESPONSE when there is none,
    // eERR_ILLEGAL_SCAP_STATE before a successful Transact.
    NmcOpStatus::nmcStatus GetArgumentValue(const char* name, std::string* value) const;
    // kStatisticsWords words; a null array is left alone.
    NmcOpStatus::nmcStatus GetStatistics(unsigned int* statistics) const;
    // Disconnects the connection given to Connect, forgets it and the request and
    // response.
    NmcOpStatus::nmcStatus Close();

    // Reads one HTTP response whose body has a Content-Length of at most maximumBody
    // bytes, each wait lasting at most kNmcCMTPWaitSeconds. The body is exactly
    // Content-Length bytes; contentType comes back in lower case.
    static NmcOpStatus::nmcStatus ReceiveResponse(NmcTCPConnection* connection, std::string* version,
                                                  std::string* code, std::string* contentType, std::string* body,
                                                  unsigned int maximumBody, unsigned int* received);

private:
    NmcOpStatus::nmcStatus transactImpl(NmcTCPConnection* connection, std::string* protocol, std::string* version,
                                        std::string* method, std::string* result, unsigned int maximumBody,
                                        unsigned int* received);
    NmcOpStatus::nmcStatus SendRequest(NmcTCPConnection* connection);

    NmcTCPConnection* m_connection;
    int m_secure;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    std::string m_request;
    // The whole POST as its first send wrote it, kept for a repeat until a response
    // has arrived; empty when no sent request waits for its answer.
    std::string m_sentRequest;
    nmcRequestState m_requestState;
    int m_responseReady;
    std::string m_response;
    unsigned int m_argumentStart;
    unsigned int m_statistics[NmcTCPConnection::kStatisticsWords];
    unsigned int m_counters[2];
};

#endif
