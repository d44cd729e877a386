/*
 * Runs a CMTP transaction over HTTP against a fake peer on a real connection and checks the bytes
 * sent, the parsing of answers and the order of calls. The usual path is SetURL, BeginRequest,
 * AddArgument, Connect, Transact, then GetArgumentValue and Close. The fixture shares one peer,
 * connection and transaction among its helpers, and a test shapes the reply by setting m_answer
 * before it transacts. A begun request stays pending until it is answered or closed, which the
 * resend tests rely on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/NmcFakeCMTPPeer.h"
#include "support/NmcTestTLS.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcCMTPTransaction.h"

namespace {

// The largest Content-Length a test accepts unless it passes another limit; the length test probes
// it with 4097 and 4096.
const unsigned int kBodyLimit = 4096;

// What one Transact gave back.
struct Outcome {
    // Starts as an error, so an Outcome that was never filled in cannot pass for a success.
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_UNDEFINED;
    std::string protocol;
    std::string version;
    std::string method;
    std::string result;
    // Counts the bytes of the answer read so far, HTTP head included.
    unsigned int received = 0;
};

class NmcCMTPTransactionTest : public ::testing::Test {
protected:
    // Every request gets the answer the test put in m_answer.
    NmcCMTPTransactionTest()
    {
        // The handler reads m_answer when a request arrives, not when it is registered, so a test
        // can change the answer between two requests.
        m_peer.On("RMAP", "Login1", [this](const NmcTestCMTPRequest&) { return m_answer; });
        m_answer = NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1");
    }

    // SetURL, BeginRequest with the arguments, Connect and Transact.
    Outcome Run(const NmcFakeCMTPPeer::Arguments& arguments = NmcFakeCMTPPeer::Arguments())
    {
        // EXPECT is used here because the ASSERT macros return without a value and so cannot be
        // used in a function that returns an Outcome.
        EXPECT_EQ(m_transaction.SetURL(m_peer.URL("/cmtp").c_str()), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
        for (const auto& argument : arguments)
            EXPECT_EQ(m_transaction.AddArgument(argument.first.c_str(), argument.second.c_str()),
                      NmcOpStatus::eSUCCESS);
        EXPECT_EQ(m_transaction.Connect(&m_connection), NmcOpStatus::eSUCCESS);
        return Transact();
    }

    // Sends on the existing connection without calling Connect, so tests can use it for repeats,
    // reuse and calls made out of order.
    Outcome Transact(unsigned int limit = kBodyLimit)
    {
        Outcome outcome;
        outcome.status = m_transaction.Transact(&m_connection, &outcome.protocol, &outcome.version, &outcome.method,
                                                &outcome.result, limit, &outcome.received);
        return outcome;
    }

    // Returns the value read, or "untouched" when GetArgumentValue left its output alone. Checking
    // for that word after an error proves a failed read does not write.
    std::string Argument(const char* name, NmcOpStatus::nmcStatus expected = NmcOpStatus::eSUCCESS)
    {
        std::string value = "untouched";
        EXPECT_EQ(m_transaction.GetArgumentValue(name, &value), expected) << name;
        return value;
    }

    // Members are destroyed in reverse order, so the transaction goes before the connection. That
    // matters because Connect gives it the connection's address, which Close later uses without
    // being passed it again.
    NmcFakeCMTPPeer m_peer;
    NmcTestHTTPResponse m_answer;
    NmcTCPConnection m_connection;
    NmcCMTPTransaction m_transaction;
};

// The body is 18 + 15 + 12 + 13 bytes of lines plus 2 for the closing empty line, so
// Content-Length must be 60. An argument without a value still gets its line, with nothing after
// the colon.
TEST_F(NmcCMTPTransactionTest, RequestIsAPostOfCMTPLinesWhoseLengthCountsTheClosingEmptyLine)
{
    const Outcome outcome = Run({{"SessionID", ""}, {"Digest", "0123"}});
    ASSERT_EQ(outcome.status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(outcome.protocol, "RMAP");
    EXPECT_EQ(outcome.version, "1.0");
    EXPECT_EQ(outcome.result, "200");
    EXPECT_EQ(outcome.method, "Login1");
    // The head counts as well as the body, so the total equals everything the peer sent.
    EXPECT_EQ(outcome.received, m_answer.bytes.size());

    const std::vector<NmcTestCMTPRequest> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const NmcTestCMTPRequest& request = requests[0];
    EXPECT_TRUE(request.wellFormed);
    EXPECT_EQ(request.http.method, "POST");
    EXPECT_EQ(request.http.target, "/cmtp");
    EXPECT_EQ(request.http.version, "HTTP/1.1");
    EXPECT_EQ(request.http.Header("Host"), m_peer.HostPort());
    EXPECT_EQ(request.http.Header("Content-Type"), "application/x-cmtp; charset=UTF-8");
    const std::string body = "Request RMAP/1.0\r\nMethod:Login1\r\nSessionID:\r\nDigest:0123\r\n\r\n";
    EXPECT_EQ(request.http.body, body);
    EXPECT_EQ(request.http.Header("Content-Length"), std::to_string(body.size()));
}

TEST_F(NmcCMTPTransactionTest, ValuesAreEscapedOnTheWireAndUnescapedWhenRead)
{
    // a, backslash, b, CR, LF travel as eight bytes and read back as the five.
    const std::string five = "a\\b\r\n";
    const std::string eight = "a\\\\b\\r\\n";
    // The peer puts these values on the wire as given, so they are written here in escaped form.
    m_answer = NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1",
                                       {{"Echo", eight}, {"Unknown", "a\\xb"}, {"Trailing", "ab\\"}});
    ASSERT_EQ(Run({{"Value", five}}).status, NmcOpStatus::eSUCCESS);
    ASSERT_EQ(m_peer.Requests().size(), 1u);
    // The peer reports the argument as it travelled, without undoing the escapes.
    EXPECT_EQ(m_peer.Requests()[0].Argument("Value"), eight);
    EXPECT_EQ(Argument("Echo"), five);
    // A backslash before any other character goes with it; one at the end goes alone.
    EXPECT_EQ(Argument("Unknown"), "ab");
    EXPECT_EQ(Argument("Trailing"), "ab");
}

TEST_F(NmcCMTPTransactionTest, CallsOutOfOrderAreStateErrors)
{
    // No request has been begun yet, so adding, reading and sending are each refused with the
    // state error.
    EXPECT_EQ(m_transaction.AddArgument("Name", "value"), NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    std::string value = "untouched";
    EXPECT_EQ(m_transaction.GetArgumentValue("Name", &value), NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(Transact().status, NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    ASSERT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
    // A second begin would discard the pending request, so it is refused until Close returns the
    // transaction to its starting state.
    EXPECT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    EXPECT_EQ(m_transaction.Close(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
}

// An answer ends the request: it takes no more arguments and cannot be sent twice. The next
// BeginRequest then needs neither a Close nor a new Connect.
TEST_F(NmcCMTPTransactionTest, AnAnsweredRequestIsNotSentAgainAndTheNextBeginsAfresh)
{
    ASSERT_EQ(Run().status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_transaction.AddArgument("Late", "x"), NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    EXPECT_EQ(Transact().status, NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    // Still one request at the peer, so the refused Transact sent nothing.
    EXPECT_EQ(m_peer.Requests().size(), 1u);
    ASSERT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Transact().status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_peer.Requests().size(), 2u);
}

TEST_F(NmcCMTPTransactionTest, OnlyURLsOfHTTPOrHTTPSAreTaken)
{
    EXPECT_EQ(m_transaction.SetURL("ftp://127.0.0.1/x"), NmcOpStatus::eERR_INVALID_URL_SCHEME);
    EXPECT_EQ(m_transaction.SetURL("/just/a/path"), NmcOpStatus::eERR_INVALID_URL_SCHEME);
    // Port 0 cannot be connected to, and it is reported with the same status as a wrong scheme.
    EXPECT_EQ(m_transaction.SetURL("http://127.0.0.1:0/"), NmcOpStatus::eERR_INVALID_URL_SCHEME);
    EXPECT_EQ(m_transaction.SetURL(static_cast<const char*>(nullptr)), NmcOpStatus::eERR_INVALID_URL_SCHEME);
    // The scheme is compared without regard to case.
    EXPECT_EQ(m_transaction.SetURL("HTTPS://127.0.0.1/"), NmcOpStatus::eSUCCESS);
}

// Each row is the whole answer the peer sends; the status Transact must give.
struct ValidationCase {
    const char* name;
    std::string bytes;
    NmcOpStatus::nmcStatus expected;
};

// The headers argument must end in its own line break; the one added here then forms the empty
// line that ends the head.
std::string Response(const std::string& statusLine, const std::string& headers, const std::string& body)
{
    return statusLine + "\r\n" + headers + "\r\n" + body;
}

// Takes the length as a number instead of the body, so a test can announce 4097 bytes and send
// none of them.
std::string Headers(const std::string& type, size_t length)
{
    return "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(length) + "\r\n";
}

// A 200 of the type around the body.
std::string Ok(const std::string& type, const std::string& body)
{
    return Response("HTTP/1.1 200 OK", Headers(type, body.size()), body);
}

TEST_F(NmcCMTPTransactionTest, AnswersAreCheckedInTheirHTTPAndCMTPParts)
{
    // These 46 bytes are the smallest body accepted: three lines, each ended, with no closing
    // empty line. The failing rows below break one part of the answer at a time.
    const std::string good = "Response RMAP/1.0\r\nResult:200\r\nMethod:Login1\r\n";
    const std::string type = "application/x-cmtp; charset=UTF-8";
    // A length of "4x" must be refused, not read as 4. The last row cuts the final two bytes,
    // leaving 44, to show that the Method line needs its line break even at the end of the body.
    const std::vector<ValidationCase> cases = {
        {"http 1.0", Response("HTTP/1.0 200 OK", Headers(type, good.size()), good),
         NmcOpStatus::eERR_UNEXPECTED_HTTP_VERSION},
        {"http 404", Response("HTTP/1.1 404 Not Found", Headers(type, good.size()), good),
         NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE},
        {"mixed-case type", Ok("Application/X-CMTP", good), NmcOpStatus::eSUCCESS},
        {"other type", Ok("text/plain", good), NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE},
        {"no type", Response("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(good.size()) + "\r\n", good),
         NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE},
        {"no length", Response("HTTP/1.1 200 OK", "Content-Type: " + type + "\r\n", good),
         NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE},
        {"bad length", Response("HTTP/1.1 200 OK", "Content-Type: " + type + "\r\nContent-Length: 4x\r\n", good),
         NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE},
        {"no status line", "\r\n\r\n", NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE},
        {"not a response", Ok(type, "Request X"), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE},
        {"no slash", Ok(type, "Response RMAP\r\n\r\n"), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE},
        {"version unended", Ok(type, "Response RMAP/1.0"), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE},
        {"no result", Ok(type, "Response RMAP/1.0\r\nMethod:Login1\r\n"), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE},
        {"result unended", Ok(type, "Response RMAP/1.0\r\nResult:200"), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE},
        {"no method", Ok(type, "Response RMAP/1.0\r\nResult:200\r\n"), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE},
        {"method unended", Ok(type, good.substr(0, good.size() - 2)), NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE},
    };
    for (const ValidationCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_answer = NmcTestHTTPResponse{row.bytes, false};
        EXPECT_EQ(Run().status, row.expected);
        // Lets the next row begin a request whatever this one ended in, and drops a connection
        // that may still hold unread bytes of a refused answer.
        EXPECT_EQ(m_transaction.Close(), NmcOpStatus::eSUCCESS);
    }
}

// The three leading lines are not arguments, so neither a missing name nor an empty one finds a
// value here.
TEST_F(NmcCMTPTransactionTest, ABodyOfTheThreeLinesAloneIsAcceptedAndHoldsNoArgument)
{
    const Outcome outcome = Run();
    ASSERT_EQ(outcome.status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(outcome.result, "200");
    EXPECT_EQ(Argument("SessionID", NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE), "untouched");
    EXPECT_EQ(Argument("", NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE), "untouched");
}

TEST_F(NmcCMTPTransactionTest, ALengthAboveTheLimitIsRefusedBeforeAnyBodyByte)
{
    // The head announces 4097 bytes, one above the limit, and no body follows. A client that tried
    // to read the body first would be left waiting for bytes that never come.
    const std::string head = "HTTP/1.1 200 OK\r\n" + Headers("application/x-cmtp", 4097) + "\r\n";
    m_answer = NmcTestHTTPResponse{head, false};
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.status, NmcOpStatus::eERR_CONTENT_LENGTH_TOO_LONG);
    // Exactly the head was read when the length was refused.
    EXPECT_EQ(outcome.received, head.size());
    // Allows for a slow machine while still catching a client that waits for the missing body.
    EXPECT_LT(NmcMillisecondsSince(start), 5000);

    // At the limit it waits for the body instead.
    EXPECT_EQ(m_transaction.Close(), NmcOpStatus::eSUCCESS);
    // The three lines take 46 bytes and the filler 4050, together 4096, exactly the limit. The
    // filler has no colon and no line break, so text after the Method line is not checked by
    // Transact.
    const std::string body = "Response RMAP/1.0\r\nResult:200\r\nMethod:Login1\r\n" + std::string(4050, 'x');
    m_answer = NmcTestHTTPResponse::Make(200, "OK", body, "application/x-cmtp");
    ASSERT_EQ(body.size(), 4096u);
    EXPECT_EQ(Run().status, NmcOpStatus::eSUCCESS);
}

TEST_F(NmcCMTPTransactionTest, AHeadLongerThanTheLimitIsRefused)
{
    // The whole answer is 33823 bytes: 17 for the status line, 10 for the header name, 33792 of
    // filler and 4 for the line ends.
    m_answer = NmcTestHTTPResponse{"HTTP/1.1 200 OK\r\nX-Filler: " + std::string(33 * 1024, 'f') + "\r\n\r\n", false};
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.status, NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG);
    EXPECT_GT(outcome.received, 32768u);
    // Reading must stop within 1024 bytes of passing the 32768 limit. The bound, 33792, is below
    // the full 33823, so a client that read the whole head before checking would fail here.
    EXPECT_LE(outcome.received, 32768u + 1024u);
}

TEST_F(NmcCMTPTransactionTest, ALiveConnectionIsReusedWithoutANewConnect)
{
    ASSERT_EQ(Run().status, NmcOpStatus::eSUCCESS);
    ASSERT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
    // The connection from the first exchange is still open, so Connect must keep it instead of
    // opening another.
    ASSERT_EQ(m_transaction.Connect(&m_connection), NmcOpStatus::eSUCCESS);
    unsigned int statistics[NmcCMTPTransaction::kStatisticsWords];
    // Filled with a non-zero pattern so that the zeros expected below must have been written by
    // GetStatistics.
    for (unsigned int& word : statistics)
        word = 0xDEADBEEF;
    EXPECT_EQ(m_transaction.GetStatistics(statistics), NmcOpStatus::eSUCCESS);
    // No new connect took place, so there is nothing to report and each word is 0.
    for (unsigned int word : statistics)
        EXPECT_EQ(word, 0u);
    EXPECT_EQ(m_transaction.GetStatistics(nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Transact().status, NmcOpStatus::eSUCCESS);
    // Two requests over one connection confirm the reuse from the peer's side.
    EXPECT_EQ(m_peer.Connections(), 1);
    EXPECT_EQ(m_peer.Requests().size(), 2u);
}

TEST_F(NmcCMTPTransactionTest, AnArgumentIsFoundOnlyAtTheStartOfItsLine)
{
    // The decoys come before the real lines: "ID:" also occurs inside "SessionID:abc", and
    // "Nonce:" inside both the XNonce line and the value of Digest. A plain text search would
    // return "abc" or "wrong".
    m_answer = NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1",
                                       {{"SessionID", "abc"},
                                        {"ID", "xyz"},
                                        {"XNonce", "wrong"},
                                        {"Digest", "Nonce:inside"},
                                        {"Nonce", "right"},
                                        {"Timeout", "60"}});
    ASSERT_EQ(Run().status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Argument("ID"), "xyz");
    EXPECT_EQ(Argument("Nonce"), "right");
    EXPECT_EQ(Argument("SessionID"), "abc");
    EXPECT_EQ(Argument("Timeout"), "60");
    // The start of a name is not enough; the colon must follow the whole name.
    EXPECT_EQ(Argument("Session", NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE), "untouched");
    // The Method line is not an argument.
    EXPECT_EQ(Argument("Method", NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE), "untouched");
}

TEST_F(NmcCMTPTransactionTest, OnlySessionIDPresentMeansNoID)
{
    m_answer = NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1", {{"SessionID", "abc"}});
    ASSERT_EQ(Run().status, NmcOpStatus::eSUCCESS);
    // With no ID line to find, the tail of SessionID must not be taken for one and give "abc".
    EXPECT_EQ(Argument("ID", NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE), "untouched");
}

TEST_F(NmcCMTPTransactionTest, BytesAfterTheBodyAreNotSearched)
{
    NmcTestHTTPResponse answer = NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1", {{"Kept", "1"}});
    // Appended after Answer has built the message, so Content-Length does not count it. The line
    // is well formed, and only the length keeps it out of the search.
    answer.bytes += "Extra:2\r\n";
    m_answer = answer;
    ASSERT_EQ(Run().status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Argument("Kept"), "1");
    EXPECT_EQ(Argument("Extra", NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE), "untouched");
}

TEST_F(NmcCMTPTransactionTest, AFailedTransactLeavesTheLastResponseReadable)
{
    m_answer = NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1", {{"Nonce", "first"}});
    ASSERT_EQ(Run().status, NmcOpStatus::eSUCCESS);
    // This body has no Result line, so Transact refuses it although it carries a Nonce of its own.
    m_answer = NmcTestHTTPResponse::Make(200, "OK", "Response RMAP/1.0\r\nNonce:second\r\n", "application/x-cmtp");
    ASSERT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Transact().status, NmcOpStatus::eERR_UNEXPECTED_CMTP_RESPONSE);
    // Still "first", not "second": an answer replaces the stored one only after it has passed the
    // checks.
    EXPECT_EQ(Argument("Nonce"), "first");
}

TEST_F(NmcCMTPTransactionTest, ARequestWhoseSendFailedIsSentUnchangedOnceConnected)
{
    // Connect is left out on purpose, so the first Transact fails to send on an unconnected
    // socket.
    ASSERT_EQ(m_transaction.SetURL(m_peer.URL("/cmtp").c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(m_transaction.AddArgument("Digest", "0123"), NmcOpStatus::eSUCCESS);
    // Not connected: the send is refused, and the request may no longer change.
    EXPECT_EQ(Transact().status, NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED);
    // The first attempt has already finished the request. A late argument would land after the
    // closing empty line or make the repeat differ from it.
    EXPECT_EQ(m_transaction.AddArgument("Late", "x"), NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    EXPECT_EQ(m_transaction.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    ASSERT_EQ(m_transaction.Connect(&m_connection), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Transact().status, NmcOpStatus::eSUCCESS);

    // A second transaction built the same way sends the same bytes.
    NmcCMTPTransaction fresh;
    NmcTCPConnection connection;
    ASSERT_EQ(fresh.SetURL(m_peer.URL("/cmtp").c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(fresh.BeginRequest("RMAP", "1.0", "Login1"), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(fresh.AddArgument("Digest", "0123"), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(fresh.Connect(&connection), NmcOpStatus::eSUCCESS);
    Outcome outcome;
    EXPECT_EQ(fresh.Transact(&connection, &outcome.protocol, &outcome.version, &outcome.method, &outcome.result,
                             kBodyLimit, &outcome.received),
              NmcOpStatus::eSUCCESS);

    const std::vector<NmcTestCMTPRequest> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].wellFormed);
    // Just one closing empty line, although Transact ran twice on this request; adding it again on
    // the second attempt would show up here.
    EXPECT_EQ(requests[0].http.body, "Request RMAP/1.0\r\nMethod:Login1\r\nDigest:0123\r\n\r\n");
    // Compares the whole requests, so the headers and Content-Length must match as well as the
    // body.
    EXPECT_EQ(requests[0].Bytes(), requests[1].Bytes());
}

TEST_F(NmcCMTPTransactionTest, ARequestLeftUnansweredIsSentAgainIdentically)
{
    // Captured by reference, so the count survives from one request to the next and only the first
    // is left without an answer.
    int calls = 0;
    m_peer.On("RMAP", "Login1", [&calls](const NmcTestCMTPRequest&) {
        // The first time the peer hangs up without a word.
        return ++calls == 1 ? NmcTestHTTPResponse{"", true}
                            : NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1", {{"Nonce", "n"}});
    });
    const Outcome first = Run({{"Digest", "0123"}});
    EXPECT_EQ(first.status, NmcOpStatus::eERR_SOCK_DISCONNECTED);
    // Nothing arrived before the hang-up, which tells an unanswered request from one whose answer
    // broke off.
    EXPECT_EQ(first.received, 0u);
    // No BeginRequest is needed: the pending request survived the disconnect, and only the
    // connection has to be made again.
    ASSERT_EQ(m_transaction.Connect(&m_connection), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(Transact().status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Argument("Nonce"), "n");

    const std::vector<NmcTestCMTPRequest> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Bytes(), requests[1].Bytes());
    EXPECT_EQ(m_peer.Connections(), 2);
}

TEST_F(NmcCMTPTransactionTest, CloseDisconnectsAndForgetsTheResponse)
{
    // Closing a transaction that was never connected is allowed and succeeds.
    EXPECT_EQ(m_transaction.Close(), NmcOpStatus::eSUCCESS);
    m_answer = NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1", {{"Nonce", "n"}});
    ASSERT_EQ(Run().status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_transaction.Close(), NmcOpStatus::eSUCCESS);
    // Close takes no argument, yet it has shut the connection that was earlier handed to Connect.
    EXPECT_EQ(m_connection.CheckConnection(), NmcOpStatus::eERR_SOCK_DISCONNECTED);
    // A state error, not the status for a missing argument, because after Close there is no
    // response left to search.
    EXPECT_EQ(Argument("Nonce", NmcOpStatus::eERR_ILLEGAL_SCAP_STATE), "untouched");
    // The peer notices the close in its own time, so the count is waited for instead of read once.
    EXPECT_TRUE(NmcWaitUntil([this] { return m_peer.ClosedByClient() == 1; }));
}

TEST_F(NmcCMTPTransactionTest, AnHTTPSURLConnectsWithTLS)
{
    // Must stay in scope while connecting, so that the client accepts the certificate the test
    // peer presents.
    NmcTrustTestCA trust;
    ASSERT_TRUE(trust.IsSet());
    // Declared before the peer that uses it, so it is destroyed after that peer.
    NmcServerContext context = NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD);
    NmcFakeCMTPPeer peer(context.get());
    peer.On("SCAP", "InitiateSession", [](const NmcTestCMTPRequest&) {
        return NmcFakeCMTPPeer::Answer("SCAP", "1.0", "200", "InitiateSession", {{"TransactionID", "t"}});
    });
    ASSERT_EQ(peer.URL("/").compare(0, 8, "https://"), 0);
    ASSERT_EQ(m_transaction.SetURL(peer.URL("/scap").c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(m_transaction.BeginRequest("SCAP", "1.0", "InitiateSession"), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(m_transaction.Connect(&m_connection), NmcOpStatus::eSUCCESS);
    // Starts at 0, so the 1 expected below must come from the connection itself.
    int ssl = 0;
    m_connection.IsSSL(&ssl);
    EXPECT_EQ(ssl, 1);
    EXPECT_EQ(Transact().status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Argument("TransactionID"), "t");
    // Closed by hand because the peer is local to this test and is gone before the fixture's
    // connection and transaction are destroyed.
    EXPECT_EQ(m_transaction.Close(), NmcOpStatus::eSUCCESS);
}

}  // namespace
