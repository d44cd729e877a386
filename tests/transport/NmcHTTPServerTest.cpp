/*
 * Tests NmcHTTPServer with its handler table and its connections. The table tests register and
 * look up records directly; the parser tests feed request heads to a connection that has no
 * socket; the loopback tests start a server and talk to it through raw client connections. There
 * the handlers run on the server's threads and leave what they saw in a Recorder or BlockedReceive
 * that the test reads, so these objects must outlive the handlers and are locked or atomic. The
 * socket, table and timeouts are set before the server is opened.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/NmcLoopbackClient.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcProcessCounts.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcHTTPServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The server's fixed answers are compared byte for byte; the lengths 14 and 11 are those of the
// texts File Not Found and Bad Request.
const char kNotFound[] = "HTTP/1.1 404 File Not Found\r\nContent-Length: 14\r\n\r\nFile Not Found";
const char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 11\r\n\r\nBad Request";

// extraHeaders must hold whole lines, each ending in CR LF, since they are pasted in before the
// length and the empty line. An empty body gets no Content-Length line at all.
std::string request(const std::string& method, const std::string& target, const std::string& body = std::string(),
                    const std::string& extraHeaders = std::string())
{
    std::string text = method + " " + target + " HTTP/1.1\r\nHOST: 127.0.0.1\r\n" + extraHeaders;
    if (!body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

std::string okResponse(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// What a handler saw of one request.
struct SeenRequest {
    std::string method;
    std::string uri;
    std::string query;
    std::string version;
    std::string body;
    unsigned int index;
    sockaddr_in peer;
    NmcOpStatus::nmcStatus receiveStatus;
};

// A handler that reads the body announced by Content-Length, records the request
// (before answering, so a test that has the answer sees the record) and answers 200
// with the path and the body; its result is configurable.
struct Recorder {
    std::mutex mutex;  // guards requests
    std::vector<SeenRequest> requests;
    std::atomic<int> result{1};

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }
    // Returns a copy made under the lock, because a handler may add a record at the same time and
    // move the vector's storage.
    SeenRequest At(size_t index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.at(index);
    }
};

extern "C" int recordingHandler(void* context, NmcHTTPServerConnection* connection)
{
    Recorder* recorder = static_cast<Recorder*>(context);
    SeenRequest seen;
    seen.method = *connection->GetMethod();
    seen.uri = *connection->GetURI();
    seen.query = *connection->GetQuery();
    seen.version = *connection->GetVersion();
    seen.index = connection->GetIndex();
    seen.peer = connection->GetPeerAddress();
    seen.receiveStatus = NmcOpStatus::eSUCCESS;
    // 0 stands for a missing as well as an unreadable length, and then Receive is not called.
    const int length = connection->GetContentLength();
    if (length > 0) {
        std::string body(static_cast<size_t>(length), '\0');
        unsigned int received = 0;
        // received is filled in even when Receive fails, so after a timeout the record holds the
        // part that came, for example 50 of 100 bytes.
        seen.receiveStatus = connection->Receive(&body[0], static_cast<unsigned int>(length), &received);
        body.resize(received);
        seen.body = body;
    }
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        recorder->requests.push_back(seen);
    }
    const std::string response = okResponse(seen.uri + ":" + seen.body);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, connection->Send(response.data(), static_cast<int>(response.size())));
    return recorder->result.load();
}

// Answers and then ends the connection through CloseSocket, as the event receiver
// does for "Connection: close"; a Send afterwards is refused.
std::atomic<int> g_sendAfterClose{-1};
extern "C" int closingHandler(void*, NmcHTTPServerConnection* connection)
{
    const std::string response = okResponse("bye");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, connection->Send(response.data(), static_cast<int>(response.size())));
    connection->CloseSocket();
    g_sendAfterClose = connection->Send("x", 1);
    // 1 asks to keep the connection, so its end has to come from CloseSocket and not from the
    // result.
    return 1;
}

// Announces itself, then waits in Receive for a body that does not come.
struct BlockedReceive {
    // Set on entry so the test thread can call CloseSocket on the waiting connection; null means
    // the handler has not started. In the two fields below, -1 means that Receive has not
    // returned.
    std::atomic<NmcHTTPServerConnection*> connection{nullptr};
    std::atomic<int> status{-1};
    std::atomic<long> waitedMilliseconds{-1};
};
extern "C" int blockingHandler(void* context, NmcHTTPServerConnection* connection)
{
    BlockedReceive* state = static_cast<BlockedReceive*>(context);
    state->connection = connection;
    char buffer[100];
    unsigned int received = 0;
    const Clock::time_point start = Clock::now();
    const NmcOpStatus::nmcStatus status = connection->Receive(buffer, sizeof(buffer), &received);
    // The time first: a test that has seen the status reads it.
    state->waitedMilliseconds = NmcMillisecondsSince(start);
    state->status = status;
    return 1;
}

class NmcHTTPServerLoopback : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the server is closed before the members its handlers use
    // go away.
    void TearDown() override { m_server.Close(); }

    void Register(const wchar_t* path, NmcHTTPHandlerFunc handler, void* context)
    {
        ASSERT_EQ(1, m_table.RegisterHandler(
                         boost::shared_ptr<NmcHTTPHandlerInfo>(new NmcHTTPHandlerInfo(path, handler, context))));
    }

    // NmcMakeLoopbackSocket fills in m_port, which the clients then connect to. Handing over the
    // socket, the table and the timeouts has to come before Open, and the wait makes sure the
    // server has started before a client asks.
    void Start(const NmcHTTPServerTimeouts& timeouts = NmcHTTPServerTimeouts())
    {
        const int sock = NmcMakeLoopbackSocket(&m_port);
        ASSERT_GE(sock, 0);
        m_server.SetSocket(sock);
        m_server.SetPort(m_port);
        m_server.SetHandlerTable(&m_table);
        m_server.SetTimeouts(timeouts);
        ASSERT_EQ(1, m_server.Open());
        ASSERT_EQ(1, m_server.WaitForStarted(1000));
    }

    // Sends the text on the client, connecting it first when needed; the answer.
    std::string Ask(NmcLoopbackClient& client, const std::string& text, unsigned int milliseconds = 2000)
    {
        // An open connection is reused, which the keep-alive tests rely on. Failures come back as
        // texts in brackets, which no HTTP answer equals, since ASSERT cannot be used in a
        // function that returns a value.
        if (!client.IsConnected() && !client.Connect(m_port))
            return "(no connection)";
        if (!client.Send(text))
            return "(not sent)";
        return client.ReceiveResponse(milliseconds);
    }

    NmcHTTPServerTimeouts Shortened(unsigned int idle, unsigned int life)
    {
        NmcHTTPServerTimeouts timeouts;
        timeouts.m_idle = idle;
        timeouts.m_life = life;
        return timeouts;
    }

    // The server holds a pointer to this table, so the table is declared first and destroyed after
    // it.
    NmcHTTPHandlerTable m_table;
    NmcHTTPServer m_server;
    unsigned short m_port = 0;
    // A handler reads its recorder after it has answered, so the recorders live as
    // long as the server, which TearDown closes.
    Recorder m_recorder;
    Recorder m_fallback;
};

// The table tests do not run the handler; there the context address simply tells one record from
// another.
boost::shared_ptr<NmcHTTPHandlerInfo> record(const wchar_t* path, void* context = nullptr)
{
    return boost::shared_ptr<NmcHTTPHandlerInfo>(new NmcHTTPHandlerInfo(path, recordingHandler, context));
}

TEST(NmcHTTPHandlerTable, ARegistrationOfTheSamePathReplacesTheEarlierOne)
{
    NmcHTTPHandlerTable table;
    int first = 0;
    int second = 0;
    EXPECT_EQ(1, table.RegisterHandler(record(L"/callback0", &first)));
    EXPECT_EQ(1, table.RegisterHandler(record(L"/callback0", &second)));
    EXPECT_EQ(1u, table.GetCount());
    boost::shared_ptr<NmcHTTPHandlerInfo> found;
    // The count stays at 1 and the context is the second one, so the new record took the place of
    // the old. A null record is refused.
    ASSERT_EQ(1, table.FindHandler(L"/callback0", &found));
    EXPECT_EQ(&second, found->m_context);
    EXPECT_EQ(0, table.RegisterHandler(boost::shared_ptr<NmcHTTPHandlerInfo>()));
}

TEST(NmcHTTPHandlerTable, LookupIsExactWithTheStarRecordAsFallback)
{
    NmcHTTPHandlerTable table;
    int exact = 0;
    int fallback = 0;
    table.RegisterHandler(record(L"/a", &exact));
    boost::shared_ptr<NmcHTTPHandlerInfo> found;
    EXPECT_EQ(0, table.FindHandler(L"/A", &found));
    EXPECT_EQ(0, table.FindHandler(L"/a/", &found));
    table.RegisterHandler(record(L"*", &fallback));
    // The exact record wins even with the star registered; the star answers for paths that have no
    // record. A null path gets 0 and does not fall through to it.
    ASSERT_EQ(1, table.FindHandler(L"/a", &found));
    EXPECT_EQ(&exact, found->m_context);
    ASSERT_EQ(1, table.FindHandler(L"/other", &found));
    EXPECT_EQ(&fallback, found->m_context);
    EXPECT_EQ(0, table.FindHandler(nullptr, &found));
    EXPECT_EQ(0, table.FindHandler(L"/a", nullptr));
}

TEST(NmcHTTPHandlerTable, UnregisterReplaceAndClear)
{
    NmcHTTPHandlerTable table;
    table.RegisterHandler(record(L"/a"));
    table.RegisterHandler(record(L"/b"));
    // Replacing works on registered paths only: /c is refused and also not added, as the count of
    // 1 shows after /a is removed.
    EXPECT_EQ(0, table.ReplaceHandler(record(L"/c")));
    EXPECT_EQ(1, table.ReplaceHandler(record(L"/b")));
    EXPECT_EQ(1, table.IsRegistered(L"/b"));
    EXPECT_EQ(0, table.IsRegistered(nullptr));
    EXPECT_EQ(1, table.UnregisterHandler(L"/a"));
    EXPECT_EQ(0, table.UnregisterHandler(L"/a"));
    EXPECT_EQ(0, table.UnregisterHandler(nullptr));
    EXPECT_EQ(0, table.IsRegistered(L"/a"));
    EXPECT_EQ(1u, table.GetCount());
    EXPECT_EQ(1, table.Clear());
    EXPECT_EQ(0u, table.GetCount());
}

TEST(NmcHTTPHandlerTable, ARecordHandedOutOutlivesItsRemoval)
{
    NmcHTTPHandlerTable table;
    table.RegisterHandler(record(L"/a"));
    boost::shared_ptr<NmcHTTPHandlerInfo> found;
    ASSERT_EQ(1, table.FindHandler(L"/a", &found));
    // The shared pointer keeps the record alive after Clear, so whoever has looked up a handler
    // can go on using its record.
    table.Clear();
    EXPECT_EQ(0, found->m_path.compare(L"/a"));
}

// The caller owns the result. With INVALID_SOCKET it can still parse heads, while Send and Receive
// report the missing socket.
NmcHTTPServerConnection* detachedConnection()
{
    sockaddr_in peer;
    memset(&peer, 0, sizeof(peer));
    return new NmcHTTPServerConnection(INVALID_SOCKET, peer, 0, nullptr, NmcHTTPServerTimeouts());
}

struct HeadCase {
    const char* head;
    int parsed;
    const char* method;
    const char* uri;
    const char* query;
    const char* version;
};

TEST(NmcHTTPServerConnection, ParsesTheRequestLine)
{
    // Runs of spaces may separate the three parts, but none may come before the method. The target
    // is split at its first question mark, so /a?x=1?y gives /a and x=1?y, and /? gives an empty
    // query. One header line without a colon is enough to refuse the whole head.
    const HeadCase cases[] = {
        {"GET /a?x=1 HTTP/1.1\r\n\r\n", 1, "GET", "/a", "x=1", "HTTP/1.1"},
        {"NOTIFY /callback0 HTTP/1.1\r\nNT: upnp:event\r\n\r\n", 1, "NOTIFY", "/callback0", "", "HTTP/1.1"},
        {"GET  /a?x=1?y  HTTP/1.0\r\n\r\n", 1, "GET", "/a", "x=1?y", "HTTP/1.0"},
        {"GET /? HTTP/1.1\r\n\r\n", 1, "GET", "/", "", "HTTP/1.1"},
        {"M-SEARCH * HTTP/1.1\r\n\r\n", 1, "M-SEARCH", "*", "", "HTTP/1.1"},
        {"GET /\r\n\r\n", 0, "", "", "", ""},
        {"GET / FTP/1.0\r\n\r\n", 0, "", "", "", ""},
        {"garbage\r\n\r\n", 0, "", "", "", ""},
        {" GET / HTTP/1.1\r\n\r\n", 0, "", "", "", ""},
        {"\r\n\r\n", 0, "", "", "", ""},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", 0, "", "", "", ""},
    };
    std::unique_ptr<NmcHTTPServerConnection> connection(detachedConnection());
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(c.parsed, connection->ParseRequestHead(c.head));
        if (!c.parsed)
            continue;
        EXPECT_EQ(c.method, *connection->GetMethod());
        EXPECT_EQ(c.uri, *connection->GetURI());
        EXPECT_EQ(c.query, *connection->GetQuery());
        EXPECT_EQ(c.version, *connection->GetVersion());
        EXPECT_STREQ(c.head, connection->GetRequestText());
    }
    // The length is given because construction from the bare literal would stop at the NUL, after
    // 20 characters; NUL, c and two line ends make 26. The three heads after it show that a lone
    // CR or LF is refused in the request line and in a header.
    const std::string withNul("GET / HTTP/1.1\r\nA: b\0c\r\n\r\n", 26);
    EXPECT_EQ(0, connection->ParseRequestHead(withNul));
    EXPECT_EQ(0, connection->ParseRequestHead("GET /a\rb HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(0, connection->ParseRequestHead("GET / HTTP/1.1\nA: b\r\n\r\n"));
    EXPECT_EQ(0, connection->ParseRequestHead("GET / HTTP/1.1\r\nA: b\rc\r\n\r\n"));
}

TEST(NmcHTTPServerConnection, HeaderNamesAreUpperCasedAndValuesTrimmed)
{
    std::unique_ptr<NmcHTTPServerConnection> connection(detachedConnection());
    ASSERT_EQ(1, connection->ParseRequestHead("NOTIFY /c HTTP/1.1\r\n"
                                              "content-length :  5  \r\n"
                                              "SEQ: 1\r\n"
                                              "Seq:2\r\n"
                                              "nt:\tupnp:event\r\n"
                                              "X-Empty:\r\n"
                                              "\r\n"));
    std::string value;
    // The space before the colon and those around 5 are dropped. SEQ came twice, in different
    // spellings, and the lookup returns the first to arrive; an empty value is found, unlike the
    // missing SID.
    ASSERT_EQ(1, connection->GetHeaderValue("CONTENT-LENGTH", &value));
    EXPECT_EQ("5", value);
    EXPECT_EQ(5, connection->GetContentLength());
    ASSERT_EQ(1, connection->GetHeaderValue("seq", &value));
    EXPECT_EQ("1", value);
    ASSERT_EQ(1, connection->GetHeaderValue("x-empty", &value));
    EXPECT_EQ("", value);
    EXPECT_EQ(0, connection->GetHeaderValue("SID", &value));
    // The cast picks the narrow overload, which a plain nullptr would leave open between narrow
    // and wide.
    EXPECT_EQ(0, connection->GetHeaderValue(static_cast<const char*>(nullptr), &value));
    NmcString wide;
    ASSERT_EQ(1, connection->GetHeaderValue(L"Nt", &wide));
    EXPECT_EQ(0, wide.compare(L"upnp:event"));

    // In name order, repeated names in arrival order.
    const char* expected[][2] = {
        {"CONTENT-LENGTH", "5"}, {"NT", "upnp:event"}, {"SEQ", "1"}, {"SEQ", "2"}, {"X-EMPTY", ""}};
    ASSERT_EQ(5u, connection->GetHeaderCount());
    std::string name;
    for (unsigned int i = 0; i < 5; ++i) {
        ASSERT_EQ(1, connection->GetHeader(i, &name, &value));
        EXPECT_EQ(expected[i][0], name);
        EXPECT_EQ(expected[i][1], value);
    }
    EXPECT_EQ(0, connection->GetHeader(5, &name, &value));
}

TEST(NmcHTTPServerConnection, ContentLengthIsReadStrictly)
{
    // Digits only, up to 2147483647, the largest 32-bit int; 2147483648 gives 0 and neither wraps
    // nor is capped. A bad value does not fail the parse. It reads as 0 like a missing header, so
    // a handler cannot tell the two apart from the number.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"0", 0},           {"2048", 2048},      {"007", 7},           {"2147483647", 2147483647},
        {"2147483648", 0},  {"99999999999999", 0}, {"-1", 0},          {"+5", 0},
        {"12abc", 0},       {"1 2", 0},          {"0x10", 0},          {"", 0},
    };
    std::unique_ptr<NmcHTTPServerConnection> connection(detachedConnection());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(1, connection->ParseRequestHead(std::string("POST / HTTP/1.1\r\nContent-Length: ") + c.value +
                                                  "\r\n\r\n"));
        EXPECT_EQ(c.expected, connection->GetContentLength());
    }
    ASSERT_EQ(1, connection->ParseRequestHead("POST / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(0, connection->GetContentLength());
}

TEST(NmcHTTPServerConnection, SendAndReceiveCheckTheirArguments)
{
    std::unique_ptr<NmcHTTPServerConnection> connection(detachedConnection());
    char buffer[4];
    // Starts at 7 so that the 0 checked below must come from Receive, which resets it although it
    // fails. Pointers are checked before the socket: both are bad in the null calls, and the
    // pointer error is the one returned.
    unsigned int received = 7;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, connection->Send(nullptr, 1));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_INVALID, connection->Send("x", 1));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, connection->Receive(nullptr, 4, &received));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, connection->Receive(buffer, 4, nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_INVALID, connection->Receive(buffer, 4, &received));
    EXPECT_EQ(0u, received);
    EXPECT_EQ(0, connection->CloseSocket());
    // Without a socket the thread ends at once.
    EXPECT_EQ(1, connection->Start());
    EXPECT_EQ(1, connection->Wait(1000));
}

TEST_F(NmcHTTPServerLoopback, AHeadInSmallPiecesAndASlowBodyMakeOneRequest)
{
    Register(L"/a", recordingHandler, &m_recorder);
    Start();
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    const std::string body(2048, 'b');
    const std::string text = request("NOTIFY", "/a?x=1", body, "NT: upnp:event\r\n");
    const size_t headEnd = text.find("\r\n\r\n") + 4;
    // Pieces end inside the method, inside the end marker and ten bytes into the
    // body; the rest of the body follows in two pieces, each after a pause well
    // beyond a tenth of a second.
    const size_t cuts[] = {2, headEnd - 3, headEnd + 10, headEnd + 1000, text.size()};
    size_t from = 0;
    for (const size_t cut : cuts) {
        ASSERT_TRUE(client.Send(text.substr(from, cut - from)));
        from = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(from > headEnd ? 300 : 30));
    }
    EXPECT_EQ(okResponse("/a:" + body), client.ReceiveResponse(3000));
    ASSERT_EQ(1u, m_recorder.Count());
    const SeenRequest seen = m_recorder.At(0);
    EXPECT_EQ("NOTIFY", seen.method);
    EXPECT_EQ("/a", seen.uri);
    EXPECT_EQ("x=1", seen.query);
    EXPECT_EQ("HTTP/1.1", seen.version);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, seen.receiveStatus);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), seen.peer.sin_addr.s_addr);
}

TEST_F(NmcHTTPServerLoopback, ABodyPauseBeyondTheBodyWaitFailsTheRead)
{
    Register(L"/a", recordingHandler, &m_recorder);
    NmcHTTPServerTimeouts timeouts;
    timeouts.m_bodyWait = 100;
    Start(timeouts);
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    const std::string text = request("NOTIFY", "/a", std::string(100, 'b'));
    // Half of the 100-byte body is held back with the connection open, so the 100 ms body wait
    // runs out. The record then has the timeout together with the 50 bytes that came.
    ASSERT_TRUE(client.Send(text.substr(0, text.size() - 50)));
    ASSERT_TRUE(NmcWaitUntil([&] { return m_recorder.Count() == 1; }, 2000));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_RECV_TIMEOUT, m_recorder.At(0).receiveStatus);
    EXPECT_EQ(50u, m_recorder.At(0).body.size());
}

TEST_F(NmcHTTPServerLoopback, KeepAliveServesSeveralRequestsOnOneConnection)
{
    Register(L"/a", recordingHandler, &m_recorder);
    Start();
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    for (int i = 0; i < 3; ++i) {
        const std::string body = "n" + std::to_string(i);
        EXPECT_EQ(okResponse("/a:" + body), Ask(client, request("NOTIFY", "/a", body)));
    }
    // Two requests in one write are answered in order.
    EXPECT_EQ(okResponse("/a:p"), Ask(client, request("NOTIFY", "/a", "p") + request("GET", "/a")));
    // The GET arrived right behind the one-byte body of the NOTIFY, so the server had to stop at
    // the announced length and keep the rest for the next head.
    EXPECT_EQ(okResponse("/a:"), client.ReceiveResponse(2000));
    ASSERT_EQ(5u, m_recorder.Count());
    // Index 0 for all five shows that one connection carried them; the next client gets 1.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(0u, m_recorder.At(i).index);
    NmcLoopbackClient second;
    EXPECT_EQ(okResponse("/a:"), Ask(second, request("GET", "/a")));
    EXPECT_EQ(1u, m_recorder.At(5).index);
}

TEST_F(NmcHTTPServerLoopback, AHandlerResultOfZeroEndsTheConnection)
{
    Register(L"/a", recordingHandler, &m_recorder);
    m_recorder.result = 0;
    Start();
    NmcLoopbackClient client;
    EXPECT_EQ(okResponse("/a:"), Ask(client, request("GET", "/a")));
    EXPECT_TRUE(client.WaitClosed(1000));
}

TEST_F(NmcHTTPServerLoopback, CloseSocketFromTheHandlerEndsTheConnectionAfterTheAnswer)
{
    Register(L"/close", closingHandler, nullptr);
    Start();
    NmcLoopbackClient client;
    EXPECT_EQ(okResponse("bye"), Ask(client, request("GET", "/close")));
    EXPECT_TRUE(client.WaitClosed(1000));
    // The handler stores the result after CloseSocket, so the client can see the close first and
    // the test has to wait for it.
    ASSERT_TRUE(NmcWaitUntil([] { return g_sendAfterClose.load() != -1; }, 1000));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_INVALID, g_sendAfterClose.load());
}

TEST_F(NmcHTTPServerLoopback, CloseSocketFromAnotherThreadWakesAHandlerWaitingForItsBody)
{
    BlockedReceive state;
    Register(L"/block", blockingHandler, &state);
    Start();
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    ASSERT_TRUE(client.Send("NOTIFY /block HTTP/1.1\r\nContent-Length: 100\r\n\r\n"));
    ASSERT_TRUE(NmcWaitUntil([&] { return state.connection.load() != nullptr; }, 2000));
    // The pointer is published just before Receive; the pause gives the handler time to get into
    // the call, so that the close wakes a waiting read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, state.connection.load()->CloseSocket());
    ASSERT_TRUE(NmcWaitUntil([&] { return state.status.load() != -1; }, 2000));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_DISCONNECTED, state.status.load());
    EXPECT_LT(state.waitedMilliseconds.load(), 1000);
    EXPECT_TRUE(client.WaitClosed(1000));
    EXPECT_TRUE(NmcWaitUntil([&] { return m_server.GetConnectionCount() == 0; }, 2000));
}

TEST_F(NmcHTTPServerLoopback, UnknownPathsGetTheCanned404AndTheConnectionStays)
{
    Register(L"/a", recordingHandler, &m_recorder);
    Start();
    NmcLoopbackClient client;
    EXPECT_EQ(kNotFound, Ask(client, request("NOTIFY", "/b", std::string(3000, 'z'))));
    // The unread body is skipped, so the next request is read from its start.
    EXPECT_EQ(okResponse("/a:"), Ask(client, request("GET", "/a")));
}

TEST_F(NmcHTTPServerLoopback, AMalformedHeadGetsTheCanned400AndTheConnectionEnds)
{
    Start();
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    ASSERT_TRUE(client.Send("this is not http\r\n\r\n"));
    // No handler is registered, so a lookup would have ended in a 404; the 400 shows that the head
    // is judged before the path is looked up.
    EXPECT_EQ(kBadRequest, client.ReceiveFor(2000));
}

TEST_F(NmcHTTPServerLoopback, TheStarHandlerAnswersEveryOtherPath)
{
    Register(L"/a", recordingHandler, &m_recorder);
    Register(L"*", recordingHandler, &m_fallback);
    Start();
    NmcLoopbackClient client;
    // The query is cut off before the lookup, so /a?q=1 finds /a and not the star record.
    EXPECT_EQ(okResponse("/a:"), Ask(client, request("GET", "/a?q=1")));
    EXPECT_EQ(okResponse("/zzz:"), Ask(client, request("GET", "/zzz?q=1")));
    EXPECT_EQ(1u, m_recorder.Count());
    ASSERT_EQ(1u, m_fallback.Count());
    EXPECT_EQ("q=1", m_fallback.At(0).query);
}

TEST_F(NmcHTTPServerLoopback, ARecordWithoutAFunctionAnswersNothing)
{
    Register(L"/silent", nullptr, nullptr);
    Register(L"/a", recordingHandler, &m_recorder);
    Start();
    NmcLoopbackClient client;
    // A found record without a function is not a missing path: no 404 is sent, and 200 ms of
    // silence is the expected result.
    EXPECT_EQ("", Ask(client, request("GET", "/silent"), 200));
    EXPECT_EQ(okResponse("/a:"), Ask(client, request("GET", "/a")));
}

TEST_F(NmcHTTPServerLoopback, AnIdleConnectionIsClosed)
{
    Register(L"/a", recordingHandler, &m_recorder);
    // Idle is 150 ms and life 10 s, so a close within 2 s must be the idle limit. It applies
    // before the first request and again after an answer.
    Start(Shortened(150, 10000));
    NmcLoopbackClient silent;
    ASSERT_TRUE(silent.Connect(m_port));
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(silent.WaitClosed(2000));
    EXPECT_GE(NmcMillisecondsSince(start), 100);

    NmcLoopbackClient served;
    EXPECT_EQ(okResponse("/a:"), Ask(served, request("GET", "/a")));
    start = Clock::now();
    EXPECT_TRUE(served.WaitClosed(2000));
    EXPECT_GE(NmcMillisecondsSince(start), 100);
}

TEST_F(NmcHTTPServerLoopback, ABusyConnectionIsCutAtTheEndOfItsLife)
{
    Register(L"/a", recordingHandler, &m_recorder);
    // A byte about every 50 ms keeps the 300 ms idle limit from striking, so a close at 500 ms or
    // later is due to the 600 ms life limit, which incoming bytes do not extend.
    Start(Shortened(300, 600));
    // A head that trickles in never completes.
    NmcLoopbackClient trickle;
    ASSERT_TRUE(trickle.Connect(m_port));
    const Clock::time_point start = Clock::now();
    bool closed = false;
    while (!closed && NmcMillisecondsSince(start) < 3000) {
        trickle.Send("G");
        closed = trickle.WaitClosed(50);
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(NmcMillisecondsSince(start), 500);
    EXPECT_LT(NmcMillisecondsSince(start), 2000);

    // Requests in a row are served until the life runs out.
    NmcLoopbackClient busy;
    ASSERT_TRUE(busy.Connect(m_port));
    const Clock::time_point busyStart = Clock::now();
    int answered = 0;
    // The loop ends when the server closes: either Send fails or the answer is empty. With 50 ms
    // between requests, 3 fit easily into the 600 ms.
    while (NmcMillisecondsSince(busyStart) < 3000 && busy.Send(request("GET", "/a")) &&
           !busy.ReceiveResponse(1000).empty()) {
        ++answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(answered, 3);
    EXPECT_LT(NmcMillisecondsSince(busyStart), 2000);
}

TEST_F(NmcHTTPServerLoopback, AnOversizedHeadIsClosedWithoutAnswer)
{
    Register(L"/a", recordingHandler, &m_recorder);
    Start();
    NmcLoopbackClient flood;
    ASSERT_TRUE(flood.Connect(m_port));
    const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    std::string head = "GET /a HTTP/1.1\r\n";
    // Each line adds 1012 bytes, so the loop stops at most that far past the limit, and no empty
    // line completes the head. The result of Send is not checked, as the server may close before
    // it has taken everything.
    while (head.size() <= kNmcHTTPServerMaxHeadSize)
        head += line;
    flood.Send(head);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ("", flood.ReceiveFor(3000));
    EXPECT_LT(NmcMillisecondsSince(start), 2500);
    EXPECT_EQ(0u, m_recorder.Count());

    // A head of exactly the limit is still served.
    std::string fitting = "GET /a HTTP/1.1\r\nX-Filler: ";
    // The size is read before the append: the prefix, the letters and the 4 bytes of the end
    // marker add up to exactly the limit.
    fitting += std::string(kNmcHTTPServerMaxHeadSize - fitting.size() - 4, 'f') + "\r\n\r\n";
    ASSERT_EQ(kNmcHTTPServerMaxHeadSize, fitting.size());
    NmcLoopbackClient large;
    EXPECT_EQ(okResponse("/a:"), Ask(large, fitting, 3000));
}

TEST_F(NmcHTTPServerLoopback, TwoHundredQuickConnectionsAreServedInBoundedTime)
{
    Register(L"/a", recordingHandler, &m_recorder);
    Start();
    const Clock::time_point start = Clock::now();
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        // 8 threads make 25 connections each, 200 in all. A client goes out of scope at the end of
        // its round, so at most 8 client objects exist at a time.
        clients.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                NmcLoopbackClient client;
                if (client.Connect(m_port) && client.Send(request("NOTIFY", "/a", "x")) &&
                    client.ReceiveResponse(5000) == okResponse("/a:x"))
                    ++answered;
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(200, answered.load());
    EXPECT_LT(NmcMillisecondsSince(start), 10000);
    EXPECT_TRUE(NmcWaitUntil([&] { return m_server.GetConnectionCount() == 0; }, 2000));
}

TEST_F(NmcHTTPServerLoopback, AtTheConnectionLimitTheBacklogHoldsTheRest)
{
    Register(L"/a", recordingHandler, &m_recorder);
    // Long limits, so that no held connection times out and frees a place during the test.
    Start(Shortened(10000, 20000));
    std::vector<std::unique_ptr<NmcLoopbackClient> > held;
    for (unsigned int i = 0; i < kNmcHTTPServerMaxConnections; ++i) {
        held.emplace_back(new NmcLoopbackClient);
        ASSERT_TRUE(held.back()->Connect(m_port));
    }
    // Connect can succeed before the server has accepted, so the test waits for the server's own
    // count.
    ASSERT_TRUE(NmcWaitUntil([&] { return m_server.GetConnectionCount() == kNmcHTTPServerMaxConnections; }, 3000));
    NmcLoopbackClient waiting;
    // The extra client can connect and send because the system's backlog takes it, but it stays
    // unanswered until a place is free. Its request is not sent again: the answer read below
    // belongs to this one.
    EXPECT_EQ("", Ask(waiting, request("NOTIFY", "/a", "late"), 300));
    EXPECT_EQ(kNmcHTTPServerMaxConnections, m_server.GetConnectionCount());
    held.front()->Close();
    EXPECT_EQ(okResponse("/a:late"), waiting.ReceiveResponse(3000));
}

TEST_F(NmcHTTPServerLoopback, ABurstBeyondTheLimitIsAnsweredInFull)
{
    Register(L"/a", recordingHandler, &m_recorder);
    Start();
    const int burst = 150;
    std::vector<std::unique_ptr<NmcLoopbackClient> > clients;
    for (int i = 0; i < burst; ++i) {
        clients.emplace_back(new NmcLoopbackClient);
        ASSERT_TRUE(clients.back()->Connect(m_port));
        ASSERT_TRUE(clients.back()->Send(request("NOTIFY", "/a", std::to_string(i))));
    }
    const Clock::time_point start = Clock::now();
    int answered = 0;
    for (int i = 0; i < burst; ++i) {
        // All requests are sent before the first answer is read. Closing each client after its
        // answer frees a place for one still in the backlog, so the close belongs inside this
        // loop.
        if (clients[i]->ReceiveResponse(5000) == okResponse("/a:" + std::to_string(i)))
            ++answered;
        clients[i]->Close();
    }
    EXPECT_EQ(burst, answered);
    EXPECT_LT(NmcMillisecondsSince(start), 10000);
}

TEST_F(NmcHTTPServerLoopback, CloseWithActiveConnectionsLeavesNoThreadBehind)
{
    BlockedReceive state;
    Register(L"/block", blockingHandler, &state);
    // Counted before Start, so the threads the server starts are part of what must be gone after
    // Close.
    const int threadsBefore = NmcCountThreads();
    Start();
    std::vector<std::unique_ptr<NmcLoopbackClient> > clients;
    for (int i = 0; i < 6; ++i) {
        clients.emplace_back(new NmcLoopbackClient);
        ASSERT_TRUE(clients.back()->Connect(m_port));
    }
    // Three kinds of connection are open at Close: one in a handler waiting for its body, one in
    // the middle of a head and four that have sent nothing.
    clients[0]->Send("NOTIFY /block HTTP/1.1\r\nContent-Length: 100\r\n\r\n");
    clients[1]->Send("NOTIFY /blo");
    ASSERT_TRUE(NmcWaitUntil([&] { return state.connection.load() != nullptr; }, 2000));
    ASSERT_TRUE(NmcWaitUntil([&] { return m_server.GetConnectionCount() == 6; }, 2000));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(1, m_server.Close());
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
    EXPECT_EQ(0u, m_server.GetConnectionCount());
    EXPECT_EQ(INVALID_SOCKET, *m_server.GetSocket());
    EXPECT_EQ(threadsBefore, NmcSettledThreadCount(threadsBefore));
    for (auto& client : clients)
        EXPECT_TRUE(client->WaitClosed(1000));
    // The handler has ended with Close, so its status is already set, and state, a local of this
    // test, is no longer in use when the test returns.
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_DISCONNECTED, state.status.load());
}

TEST(NmcHTTPServer, WithoutASocketItListensOnTheDefaultPortOrTheNextFreeOne)
{
    NmcHTTPHandlerTable table;
    NmcHTTPServer first;
    NmcHTTPServer second;
    first.SetHandlerTable(&table);
    second.SetHandlerTable(&table);
    // Neither server gets a socket or a port, so Open picks them. The second opens while the first
    // still listens and has to move on to another port.
    ASSERT_EQ(1, first.Open());
    ASSERT_EQ(1, second.Open());
    EXPECT_GE(first.GetPort(), kNmcHTTPServerDefaultPort);
    EXPECT_GE(second.GetPort(), kNmcHTTPServerDefaultPort);
    EXPECT_NE(first.GetPort(), second.GetPort());
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(second.GetPort()));
    ASSERT_TRUE(client.Send(request("GET", "/")));
    EXPECT_EQ(kNotFound, client.ReceiveResponse(2000));
    EXPECT_EQ(1, first.Close());
    EXPECT_EQ(1, second.Close());
}

TEST(NmcHTTPServer, OpenFailsOnASocketThatCannotListen)
{
    NmcHTTPServer server;
    // A datagram socket cannot listen, so Open fails after the socket was handed over. Close still
    // returns 1 after that failure and leaves the server without a socket.
    server.SetSocket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(0, server.Open());
    EXPECT_EQ(0, server.IsAlive());
    EXPECT_EQ(1, server.Close());
    EXPECT_EQ(INVALID_SOCKET, *server.GetSocket());
}

}  // namespace
