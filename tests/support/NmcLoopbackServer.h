#ifndef NMC_LOOPBACK_SERVER_H
#define NMC_LOOPBACK_SERVER_H

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/NmcTestSupport.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// The server side of one accepted loopback connection, plain or TLS. Every read
// waits at most the connection's timeout, so a test never hangs on a client that
// stays silent; a server that stops wakes every read at once.
class NmcTestConnection {
public:
    static const int kDefaultTimeoutMilliseconds = 5000;

    NmcTestConnection(int handle, SSL* ssl);
    ~NmcTestConnection();
    NmcTestConnection(const NmcTestConnection&) = delete;
    NmcTestConnection& operator=(const NmcTestConnection&) = delete;

    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }
    bool Write(const std::string& bytes);
    // Reads until the bytes read hold the terminator; out receives everything up to
    // and including it (later bytes stay buffered for the next read). False when the
    // client closed, the time ran out or more than limit bytes came first.
    bool ReadUntil(const std::string& terminator, std::string& out, size_t limit = 1 << 20);
    // One request head, through its empty line.
    bool ReadHead(std::string& head) { return ReadUntil("\r\n\r\n", head); }
    bool ReadExactly(size_t count, std::string& out);
    // Waits until the client closes its side; true when it did within the time.
    bool WaitForClientClose(int timeoutMilliseconds);
    // Ends the sending side (a FIN, after the TLS close notification for TLS).
    void ShutdownWrite();
    // Closes at once; for TLS without a close notification, like a crashed server.
    void Abort();
    int Handle() const { return m_handle; }
    SSL* Ssl() const { return m_ssl; }
    // True once a read found that the client closed its side.
    bool ClientClosed() const { return m_clientClosed; }

private:
    // One read of whatever is there into the buffer: >0 bytes, 0 closed, -1 timeout
    // or failure.
    int readSome();

    int m_handle;
    SSL* m_ssl;
    int m_timeout;
    bool m_clientClosed;
    std::string m_buffered;
};

// A TCP listener on 127.0.0.1 with a port the system chose. Each accepted connection
// runs the handler on a thread of its own (after the TLS handshake when a server
// context is given); the connection is closed when the handler returns.
class NmcLoopbackServer {
public:
    using Handler = std::function<void(NmcTestConnection&)>;

    explicit NmcLoopbackServer(Handler handler, SSL_CTX* tls = nullptr);
    // Stops: no more accepts, every open connection's reads end, all threads joined.
    ~NmcLoopbackServer();
    NmcLoopbackServer(const NmcLoopbackServer&) = delete;
    NmcLoopbackServer& operator=(const NmcLoopbackServer&) = delete;

    unsigned short Port() const { return m_port; }
    // "127.0.0.1:<port>", the form a connection's Connect takes.
    std::string HostPort() const;
    int Accepted() const { return m_accepted.load(); }
    void Stop();

private:
    void acceptLoop();
    void serve(int handle);
    void reapFinished();

    Handler m_handler;
    SSL_CTX* m_tls;
    int m_listener;
    int m_wakeRead;
    int m_wakeWrite;
    unsigned short m_port;
    std::atomic<int> m_accepted;
    std::atomic<bool> m_stopping;
    std::thread m_acceptThread;
    std::mutex m_lock;  // guards m_threads, m_finished and m_open
    std::vector<std::thread> m_threads;
    // Connection threads that have ended and wait to be joined.
    std::vector<std::thread::id> m_finished;
    std::vector<int> m_open;
};

// One piece of a scripted answer: bytes sent after a pause.
struct NmcScriptStep {
    std::string bytes;
    int delayMilliseconds = 0;
};

// Sends the steps one after the other; false when the client has gone.
bool NmcPlayScript(NmcTestConnection& connection, const std::vector<NmcScriptStep>& steps);

