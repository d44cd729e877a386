/*
 * Drives NmcSCAPClient against a fake peer and checks its one exchange: a request with the session
 * ID and streaming URL goes out, and the answer must bring back a TransactionID.
 * SetAuthenticationInfo has to name the service and session first, which the fixture does while it
 * is built; a test then changes m_answer if needed and calls InitiateSession. The answer's
 * protocol, result and method must fit, while its version may differ. An answer that does not fit
 * leaves the caller's output as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/NmcFakeCMTPPeer.h"
#include "vendor/NmcSCAPClient.h"

namespace {

// The bytes all differ and include leading zeros and the digits A to F, so the expected 32-digit
// text reveals a lost zero, a wrong order or lower case.
const unsigned char kSessionID[NmcSCAPClient::kSessionIDBytes] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                                  0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

class NmcSCAPClientTest : public ::testing::Test {
protected:
    // The session service answers with whatever the test put in m_answer.
    NmcSCAPClientTest()
    {
        // The handler reads m_answer when a request comes in, so a test can replace the answer
        // after the fixture has been built.
        m_peer.On("SCAP", "InitiateSession", [this](const NmcTestCMTPRequest&) { return m_answer; });
        m_answer = NmcFakeCMTPPeer::Answer("SCAP", "1.0", "200", "InitiateSession", {{"TransactionID", "T-42"}});
        // EXPECT is used because the fatal ASSERT macros return from the function and do not
        // compile in a constructor.
        EXPECT_EQ(m_client.SetAuthenticationInfo(m_peer.URL("/scap").c_str(), kSessionID), NmcOpStatus::eSUCCESS);
    }

    // The one request the peer saw.
    NmcTestCMTPRequest OnlyRequest() const
    {
        const std::vector<NmcTestCMTPRequest> requests = m_peer.Requests();
        EXPECT_EQ(requests.size(), 1u);
        // The size check above does not stop the function, so an empty list has to give an empty
        // request here and not an access to a missing element.
        return requests.empty() ? NmcTestCMTPRequest() : requests[0];
    }

    NmcFakeCMTPPeer m_peer;
    NmcTestHTTPResponse m_answer;
    NmcSCAPClient m_client;
};

TEST_F(NmcSCAPClientTest, ASessionPresentsItsIDAndStreamAndReturnsTheTransactionID)
{
    m_client.SetStreamingURL("http://192.168.0.5:9000/media/1.mp4");
    std::string transactionID;
    ASSERT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(transactionID, "T-42");

    const NmcTestCMTPRequest request = OnlyRequest();
    EXPECT_TRUE(request.wellFormed);
    EXPECT_EQ(request.http.target, "/scap");
    EXPECT_EQ(request.protocol, "SCAP");
    EXPECT_EQ(request.version, "1.0");
    EXPECT_EQ(request.method, "InitiateSession");
    ASSERT_EQ(request.arguments.size(), 2u);
    EXPECT_EQ(request.arguments[0].first, "SessionID");
    EXPECT_EQ(request.arguments[0].second, "000102030405060708090A0B0C0D0E0F");
    EXPECT_EQ(request.arguments[1].first, "StreamingURL");
    EXPECT_EQ(request.arguments[1].second, "http://192.168.0.5:9000/media/1.mp4");
}

TEST_F(NmcSCAPClientTest, AnEmptyStreamingURLIsStillSent)
{
    std::string transactionID;
    ASSERT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eSUCCESS);
    const NmcTestCMTPRequest request = OnlyRequest();
    EXPECT_TRUE(request.HasArgument("StreamingURL"));
    EXPECT_EQ(request.Argument("StreamingURL"), "");
    // The raw body shows the exact form: name, colon and line end, with nothing between them.
    EXPECT_NE(request.http.body.find("\r\nStreamingURL:\r\n"), std::string::npos);
}

TEST_F(NmcSCAPClientTest, ABackslashInTheStreamingURLIsDoubled)
{
    m_client.SetStreamingURL("http://host/a\\b");
    std::string transactionID;
    ASSERT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eSUCCESS);
    // In the source, two backslashes stand for one character. The client is given one and the peer
    // receives two, because the peer hands out the argument without undoing the doubling.
    EXPECT_EQ(OnlyRequest().Argument("StreamingURL"), "http://host/a\\\\b");
}

TEST_F(NmcSCAPClientTest, AnyVersionOfTheServiceIsAccepted)
{
    m_answer = NmcFakeCMTPPeer::Answer("SCAP", "2.0", "200", "InitiateSession", {{"TransactionID", "v2"}});
    std::string transactionID;
    EXPECT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(transactionID, "v2");
}

TEST_F(NmcSCAPClientTest, AnotherProtocolResultOrMethodIsAnUnexpectedAnswer)
{
    // Each row has one wrong field and two right ones, so all three must be checked. The
    // TransactionID is present each time and must still not be handed out.
    const struct {
        const char* protocol;
        const char* result;
        const char* method;
    } cases[] = {
        {"RMAP", "200", "InitiateSession"},
        {"SCAP", "500", "InitiateSession"},
        {"SCAP", "200", "Login1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.protocol) + " " + row.result + " " + row.method);
        m_answer = NmcFakeCMTPPeer::Answer(row.protocol, "1.0", row.result, row.method, {{"TransactionID", "x"}});
        std::string transactionID = "untouched";
        EXPECT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eERR_UNEXPECTED_SCAP_RESPONSE);
        EXPECT_EQ(transactionID, "untouched");
    }
}

TEST_F(NmcSCAPClientTest, AnAnswerWithoutTransactionIDLeavesTheOutputAlone)
{
    m_answer = NmcFakeCMTPPeer::Answer("SCAP", "1.0", "200", "InitiateSession", {{"SessionID", "x"}});
    std::string transactionID = "untouched";
    // Protocol, result and method are right here, so the missing argument gets a different status
    // from the mismatches above.
    EXPECT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE);
    EXPECT_EQ(transactionID, "untouched");
}

TEST_F(NmcSCAPClientTest, TransportFailuresComeBackUnchanged)
{
    m_answer = NmcTestHTTPResponse::Make(404, "Not Found", "");
    std::string transactionID;
    EXPECT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE);

    // Nobody listens on the port of a server that has gone.
    std::string deadURL;
    {
        // The inner block gives the peer a port and then destroys it, which leaves an address
        // where a connect is refused. The URL is copied out because it must outlive the peer.
        NmcFakeCMTPPeer gone;
        deadURL = gone.URL("/scap");
    }
    NmcSCAPClient client;
    ASSERT_EQ(client.SetAuthenticationInfo(deadURL.c_str(), kSessionID), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(client.InitiateSession(&transactionID), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
}

TEST_F(NmcSCAPClientTest, OnlyHTTPAndHTTPSServicesAreTaken)
{
    // A rejected scheme must change nothing. The request below still reaches the first peer with
    // the first session ID, which would fail if the new values were stored before the check.
    EXPECT_EQ(m_client.SetAuthenticationInfo("ftp://127.0.0.1/scap", kSessionID), NmcOpStatus::eERR_INVALID_URL_SCHEME);
    // The earlier service and session are kept.
    std::string transactionID;
    EXPECT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(OnlyRequest().Argument("SessionID"), "000102030405060708090A0B0C0D0E0F");
}

TEST_F(NmcSCAPClientTest, EverySessionUsesAConnectionOfItsOwnAndClosesIt)
{
    std::string transactionID;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(m_peer.Connections(), i);
        // The peer notices the close a little after InitiateSession returns, so the count is
        // waited for and not read at once.
        EXPECT_TRUE(NmcWaitUntil([this, i] { return m_peer.ClosedByClient() == i; }));
    }
    // Closed also after a failed exchange.
    m_answer = NmcFakeCMTPPeer::Answer("SCAP", "1.0", "500", "InitiateSession");
    EXPECT_EQ(m_client.InitiateSession(&transactionID), NmcOpStatus::eERR_UNEXPECTED_SCAP_RESPONSE);
    // Three good sessions and this failed one make four closed connections.
    EXPECT_TRUE(NmcWaitUntil([this] { return m_peer.ClosedByClient() == 4; }));
}

}  // namespace
