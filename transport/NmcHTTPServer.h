#ifndef NMC_TRANSPORT_HTTP_SERVER_H
#define NMC_TRANSPORT_HTTP_SERVER_H

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcSync.h"
#include "NmcTypes.h"
#include "NmcWinsockUtil.h"
#include "foundation/NmcLimits.h"
#include "foundation/NmcThread.h"
#include "platform/NmcPollEvent.h"

// The library's small HTTP/1.1 server: a table of handlers by request path, a
// listener thread that accepts connections, and one thread per connection that
// reads requests and calls the handler of each request's path. Devices deliver
// their GENA event notifications to it; it knows nothing of the protocols it
// carries.

class NmcHTTPServerConnection;

// Answers one request through the connection. 0 ends the connection; any other
// value keeps it for the next request.
extern "C" {
typedef int (*NmcHTTPHandlerFunc)(void* context, NmcHTTPServerConnection* connection);
}

// One registration.
struct NmcHTTPHandlerInfo {
    NmcHTTPHandlerInfo(const wchar_t* path, NmcHTTPHandlerFunc handler, void* context,
                       const std::string& filePath = std::string(), uint32_t delay = 0);

    // Compared exactly with the request path; "*" registers the fallback handler.
    NmcString m_path;
    // May be null: the request is then left unanswered.
    NmcHTTPHandlerFunc m_handler;
    void* m_context;
    // Settings of file-serving handlers; empty and 0 for the event receiver.
    std::string m_filePath;
    uint32_t m_delay;
};

// The registrations in the order they were made. Each operation holds the table's
// lock for its whole length; lookups hand out a shared record, so a registration
// removed during a call stays alive until the call ends.
class NmcHTTPHandlerTable : public NmcSync {
public:
    NmcHTTPHandlerTable();
    ~NmcHTTPHandlerTable() override;

    // Replaces the registration of the same path or appends; 0 for a null record.
    int RegisterHandler(const boost::shared_ptr<NmcHTTPHandlerInfo>& info);
    // Erases the first record with exactly this path; 1 when one was erased.
    int UnregisterHandler(const wchar_t* path);
    // The record of exactly this path, else the "*" record; 1 found.
    int FindHandler(const wchar_t* path, boost::shared_ptr<NmcHTTPHandlerInfo>* info);
    int IsRegistered(const wchar_t* path);
    // 1 when a record of the same path was replaced.
    int ReplaceHandler(const boost::shared_ptr<NmcHTTPHandlerInfo>& info);
    unsigned int GetCount();
    int Clear();

private:
    // The index of the first record with exactly this path, or -1; under m_sync.
    int indexOf(const wchar_t* path) const;

    std::vector<boost::shared_ptr<NmcHTTPHandlerInfo> > m_handlers;  // guarded by m_sync
};

// The time limits of the server's connections, in milliseconds. Tests shorten them.
struct NmcHTTPServerTimeouts {
    NmcHTTPServerTimeouts();

    // Longest wait for the next bytes of a request head, the first ones included.
    unsigned int m_idle;
    // Longest life of a connection from its accept, whatever its traffic.
    unsigned int m_life;
    // Longest wait for each further piece of a request body.
    unsigned int m_bodyWait;
    // Longest wait for room to send.
    unsigned int m_sendWait;
};

// One accepted connection: its thread reads the requests, and the object is the
// request a handler reads and answers. Send and Receive are for the handler, on
// the connection's own thread; CloseSocket may be called from any thread.
class NmcHTTPServerConnection : public NmcThread {
public:
    // Takes over the socket; INVALID_SOCKET gives a connection whose thread ends at
    // once (and whose head parser a test can drive).
    NmcHTTPServerConnection(SOCKET sock, const sockaddr_in& peer, unsigned int index, NmcHTTPHandlerTable* table,
                            const NmcHTTPServerTimeouts& timeouts);
    ~NmcHTTPServerConnection() override;

    // The request loop; 0 when there was no socket, else 1.
    int Run() override;

    // Splits a request head (through its empty line) into method, path, query,
    // version and headers. 0 when it is not an HTTP request head: a request line
    // without a method, a target and an "HTTP/" version, a header line without a
    // colon, a NUL byte, or a CR or LF outside a line's CRLF.
    int ParseRequestHead(const std::string& head);

    const std::string* GetMethod() const { return &m_method; }
    // The request path without its query.
    const std::string* GetURI() const { return &m_uri; }
    // The text after the first "?" of the target.
    const std::string* GetQuery() const { return &m_query; }
    const std::string* GetVersion() const { return &m_version; }

    // The first header of that name, matched in any case; 1 found. The wide form
    // converts through the system ANSI code page.
    int GetHeaderValue(const char* name, std::string* value) const;
    int GetHeaderValue(const wchar_t* name, NmcString* value) const;
    unsigned int GetHeaderCount() const;
    // The index-th header in name order (names upper-cased); 0 past the end.
    int GetHeader(unsigned int index, std::string* name, std::string* value) const;
    // The Content-Length value when it is a plain decimal number that fits an int;
    // 0 when the header is missing, negative or malformed.
    int GetContentLength() const;

    sockaddr_in GetPeerAddress() const { return m_peer; }
    time_t GetAcceptTime() const { return m_acceptTime; }
    unsigned int GetIndex() const { return m_index; }
    // The head of the current request ("" before one has arrived).
    const char* GetRequestText() const { return m_receivedText.c_str(); }

