/*
 * Sends uploads over loopback sockets and checks both the bytes that reach the server and the
 * statuses that come back. A test sets the URL and, where needed, the length, type and password
 * list, then calls Write until the declared length is reached; the Write that completes the body
 * also brings the answer's code. The server runs beside the test, so its record of head and body
 * is shared through a mutex and an atomic count, and tests poll where nothing else shows that the
 * bytes have arrived. The last test uses a gateway rig in mobile mode instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unistd.h>

#include "NmcPOSTContents.h"
#include "NmcPasswordSetting.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcStreamTestSupport.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcAuthorizationHeader.h"

namespace {

// An upload server: it reads the head, then body bytes up to answerAfter (all of
// them when negative), answers, and reads on until the client closes, counting
// every body byte it got.
class UploadServer {
public:
    // answerAfter picks the moment of the answer: -1 waits for the length the head declares, while
    // 0 answers as soon as the head is in, which the early 401 and the length of 3000000000
    // without a body need.
    UploadServer(std::string answer, long answerAfter = -1)
        : m_answer(std::move(answer)),
          m_answerAfter(answerAfter),
          m_bodyBytes(0),
          m_server([this](NmcTestConnection& connection) { serve(connection); })
    {
    }

    std::string URL(const std::string& path) const { return "http://" + m_server.HostPort() + path; }
    std::string Head() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_head;
    }
    std::string Body() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_body;
    }
    long BodyBytes() const { return m_bodyBytes.load(); }
    int Connections() const { return m_server.Accepted(); }
    std::string HostPort() const { return m_server.HostPort(); }

private:
    // Stores the head and the awaited body bytes before it writes the answer, so a test whose
    // Write came back with a code can read them without polling.
    void serve(NmcTestConnection& connection)
    {
        std::string head;
        if (!connection.ReadHead(head))
            return;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_head = head;
        }
        // The search is case-sensitive and relies on header names in capitals. The 16 skips name,
        // colon and space; atol then stops at the carriage return, and a head without the line
        // counts as length 0.
        const size_t at = head.find("CONTENT-LENGTH: ");
        const long length = at == std::string::npos ? 0 : atol(head.c_str() + at + 16);
        const long before = m_answerAfter < 0 ? length : m_answerAfter;
        std::string body;
        if (before > 0 && !connection.ReadExactly(static_cast<size_t>(before), body))
            return;
        record(body);
        connection.Write(m_answer);
        // Reading goes on past the declared length, so surplus bytes from the client would show up
        // in the count instead of staying unread in the socket.
        while (connection.ReadExactly(1, body))
            record(body);
    }
    void record(const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The bytes are appended before the count grows, so a test that has seen BodyBytes reach a
        // number finds at least that many bytes in Body.
        m_body += bytes;
        m_bodyBytes += static_cast<long>(bytes.size());
    }

    std::string m_answer;
    long m_answerAfter;
    mutable std::mutex m_lock;  // guards m_head and m_body
    std::string m_head;
    std::string m_body;
    std::atomic<long> m_bodyBytes;
    // Declared last so that it is built after the lock, strings and counter that serve uses, and
    // destroyed before them.
    NmcLoopbackServer m_server;
};

const char kCreated[] = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";

// Repeats 'A' to 'W' with a period of 23. Offset 12500 holds 'L' (12500 % 23 = 11), so a second
// half sent from the wrong place would not compare equal.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + i % 23);
    return bytes;
}

TEST(NmcPOSTContents, WritesTheHeadInCapitalsWithAnEmptyTypeAndALargeLength)
{
    UploadServer server(kCreated, 0);
    NmcPOSTContents upload;
    ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/upload/a?id=7")).c_str()), NmcOpStatus::eSUCCESS);
    // Larger than 2147483647, so a length formatted as a signed 32-bit number would come out
    // negative in the head.
    ASSERT_EQ(upload.SetContentLength(3000000000u), NmcOpStatus::eSUCCESS);
    NmcString code;
    // A call with no bytes still connects and sends the head. With the whole body outstanding it
    // may return before the server has stored that head, hence the poll below.
    const NmcOpStatus::nmcStatus status = upload.Write(nullptr, 0, &code);
    ASSERT_TRUE(NmcWaitUntil([&] { return !server.Head().empty(); }));
    EXPECT_EQ(server.Head(), "POST /upload/a?id=7 HTTP/1.1\r\nHOST: " + server.HostPort()
                                 + "\r\nCONTENT-TYPE: \r\nCONTENT-LENGTH: 3000000000\r\n\r\n");
    // The server may answer before or after the look for an early answer.
    EXPECT_TRUE(status == NmcOpStatus::eSUCCESS) << status;
    EXPECT_EQ(upload.WriteEnd(), NmcOpStatus::eSUCCESS);
}

TEST(NmcPOSTContents, CarriesTheAuthorizationLineOnlyWhileAListIsSet)
{
    NmcPasswordSetting passwords;
    ASSERT_EQ(passwords.AddPassword(eAUTH_READ, "alice", "pw1"), NmcOpStatus::eSUCCESS);
    std::string line;
    // The line is inserted below without a separator, directly before the blank line, so it has to
    // bring its own line end.
    ASSERT_EQ(NmcAuthorizationHeader().MakeHeader(&passwords, &line), NmcOpStatus::eSUCCESS);
    ASSERT_NE(line, "");
    struct Case {
        const char* name;
        int setting;  // 0 none, 1 the list, 2 the list then null, 3 the list then cancelled
        bool expected;
    };
    const Case cases[] = {{"none", 0, false}, {"list", 1, true}, {"null", 2, false}, {"cancelled", 3, false}};
    for (const Case& c : cases) {
        UploadServer server(kCreated);
        NmcPOSTContents upload;
        ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/u")).c_str()), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(upload.SetContentType(L"audio/mpeg"), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(upload.SetContentLength(3), NmcOpStatus::eSUCCESS);
        if (c.setting > 0) {
            EXPECT_EQ(upload.SetPasswordInfo(&passwords), NmcOpStatus::eSUCCESS);
        }
        if (c.setting == 2) {
            EXPECT_EQ(upload.SetPasswordInfo(nullptr), NmcOpStatus::eSUCCESS);
        }
        if (c.setting == 3) {
            EXPECT_EQ(upload.CancelPasswordInfo(), NmcOpStatus::eSUCCESS);
        }
        NmcString code;
        EXPECT_EQ(upload.Write("abc", 3, &code), NmcOpStatus::eSUCCESS) << c.name;
        EXPECT_STREQ(code.c_str(), L"201") << c.name;
        const std::string expected = "POST /u HTTP/1.1\r\nHOST: " + server.HostPort()
                                     + "\r\nCONTENT-TYPE: audio/mpeg\r\nCONTENT-LENGTH: 3\r\n"
                                     + (c.expected ? line : "") + "\r\n";
        EXPECT_EQ(server.Head(), expected) << c.name;
    }
}

TEST(NmcPOSTContents, SendsTheBodyInOneCallOrInTwo)
{
    const std::string body = pattern(25000);
    for (int calls = 1; calls <= 2; ++calls) {
        UploadServer server(kCreated);
        NmcPOSTContents upload;
        ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/u")).c_str()), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(upload.SetContentLength(25000), NmcOpStatus::eSUCCESS);
        NmcString code;
        if (calls == 1) {
            EXPECT_EQ(upload.Write(body.data(), 25000, &code), NmcOpStatus::eSUCCESS);
        } else {
            // Half the body leaves 12500 bytes open, so this call succeeds with an empty code; the
            // server holds its answer back until it has read all 25000.
            EXPECT_EQ(upload.Write(body.data(), 12500, &code), NmcOpStatus::eSUCCESS);
            EXPECT_STREQ(code.c_str(), L"");
            EXPECT_EQ(upload.Write(body.data() + 12500, 12500, &code), NmcOpStatus::eSUCCESS);
        }
        EXPECT_STREQ(code.c_str(), L"201") << calls;
        EXPECT_TRUE(NmcWaitUntil([&] { return server.BodyBytes() == 25000; })) << calls;
        EXPECT_EQ(server.Body(), body) << calls;
        EXPECT_EQ(upload.WriteEnd(), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST(NmcPOSTContents, AnEarly401StopsTheUploadWithItsChallenge)
{
    UploadServer server("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: X-AV-CAS realm=\"media\"\r\n"
                        "Content-Length: 0\r\n\r\n",
                        0);
    // The body has to be much larger than the socket buffers can hold: a small one could be sent
    // whole before the 401 is noticed, and the last check would fail.
    const unsigned int length = 8u << 20;
    const std::string body = pattern(length);
    NmcPOSTContents upload;
    ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/u")).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(upload.SetContentLength(length), NmcOpStatus::eSUCCESS);
    NmcString challenge;
    EXPECT_EQ(upload.GetAuthChallengeText(&challenge), NmcOpStatus::eERR_NO_HTTP_CHALLENGE);
    NmcString code;
    EXPECT_EQ(upload.Write(body.data(), length, &code), NmcOpStatus::eERR_AUTH_REQD);
    EXPECT_STREQ(code.c_str(), L"401");
    EXPECT_EQ(upload.GetAuthChallengeText(&challenge), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(challenge.c_str(), L"X-AV-CAS realm=\"media\"");
    EXPECT_EQ(upload.GetAuthChallengeText(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(upload.WriteEnd(), NmcOpStatus::eSUCCESS);
    EXPECT_LT(server.BodyBytes(), static_cast<long>(length));
}

TEST(NmcPOSTContents, A500IsAFailureOnlyWithoutAnOutput)
{
    for (const bool output : {true, false}) {
        UploadServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
        NmcPOSTContents upload;
        ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/u")).c_str()), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(upload.SetContentLength(4), NmcOpStatus::eSUCCESS);
        NmcString code;
        // With an output the caller can see the 500 for itself, so the exchange counts as done;
        // without one the status has to carry the failure.
        EXPECT_EQ(upload.Write("data", 4, output ? &code : nullptr),
                  output ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_HTTP_ERROR);
        EXPECT_STREQ(code.c_str(), output ? L"500" : L"");
    }
    UploadServer server("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
    NmcPOSTContents upload;
    ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/u")).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(upload.SetContentLength(4), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(upload.Write("data", 4, nullptr), NmcOpStatus::eERR_AUTH_REQD);
}

TEST(NmcPOSTContents, ContentLengthZeroWaitsForTheAnswer)
{
    UploadServer server(kCreated);
    NmcPOSTContents upload;
    ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/u")).c_str()), NmcOpStatus::eSUCCESS);
    NmcString code;
    // No length was set, so it counts as 0 and this empty call already completes the body. The
    // same call in the first test leaves bytes outstanding and may return without a code.
    EXPECT_EQ(upload.Write(nullptr, 0, &code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"201");
}

TEST(NmcPOSTContents, BytesBeyondTheLengthAreRefusedAndNothingIsSent)
{
    UploadServer server(kCreated);
    NmcPOSTContents upload;
    ASSERT_EQ(upload.SetURL(NmcWide(server.URL("/u")).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(upload.SetContentLength(10), NmcOpStatus::eSUCCESS);
    NmcString code;
    // The size is checked before anything is opened: 11 bytes against a length of 10 fail without
    // a connection.
    EXPECT_EQ(upload.Write("0123456789X", 11, &code), NmcOpStatus::eERR_INVALID_PARAM);
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(upload.Write("01234", 5, &code), NmcOpStatus::eSUCCESS);
    // 5 sent plus 6 exceeds 10, so the call is refused whole; it neither sends its first five
    // bytes nor uses up the remainder, as the next call shows.
    EXPECT_EQ(upload.Write("56789X", 6, &code), NmcOpStatus::eERR_INVALID_PARAM);
    EXPECT_EQ(upload.Write("56789", 5, &code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"201");
    EXPECT_TRUE(NmcWaitUntil([&] { return server.BodyBytes() == 10; }));
    EXPECT_EQ(server.Body(), "0123456789");
    EXPECT_EQ(upload.Write("X", 1, &code), NmcOpStatus::eERR_INVALID_PARAM);
    // The length is used up as well, so this also fixes the order of the checks: the null buffer
    // is reported ahead of the surplus byte.
    EXPECT_EQ(upload.Write(nullptr, 1, &code), NmcOpStatus::eERR_NULL_BUFFER_POINTER);
}

TEST(NmcPOSTContents, RefusesBadURLsAndTypesThatWouldEndALine)
{
    NmcPOSTContents upload;
    EXPECT_EQ(upload.SetURL(nullptr), NmcOpStatus::eERR_NULL_URL);
    // A line break copied into the head would start a header line of its own. For the type, a lone
    // newline at the end is enough to be refused.
    EXPECT_EQ(upload.SetURL(L"http://127.0.0.1:1/a\r\nX-Injected: 1"), NmcOpStatus::eERR_INVALID_URL);
    EXPECT_EQ(upload.SetContentType(L"text/plain\r\nX-Injected: 1"), NmcOpStatus::eERR_INVALID_PARAM);
    EXPECT_EQ(upload.SetContentType(L"text/plain\n"), NmcOpStatus::eERR_INVALID_PARAM);
    EXPECT_EQ(upload.SetContentType(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    unsigned short port = 0;
    close(NmcMakeLoopbackSocket(&port));
    ASSERT_EQ(upload.SetURL(NmcWide("http://127.0.0.1:" + std::to_string(port) + "/u").c_str()),
              NmcOpStatus::eSUCCESS);
    ASSERT_EQ(upload.SetContentLength(1), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(upload.Write("x", 1, nullptr), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
}

TEST(NmcPOSTContents, InMobileModeTheUploadGoesThroughTheGateway)
{
    NmcMobileModeRig rig({{kCreated}}, true);
    NmcPOSTContents upload;
    ASSERT_EQ(upload.SetURL(L"http://192.168.0.4/upload"), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(upload.SetContentLength(3), NmcOpStatus::eSUCCESS);
    NmcString code;
    EXPECT_EQ(upload.Write("abc", 3, &code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"201");
    EXPECT_EQ(rig.Session().logins, 1);
    ASSERT_TRUE(NmcWaitUntil([&] { return !rig.Gateway().LastRequest().empty(); }));
    // The head still names the target and not the gateway, with port 80 written out although the
    // URL leaves it out.
    EXPECT_EQ(rig.Gateway().LastRequest(),
              "POST /upload HTTP/1.1\r\nHOST: 192.168.0.4:80\r\nCONTENT-TYPE: \r\nCONTENT-LENGTH: 3\r\n\r\n");
}

}  // namespace