// A server that reads one request head on each connection, answers with the script,
// then closes; with hold set it keeps the connection open until the client closes
// it (or the server stops), as a server that never finishes would.
class NmcScriptedServer {
public:
    explicit NmcScriptedServer(std::vector<NmcScriptStep> steps, bool hold = false, SSL_CTX* tls = nullptr);

    unsigned short Port() const { return m_server->Port(); }
    std::string HostPort() const { return m_server->HostPort(); }
    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string URL(const std::string& path) const;
    // The head of the request read last.
    std::string LastRequest() const;
    int Connections() const { return m_server->Accepted(); }
    void Stop() { m_server->Stop(); }

private:
    std::vector<NmcScriptStep> m_steps;
    bool m_hold;
    bool m_tls;
    mutable std::mutex m_lock;  // guards m_lastRequest
    std::string m_lastRequest;
    std::unique_ptr<NmcLoopbackServer> m_server;
};

// One request as the HTTP test server read it.
struct NmcTestHTTPRequest {
    std::string method;
    std::string target;
    std::string version;
    std::string head;
    std::string body;
    // Header names upper-cased; the last occurrence of a name wins.
    std::map<std::string, std::string> headers;

    // The value of the header (any case), empty when absent.
    std::string Header(const std::string& name) const;
};

// Reads one request (head, and the body its Content-Length gives) from the
// connection; false when none came whole.
bool NmcReadTestHTTPRequest(NmcTestConnection& connection, NmcTestHTTPRequest& request);

// The bytes the server sends back for one request, and whether it then closes.
struct NmcTestHTTPResponse {
    std::string bytes;
    bool close = false;
    // The server waits this long before it answers, cut short (and the connection
    // given up) when the client closes first: a stalled device.
    int delayMilliseconds = 0;

    // A complete response with a Content-Length body.
    static NmcTestHTTPResponse Make(int code, const std::string& reason, const std::string& body,
                                    const std::string& contentType = "text/xml; charset=\"utf-8\"");
};

// A small HTTP/1.1 server for tests: it answers each request on a kept-alive
// connection from fixed routes (Serve) or from a handler, records every request and
// counts the requests per path. Unknown paths get 404.
class NmcTestHTTPServer {
public:
    using Handler = std::function<NmcTestHTTPResponse(const NmcTestHTTPRequest&)>;

    explicit NmcTestHTTPServer(Handler handler = nullptr, SSL_CTX* tls = nullptr);

    // A fixed 200 response with the body for requests of the path (query included).
    void Serve(const std::string& path, const std::string& body,
               const std::string& contentType = "text/xml; charset=\"utf-8\"");
    // A fixed response, sent exactly as given.
    void ServeRaw(const std::string& path, const std::string& response, bool close = false);
    // A scripted endpoint: successive requests of the path get the responses in
    // turn, the last one again for every request after it.
    void Script(const std::string& path, const std::vector<NmcTestHTTPResponse>& responses);

    unsigned short Port() const { return m_server->Port(); }
    std::string HostPort() const { return m_server->HostPort(); }
    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string URL(const std::string& path) const;
    std::vector<NmcTestHTTPRequest> Requests() const;
    int FetchCount(const std::string& path) const;
    int Connections() const { return m_server->Accepted(); }
    // Connections whose client closed them (rather than the server, or a timeout).
    int ClosedByClient() const { return m_closedByClient.load(); }

private:
    void serve(NmcTestConnection& connection);
    NmcTestHTTPResponse answer(const NmcTestHTTPRequest& request);

    Handler m_handler;
    bool m_tls;
    mutable std::mutex m_lock;  // guards m_routes, m_scripts, m_requests and m_counts
    std::map<std::string, NmcTestHTTPResponse> m_routes;
    std::map<std::string, std::vector<NmcTestHTTPResponse> > m_scripts;
    std::vector<NmcTestHTTPRequest> m_requests;
    std::map<std::string, int> m_counts;
    std::atomic<int> m_closedByClient;
    std::unique_ptr<NmcLoopbackServer> m_server;
};

#endif
