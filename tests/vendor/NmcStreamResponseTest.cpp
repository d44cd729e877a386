/*
 * Plays scripted HTTP answers to the response reader and checks heads, status codes, body framing
 * and content types, mostly from tables. Exchange joins a server, a connection, a request and a
 * response: ReadHead sends the request and reads the head, after which ReadAll calls ReadBody
 * until the body ends, the peer closes or a read fails. A body ends by length, by its last chunk
 * or by the close, and IsEndOfBody and IsConnectionClosed tell these apart. Pauses longer than the
 * wait interval show that a timeout loses no bytes. Content types are parsed without a connection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/NmcClock.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcStreamTestSupport.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamRequest.h"
#include "vendor/NmcStreamResponse.h"

namespace {

// Scripts that need a read to time out pause for 300 ms, well beyond this interval, while the
// whole head may take a full second.
const int kShortWaitMilliseconds = 100;

// One exchange with a scripted server: the request sent, the head read with a
// response timeout of one second and a short wait interval.
class Exchange {
public:
    // Tests pass hold as true where the peer has to stay connected but silent, so that a timeout
    // is seen rather than a close.
    explicit Exchange(std::vector<NmcScriptStep> answer, bool hold = false)
        : m_server(std::move(answer), hold), m_request(&m_connection), m_response(&m_connection)
    {
        m_response.SetWaitInterval(kShortWaitMilliseconds);
        (void)m_response.SetTimeout(1);  // only stores
    }

    NmcOpStatus::nmcStatus ReadHead()
    {
        // The order matters: Send needs the URL and the setup, and a failure in any of the three
        // is returned before the head is read.
        NmcOpStatus::nmcStatus status = m_request.SetURL(NmcWide(m_server.URL("/s")).c_str(), nullptr);
        if (status == NmcOpStatus::eSUCCESS)
            status = m_request.Setup(NmcStreamRequest::eGET, 1, "", "", "");
        if (status == NmcOpStatus::eSUCCESS)
            status = m_request.Send();
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        (void)m_response.SetStartTime(NmcClock::Get()->WallSeconds());  // only stores
        return m_response.ReadHead();
    }

    // Reads with the size until the end of the body, the close, a failure other
    // than a timeout or the bound of reads; the statuses of the reads that gave no
    // data are kept in order.
    std::string ReadAll(int size, std::vector<NmcOpStatus::nmcStatus>* statuses = nullptr)
    {
        std::string body;
        std::vector<char> buffer(static_cast<size_t>(size));
        for (int reads = 0; reads < 20000 && !m_response.IsEndOfBody() && !m_response.IsConnectionClosed();
             ++reads) {
            // ReadBody has to write the count on every path, failures included. A -1 left in place
            // would turn into a huge length in the append below.
            int count = -1;
            const NmcOpStatus::nmcStatus status = m_response.ReadBody(buffer.data(), size, &count);
            // The bytes are appended before the status is examined, so data that arrives together
            // with an error is not lost.
            body.append(buffer.data(), static_cast<size_t>(count));
            if (count == 0 && statuses != nullptr)
                statuses->push_back(status);
            if (status != NmcOpStatus::eSUCCESS && status != NmcOpStatus::eERR_SOCK_RECV_TIMEOUT) {
                // A failing read without data was already recorded above; this covers a failure
                // that came with data, so that each failure is kept once.
                if (statuses != nullptr && count > 0)
                    statuses->push_back(status);
                break;
            }
        }
        return body;
    }

    NmcStreamResponse& Response() { return m_response; }
    NmcStreamRequest& Request() { return m_request; }

private:
    // Members are built in this order and destroyed in reverse, so the connection outlives the
    // request and the response that point to it, and the server outlives all three.
    NmcScriptedServer m_server;
    NmcTCPConnection m_connection;
    NmcStreamRequest m_request;
    NmcStreamResponse m_response;
};

struct HeadCase {
    const char* name;
    std::string answer;
    NmcOpStatus::nmcStatus status;
    const char* lookup;  // a header name looked up after the head, or null
    const char* value;   // its value; null: not found
};

TEST(NmcStreamResponse, ReadsHeadsAsTheTableSays)
{
    // Lookup ignores case, and among equal spellings the first header wins. With different
    // spellings byte order decides: "X-A" sorts before "x-a", so "upper" is found although it came
    // second. A blank before the colon makes the name unfindable. A continuation line joins with a
    // single space in place of its line break and indentation. In the last row the value alone
    // fills 64 KiB, so the head as a whole is over the bound.
    const HeadCase cases[] = {
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nServer: a\r\n\r\n", NmcOpStatus::eSUCCESS, "server", "a"},
        {"HTTP/1.1", "HTTP/1.1 200 OK\r\nServer: b\r\n\r\n", NmcOpStatus::eSUCCESS, "Server", "b"},
        {"HTTP/2.0", "HTTP/2.0 200 OK\r\n\r\n", NmcOpStatus::eERR_UNEXPECTED_HTTP_VERSION, nullptr, nullptr},
        {"no space after the code", "HTTP/1.1 200\r\n\r\n", NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE, nullptr,
         nullptr},
        {"no space at all", "HTTP/1.1\r\n\r\n", NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE, nullptr, nullptr},
        {"name in lower case", "HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\n\r\n", NmcOpStatus::eSUCCESS,
         "Content-Type", "text/plain"},
        {"a blank before the colon", "HTTP/1.1 200 OK\r\nX-Blank : v\r\n\r\n", NmcOpStatus::eSUCCESS, "X-Blank",
         nullptr},
        {"value trimmed", "HTTP/1.1 200 OK\r\nX-T: \t v w \t\r\n\r\n", NmcOpStatus::eSUCCESS, "x-t", "v w"},
        {"duplicate names", "HTTP/1.1 200 OK\r\nX-D: one\r\nX-D: two\r\n\r\n", NmcOpStatus::eSUCCESS, "X-D",
         "one"},
        {"X-A sorts before x-a", "HTTP/1.1 200 OK\r\nx-a: lower\r\nX-A: upper\r\n\r\n", NmcOpStatus::eSUCCESS,
         "x-a", "upper"},
        {"continuation lines", "HTTP/1.1 200 OK\r\nX-F: one\r\n   two\r\n\tthree\r\nX-G: g\r\n\r\n",
         NmcOpStatus::eSUCCESS, "X-F", "one two three"},
        {"header after continuation", "HTTP/1.1 200 OK\r\nX-F: one\r\n two\r\nX-G: g\r\n\r\n",
         NmcOpStatus::eSUCCESS, "X-G", "g"},
        {"64 KiB + 1", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(64 * 1024, 'b') + "\r\n\r\n",
         NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG, nullptr, nullptr},
    };
    for (const HeadCase& c : cases) {
        Exchange exchange({{c.answer}});
        EXPECT_EQ(exchange.ReadHead(), c.status) << c.name;
        if (c.lookup == nullptr)
            continue;
        // A header that is not found leaves the output string as it was, and this marker makes
        // that visible.
        std::string value = "untouched";
        EXPECT_EQ(exchange.Response().GetHeaderValue(c.lookup, &value),
                  c.value != nullptr ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_HTTP_HEADER_NOT_FOUND)
            << c.name;
        EXPECT_EQ(value, c.value != nullptr ? c.value : "untouched") << c.name;
        EXPECT_EQ(exchange.Response().HasHeader(c.lookup), c.value != nullptr) << c.name;
    }
}

TEST(NmcStreamResponse, AHeadDrippedByteByByteReadsTheSame)
{
    // The answer names neither a length nor chunks, so the body runs until the close. The
    // Content-Range header is stored like any other and does not limit the reading.
    Exchange exchange(NmcDripSteps("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-3/9\r\n\r\nabcd", 1));
    ASSERT_EQ(exchange.ReadHead(), NmcOpStatus::eSUCCESS);
    std::string code;
    EXPECT_EQ(exchange.Response().GetStatusCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(code, "206");
    std::string range;
    EXPECT_EQ(exchange.Response().GetHeaderValue("content-range", &range), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(range, "bytes 0-3/9");
    EXPECT_EQ(exchange.ReadAll(4096), "abcd");
}

TEST(NmcStreamResponse, NoFirstByteWithinTheTimeoutGives24)
{
    // An empty script with hold set gives a server that accepts the request and then says nothing.
    Exchange exchange({}, true);
    const auto start = std::chrono::steady_clock::now();
    // Silence before the first byte has a status of its own. Once a byte has arrived, the same
    // wait ends in eERR_HTTP_HEADER_TIMEOUT, as the next test shows.
    EXPECT_EQ(exchange.ReadHead(), NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED);
    EXPECT_LT(NmcMillisecondsSince(start), 2500);
}

TEST(NmcStreamResponse, AHeadThatStopsAfterItsFirstByteEndsWithinTheTimeout)
{
    Exchange exchange({{"H"}}, true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange.ReadHead(), NmcOpStatus::eERR_HTTP_HEADER_TIMEOUT);
    // The lower bound shows that the reader waits out nearly the whole second and does not give up
    // after one interval of 100 ms. The upper bound leaves room for a slow machine.
    EXPECT_GE(NmcMillisecondsSince(start), 900);
    EXPECT_LT(NmcMillisecondsSince(start), 2500);
}

TEST(NmcStreamResponse, APeerThatClosesDuringTheHeadGives198)
{
    // The close falls inside a header name, so the head is incomplete and the read fails at once,
    // without waiting for the timeout.
    Exchange exchange({{"HTTP/1.1 200 OK\r\nX-"}});
    EXPECT_EQ(exchange.ReadHead(), NmcOpStatus::eERR_SOCK_RECEIVE_FAILED);
}

struct StatusCase {
    const char* answer;
    NmcOpStatus::nmcStatus status;
    // The challenge expected after the head; empty where the answer carried none.
    const char* challenge;
};

TEST(NmcStreamResponse, MapsStatusCodesAsTheTableSays)
{
    // Not every 4xx or 5xx code is an error: 418 and 506 succeed, as does a code that is not a
    // number, so callers have to look at the code themselves. A 401 asks for authentication even
    // without a challenge header, and a redirect counts as success.
    const StatusCase cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", NmcOpStatus::eSUCCESS, ""},
        {"HTTP/1.1 206 Partial Content\r\n\r\n", NmcOpStatus::eSUCCESS, ""},
        {"HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\n\r\n", NmcOpStatus::eSUCCESS, ""},
        {"HTTP/1.1 401 Unauthorized\r\nwww-authenticate: X-AV-CAS realm=\"r\"\r\n\r\n", NmcOpStatus::eERR_AUTH_REQD,
         "X-AV-CAS realm=\"r\""},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", NmcOpStatus::eERR_AUTH_REQD, ""},
        {"HTTP/1.1 400 Bad Request\r\n\r\n", NmcOpStatus::eERR_HTTP_ERROR, ""},
        {"HTTP/1.1 404 Not Found\r\n\r\n", NmcOpStatus::eERR_HTTP_ERROR, ""},
        {"HTTP/1.1 406 Not Acceptable\r\n\r\n", NmcOpStatus::eERR_HTTP_ERROR, ""},
        {"HTTP/1.1 418 I'm a teapot\r\n\r\n", NmcOpStatus::eSUCCESS, ""},
        {"HTTP/1.1 500 Internal Server Error\r\n\r\n", NmcOpStatus::eERR_HTTP_ERROR, ""},
        {"HTTP/1.1 505 HTTP Version Not Supported\r\n\r\n", NmcOpStatus::eERR_HTTP_ERROR, ""},
        {"HTTP/1.1 506 Variant Also Negotiates\r\n\r\n", NmcOpStatus::eSUCCESS, ""},
        {"HTTP/1.1 abc Odd\r\n\r\n", NmcOpStatus::eSUCCESS, ""},
    };
    for (const StatusCase& c : cases) {
        Exchange exchange({{c.answer}});
        EXPECT_EQ(exchange.ReadHead(), c.status) << c.answer;
        // Unlike GetHeaderValue, this getter succeeds without a challenge and empties the string,
        // so the marker must not survive.
        std::string challenge = "untouched";
        EXPECT_EQ(exchange.Response().GetAuthChallenge(&challenge), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(challenge, c.challenge) << c.answer;
    }
}

struct BodyCase {
    const char* name;
    std::string answer;
    // The status of reading the head. Where it is a failure no body is read, so the size of 0 in
    // those rows is never used.
    NmcOpStatus::nmcStatus head;
    int size;  // of each read
    std::string body;
    bool endOfBody;
    bool closed;
    // A body with a length ends with its last byte and leaves this empty. A chunked body needs one
    // more read, without data, to take in the closing zero chunk, and a body cut off by the peer
    // ends with such a read too.
    std::vector<NmcOpStatus::nmcStatus> statuses;  // of the reads without data, in order
};

std::vector<BodyCase> bodyCases()
{
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 26 letters, which is the 1a in the chunk size line of the case that uses them.
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    return {
        {"Content-Length 10", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", NmcOpStatus::eSUCCESS,
         4096, "0123456789", true, false, {}},
        {"Content-Length 10 in reads of 3", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789XYZ",
         NmcOpStatus::eSUCCESS, 3, "0123456789", true, false, {}},
        {"Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096, "", true,
         false, {}},
        {"Content-Length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", NmcOpStatus::eSUCCESS,
         4096, "01234", false, true, {NmcOpStatus::eSUCCESS}},
        {"Content-Length -5", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH,
         0, "", false, false, {}},
        {"Content-Length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n",
         NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH, 0, "", false, false, {}},
        {"Content-Length of 2^63", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n",
         NmcOpStatus::eERR_CANNOT_GET_CONTENT_LENGTH, 0, "", false, false, {}},
        {"until close", "HTTP/1.1 200 OK\r\n\r\nuntil the end", NmcOpStatus::eSUCCESS, 4096, "until the end", false,
         true, {NmcOpStatus::eSUCCESS}},
        {"chunked 1a;name=x", chunked + "1a;name=x\r\n" + letters + "\r\n0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096,
         letters, true, false, {NmcOpStatus::eSUCCESS}},
        {"one 5-byte chunk", chunked + "5\r\nhello\r\n0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096, "hello", true, false,
         {NmcOpStatus::eSUCCESS}},
        {"chunks in reads of 2", chunked + "5\r\nhello\r\n3 ; a=b\r\n123\r\n0\r\n\r\n", NmcOpStatus::eSUCCESS, 2,
         "hello123", true, false, {NmcOpStatus::eSUCCESS}},
        {"Chunked with Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: Chunked\r\n\r\n"
                                        "2\r\nok\r\n0\r\n\r\n",
         NmcOpStatus::eSUCCESS, 4096, "ok", true, false, {NmcOpStatus::eSUCCESS}},
        {"gzip is until close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n2\r\nok", NmcOpStatus::eSUCCESS,
         4096, "2\r\nok", false, true, {NmcOpStatus::eSUCCESS}},
        {"bad separator", chunked + "5\r\nhelloXY0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096, "hello", false, false,
         {NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR}},
        {"CR without LF in the size line", chunked + "5\rX\r\nhello\r\n0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096, "",
         false, false, {NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR}},
        {"no digit", chunked + ";x\r\nhello\r\n0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096, "", false, false,
         {NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR}},
        {"size line of 17", chunked + "00000000000000005\r\nhello\r\n0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096,
         "hello", true, false, {NmcOpStatus::eSUCCESS}},
        {"size beyond 64 bits", chunked + "10000000000000000\r\nhello\r\n0\r\n\r\n", NmcOpStatus::eSUCCESS, 4096, "",
         false, false, {NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR}},
        {"size line of 1,025", chunked + "5;" + std::string(1023, 'e') + "\r\nhello\r\n0\r\n\r\n",
         NmcOpStatus::eSUCCESS, 4096, "hello", true, false, {NmcOpStatus::eSUCCESS}},
        {"size line of 4,097", chunked + "5;" + std::string(4095, 'e') + "\r\nhello\r\n0\r\n\r\n",
         NmcOpStatus::eSUCCESS, 4096, "", false, false, {NmcOpStatus::eERR_BAD_CHUNK_SEPARATOR}},
        {"chunked cut short", chunked + "a\r\nhello", NmcOpStatus::eSUCCESS, 4096, "hello", false, true,
         {NmcOpStatus::eSUCCESS}},
    };
}

// Every body case is read three ways: in one segment, dripped one byte at a time,
// and with the answer split after its head.
TEST(NmcStreamResponse, DeliversEveryBodyModeExactly)
{
    for (const BodyCase& c : bodyCases()) {
        // The 4 takes in the blank line, so the second piece of the split script begins exactly
        // with the body.
        const size_t headEnd = c.answer.find("\r\n\r\n") + 4;
        const std::vector<std::vector<NmcScriptStep>> scripts = {
            {{c.answer}},
            NmcDripSteps(c.answer),
            {{c.answer.substr(0, headEnd)}, {c.answer.substr(headEnd), 20}},
        };
        for (size_t way = 0; way < scripts.size(); ++way) {
            // One-byte drips of the long cases only in segments of a few bytes.
            if (way == 1 && c.answer.size() > 512)
                continue;
            // Each way gets its own server and connection, so no bytes or body state carry over
            // from one run to the next.
            Exchange exchange(scripts[way]);
            // A head that is read wrongly makes the body checks meaningless, so this stops the
            // test instead of going on.
            ASSERT_EQ(exchange.ReadHead(), c.head) << c.name << " way " << way;
            if (c.head != NmcOpStatus::eSUCCESS)
                continue;
            std::vector<NmcOpStatus::nmcStatus> statuses;
            EXPECT_EQ(exchange.ReadAll(c.size, &statuses), c.body) << c.name << " way " << way;
            EXPECT_EQ(exchange.Response().IsEndOfBody(), c.endOfBody) << c.name << " way " << way;
            EXPECT_EQ(exchange.Response().IsConnectionClosed(), c.closed) << c.name << " way " << way;
            // Drips may add timeouts between the reads.
            std::vector<NmcOpStatus::nmcStatus> withoutTimeouts;
            for (const NmcOpStatus::nmcStatus status : statuses) {
                if (status != NmcOpStatus::eERR_SOCK_RECV_TIMEOUT)
                    withoutTimeouts.push_back(status);
            }
            EXPECT_EQ(withoutTimeouts, c.statuses) << c.name << " way " << way;
        }
    }
}

TEST(NmcStreamResponse, AContentLengthZeroBodyNeverAsksTheConnection)
{
    // The server keeps the connection open with nothing more to send, so a read that asked for
    // data would have to wait the full interval.
    Exchange exchange({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}, true);
    ASSERT_EQ(exchange.ReadHead(), NmcOpStatus::eSUCCESS);
    // The end is already known from the head, before ReadBody is called at all.
    EXPECT_TRUE(exchange.Response().IsEndOfBody());
    char buffer[16];
    int count = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange.Response().ReadBody(buffer, sizeof buffer, &count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0);
    // Returning sooner than one wait interval is the evidence that the read did not wait on the
    // connection.
    EXPECT_LT(NmcMillisecondsSince(start), kShortWaitMilliseconds);
    EXPECT_FALSE(exchange.Response().IsConnectionClosed());
}

TEST(NmcStreamResponse, APauseBeforeTheSeparatorLosesNothing)
{
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The first pause falls between the chunk's data and its separator, the second between the CR
    // and the LF. Each outlasts the 100 ms interval, so the reader has to remember how far into
    // the separator it got.
    Exchange exchange({{head + "5\r\nhello"}, {"\r", 300}, {"\n3\r\nabc\r\n0\r\n\r\n", 300}});
    ASSERT_EQ(exchange.ReadHead(), NmcOpStatus::eSUCCESS);
    std::vector<NmcOpStatus::nmcStatus> statuses;
    EXPECT_EQ(exchange.ReadAll(4096, &statuses), "helloabc");
    EXPECT_TRUE(exchange.Response().IsEndOfBody());
    // At least one timeout from the pauses and the final read of the zero chunk, neither of which
    // brings data.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), NmcOpStatus::eERR_SOCK_RECV_TIMEOUT);
}

TEST(NmcStreamResponse, ASizeLineSplitByAWaitGivesATimeoutAndKeepsItsStart)
{
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The size 1a is split after its first digit. If the "1" were lost in the timeout, the
    // remaining "a" would mean 10 bytes and the body would break off after "j".
    Exchange exchange({{head + "1"}, {"a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n", 300}});
    ASSERT_EQ(exchange.ReadHead(), NmcOpStatus::eSUCCESS);
    char buffer[64];
    int count = -1;
    EXPECT_EQ(exchange.Response().ReadBody(buffer, sizeof buffer, &count), NmcOpStatus::eERR_SOCK_RECV_TIMEOUT);
    EXPECT_EQ(count, 0);
    // Reading resumes with the second digit, so the chunk counts 26 bytes and all the letters
    // arrive.
    EXPECT_EQ(exchange.ReadAll(64), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(exchange.Response().IsEndOfBody());
}

TEST(NmcStreamResponse, ReadBodyRefusesBadBuffersAndZeroesWhatItDidNotFill)
{
    Exchange exchange({{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"}});
    ASSERT_EQ(exchange.ReadHead(), NmcOpStatus::eSUCCESS);
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    int count = -1;
    EXPECT_EQ(exchange.Response().ReadBody(nullptr, 4, &count), NmcOpStatus::eERR_NULL_BUFFER_POINTER);
    EXPECT_EQ(exchange.Response().ReadBody(buffer, 0, &count), NmcOpStatus::eERR_INVALID_PARAM);
    // A refused call leaves the buffer alone; the zero filling applies only to reads that are
    // carried out.
    EXPECT_EQ(buffer[0], 'x');
    // A read may time out before the body arrives, so the loop tries again until there is data.
    // None of these reads may be refused as invalid.
    for (int reads = 0; reads < 20 && count <= 0; ++reads)
        EXPECT_NE(exchange.Response().ReadBody(buffer, 5, &count), NmcOpStatus::eERR_INVALID_PARAM);
    ASSERT_EQ(count, 3);
    // With a size of 5 and 3 bytes read, the two bytes left over are zeroed. The sixth lies beyond
    // the given size and keeps its 'x'.
    EXPECT_EQ(std::string(buffer, 6), std::string("abc\0\0x", 6));
}

// A second answer on the same object starts from a clean body state: an
// unfinished chunked body before it leaves no chunk count behind.
TEST(NmcStreamResponse, EveryHeadStartsFromACleanBodyState)
{
    // The handler belongs to the server and may run on a thread of its own, hence the atomic
    // counter, which tells the first connection from the second.
    std::atomic<int> connections(0);
    NmcLoopbackServer server([&](NmcTestConnection& connection) {
        std::string head;
        if (!connection.ReadHead(head))
            return;
        if (++connections == 1) {
            // The chunk size 10 is hexadecimal, so 16 bytes are promised and 3 are sent, leaving
            // 13 outstanding.
            connection.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc");
            // Holding the connection open means that the client leaves in the middle of a chunk,
            // rather than seeing a close that would end the body.
            connection.WaitForClientClose(5000);
        } else {
            // This body has no length and runs until the close. With a stale count of 13, the
            // reader would stop after "0123456789abc" and take "de" for a chunk separator.
            connection.Write("HTTP/1.1 301 Moved\r\n\r\n0123456789abcdefXYZ");
        }
    });
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    NmcStreamResponse response(&connection);
    response.SetWaitInterval(kShortWaitMilliseconds);
    const std::wstring url = NmcWide("http://" + server.HostPort() + "/");
    // Both rounds use the same request, response and connection, so anything the first head left
    // behind would show in the second.
    for (int exchange = 0; exchange < 2; ++exchange) {
        ASSERT_EQ(request.SetURL(url.c_str(), nullptr), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(request.Setup(NmcStreamRequest::eGET, 1, "", "", ""), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(request.Send(), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(response.SetStartTime(NmcClock::Get()->WallSeconds()), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(response.ReadHead(), NmcOpStatus::eSUCCESS);
        char buffer[64];
        int count = 0;
        std::string body;
        for (int reads = 0; reads < 100 && !response.IsConnectionClosed(); ++reads) {
            const NmcOpStatus::nmcStatus status = response.ReadBody(buffer, exchange == 0 ? 3 : 64, &count);
            body.append(buffer, static_cast<size_t>(count));
            // The first round stops once the three bytes are in; more reads would only time out.
            // The check of the status below is skipped for that last read.
            if (exchange == 0 && body.size() == 3)
                break;
            ASSERT_TRUE(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT);
        }
        EXPECT_EQ(body, exchange == 0 ? "abc" : "0123456789abcdefXYZ");
    }
}

struct ContentTypeCase {
    const char* value;
    bool parsed;
    // Type and subtype are expected empty when parsing fails, even if the text before the fault
    // was valid.
    const char* type;
    const char* subtype;
    // The parameters that can be walked afterwards, in the order of the walk. After a failure
    // these are the ones stored before the fault.
    std::vector<std::pair<std::string, std::string>> parameters;
};

TEST(NmcStreamResponse, SplitsContentTypesAsTheTableSays)
{
    // Parameters are walked by name, not in the order of the text, so "b=y; a=..." gives a first.
    // Of two equal names the first value stays. Quotes are kept as part of the value, and a quote
    // left open passes only in the last parameter. Letter case is preserved, and a lone semicolon
    // at the end is accepted, but a missing value or a blank after the equals sign is not.
    const ContentTypeCase cases[] = {
        {"application/x-cmtp; charset=UTF-8", true, "application", "x-cmtp", {{"charset", "UTF-8"}}},
        {"text/plain;charset= x", false, "", "", {}},
        {"text/html", true, "text", "html", {}},
        {"Image/JPEG;", true, "Image", "JPEG", {}},
        {"", false, "", "", {}},
        {"textplain", false, "", "", {}},
        {"text/plain; name", false, "", "", {}},
        {"text/plain; a=", false, "", "", {}},
        {"text/plain; a=\"x; b=y", false, "", "", {{"a", "\"x"}}},
        {"text/plain; b=y; a=\"x", true, "text", "plain", {{"a", "\"x"}, {"b", "y"}}},
        {"text/plain; a=\"q\"; b=y", true, "text", "plain", {{"a", "\"q\""}, {"b", "y"}}},
        {"a/b; n=1; n=2", true, "a", "b", {{"n", "1"}}},
    };
    for (const ContentTypeCase& c : cases) {
        // A fresh object and a used one give the same answer.
        NmcStreamResponse fresh(nullptr);
        NmcStreamResponse used(nullptr);
        // This leaves p and q behind in the object, so a parse that failed to clear old parameters
        // would show in the count. It also shows that both outputs may be null.
        EXPECT_TRUE(used.ParseContentType("x/y; p=1; q=2", nullptr, nullptr));
        for (NmcStreamResponse* response : {&fresh, &used}) {
            std::string type = "untouched";
            std::string subtype = "untouched";
            EXPECT_EQ(response->ParseContentType(c.value, &type, &subtype), c.parsed) << c.value;
            EXPECT_EQ(type, c.type) << c.value;
            EXPECT_EQ(subtype, c.subtype) << c.value;
            EXPECT_EQ(response->GetParameterCount(), static_cast<int>(c.parameters.size())) << c.value;
            // The walk starts over here and has to be begun before NextParameter. Beginning
            // succeeds even when there are no parameters.
            EXPECT_TRUE(response->BeginParameters());
            for (const auto& expected : c.parameters) {
                std::string name;
                std::string value;
                EXPECT_TRUE(response->NextParameter(&name, &value)) << c.value;
                EXPECT_EQ(name, expected.first) << c.value;
                EXPECT_EQ(value, expected.second) << c.value;
            }
            // Past the last parameter both outputs are emptied, not left as they were, so the "x"
            // has to vanish.
            std::string name = "x";
            std::string value = "x";
            EXPECT_FALSE(response->NextParameter(&name, &value)) << c.value;
            EXPECT_EQ(name, "");
            EXPECT_EQ(value, "");
        }
    }
}

}  // namespace