    // Sends all bytes, waiting up to the send limit for room each time.
    NmcOpStatus::nmcStatus Send(const char* data, int length);
    // Fills the buffer: first with the bytes that came with the head, then from the
    // socket, waiting up to the body limit for each piece. *received counts what
    // arrived, also on failure.
    NmcOpStatus::nmcStatus Receive(char* buffer, unsigned int length, unsigned int* received);
    NmcOpStatus::nmcStatus SendBadRequest();
    // Ends the connection: the socket is shut down, which wakes the connection's
    // thread wherever it waits, and the thread closes it. 1 when the socket was
    // open, 0 when it was already closed or shut down.
    int CloseSocket();

    // 1 once the connection has outlived its life limit at this monotonic time.
    int IsOverdue(uint64_t nowMilliseconds) const;
    // When its life ends, in the same milliseconds.
    uint64_t GetDeadline() const { return m_deadline; }
    // Set (not owned) when the connection's thread ends; the listener waits on it.
    void SetEndedEvent(NmcPollEvent* ended);
    // 1 once the connection's thread has done its work and is returning.
    int HasEnded() const { return m_ended.load(); }

private:
    // Reads until the buffered input holds a whole request head and takes it out;
    // 0 when the connection ends first.
    int readRequestHead(std::string& head);
    // Calls the path's handler or answers 404; 0 when the connection ends.
    int dispatch();
    // Drops the body bytes the handler left unread; 0 when the connection ends.
    int skipUnreadBody();
    void resetRequest();
    void consumeBody(size_t count);
    // Waits for the socket within the wait and the connection's deadline: 1 ready,
    // 0 timed out, -1 failed (with errno set).
    int waitSocket(short events, unsigned int milliseconds) const;
    // One read of at most kNmcHTTPServerReadSize bytes appended to m_input: the
    // count, 0 when the peer closed, -1 on failure or timeout.
    int readMore(unsigned int waitMilliseconds);
    int isClosing() const { return m_closing.load(); }
    void closeOwnSocket();

    // Guards m_socket between this thread closing it and another shutting it down.
    mutable std::mutex m_socketMutex;
    SOCKET m_socket;
    std::atomic<int> m_closing;
    sockaddr_in m_peer;
    NmcWinsockUtil m_winsock;
    unsigned int m_index;
    // Bytes read from the socket and not yet consumed, from m_inputOffset on: after
    // a head, the body that came with it and possibly the start of the next request.
    std::string m_input;
    size_t m_inputOffset;
    // The bytes of the current request's body that nobody has read yet.
    size_t m_unreadBody;
    NmcHTTPHandlerTable* m_table;
    std::string m_receivedText;
    time_t m_acceptTime;
    uint64_t m_deadline;
    std::string m_method;
    std::string m_uri;
    std::string m_query;
    std::string m_version;
    // Upper-cased name to value; equal names keep their arrival order.
    std::multimap<std::string, std::string> m_headers;
    NmcHTTPServerTimeouts m_timeouts;
    std::atomic<int> m_ended;
    NmcPollEvent* m_endedEvent;
};

// The listener. Open listens on the socket given with SetSocket or on a new one
// bound to the port (0 means 51493; a busy port steps upwards), then the thread
// accepts connections, at most kNmcHTTPServerMaxConnections at once: at the limit
// it stops accepting and the listen backlog holds the rest until a slot frees.
class NmcHTTPServer : public NmcThread {
public:
    NmcHTTPServer();
    ~NmcHTTPServer() override;

    void SetPort(unsigned short port) { m_port = port; }
    // The port given, or the one bound by Open.
    unsigned short GetPort() const { return m_port; }
    void SetBacklog(int backlog) { m_backlog = backlog; }
    // A bound socket made elsewhere; the server closes it in Close.
    void SetSocket(SOCKET sock) { m_socket = sock; }
    SOCKET* GetSocket() { return &m_socket; }
    // Not owned; must outlive the server's Close.
    void SetHandlerTable(NmcHTTPHandlerTable* table) { m_table = table; }
    // Applies to the connections accepted afterwards.
    void SetTimeouts(const NmcHTTPServerTimeouts& timeouts);

    // 1 when the server listens and its thread runs.
    int Open();
    // Ends every connection and the listener, then closes the listen socket; 1.
    int Close();
    // The accept loop.
    int Run() override;
    int Stop() override;

    // Connections accepted and not yet reaped.
    unsigned int GetConnectionCount() const { return m_connectionCount.load(); }

private:
    int Listen();
    void acceptConnection();
    // Removes the connections whose threads have ended and shuts down those past
    // their life; with all, ends and removes every one.
    void reap(bool all);
    // The listener's wait in milliseconds: until the first connection's life ends,
    // -1 (for ever) without a connection.
    int nextWait() const;

    unsigned short m_port;
    NmcWinsockUtil m_winsock;
    int m_backlog;
    // Set by Stop and by every connection whose thread ends; made before the
    // connections, which hold it, and gone after them.
    NmcPollEvent m_wake;
    // Touched only by the listener thread.
    std::vector<std::unique_ptr<NmcHTTPServerConnection> > m_connections;
    SOCKET m_socket;
    NmcHTTPHandlerTable* m_table;
    unsigned int m_nextIndex;
    std::atomic<unsigned int> m_connectionCount;
    std::mutex m_timeoutsMutex;  // guards m_timeouts against SetTimeouts while accepting
    NmcHTTPServerTimeouts m_timeouts;
};

#endif
