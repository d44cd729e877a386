/*
 * Tests the TLS client socket against real loopback servers, each running a small handler that
 * writes, stalls, aborts or breaks off in the middle of a record. The fixture trusts the test CA
 * and keeps the server's context, and its Handshake helper makes the TCP connection before handing
 * the descriptor to the socket object. The tests cover who is accepted as a server, how time
 * limits are kept, and how reads tell data, an orderly end and a cut stream apart.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include "support/NmcLoopbackServer.h"
#include "support/NmcTestSupport.h"
#include "support/NmcTestTLS.h"
#include "transport/NmcSSLSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Makes a blocking TCP connection to the loopback port and returns the descriptor, which then
// belongs to the caller. On failure it closes the descriptor and returns -1.
int connectTo(unsigned short port)
{
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}

// The test CA is trusted through the CA-file setting for the length of each test.
class NmcSSLSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_trust.IsSet()); }

    // The fixture owns the context and hands out a bare pointer. Another call replaces the earlier
    // context, so the loops below build each server inside the loop body, where it ends before the
    // next context is made.
    SSL_CTX* ServerContext(NmcTestCertificates::Server server, int maxVersion = 0)
    {
        m_context = NmcSharedTestCertificates().NewServerContext(server, maxVersion);
        return m_context.get();
    }

    // Connects a socket object to the server and runs the handshake.
    NmcSSLSocket::ConnectResult Handshake(NmcLoopbackServer& server, NmcSSLSocket& socket, const char* host,
                                          unsigned int timeout = 5000)
    {
        const int handle = connectTo(server.Port());
        EXPECT_GE(handle, 0);
        return socket.Connect(handle, timeout, host);
    }

    NmcTrustTestCA m_trust;
    NmcTempDir m_dir;
    NmcServerContext m_context;
};

TEST_F(NmcSSLSocketTest, HandshakeWithTrustedServerAndDeliversItsFirstBytes)
{
    NmcLoopbackServer server([](NmcTestConnection& connection) { connection.Write("hello"); },
                             ServerContext(NmcTestCertificates::eGOOD));
    // The good certificate has to be accepted both for a DNS name and for an address literal,
    // which are separate kinds of entry in a certificate.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        NmcSSLSocket socket;
        ASSERT_EQ(Handshake(server, socket, host), NmcSSLSocket::eTLS_CONNECTED) << host;
        char buffer[16];
        ASSERT_GT(socket.WaitReadable(2000), 0);
        EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 5);
        EXPECT_EQ(std::string(buffer, 5), "hello");
        EXPECT_TRUE(socket.Close());
    }
}

TEST_F(NmcSSLSocketTest, RefusesServersThatCannotProveTheirName)
{
    struct Case {
        NmcTestCertificates::Server server;
        const char* host;
        bool trustTestCA;
    };
    // The rows cover a certificate for another name, a host name and an address that the good
    // certificate does not cover, a server outside the test CA, and a good server while the CA
    // setting is cleared. They all end in the same handshake failure.
    const Case cases[] = {
        {NmcTestCertificates::eWRONG_NAME, "localhost", true},
        {NmcTestCertificates::eGOOD, "other.example", true},
        {NmcTestCertificates::eGOOD, "127.0.0.2", true},
        {NmcTestCertificates::eUNTRUSTED, "localhost", true},
        {NmcTestCertificates::eGOOD, "localhost", false},
    };
    for (const Case& c : cases) {
        // Clearing the CA file lasts for the rest of the test, so the row that needs it has to
        // stay last. Placed earlier, it would make the following rows fail for the wrong reason.
        if (!c.trustTestCA) {
            EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcTLSContext::SetCAFile(nullptr));
        }
        NmcLoopbackServer server(nullptr, ServerContext(c.server));
        NmcSSLSocket socket;
        EXPECT_EQ(Handshake(server, socket, c.host), NmcSSLSocket::eTLS_HANDSHAKE_FAILED)
            << c.host << " server " << c.server;
        socket.Close();
    }
}

TEST_F(NmcSSLSocketTest, RefusesServersOlderThanTLS12)
{
    for (int version : {TLS1_VERSION, TLS1_1_VERSION}) {
        NmcLoopbackServer server(nullptr, ServerContext(NmcTestCertificates::eGOOD, version));
        NmcSSLSocket socket;
        EXPECT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_HANDSHAKE_FAILED) << version;
        socket.Close();
    }
}

TEST_F(NmcSSLSocketTest, NamesABadCAFileAsInvalidAndKeepsTheSetting)
{
    // One file has unusable content and the other does not exist. The handshake afterwards
    // succeeds only because both refusals left the earlier CA file in force.
    m_dir.WriteFile("junk.pem", "not a certificate");
    EXPECT_EQ(NmcTLSContext::SetCAFile((m_dir.Path() + "/junk.pem").c_str()), NmcOpStatus::eERR_INVALID_PARAM);
    EXPECT_EQ(NmcTLSContext::SetCAFile((m_dir.Path() + "/missing.pem").c_str()), NmcOpStatus::eERR_INVALID_PARAM);
    NmcLoopbackServer server(nullptr, ServerContext(NmcTestCertificates::eGOOD));
    NmcSSLSocket socket;
    EXPECT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_CONNECTED);
    socket.Close();
}

TEST_F(NmcSSLSocketTest, ASilentServerTimesTheHandshakeOut)
{
    // Without a TLS context the server accepts the TCP connection and stays silent, so only the
    // 200 ms limit can end the handshake. The bound of 2000 ms leaves room for a slow machine.
    NmcLoopbackServer server([](NmcTestConnection& connection) { connection.WaitForClientClose(5000); });
    NmcSSLSocket socket;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Handshake(server, socket, "localhost", 200), NmcSSLSocket::eTLS_HANDSHAKE_TIMEOUT);
    EXPECT_LT(NmcMillisecondsSince(start), 2000);
    socket.Close();
}

TEST_F(NmcSSLSocketTest, AServerThatClosesDuringTheHandshakeFailsIt)
{
    // The handler returns after the first 5 bytes of the client's hello, so the stream ends before
    // any answer. That must count as a failure, not as a timeout.
    NmcLoopbackServer server([](NmcTestConnection& connection) {
        std::string hello;
        connection.ReadExactly(5, hello);
    });
    NmcSSLSocket socket;
    EXPECT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_HANDSHAKE_FAILED);
    socket.Close();
}

TEST_F(NmcSSLSocketTest, HandsOutARecordInPiecesWithoutTouchingTheSocket)
{
    const std::string record(100, 'r');
    NmcLoopbackServer server(
        [&](NmcTestConnection& connection) {
            connection.Write(record);
            // Keeping the stream open matters: an early close would make the socket readable and
            // spoil the last check, which expects a wait of 50 ms to run out.
            connection.WaitForClientClose(5000);
        },
        ServerContext(NmcTestCertificates::eGOOD));
    NmcSSLSocket socket;
    ASSERT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_CONNECTED);
    ASSERT_GT(socket.WaitReadable(2000), 0);
    std::string received;
    char buffer[10];
    for (int i = 0; i < 10; ++i) {
        // The first Receive takes the whole 100-byte record off the socket, and the rest waits
        // inside the TLS layer where poll cannot see it. WaitReadable must therefore look at the
        // pending bytes first. Pending falls from 90 after the first piece to 60 after the fourth
        // (i = 3) and 0 after the tenth.
        ASSERT_GT(socket.WaitReadable(0), 0) << i;
        ASSERT_EQ(socket.Receive(buffer, sizeof buffer), 10) << i;
        received.append(buffer, 10);
        EXPECT_EQ(socket.Pending(), 90 - 10 * i);
    }
    EXPECT_EQ(received, record);
    EXPECT_EQ(socket.WaitReadable(50), 0);
    socket.Close();
}

TEST_F(NmcSSLSocketTest, TellsACloseFromACutRecord)
{
    struct Case {
        const char* name;
        std::function<void(NmcTestConnection&)> end;
        int expected;
    };
    // An end between records reads as 0, with or without a close notify. Only an end inside a
    // record gives -1, since data was then lost on the way.
    const Case cases[] = {
        {"close notify", [](NmcTestConnection& c) { c.ShutdownWrite(); }, 0},
        {"stream ends between records", [](NmcTestConnection& c) { shutdown(c.Handle(), SHUT_WR); }, 0},
        {"stream ends inside a record",
         [](NmcTestConnection& c) {
             // The record goes through a memory BIO so that only part of it is sent.
             BIO* memory = BIO_new(BIO_s_mem());
             // SSL_set0_wbio passes ownership of the BIO to the session, so it is not freed here.
             // From now on SSL_write puts its records into memory instead of onto the socket.
             SSL_set0_wbio(c.Ssl(), memory);
             SSL_write(c.Ssl(), "0123456789", 10);
             char* data = nullptr;
             const long length = BIO_get_mem_data(memory, &data);
             // Leaving out the last 4 bytes means the client sees a record header that promises
             // more than ever arrives.
             send(c.Handle(), data, static_cast<size_t>(length) - 4, MSG_NOSIGNAL);
             shutdown(c.Handle(), SHUT_WR);
         },
         -1},
    };
    for (const Case& c : cases) {
        NmcLoopbackServer server(
            [&](NmcTestConnection& connection) {
                c.end(connection);
                connection.WaitForClientClose(5000);
            },
            ServerContext(NmcTestCertificates::eGOOD));
        NmcSSLSocket socket;
        ASSERT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_CONNECTED) << c.name;
        char buffer[32];
        ASSERT_GT(socket.WaitReadable(2000), 0) << c.name;
        EXPECT_EQ(socket.Receive(buffer, sizeof buffer), c.expected) << c.name;
        // The outcome must be lasting: a second read and a Peek give the same answer as the first
        // read.
        EXPECT_EQ(socket.Receive(buffer, sizeof buffer), c.expected) << c.name << " again";
        EXPECT_EQ(socket.Peek(), c.expected) << c.name;
        socket.Close();
    }
}

TEST_F(NmcSSLSocketTest, SendsMoreThanOneRecordInOrder)
{
    std::string payload;
    // A TLS record carries at most 16384 bytes of plaintext, so 100000 bytes need at least 7
    // records. That size is not a multiple of 26 (it leaves 4), so full records sent in the wrong
    // order would break the alphabet pattern.
    for (int i = 0; i < 100000; ++i)
        payload.push_back(static_cast<char>('a' + i % 26));
    std::string received;
    std::atomic<bool> done{false};
    NmcLoopbackServer server(
        [&](NmcTestConnection& connection) {
            connection.ReadExactly(payload.size(), received);
            // The flag is set after the text is complete, and the test reads the text only once it
            // has seen the flag. This ordering is what lets two threads share the plain string.
            done = true;
        },
        ServerContext(NmcTestCertificates::eGOOD));
    NmcSSLSocket socket;
    ASSERT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_CONNECTED);
    EXPECT_TRUE(socket.SendAll(payload.data(), static_cast<int>(payload.size())));
    ASSERT_TRUE(NmcWaitUntil([&] { return done.load(); }, 5000));
    EXPECT_EQ(received, payload);
    socket.Close();
}

TEST_F(NmcSSLSocketTest, WritesToAVanishedServerFailWithoutSigpipe)
{
    NmcLoopbackServer server([](NmcTestConnection& connection) { connection.Abort(); },
                             ServerContext(NmcTestCertificates::eGOOD));
    NmcSSLSocket socket;
    ASSERT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_CONNECTED);
    const std::string block(65536, 'x');
    bool failed = false;
    // The first blocks may still fit into the kernel's send buffer before the reset is noticed, so
    // sending is repeated with short pauses until it fails. A SIGPIPE would end the whole test
    // program instead of returning false.
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = !socket.SendAll(block.data(), static_cast<int>(block.size()));
        if (!failed)
            usleep(1000);
    }
    EXPECT_TRUE(failed);
    socket.Close();
}

TEST_F(NmcSSLSocketTest, ARenegotiationThatStallsKeepsToTheReadDeadline)
{
    // The server is held to TLS 1.2 because TLS 1.3 has no renegotiation. It stays silent for 600
    // ms, twice the client's 300 ms wait, so the wait has to end by its own deadline.
    NmcLoopbackServer server(
        [](NmcTestConnection& connection) {
            // The hello request goes out; the server then never reads the answer.
            SSL_renegotiate(connection.Ssl());
            SSL_do_handshake(connection.Ssl());
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        },
        ServerContext(NmcTestCertificates::eGOOD, TLS1_2_VERSION));
    NmcSSLSocket socket;
    ASSERT_EQ(Handshake(server, socket, "localhost"), NmcSSLSocket::eTLS_CONNECTED);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(socket.WaitReadable(300), 0);
    EXPECT_LT(NmcMillisecondsSince(start), 2000);
    socket.Close();
}

TEST_F(NmcSSLSocketTest, ReceiveWithoutASessionReadsAsClosed)
{
    // A socket object that was never connected reads as closed, refuses to send, and can still be
    // closed with success.
    NmcSSLSocket socket;
    char buffer[4];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0);
    EXPECT_FALSE(socket.SendAll("x", 1));
    EXPECT_TRUE(socket.Close());
}

}  // namespace
