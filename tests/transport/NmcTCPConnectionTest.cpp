/*
 * Tests NmcTCPConnection over real loopback sockets, from a plain connect up to TLS, a CONNECT
 * tunnel through a proxy, and gateway mode with a login. Helper servers play the far end: a
 * listener with a full backlog, a scripted proxy, a proxy that resets each connection, and a
 * gateway that records the lines it receives. Many tests also count accepted connections, because
 * the number of attempts is part of the expected behaviour. After a failed connect,
 * CheckConnection has to report the connection as gone.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <openssl/ssl.h>

#include "NmcGatewayConnectionManager.h"
#include "foundation/NmcLimits.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcRMAPStandIn.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "support/NmcTestTLS.h"
#include "transport/NmcSSLSocket.h"
#include "transport/NmcTCPConnection.h"

namespace {

using Clock = std::chrono::steady_clock;

// A port on 127.0.0.1 where nothing listens.
unsigned short closedPort()
{
    // The helper binds a port and stores its number, and closing the socket at once frees that
    // port again, so a connect to it is refused instead of left waiting.
    unsigned short port = 0;
    close(NmcMakeLoopbackSocket(&port));
    return port;
}

std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Waits up to 2 seconds and then does a single read of at most 256 bytes. An empty string can mean
// a timeout, a failed wait or a closed peer. Callers expect short replies that arrive in one
// piece.
std::string receiveSome(NmcTCPConnection& connection)
{
    const timeval wait = {2, 0};
    if (connection.WaitReadable(&wait) != NmcOpStatus::eSUCCESS)
        return "";
    char buffer[256];
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, connection.Receive(buffer, sizeof buffer, &count));
    return std::string(buffer, count);
}

class NmcTCPConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_trust.IsSet()); }

    NmcTrustTestCA m_trust;
};

TEST_F(NmcTCPConnectionTest, ConnectsSendsAndReceives)
{
    NmcLoopbackServer server([](NmcTestConnection& connection) {
        std::string request;
        // Reading up to the newline before answering ties the reply to the complete request,
        // however the bytes were split on the way.
        if (connection.ReadUntil("\n", request))
            connection.Write("echo " + request);
        connection.WaitForClientClose(5000);
    });
    NmcTCPConnection connection;
    ASSERT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
    sockaddr_in local = {};
    connection.GetLocalAddress(&local);
    EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_NE(local.sin_port, 0);
    EXPECT_EQ(connection.Send("ping\n", 5), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(receiveSome(connection), "echo ping\n");
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eSUCCESS);
    connection.Disconnect();
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
}

TEST_F(NmcTCPConnectionTest, ARefusedConnectIsAFailure)
{
    NmcTCPConnection connection;
    const std::string target = "127.0.0.1:" + std::to_string(closedPort());
    EXPECT_EQ(connection.Connect(target.c_str(), nullptr), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
}

TEST_F(NmcTCPConnectionTest, AHostThatDoesNotResolveFailsBeforeAnySocket)
{
    // The fake lookup is given no names, so the host cannot resolve and no real name service is
    // asked. The query count of 1 shows that the lookup was not repeated.
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> names;
    NmcTCPConnection connection;
    EXPECT_EQ(connection.Connect(L"no-such-host.invalid:80", nullptr), NmcOpStatus::eERR_INVALID_HOST_NAME);
    EXPECT_EQ(names->queries, 1);
}

// A listener whose backlog is full: it drops further SYNs, so a connect to it never
// completes.
class FullListener {
public:
    FullListener() : m_listener(-1), m_port(0)
    {
        m_listener = NmcMakeLoopbackSocket(&m_port);
        // With a backlog of 0 Linux still queues a connection, so several fillers are used to be
        // sure the queue is full.
        listen(m_listener, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        for (int i = 0; i < 4; ++i) {
            // The fillers are non-blocking because those beyond the backlog do not complete; a
            // blocking connect would hang the constructor.
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
        // Gives the fillers' handshakes time to take the free places before the test makes its own
        // connect.
        usleep(50000);
    }
    ~FullListener()
    {
        for (int filler : m_fillers)
            close(filler);
        close(m_listener);
    }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener;
    unsigned short m_port;
    std::vector<int> m_fillers;
};

TEST_F(NmcTCPConnectionTest, AListenerThatNeverAcceptsTimesTheConnectOut)
{
    FullListener listener;
    NmcTCPConnection connection;
    // The caller's limit of 200 ms has to win over the connection's own default, which would far
    // exceed the 2000 ms bound.
    const timeval limit = {0, 200000};
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(connection.Connect(listener.HostPort().c_str(), &limit), NmcOpStatus::eERR_SOCK_CONNECT_TIMEOUT);
    EXPECT_LT(NmcMillisecondsSince(start), 2000);
}

TEST_F(NmcTCPConnectionTest, InGatewayModeTheGatewayConnectTimeoutApplies)
{
    // The manager's timeout is in whole seconds; 0 leaves no time at all, where the
    // connection's own 10 seconds would run out the test's bound.
    FullListener gateway;
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SetGatewayConnectTimeout(0));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SetGatewayAddress(wide(gateway.HostPort()).c_str()));
    NmcTCPConnection connection;
    // The connection takes over the gateway address and timeout at this call. The manager is a
    // shared singleton and is put back before the connect, so the quick timeout below also proves
    // that the connection works from what it took over and not from the manager's present values.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SetMobileConnectionProperty(&connection));
    connection.SetSSL(0);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SetGatewayAddress(nullptr));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SetGatewayConnectTimeout(kNmcConnectTimeoutSeconds));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(connection.Connect(L"192.168.1.20:8000", nullptr), NmcOpStatus::eERR_SOCK_CONNECT_TIMEOUT);
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
}

TEST_F(NmcTCPConnectionTest, BufferedReaderReadsTheSocketOnlyWhenEmpty)
{
    NmcLoopbackServer server([](NmcTestConnection& connection) {
        connection.Write("abc");
        connection.WaitForClientClose(5000);
    });
    NmcTCPConnection connection;
    ASSERT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
    const timeval wait = {2, 0};
    ASSERT_EQ(connection.WaitReadable(&wait), NmcOpStatus::eSUCCESS);
    std::string got;
    for (int i = 0; i < 3; ++i) {
        const char* data = nullptr;
        unsigned int count = 0;
        // Asks for one byte at a time while all three are already on the socket. The first call
        // fills the connection's buffer with what is there, and the later calls are served from
        // it.
        ASSERT_EQ(connection.GetBuffer(&data, 1, &count), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(count, 1u);
        got += *data;
        // While bytes wait in the buffer the connection is readable and alive at once.
        const timeval none = {0, 0};
        // After the first and second byte something is still buffered, so a zero wait succeeds
        // although the socket itself is empty. After the third the buffer is empty as well, and
        // the wait below runs out.
        if (i < 2) {
            EXPECT_EQ(connection.WaitReadable(&none), NmcOpStatus::eSUCCESS);
            EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eSUCCESS);
        }
    }
    EXPECT_EQ(got, "abc");
    const timeval brief = {0, 50000};
    EXPECT_EQ(connection.WaitReadable(&brief), NmcOpStatus::eERR_SOCK_RECV_TIMEOUT);
    // A wait that runs out says nothing bad about the connection; the probe still finds it alive.
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eSUCCESS);
}

TEST_F(NmcTCPConnectionTest, APeerThatClosedReadsAsZeroBytesAndFailsTheProbe)
{
    // The handler returns at once, which closes the server's side without a byte sent. The end of
    // the stream makes the socket readable, so the wait succeeds and the read reports success with
    // a count of 0.
    NmcLoopbackServer server([](NmcTestConnection&) {});
    NmcTCPConnection connection;
    ASSERT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
    const timeval wait = {2, 0};
    ASSERT_EQ(connection.WaitReadable(&wait), NmcOpStatus::eSUCCESS);
    char buffer[8];
    // Both here and in the next test the count starts at 99, so a 0 afterwards shows that Receive
    // set it, even when the call itself fails.
    unsigned int count = 99;
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer, &count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
    // Probing again gives the same answer, so the first probe may drop the stream without harm to
    // later callers.
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
}

TEST_F(NmcTCPConnectionTest, ReadsAndWritesWithoutAStreamFail)
{
    NmcTCPConnection connection;
    char buffer[8];
    unsigned int count = 99;
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer, &count), NmcOpStatus::eERR_SOCK_RECEIVE_FAILED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(connection.Send("x", 1), NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED);
    const timeval none = {0, 0};
    EXPECT_EQ(connection.WaitReadable(&none), NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED);
    EXPECT_EQ(connection.WaitWritable(&none), NmcOpStatus::eERR_SOCK_SENDSELECT_FAILED);
    const char* data = nullptr;
    // The null output pointer is reported ahead of the missing stream; with a valid pointer the
    // same call fails as a read.
    EXPECT_EQ(connection.GetBuffer(nullptr, 1, &count), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(connection.GetBuffer(&data, 1, &count), NmcOpStatus::eERR_SOCK_RECEIVE_FAILED);
    EXPECT_EQ(connection.SetReceiveBufferSize(0), NmcOpStatus::eERR_INVALID_PARAM);
    EXPECT_EQ(connection.SetReceiveBufferSize(16), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(connection.Disconnect(), 0);
}

TEST_F(NmcTCPConnectionTest, SendingNothingSucceedsWithOrWithoutAStream)
{
    NmcTCPConnection never;
    EXPECT_EQ(never.Send("x", 0), NmcOpStatus::eSUCCESS);
    // With a length of 0 the data pointer is not looked at, so null is fine and no stream is
    // needed. With a length of 1 a null pointer is an error even on an open stream.
    EXPECT_EQ(never.Send(nullptr, 0), NmcOpStatus::eSUCCESS);

    NmcLoopbackServer server([](NmcTestConnection& connection) { connection.WaitForClientClose(5000); });
    NmcTCPConnection open;
    ASSERT_EQ(open.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(open.Send(nullptr, 0), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(open.Send(nullptr, 1), NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED);
}

TEST_F(NmcTCPConnectionTest, ADisconnectFromAnotherThreadWakesABlockedWait)
{
    NmcLoopbackServer server([](NmcTestConnection& connection) { connection.WaitForClientClose(5000); });
    NmcTCPConnection connection;
    ASSERT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
    std::promise<NmcOpStatus::nmcStatus> waited;
    // A null time limit means the wait has no end of its own, so only the Disconnect can bring
    // this thread back.
    std::thread reader([&] { waited.set_value(connection.WaitReadable(nullptr)); });
    // Gives the reader time to block inside the wait; without the pause the Disconnect could come
    // first and the wake-up would go untested.
    usleep(100000);
    const Clock::time_point start = Clock::now();
    connection.Disconnect();
    std::future<NmcOpStatus::nmcStatus> result = waited.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    reader.join();
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
    // The stream was only shut down; its owner finds it gone and closes it.
    char buffer[4];
    unsigned int count = 99;
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer, &count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
    EXPECT_TRUE(NmcWaitUntil([&] { return server.Accepted() == 1; }));
}

TEST_F(NmcTCPConnectionTest, RunsTLSOverTheConnection)
{
    // The context is declared before the server that uses it, so it is destroyed after the server
    // has ended.
    NmcServerContext context(NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD));
    NmcLoopbackServer server(
        [](NmcTestConnection& connection) {
            std::string line;
            if (connection.ReadUntil("\n", line))
                connection.Write("secure " + line);
            connection.WaitForClientClose(5000);
        },
        context.get());
    NmcTCPConnection connection;
    connection.SetSSL(1);
    const std::string target = "localhost:" + std::to_string(server.Port());
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> names;
    // The certificate is checked against the name in the target, so the target says "localhost"
    // while the fake lookup supplies the loopback address for it.
    names->names["localhost"] = "127.0.0.1";
    ASSERT_EQ(connection.Connect(target.c_str(), nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(connection.Send("hi\n", 3), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(receiveSome(connection), "secure hi\n");
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eSUCCESS);
}

TEST_F(NmcTCPConnectionTest, TLSFailuresAreHandshakeFailures)
{
    NmcServerContext context(NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eWRONG_NAME));
    NmcLoopbackServer server(nullptr, context.get());
    NmcTCPConnection connection;
    connection.SetSSL(1);
    EXPECT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eERR_SOCK_SSL_HANDSHAKE_FAILED);
    // A handshake that is refused is not tried again, so the server sees one connection. Only a
    // timeout leads to further attempts, as the next test shows.
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
}

TEST_F(NmcTCPConnectionTest, AHandshakeThatTimesOutIsTriedFiveTimes)
{
    // The server accepts but speaks no TLS, so each handshake runs into its 50 ms limit. Every
    // attempt uses a new TCP connection, which is why the server counts 5.
    NmcLoopbackServer server([](NmcTestConnection& connection) { connection.WaitForClientClose(5000); });
    NmcTCPConnection connection;
    connection.SetSSL(1);
    connection.SetHandshakeTimeout(50);
    EXPECT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eERR_SOCK_SSL_HANDSHAKE_TIMEOUT);
    EXPECT_TRUE(NmcWaitUntil([&] { return server.Accepted() == 5; }));
}

TEST_F(NmcTCPConnectionTest, ConnectOnceMakesASingleAttempt)
{
    NmcLoopbackServer server([](NmcTestConnection& connection) { connection.WaitForClientClose(5000); });
    NmcTCPConnection connection;
    connection.SetSSL(1);
    connection.SetHandshakeTimeout(50);
    EXPECT_EQ(connection.ConnectOnce(wide(server.HostPort()).c_str(), nullptr),
              NmcOpStatus::eERR_SOCK_SSL_HANDSHAKE_TIMEOUT);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
    // The first wait makes sure the attempt was counted, and the pause after it gives an unwanted
    // second attempt time to show up before the exact comparison.
    EXPECT_TRUE(NmcWaitUntil([&] { return server.Accepted() >= 1; }));
    usleep(50000);
    EXPECT_EQ(server.Accepted(), 1);

    // The same object is used again after its failed attempt, now without TLS, so a failure must
    // leave nothing behind that hinders a later connect.
    connection.SetSSL(0);
    EXPECT_EQ(connection.ConnectOnce(wide(server.HostPort()).c_str(), nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(connection.ConnectOnce(nullptr, nullptr), NmcOpStatus::eERR_INVALID_HOST_NAME);
}

// A proxy that answers CONNECT from a script and records what it was asked.
struct FakeProxy {
    // Handles one connection as a script: read the request head, store it, send the answer, and go
    // on only if the answer was a 200. After any other answer the handler returns and the stream
    // closes; an empty answer thus acts as a proxy that hangs up without a word. With a TLS
    // context it then plays the target inside the tunnel, otherwise it echoes one line.
    explicit FakeProxy(std::string answer, SSL_CTX* tunnelTLS = nullptr)
        : server([this, answer, tunnelTLS](NmcTestConnection& connection) {
              std::string head;
              if (!connection.ReadHead(head))
                  return;
              {
                  // The request is stored before the answer goes out, so a test whose Connect has
                  // returned successfully can read it without waiting.
                  std::lock_guard<std::mutex> guard(lock);
                  request = head;
              }
              connection.Write(answer);
              // The first 12 characters hold the protocol version and the status code, as in
              // "HTTP/1.0 200", so the reason phrase does not matter.
              if (answer.compare(0, 12, "HTTP/1.0 200") != 0 && answer.compare(0, 12, "HTTP/1.1 200") != 0)
                  return;
              if (tunnelTLS == nullptr) {
                  std::string line;
                  if (connection.ReadUntil("\n", line))
                      connection.Write("tunnel " + line);
              } else {
                  // The far end of the tunnel speaks TLS on the same stream.
                  SSL* ssl = SSL_new(tunnelTLS);
                  // SSL_set_fd does not make the session the owner of the descriptor, so freeing
                  // the session below leaves the stream open for the connection object, which goes
                  // on to wait for the client's close.
                  SSL_set_fd(ssl, connection.Handle());
                  if (SSL_accept(ssl) == 1)
                      SSL_write(ssl, "far end\n", 8);
                  SSL_shutdown(ssl);
                  SSL_free(ssl);
              }
              connection.WaitForClientClose(5000);
          })
    {
    }
    std::string Request()
    {
        std::lock_guard<std::mutex> guard(lock);
        return request;
    }
    std::mutex lock;  // guards request
    std::string request;
    // Declared last so that the lock and the request text exist before the server's handler can
    // run, and outlive it at destruction.
    NmcLoopbackServer server;
};

TEST_F(NmcTCPConnectionTest, OpensACONNECTTunnelThroughTheProxy)
{
    FakeProxy proxy("HTTP/1.0 200 Connection established\r\n\r\n");
    NmcTCPConnection connection;
    connection.SetProxyAddress(wide(proxy.server.HostPort()).c_str());
    connection.SetTunnel(1);
    ASSERT_EQ(connection.Connect(L"10.0.0.9:8080", nullptr), NmcOpStatus::eSUCCESS);
    // The tunnel request names the target, not the proxy, and uses HTTP/1.0 with the same host and
    // port in both lines.
    EXPECT_EQ(proxy.Request(), "CONNECT 10.0.0.9:8080 HTTP/1.0\r\nHOST: 10.0.0.9:8080\r\n\r\n");
    EXPECT_EQ(connection.Send("x\n", 2), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(receiveSome(connection), "tunnel x\n");
}

TEST_F(NmcTCPConnectionTest, RunsTLSThroughTheTunnelWithTheTargetsName)
{
    NmcServerContext context(NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD));
    FakeProxy proxy("HTTP/1.1 200 OK\r\n\r\n", context.get());
    NmcTCPConnection connection;
    connection.SetProxyAddress(wide(proxy.server.HostPort()).c_str());
    connection.SetTunnel(1);
    connection.SetSSL(1);
    // The proxy is dialled by address while the handshake inside the tunnel goes by the target's
    // name. The CONNECT line carries that name as it stands, so resolving it is left to the proxy.
    ASSERT_EQ(connection.Connect(L"localhost:443", nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(proxy.Request(), "CONNECT localhost:443 HTTP/1.0\r\nHOST: localhost:443\r\n\r\n");
    EXPECT_EQ(receiveSome(connection), "far end\n");
}

TEST_F(NmcTCPConnectionTest, NamesEachRefusalOfTheProxy)
{
    struct Case {
        std::string answer;
        int ssl;
        NmcOpStatus::nmcStatus expected;
    };
    // Each status code has its own result, whatever the body looks like. In the last two rows the
    // proxy hangs up without an answer, and the result then depends on whether TLS was to run
    // through the tunnel.
    const Case cases[] = {
        {"HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n", 0, NmcOpStatus::eERR_CONNECTION_TO_GATEWAY_IS_NOT_ALLOWED},
        {"HTTP/1.0 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n", 0, NmcOpStatus::eERR_THIS_IS_NOT_PROXY},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
         "Content-Length: 4\r\n\r\ndeny",
         0, NmcOpStatus::eERR_THIS_IS_AUTH_PROXY},
        {"HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", 0, NmcOpStatus::eERR_PROXY_CANNOT_CONNECT_TO_GATEWAY},
        // A refusal whose body runs until the proxy closes still names the refusal.
        {"HTTP/1.0 502 Bad Gateway\r\nContent-Type: text/html\r\n\r\n<html></html>", 0,
         NmcOpStatus::eERR_PROXY_CANNOT_CONNECT_TO_GATEWAY},
        {"", 0, NmcOpStatus::eERR_SOCK_DISCONNECTED},
        {"", 1, NmcOpStatus::eERR_SOCK_DISCONNECTED_BY_PROXY},
    };
    for (const Case& c : cases) {
        FakeProxy proxy(c.answer);
        NmcTCPConnection connection;
        connection.SetProxyAddress(wide(proxy.server.HostPort()).c_str());
        connection.SetTunnel(1);
        connection.SetSSL(c.ssl);
        EXPECT_EQ(connection.Connect(L"10.0.0.9:8080", nullptr), c.expected) << c.answer;
        EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED) << c.answer;
    }
}

// A proxy that resets every connection the moment it accepts it, on one thread that
// does nothing else, so the reset often arrives before the client's next step.
class ResettingProxy {
public:
    ResettingProxy() : m_listener(-1), m_port(0)
    {
        m_listener = NmcMakeLoopbackSocket(&m_port);
        listen(m_listener, 64);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd entry = {m_listener, POLLIN, 0};
                // Waking every 20 ms lets the loop notice the stop flag even when no client comes.
                if (poll(&entry, 1, 20) <= 0)
                    continue;
                const int accepted = accept(m_listener, nullptr, nullptr);
                if (accepted < 0)
                    continue;
                // Linger switched on with a time of 0 makes close send a reset instead of an
                // orderly end.
                const linger reset = {1, 0};
                setsockopt(accepted, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(accepted);
                ++m_accepted;
            }
        });
    }
    ~ResettingProxy()
    {
        // The thread must be stopped and joined before the listener is closed, since it may still
        // be polling or accepting on that descriptor.
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    std::wstring HostPort() const { return L"127.0.0.1:" + std::to_wstring(m_port); }
    int Accepted() const { return m_accepted.load(); }

private:
    int m_listener;
    unsigned short m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

TEST_F(NmcTCPConnectionTest, AProxyThatHangsUpAtOnceCostsOneConnectionPerConnect)
{
    // The CONNECT request goes out on the stream just made; finding it reset never
    // starts a connect of its own from inside the first.
    ResettingProxy proxy;
    const int kConnects = 500;
    // Whether the reset arrives before or after the CONNECT request is a matter of timing, so many
    // rounds are run to meet both orders. Every other round asks for TLS, which covers both
    // settings of the flag.
    for (int i = 0; i < kConnects; ++i) {
        NmcTCPConnection connection;
        connection.SetProxyAddress(proxy.HostPort().c_str());
        connection.SetTunnel(1);
        connection.SetSSL(i % 2);
        const NmcOpStatus::nmcStatus status = connection.Connect(L"10.0.0.9:8080", nullptr);
        ASSERT_NE(status, NmcOpStatus::eSUCCESS) << i;
        ASSERT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED) << i;
    }
    // Accepts are counted on the proxy's thread, so the test first waits for the expected number
    // and then a little longer. A connect that had started another from within would push the
    // total above 500.
    EXPECT_TRUE(NmcWaitUntil([&] { return proxy.Accepted() >= kConnects; }));
    usleep(50000);
    EXPECT_EQ(proxy.Accepted(), kConnects);
}

TEST_F(NmcTCPConnectionTest, WithoutRemoteAccessTheGatewayCannotBeReached)
{
    NmcLoopbackServer gateway([](NmcTestConnection& connection) { connection.WaitForClientClose(5000); });
    NmcTCPConnection connection;
    connection.SetGatewayAddress(wide(gateway.HostPort()).c_str());
    EXPECT_EQ(connection.Connect(L"192.168.1.20:8000", nullptr), NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
    // Removes the session singleton so that its state does not carry over into later tests.
    NmcRMAPSession::RemoveInstance();
}

// Gateway mode: the connection goes to the gateway and logs in through the RMAP
// session, here a stand-in.
class NmcTCPConnectionGatewayTest : public NmcTCPConnectionTest {
protected:
    // The handler collects lines until the client closes, so the order of login and payload on the
    // wire can be checked. It uses the lock and the list, which are declared ahead of the server
    // for that reason.
    NmcTCPConnectionGatewayTest()
        : m_gateway([this](NmcTestConnection& connection) {
              std::string line;
              while (connection.ReadUntil("\n", line)) {
                  std::lock_guard<std::mutex> guard(m_lock);
                  m_lines.push_back(line);
              }
          })
    {
    }

    void SetUp() override
    {
        NmcTCPConnectionTest::SetUp();
        m_connection.SetGatewayAddress(wide(m_gateway.HostPort()).c_str());
        // Sending from inside the login shows that the stream is already usable at that point,
        // while Connect has not yet returned.
        m_session->onLogin = [](NmcTCPConnection* connection) {
            EXPECT_EQ(NmcOpStatus::eSUCCESS, connection->Send("login\n", 6));
        };
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

    std::mutex m_lock;  // guards m_lines
    std::vector<std::string> m_lines;
    NmcLoopbackServer m_gateway;
    NmcScopedReplacement<NmcGatewayLogin, NmcRMAPStandIn> m_session;
    NmcTCPConnection m_connection;
};

TEST_F(NmcTCPConnectionGatewayTest, ConnectsToTheGatewayAndLogsIn)
{
    ASSERT_EQ(m_connection.Connect(L"192.168.1.20:8000", nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_session->machineIDRequests, 1);
    EXPECT_EQ(m_session->logins, 1);
    EXPECT_EQ(m_connection.Send("request\n", 8), NmcOpStatus::eSUCCESS);
    EXPECT_TRUE(NmcWaitUntil([&] { return Lines().size() == 2; }));
    // The login line comes first, so the caller's data cannot overtake the login on the stream.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"login\n", "request\n"}));
    EXPECT_EQ(m_gateway.Accepted(), 1);
}

TEST_F(NmcTCPConnectionGatewayTest, HandsTheSessionItsStatisticsWords)
{
    m_session->hasKeys = 1;
    ASSERT_EQ(m_connection.Connect(L"192.168.1.20:8000", nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_session->machineIDRequests, 0);
    ASSERT_NE(m_session->lastLoginStatistics, nullptr);
    // The session writes through the pointer it was given at login, and the words turn up in the
    // connection's own statistics 8 places further on: word 0 as 8 and word 7 as 15. The pointer
    // thus leads into the connection's storage, which has to live as long as the session may write
    // there.
    m_session->lastLoginStatistics[0] = 0xA5;
    m_session->lastLoginStatistics[7] = 0x5A;
    unsigned int statistics[NmcTCPConnection::kStatisticsWords];
    m_connection.GetStatistics(statistics);
    EXPECT_EQ(statistics[8], 0xA5u);
    EXPECT_EQ(statistics[15], 0x5Au);
}

TEST_F(NmcTCPConnectionGatewayTest, ADroppedSessionLeadsToOneFreshLoginAtMost)
{
    struct Case {
        std::deque<NmcOpStatus::nmcStatus> logins;
        NmcOpStatus::nmcStatus expected;
        int connections;
    };
    // Each row scripts the results of successive logins; once the list is used up, a login
    // succeeds, as the first row relies on. Only eERR_RMAP_LOGIN1_FAILED_704 earns a second try,
    // on a new connection, and the result of that try is final. The last row fails differently and
    // stops after one.
    const Case cases[] = {
        {{NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704}, NmcOpStatus::eSUCCESS, 2},
        {{NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704, NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704},
         NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704, 2},
        {{NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704, NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704_EX},
         NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704_EX, 2},
        {{NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG}, NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG, 1},
    };
    int accepted = 0;
    for (const Case& c : cases) {
        m_session->loginResults = c.logins;
        m_session->logins = 0;
        EXPECT_EQ(m_connection.Connect(L"192.168.1.20:8000", nullptr), c.expected);
        EXPECT_EQ(m_session->logins, c.connections);
        // The gateway is shared by all rows and its count keeps growing, so each row is measured
        // from the total before it: 2, 4, 6 and finally 7.
        EXPECT_TRUE(NmcWaitUntil([&] { return m_gateway.Accepted() == accepted + c.connections; }));
        accepted = m_gateway.Accepted();
        // Compares two yes-or-no answers: the connection is alive exactly when the connect was
        // expected to succeed.
        EXPECT_EQ(m_connection.CheckConnection() == NmcOpStatus::eSUCCESS, c.expected == NmcOpStatus::eSUCCESS);
        m_connection.Disconnect();
    }
}

TEST_F(NmcTCPConnectionGatewayTest, ConnectOnceReachesTheGatewayWithoutLoggingIn)
{
    ASSERT_EQ(m_connection.ConnectOnce(L"192.168.1.20:8000", nullptr), NmcOpStatus::eSUCCESS);
    // A single attempt still goes to the gateway address but skips both the machine ID request and
    // the login, so the caller's line is the only one the gateway receives.
    EXPECT_EQ(m_session->machineIDRequests, 0);
    EXPECT_EQ(m_session->logins, 0);
    EXPECT_EQ(m_connection.Send("request\n", 8), NmcOpStatus::eSUCCESS);
    EXPECT_TRUE(NmcWaitUntil([&] { return Lines().size() == 1; }));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"request\n"}));
}

TEST_F(NmcTCPConnectionGatewayTest, AFailedMachineIDRequestEndsTheConnect)
{
    // Without a machine ID no login is tried, and the stream does not stay open.
    m_session->machineIDResult = NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED;
    EXPECT_EQ(m_connection.Connect(L"192.168.1.20:8000", nullptr), NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED);
    EXPECT_EQ(m_session->logins, 0);
    EXPECT_EQ(m_connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
}

TEST_F(NmcTCPConnectionGatewayTest, LeavingGatewayModeConnectsDirectly)
{
    NmcLoopbackServer device([](NmcTestConnection& connection) { connection.Write("device\n"); });
    m_connection.SetGatewayAddress(nullptr);
    ASSERT_EQ(m_connection.Connect(device.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_session->logins, 0);
    EXPECT_EQ(receiveSome(m_connection), "device\n");
}

}  // namespace
