#ifndef NMC_FAKE_CMTP_PEER_H
#define NMC_FAKE_CMTP_PEER_H

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/NmcLoopbackServer.h"

// One CMTP request as the fake peer read it from the body of a POST.
struct NmcTestCMTPRequest {
    // The POST itself, head and body as they arrived.
    NmcTestHTTPRequest http;
    std::string protocol;
    std::string version;
    std::string method;
    // In the order sent, the values as they travelled (still escaped).
    std::vector<std::pair<std::string, std::string>> arguments;
    // "Request" and "Method" lines, argument lines with a colon, each line ended by
    // CR LF, and the closing empty line as the body's last bytes.
    bool wellFormed = false;

    // The first value sent under the name, or empty.
    std::string Argument(const std::string& name) const;
    bool HasArgument(const std::string& name) const;
    // The bytes of the whole POST, to compare two sends.
    std::string Bytes() const { return http.head + http.body; }
};

// Splits the body into its CR LF lines and reads a CMTP request from them; false
// when it is not shaped as one.
bool NmcParseTestCMTPRequest(const std::string& body, NmcTestCMTPRequest& request);

// A peer that speaks CMTP over HTTP on 127.0.0.1 (with TLS when given a server
// context), for the services no Debian package provides: the session service, the
// remote-access gateway. It reads each POST on a kept-alive connection, parses the
// CMTP request in its body, records it, and answers through the handler registered
// for its protocol and method. A handler returns the bytes to send: Answer builds a
// well-formed response; any other bytes script a malformed one, and close set ends
// the connection after them (with no bytes: closes without answering). A request
// with no handler gets an HTTP 404, a body that is no CMTP request an HTTP 400.
class NmcFakeCMTPPeer {
public:
    using Handler = std::function<NmcTestHTTPResponse(const NmcTestCMTPRequest&)>;
    using Arguments = std::vector<std::pair<std::string, std::string>>;

    explicit NmcFakeCMTPPeer(SSL_CTX* tls = nullptr);
    NmcFakeCMTPPeer(const NmcFakeCMTPPeer&) = delete;
    NmcFakeCMTPPeer& operator=(const NmcFakeCMTPPeer&) = delete;

    // Replaces any handler of the same protocol and method.
    void On(const std::string& protocol, const std::string& method, Handler handler);
    // The handler of every request that is no CMTP request (in place of the 400).
    void OnOther(Handler handler);

    // An HTTP 200 of type "application/x-cmtp; charset=UTF-8" whose body is the
    // Response, Result and Method lines, then one line per argument with its value
    // written as given (so a test writes escapes itself).
    static NmcTestHTTPResponse Answer(const std::string& protocol, const std::string& version,
                                      const std::string& result, const std::string& method,
                                      const Arguments& arguments = Arguments());
    // The Response, Result and Method lines and the argument lines alone.
    static std::string ResponseText(const std::string& protocol, const std::string& version,
                                    const std::string& result, const std::string& method,
                                    const Arguments& arguments = Arguments());
    // The same response around a body given whole.
    static NmcTestHTTPResponse AnswerBody(const std::string& body);

    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string URL(const std::string& path = "/") const { return m_server.URL(path); }
    std::string HostPort() const { return m_server.HostPort(); }
    std::vector<NmcTestCMTPRequest> Requests() const;
    // Connections accepted, and those the client closed.
    int Connections() const { return m_server.Connections(); }
    int ClosedByClient() const { return m_server.ClosedByClient(); }

private:
    NmcTestHTTPResponse answer(const NmcTestHTTPRequest& http);

    mutable std::mutex m_lock;  // guards m_handlers, m_other and m_requests
    std::map<std::pair<std::string, std::string>, Handler> m_handlers;
    Handler m_other;
    std::vector<NmcTestCMTPRequest> m_requests;
    NmcTestHTTPServer m_server;
};

#endif
