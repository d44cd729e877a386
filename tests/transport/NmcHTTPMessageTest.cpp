/*
 * Tests NmcHTTPMessage by running exchanges against local servers that send fixed bytes, and by
 * calling its request-building and request-dividing methods directly. An Exchange ties one message
 * to its URL and to the strings that take the head and the body; Go then runs it and returns a
 * transport status, so a 404 or 500 still counts as success. Case tables pair the server's bytes
 * with the expected status and body. Later tests cover deadlines, size limits, file output, shared
 * connections and Close called from a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

#include <openssl/ssl.h>

#include "NmcHTTPMessage.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcTestSupport.h"
#include "support/NmcTestTLS.h"
#include "transport/NmcSSLSocket.h"
#include "transport/NmcTCPConnection.h"

namespace {

using Clock = std::chrono::steady_clock;
using Status = NmcOpStatus::nmcStatus;

// The text is the assertion message, so a refused URL names itself in the output. EXPECT is used
// because an ASSERT macro cannot stand in a function that returns a value.
NmcURL urlOf(const std::string& text)
{
    NmcURL url;
    EXPECT_EQ(url.Set(text.c_str(), 1), 1) << text;
    return url;
}

// One exchange against a server; the message's outputs are kept for the test.
struct Exchange {
    // The message is handed the addresses of location, head and body, members of the same object,
    // so an Exchange must stay where it was built until its last Go has returned.
    explicit Exchange(const std::string& url, const char* method = "GET")
        : location(urlOf(url))
    {
        message.SetRequest(method, "HTTP/1.1", &location, nullptr, nullptr, nullptr);
        message.SetResponseHeader(&head);
        message.SetResponseBody(&body);
    }
    Status Go(NmcTCPConnection* connection = nullptr) { return message.Go(connection); }

    NmcURL location;
    NmcHTTPMessage message;
    std::string head;
    std::string body;
};

// The body is compared on failures too, so a broken response lists the bytes kept before the
// error. The method matters because HEAD, SUBSCRIBE and UNSUBSCRIBE change how a response is read.
struct ResponseCase {
    const char* name;
    std::string server;
    Status expected;
    std::string body;
    const char* method;
};

// Each case's server bytes, read by one exchange on a connection of its own.
template <size_t N>
void expectResponses(const ResponseCase (&cases)[N])
{
    // The server is new for each row and closes after its script, which is what ends the rows that
    // read until close. Head and body start empty with the new Exchange.
    for (const ResponseCase& c : cases) {
        NmcScriptedServer server({{c.server}});
        Exchange exchange(server.URL("/x"), c.method);
        EXPECT_EQ(exchange.Go(), c.expected) << c.name;
        EXPECT_EQ(exchange.body, c.body) << c.name;
    }
}

class NmcHTTPMessageTest : public ::testing::Test {};

TEST_F(NmcHTTPMessageTest, ReadsEachKindOfResponseAsItsFramingSays)
{
    const std::string big(70000, 'b');
    // A chunk size is hexadecimal and may be followed by white space and an extension:
    // 5;name=value takes hello, 6 takes a space and world, together the 11 bytes of hello world.
    // In the row with both headers, A means ten bytes, so all ten digits arrive where
    // Content-Length: 3 would have stopped at 012. Without a length or chunking the close is the
    // end of the body, and Go reports eERR_SOCK_DISCONNECTED although the body is whole.
    const ResponseCase cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", NmcOpStatus::eSUCCESS, "hello", "GET"},
        {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", NmcOpStatus::eSUCCESS, "", "GET"},
        {"length beyond one read", "HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\n" + big, NmcOpStatus::eSUCCESS,
         big, "GET"},
        {"chunked with extensions and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;name=value\r\nhello\r\n6 \t; x\r\n world\r\n"
         "0\r\nX-Trailer: one\r\nX-Other: two\r\n\r\n",
         NmcOpStatus::eSUCCESS, "hello world", "GET"},
        {"chunked, five letters", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
         NmcOpStatus::eSUCCESS, "abcde", "GET"},
        {"chunked wins over a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n",
         NmcOpStatus::eSUCCESS, "0123456789", "GET"},
        {"until close", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end", NmcOpStatus::eERR_SOCK_DISCONNECTED,
         "until the end", "GET"},
        {"no header lines reads until close", "HTTP/1.0 200 OK\r\n\r\nbare", NmcOpStatus::eERR_SOCK_DISCONNECTED, "bare",
         "GET"},
        {"interim 100 skipped", "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         NmcOpStatus::eSUCCESS, "ok", "POST"},
        {"head has no body", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", NmcOpStatus::eSUCCESS, "", "HEAD"},
        {"204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nextra", NmcOpStatus::eSUCCESS, "", "GET"},
        {"205", "HTTP/1.1 205 Reset Content\r\n\r\nextra", NmcOpStatus::eSUCCESS, "", "GET"},
        {"304", "HTTP/1.1 304 Not Modified\r\nETag: x\r\n\r\nextra", NmcOpStatus::eSUCCESS, "", "GET"},
        {"subscribe without length", "HTTP/1.1 200 OK\r\nSID: uuid:1\r\n\r\n", NmcOpStatus::eSUCCESS, "", "SUBSCRIBE"},
        {"unsubscribe without length", "HTTP/1.1 200 OK\r\n\r\n", NmcOpStatus::eSUCCESS, "", "UNSUBSCRIBE"},
        {"error status keeps its body", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nfail",
         NmcOpStatus::eSUCCESS, "fail", "POST"},
    };
    // SUBSCRIBE and UNSUBSCRIBE without a length finish with eSUCCESS and an empty body, where a
    // GET without one reads on until the server closes.
    expectResponses(cases);
}

// The status tells where the response broke: a bad chunk line or chunk ending, a Content-Length
// that is not a plain number, a close inside the body (eERR_TCP_CONN_CUT) or a close before the
// head is complete (eERR_SOCK_DISCONNECTED).
TEST_F(NmcHTTPMessageTest, RefusesBrokenFraming)
{
    const std::string longHead = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(70000, 'h') + "\r\n\r\n";
    // Both overflow rows use the first value beyond 32 bits: hexadecimal 100000000 and decimal
    // 4294967296 are the same number, which would become 0 if cut to 32 bits. In the row without a
    // CR LF after the chunk, abc fills the 3 bytes and XY stands where the line end is due, so abc
    // is kept and the read fails. The NUL is added as a one-character string because a literal
    // would end there.
    const ResponseCase cases[] = {
        {"chunk size without digits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\nabc\r\n0\r\n\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "", "GET"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "", "GET"},
        {"negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nabcde\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "", "GET"},
        {"leading space", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n 5\r\nabcde\r\n0\r\n\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "", "GET"},
        {"junk after size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5x\r\nabcde\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "", "GET"},
        {"chunk size beyond 32 bits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "", "GET"},
        {"over-long chunk line",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(5000, 'e') + "\r\nabcde\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "", "GET"},
        {"chunk not ended by CR LF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n",
         NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR, "abc", "GET"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH,
         "", "GET"},
        {"non-numeric length", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nabc",
         NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH, "", "GET"},
        {"length with junk", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nabc",
         NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH, "", "GET"},
        {"empty length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nabc", NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH, "",
         "GET"},
        {"length beyond 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nabc",
         NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH, "", "GET"},
        {"body cut short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde", NmcOpStatus::eERR_TCP_CONN_CUT,
         "abcde", "GET"},
        {"chunked body cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nabc", NmcOpStatus::eERR_TCP_CONN_CUT,
         "abc", "GET"},
        {"chunked body cut before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         NmcOpStatus::eERR_TCP_CONN_CUT, "abc", "GET"},
        {"trailer cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n", NmcOpStatus::eERR_TCP_CONN_CUT,
         "", "GET"},
        {"head cut", "HTTP/1.1 200 OK\r\nContent-Len", NmcOpStatus::eERR_SOCK_DISCONNECTED, "", "GET"},
        {"nothing at all", "", NmcOpStatus::eERR_SOCK_DISCONNECTED, "", "GET"},
        {"over-long head", longHead, NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG, "", "GET"},
        {"NUL in the head", "HTTP/1.1 200 OK\r\nX: a" + std::string(1, '\0') + "b\r\nContent-Length: 1\r\n\r\nz",
         NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE, "", "GET"},
    };
    expectResponses(cases);
}

TEST_F(NmcHTTPMessageTest, AcceptsAHeadOfExactlyTheLimit)
{
    const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    // The first part is 43 bytes and the end marker 4, so 65536 - 43 - 4 = 65489 letters fill the
    // head to the limit. The end marker counts towards that limit.
    const std::string head = start + std::string(64 * 1024 - start.size() - end.size(), 'p') + end;
    ASSERT_EQ(head.size(), 65536u);
    NmcScriptedServer server({{head}});
    Exchange exchange(server.URL("/x"));
    EXPECT_EQ(exchange.Go(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(exchange.head, head);
}

TEST_F(NmcHTTPMessageTest, KeepsTheHeadAndHeaders)
{
    NmcScriptedServer server({{"HTTP/1.1 404 Not Found\r\nContent-Type: text/xml\r\nX-Folded: one\r\n two\r\n"
                               "Content-Length: 0\r\n\r\n"}});
    Exchange exchange(server.URL("/desc.xml"));
    // A 404 is a finished exchange, so Go succeeds; IsOK and the status code carry the server's
    // refusal.
    ASSERT_EQ(exchange.Go(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(exchange.message.GetHTTPVersion(), "HTTP/1.1");
    EXPECT_EQ(exchange.message.GetStatusCode(), "404");
    EXPECT_EQ(exchange.message.GetReasonPhrase(), "Not Found");
    EXPECT_EQ(exchange.message.IsOK(), 0);
    std::wstring code;
    exchange.message.GetStatusCode(code);
    EXPECT_EQ(code, L"404");
    std::string value;
    // Names match without regard to case, in the narrow and the wide overloads, and a missing name
    // leaves the caller's string as it was.
    EXPECT_EQ(exchange.message.GetHeaderValue("content-type", value), 1);
    EXPECT_EQ(value, "text/xml");
    NmcString wideValue;
    EXPECT_EQ(exchange.message.GetHeaderValue(L"x-folded", wideValue), 1);
    // A folded line keeps its own leading white space after the joining space.
    EXPECT_STREQ(wideValue.c_str(), L"one  two");
    std::wstring missing = L"unchanged";
    EXPECT_EQ(exchange.message.GetHeaderValue(L"X-None", missing), 0);
    EXPECT_EQ(missing, L"unchanged");
    // Headers are not numbered by arrival: Content-Length came last but is number 0, under its
    // upper-cased name. Valid indexes run from 0 to 2 here, so 3 is refused.
    ASSERT_EQ(exchange.message.GetNumberOfHeader(), 3u);
    std::string name;
    EXPECT_EQ(exchange.message.GetHeader(0, name, value), 1);
    EXPECT_EQ(name, "CONTENT-LENGTH");
    EXPECT_EQ(exchange.message.GetHeader(3, name, value), 0);
    EXPECT_EQ(exchange.message.GetContentLength(), 0u);
    EXPECT_EQ(exchange.head.compare(0, 24, "HTTP/1.1 404 Not Found\r\n"), 0);
    EXPECT_GT(exchange.message.GetTotalReceivedLength(), exchange.head.size() - 1);
}

TEST_F(NmcHTTPMessageTest, WritesTheRequestLineAndHost)
{
    NmcScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    // The space in the path has to leave as %20, since a bare space would end the target in the
    // request line. The HOST line comes first and the caller's header text follows unchanged, so
    // that text must bring its own closing empty line.
    NmcURL url = urlOf(server.URL("/a dir/desc.xml?x=1"));
    NmcHTTPMessage message;
    ASSERT_EQ(message.SetRequest("GET", "HTTP/1.1", &url, "ACCEPT: */*\r\n\r\n", nullptr, nullptr), 1);
    ASSERT_EQ(message.Go(nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(server.LastRequest(),
              "GET /a%20dir/desc.xml?x=1 HTTP/1.1\r\nHOST: " + server.HostPort() + "\r\nACCEPT: */*\r\n\r\n");
    EXPECT_EQ(message.GetRequest(), server.LastRequest());

    // The default port is written too.
    NmcURL plain = urlOf("http://192.168.0.10/desc.xml");
    // This request is only built, not sent. Without header text SetRequest writes the empty line
    // itself, and it puts the body after it without adding a length.
    ASSERT_EQ(message.SetRequest("GET", "HTTP/1.1", &plain, nullptr, "body", nullptr), 1);
    EXPECT_EQ(message.GetRequest(), "GET /desc.xml HTTP/1.1\r\nHOST: 192.168.0.10:80\r\n\r\nbody");
}

TEST_F(NmcHTTPMessageTest, KeepsItsOwnMethodAndVersion)
{
    NmcScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"}});
    NmcURL url = urlOf(server.URL("/x"));
    char method[] = "HEAD";
    char version[] = "HTTP/1.1";
    NmcHTTPMessage message;
    std::string body;
    message.SetResponseBody(&body);
    ASSERT_EQ(message.SetRequest(method, version, &url, nullptr, nullptr, nullptr), 1);
    // The caller's texts change (or go) after the request is set.
    snprintf(method, sizeof method, "GET");
    snprintf(version, sizeof version, "HTTP/9");
    EXPECT_EQ(message.Go(nullptr), NmcOpStatus::eSUCCESS);
    // The 17 characters run up to and including the CR, so the version is compared to its end. A
    // message that held on to the caller's pointers would see GET by now and read a body.
    EXPECT_EQ(server.LastRequest().compare(0, 17, "HEAD /x HTTP/1.1\r"), 0) << server.LastRequest();
    // Still a HEAD: the body that follows the head is not read.
    EXPECT_EQ(body, "");
}

TEST_F(NmcHTTPMessageTest, RefusesARequestWithoutItsParts)
{
    NmcURL url = urlOf("http://10.0.0.1/x");
    NmcHTTPMessage message;
    ASSERT_EQ(message.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, nullptr), 1);
    const std::string before = message.GetRequest();
    // A missing URL, method or version gives 0 and leaves the request set before untouched, so a
    // failed call must not be taken for a cleared message.
    EXPECT_EQ(message.SetRequest("GET", "HTTP/1.1", nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(message.SetRequest(nullptr, "HTTP/1.1", &url, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(message.SetRequest("GET", nullptr, &url, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(message.GetRequest(), before);
    NmcHTTPMessage unset;
    EXPECT_EQ(unset.Go(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
}

TEST_F(NmcHTTPMessageTest, ALineBreakFromADeviceNeverReachesTheRequest)
{
    // The URL refuses the text, so nothing of it can become a header line.
    NmcURL url;
    EXPECT_EQ(url.Set(L"http://10.0.0.1/desc.xml\r\nX-Injected: 1", 0), 0);
    NmcHTTPMessage message;
    message.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, nullptr);
    EXPECT_EQ(message.GetRequest().find("X-Injected"), std::string::npos);
}

// The four texts DivideHTTPMessage hands out, freed when the test is done.
struct DividedRequest {
    // The parts belong to the caller and are freed as arrays. A refused division leaves them null,
    // which delete[] accepts. The struct must not be copied, since two objects would free the same
    // texts.
    ~DividedRequest()
    {
        for (char* part : {method, version, header, body})
            delete[] part;
    }
    std::string Text(const char* part) const { return part != nullptr ? part : "(null)"; }

    char* method = nullptr;
    char* version = nullptr;
    char* header = nullptr;
    char* body = nullptr;
    NmcURL url;
};

TEST_F(NmcHTTPMessageTest, DividesARawRequestIntoItsParts)
{
    NmcHTTPMessage message;
    DividedRequest parts;
    // The body has 7 bytes, and that number goes into the empty CONTENT-LENGTH line. White space
    // around the HOST value is dropped, host and port are split at the colon, and the URL is put
    // together from HOST and the target; GetPath keeps the query.
    ASSERT_EQ(message.DivideHTTPMessage("POST /ctl/a?b=1 HTTP/1.1\r\nHOST:  192.168.0.10:8080 \r\n"
                                        "SOAPACTION: \"x\"\r\nCONTENT-LENGTH:\r\n\r\n<body/>",
                                        &parts.method, &parts.version, parts.url, &parts.header, &parts.body),
              1);
    EXPECT_EQ(parts.Text(parts.method), "POST");
    EXPECT_EQ(parts.Text(parts.version), "HTTP/1.1");
    // The header text keeps the lines after the HOST line; the empty length is filled.
    EXPECT_EQ(parts.Text(parts.header), "SOAPACTION: \"x\"\r\nCONTENT-LENGTH: 7\r\n\r\n");
    EXPECT_EQ(parts.Text(parts.body), "<body/>");
    EXPECT_STREQ(parts.url.GetHostname().c_str(), L"192.168.0.10");
    EXPECT_STREQ(parts.url.GetPort().c_str(), L"8080");
    EXPECT_STREQ(parts.url.GetPath().c_str(), L"/ctl/a?b=1");
    EXPECT_STREQ(parts.url.GetValue().c_str(), L"http://192.168.0.10:8080/ctl/a?b=1");

    // A HOST line without a port names port 80; the header text is then only the
    // empty line, as SetRequest writes it, and an empty body is handed out as null.
    DividedRequest plain;
    ASSERT_EQ(message.DivideHTTPMessage("GET / HTTP/1.0\r\nHOST: device\r\n\r\n", &plain.method, &plain.version,
                                        plain.url, &plain.header, &plain.body),
              1);
    EXPECT_STREQ(plain.url.GetPort().c_str(), L"80");
    EXPECT_EQ(plain.Text(plain.header), "\r\n");
    EXPECT_EQ(plain.body, nullptr);
}

TEST_F(NmcHTTPMessageTest, RefusesToDivideWhatIsNotARequestWithAHost)
{
    // Each text fails for the reason beside it. The row with HOST: inside the target shows that
    // the name counts at the start of a line and not wherever it occurs.
    const char* const cases[] = {
        "GET / HTTP/1.1\r\nHOST: a\r\n",                   // no empty line
        "GET /\r\nHOST: a\r\n\r\n",                        // no version
        "GET\r\nHOST: a\r\n\r\n",                          // no target
        " / HTTP/1.1\r\nHOST: a\r\n\r\n",                  // no method
        "GET / HTTP/1.1\r\nHost: a\r\n\r\n",               // the name is matched as written
        "GET /HOST:x HTTP/1.1\r\nX: 1\r\n\r\n",             // HOST: only inside the target
        "GET / HTTP/1.1\r\nHOST:  \r\n\r\n",               // no host
        "GET / HTTP/1.1\r\nHOST: a:http\r\n\r\n",          // no port number
        "GET /a\x01b HTTP/1.1\r\nHOST: a\r\n\r\n",         // a control character in the target
    };
    NmcHTTPMessage message;
    for (const char* raw : cases) {
        // New parts for each text: the null checks below then show that this division handed out
        // neither a method nor a header, even where the method was readable.
        DividedRequest parts;
        EXPECT_EQ(message.DivideHTTPMessage(raw, &parts.method, &parts.version, parts.url, &parts.header, &parts.body),
                  0)
            << raw;
        EXPECT_EQ(parts.method, nullptr) << raw;
        EXPECT_EQ(parts.header, nullptr) << raw;
    }
    DividedRequest parts;
    EXPECT_EQ(message.DivideHTTPMessage(nullptr, &parts.method, &parts.version, parts.url, &parts.header, &parts.body),
              0);
    EXPECT_EQ(message.DivideHTTPMessage("GET / HTTP/1.1\r\nHOST: a\r\n\r\n", nullptr, &parts.version, parts.url,
                                        &parts.header, &parts.body),
              0);
}

TEST_F(NmcHTTPMessageTest, TimesOutAStalledHeadOrBody)
{
    struct Case {
        const char* name;
        std::vector<NmcScriptStep> steps;
        Status expected;
    };
    // A stall before the end of the head gives the header timeout, a later one the receive
    // timeout. The drip row announces 9 bytes but sends 7 letters, so its body cannot complete
    // however long the client waits.
    const Case cases[] = {
        {"silent server", {}, NmcOpStatus::eERR_HTTP_HEADER_TIMEOUT},
        {"head never ends", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"}}, NmcOpStatus::eERR_HTTP_HEADER_TIMEOUT},
        {"body stalls", {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab"}}, NmcOpStatus::eERR_SOCK_RECV_TIMEOUT},
        {"chunk stalls", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"}},
         NmcOpStatus::eERR_SOCK_RECV_TIMEOUT},
        // The time is for the whole response: a server that drips keeps no call
        // waiting longer.
        {"drip",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"},
          {"a", 60}, {"b", 60}, {"c", 60}, {"d", 60}, {"e", 60}, {"f", 60}, {"g", 60}},
         NmcOpStatus::eERR_SOCK_RECV_TIMEOUT},
    };
    for (const Case& c : cases) {
        // With true the server keeps the connection open after its last step; a close would end
        // the exchange with a disconnect or a cut instead of a timeout.
        NmcScriptedServer server(c.steps, true);
        Exchange exchange(server.URL("/x"));
        // Seconds and microseconds: 150000 is 150 ms. The bounds below, 120 to 1000 ms, leave room
        // for timer inaccuracy and a slow machine.
        exchange.message.SetTimeout(0, 150000);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(exchange.Go(), c.expected) << c.name;
        const long long took = NmcMillisecondsSince(start);
        EXPECT_GE(took, 120) << c.name;
        EXPECT_LT(took, 1000) << c.name;
    }
}

TEST_F(NmcHTTPMessageTest, LimitsTheBodySize)
{
    struct Case {
        size_t bodySize;
        // 1 is a mark for leaving the message's own limit in place, which the rows show to be 1
        // MiB; 0 means no limit, and 50 is a limit in bytes.
        unsigned long limit;
        bool chunked;
        Status expected;
        size_t kept;
    };
    const size_t mebibyte = 1048576;
    // Reaching the limit already fails: 1048575 bytes pass, 1048576 do not. The bytes up to the
    // limit are kept, so a 100-byte body with a limit of 50 leaves 50 in the string along with the
    // error.
    const Case cases[] = {
        {mebibyte - 1, 1, false, NmcOpStatus::eSUCCESS, mebibyte - 1},
        {mebibyte, 1, false, NmcOpStatus::eERR_SOCK_MAX_RESPONSE_SIZE, mebibyte},
        {2 * mebibyte, 1, false, NmcOpStatus::eERR_SOCK_MAX_RESPONSE_SIZE, mebibyte},
        {2 * mebibyte, 1, true, NmcOpStatus::eERR_SOCK_MAX_RESPONSE_SIZE, mebibyte},
        {2 * mebibyte, 0, false, NmcOpStatus::eSUCCESS, 2 * mebibyte},
        {2 * mebibyte, 0, true, NmcOpStatus::eSUCCESS, 2 * mebibyte},
        {100, 50, false, NmcOpStatus::eERR_SOCK_MAX_RESPONSE_SIZE, 50},
    };
    for (const Case& c : cases) {
        const std::string body(c.bodySize, 'm');
        std::string response;
        if (c.chunked) {
            response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            // 2 MiB is 2097152 bytes and makes 20 chunks of 100000 and one of 97152, with the
            // sizes written in hexadecimal as 186a0 and 17b80. The 1 MiB limit thus falls inside
            // the eleventh chunk and not at a chunk edge.
            for (size_t at = 0; at < body.size(); at += 100000) {
                const size_t piece = std::min<size_t>(100000, body.size() - at);
                char size[16];
                snprintf(size, sizeof size, "%zx\r\n", piece);
                response += size + body.substr(at, piece) + "\r\n";
            }
            response += "0\r\n\r\n";
        } else {
            response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        NmcScriptedServer server({{response}});
        Exchange exchange(server.URL("/x"));
        if (c.limit != 1)
            exchange.message.SetMaxResponseSize(c.limit);
        EXPECT_EQ(exchange.Go(), c.expected) << c.bodySize << " limit " << c.limit << " chunked " << c.chunked;
        EXPECT_EQ(exchange.body.size(), c.kept) << c.bodySize << " limit " << c.limit;
    }
}

TEST_F(NmcHTTPMessageTest, WritesTheBodyToAFile)
{
    NmcTempDir dir;
    NmcScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\ncontent"}});
    NmcURL url = urlOf(server.URL("/x"));
    NmcHTTPMessage message;
    message.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, nullptr);
    const std::string path = dir.Path() + "/body.bin";
    // A const char* names a file, where the std::string pointer used elsewhere takes the body in
    // memory. path outlives Go, so the pointer is good whenever the file is opened.
    message.SetResponseBody(path.c_str());
    EXPECT_EQ(message.Go(nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(dir.ReadFile("body.bin"), "content");

    // A file that cannot be opened, or written, is a failure, not a dropped body.
    for (const char* bad : {"/nonexistent-dir/body.bin", "/dev/full"}) {
        // The same message and request run again with only the target changed. On Linux /dev/full
        // opens but fails writes for lack of space, so the two paths cover opening and writing.
        message.SetResponseBody(bad);
        EXPECT_EQ(message.Go(nullptr), NmcOpStatus::eERR_706_WRITE_ERROR) << bad;
    }
}

TEST_F(NmcHTTPMessageTest, ReusesTheCallersConnection)
{
    NmcTestHTTPServer server;
    server.Serve("/a", "first");
    server.Serve("/b", "second");
    NmcTCPConnection connection;
    Exchange a(server.URL("/a"));
    Exchange b(server.URL("/b"));
    // Go connects the connection object for the first message and leaves it open for the second.
    // Two bodies from one accepted connection prove the reuse.
    ASSERT_EQ(a.Go(&connection), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(b.Go(&connection), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(a.body, "first");
    EXPECT_EQ(b.body, "second");
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.FetchCount("/a"), 1);
    EXPECT_EQ(connection.CheckConnection(), NmcOpStatus::eSUCCESS);
}

// The server answers the first request of its first connection, then reads the
// next request and closes without a word, as a server whose idle timeout struck
// just then; later connections are answered.
class DroppingServer {
public:
    // The counter is declared before the server because the handler uses it: it must exist before
    // the first connection and outlast the last.
    explicit DroppingServer(SSL_CTX* tls)
        : m_server(
              [this](NmcTestConnection& connection) {
                  const int index = m_connections++;
                  std::string head;
                  if (!connection.ReadHead(head))
                      return;
                  connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                  // For connection 0 a second head that arrives makes the condition false, so the
                  // handler returns and the connection closes unanswered. Otherwise the handler
                  // waits for the client to close first, so that the server's close does not look
                  // like another drop.
                  if (index != 0 || !connection.ReadHead(head))
                      connection.WaitForClientClose(5000);
              },
              tls)
    {
    }
    std::string HostPort() const { return m_server.HostPort(); }
    int Connections() const { return m_server.Accepted(); }

private:
    std::atomic<int> m_connections{0};
    NmcLoopbackServer m_server;
};

TEST_F(NmcHTTPMessageTest, TriesAgainOnlyOnACallersTLSConnection)
{
    NmcTrustTestCA trust;
    ASSERT_TRUE(trust.IsSet());
    const NmcServerContext context = NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD);
    {
        DroppingServer server(context.get());
        NmcTCPConnection connection;
        Exchange first("https://" + server.HostPort() + "/x");
        ASSERT_EQ(first.Go(&connection), NmcOpStatus::eSUCCESS);
        Exchange second("https://" + server.HostPort() + "/x");
        // The dropped request goes out again on a new connection, the second one counted, and the
        // caller sees just the success. The plain connection below reports the same drop and is
        // not replaced.
        EXPECT_EQ(second.Go(&connection), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(second.body, "ok");
        EXPECT_EQ(server.Connections(), 2);
    }
    {
        DroppingServer server(nullptr);
        NmcTCPConnection connection;
        Exchange first("http://" + server.HostPort() + "/x");
        ASSERT_EQ(first.Go(&connection), NmcOpStatus::eSUCCESS);
        Exchange second("http://" + server.HostPort() + "/x");
        EXPECT_EQ(second.Go(&connection), NmcOpStatus::eERR_SOCK_DISCONNECTED);
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST_F(NmcHTTPMessageTest, CloseFromAnotherThreadEndsABlockedExchange)
{
    NmcTrustTestCA trust;
    ASSERT_TRUE(trust.IsSet());
    const NmcServerContext context = NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD);
    // Four rounds: plain and TLS, each with the message's own connection and with the caller's.
    // The cast gives both list elements the type SSL_CTX*, without which the list has no single
    // type.
    for (SSL_CTX* tls : {static_cast<SSL_CTX*>(nullptr), context.get()}) {
        for (bool ownConnection : {true, false}) {
            NmcScriptedServer server({}, true, tls);
            NmcTCPConnection connection;
            Exchange exchange(server.URL("/x"));
            std::promise<Status> done;
            std::thread caller([&] { done.set_value(exchange.Go(ownConnection ? nullptr : &connection)); });
            // A request seen by the server means Go has sent it and is waiting for an answer that
            // will not come, so Close meets a blocked exchange and not a connect.
            ASSERT_TRUE(NmcWaitUntil([&] { return !server.LastRequest().empty(); }));
            const Clock::time_point start = Clock::now();
            exchange.message.Close();
            // The promise holds its value if Go has already finished, so the future can be taken
            // this late. Waiting on it has a time limit, which join does not.
            std::future<Status> result = done.get_future();
            ASSERT_EQ(result.wait_for(std::chrono::seconds(3)), std::future_status::ready);
            caller.join();
            EXPECT_NE(result.get(), NmcOpStatus::eSUCCESS);
            EXPECT_LT(NmcMillisecondsSince(start), 1000);
            // Closed on purpose: no second attempt on a fresh connect.
            EXPECT_EQ(server.Connections(), 1) << (tls != nullptr) << ownConnection;
        }
    }
}

TEST_F(NmcHTTPMessageTest, ACloseAsTheExchangeStartsIsNeverLost)
{
    // Close keeps coming while Go starts on a caller's open connection: whichever
    // close first finds the exchange ends it, and none of them makes it connect
    // again.
    for (int round = 0; round < 200; ++round) {
        NmcScriptedServer server({}, true);
        NmcTCPConnection connection;
        // The connection is open before the thread starts, so a second one could come only from Go
        // connecting again.
        ASSERT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
        Exchange exchange(server.URL("/x"));
        std::atomic<bool> finished{false};
        // Starts as success, the value the test rejects. It needs no lock, because it is read
        // after join.
        Status status = NmcOpStatus::eSUCCESS;
        std::thread caller([&] {
            status = exchange.Go(&connection);
            finished = true;
        });
        const Clock::time_point start = Clock::now();
        while (!finished && NmcMillisecondsSince(start) < 2000)
            exchange.message.Close();
        caller.join();
        ASSERT_NE(status, NmcOpStatus::eSUCCESS) << round;
        ASSERT_LT(NmcMillisecondsSince(start), 1000) << round;
        // The server may not have taken the first connection yet, never a second.
        ASSERT_LE(server.Connections(), 1) << round;
    }
}

TEST_F(NmcHTTPMessageTest, CopiesTakeTheRequestAndSettings)
{
    NmcScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ncopy"}});
    Exchange exchange(server.URL("/x"), "POST");
    // The source has not run, so the copy brings along the request and the pointer to
    // exchange.body. The Exchange must therefore outlive the copy, as the order of declaration
    // ensures.
    NmcHTTPMessage copy(exchange.message);
    EXPECT_EQ(copy.GetRequest(), exchange.message.GetRequest());
    EXPECT_EQ(copy.Go(nullptr), NmcOpStatus::eSUCCESS);
    // The body target is shared with the source.
    EXPECT_EQ(exchange.body, "copy");
    NmcHTTPMessage assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetStatusCode(), "200");
}

}  // namespace
