/*
 * Runs NmcROVA against a fake device on the loopback address and follows a subscription through
 * its life: the request sent, the checks on the HTTP head and on the text up to the session ID,
 * then the events handed to a callback until Unsubscribe. Fixture tests serve an answer first,
 * subscribe, push more stream bytes and then read the recorded calls. SetURL has to come before
 * Subscribe, and a successful Unsubscribe clears the URL again. Events arrive on another thread,
 * so tests wait for a number of calls before they look at them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "NmcPasswordSetting.h"
#include "NmcROVA.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeVendorDevice.h"
#include "support/NmcLineRecorder.h"
#include "support/NmcTestSupport.h"
#include "support/NmcUnreachableDevice.h"
#include "transport/NmcAuthorizationHeader.h"
#include "vendor/NmcROVAImpl.h"

namespace {

// The request body is 38 bytes long, the Content-Length expected below: 18 for the first line with
// its CRLF, 18 for the method line and 2 for the empty line.
const char kBody[] = "Request ROVA/1.0\r\nMethod:Subscribe\r\n\r\n";

// The answer up to its session ID, then the stream held open.
std::string subscribeAnswer(const std::string& sessionID = "S-1")
{
    return NmcFakeVendorDevice::StreamHead() + NmcFakeVendorDevice::SubscribeText(sessionID);
}

// A device that answers the Subscribe on /rova and holds the stream.
class NmcROVATest : public ::testing::Test {
protected:
    // With hold set the connection stays open after these bytes, so Push can add to the stream;
    // without it the device closes, and the client sees the stream end.
    void Answer(const std::string& bytes, bool hold = true) { m_device.Serve("/rova", {{bytes}}, hold); }

    NmcOpStatus::nmcStatus Subscribe()
    {
        // The URL is set on each call because Unsubscribe clears it; a test that subscribes twice
        // through this helper depends on that.
        const NmcOpStatus::nmcStatus status = m_rova.SetURL(NmcWide(m_device.URL("/rova")).c_str());
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        return m_rova.Subscribe(&NmcRecordROVA, &m_recorder, &m_sessionID);
    }

    // Waits for the count of calls, then a little longer to see that no more come.
    std::vector<NmcROVACall> CallsAfter(size_t count)
    {
        // A timeout is a non-fatal failure here, so the vector can hold fewer calls than asked
        // for. Callers assert its size before they index it.
        EXPECT_TRUE(m_recorder.WaitForCount(count));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return m_recorder.Calls();
    }

    // Members are destroyed in reverse order, so m_rova goes before the recorder its callbacks
    // write to and before the device it is connected to. Several tests end while still subscribed,
    // so keep m_rova below both.
    NmcFakeVendorDevice m_device;
    NmcROVARecorder m_recorder;
    NmcROVA m_rova;
    NmcString m_sessionID;
};

TEST_F(NmcROVATest, SendsTheSubscribeRequestAndHandsOutTheSessionID)
{
    Answer(subscribeAnswer("S-1"));
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(m_sessionID.c_str(), L"S-1");
    const NmcTestCMTPRequest request = m_device.LastCMTPRequest();
    // The date differs from run to run, so it is replaced by a fixed letter before the whole head
    // is compared, header order included.
    const std::string head = std::regex_replace(request.http.head, std::regex("Date: [^\r]*\r\n"), "Date: D\r\n");
    EXPECT_EQ(head, "POST /rova HTTP/1.1\r\nHost: 127.0.0.1:" + m_device.URL("").substr(17)
                        + "\r\nConnection: close\r\nDate: D\r\nContent-Type: application/x-cmtp; charset=UTF-8\r\n"
                          "Content-Length: 38\r\n\r\n");
    EXPECT_EQ(request.http.body, kBody);
    EXPECT_TRUE(request.wellFormed);
    NmcString code;
    EXPECT_EQ(m_rova.GetHTTPResultCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"200");
    // A second Subscribe is refused while the first one stands, and the refusal leaves it intact:
    // the Unsubscribe that follows still succeeds.
    EXPECT_EQ(m_rova.Subscribe(&NmcRecordROVA, &m_recorder, &m_sessionID), NmcOpStatus::eERR_ROVA_ALREADY_SUBSCRIBED);
    EXPECT_EQ(m_rova.Unsubscribe(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_rova.Unsubscribe(), NmcOpStatus::eERR_ROVA_NOT_YET_SUBSCRIBED);
    // The URL must be set again.
    EXPECT_EQ(m_rova.Subscribe(&NmcRecordROVA, &m_recorder, &m_sessionID), NmcOpStatus::eERR_URL_NOT_SET);
    // The result code goes away with the URL: the 200 that could be read above is no longer
    // available after Unsubscribe.
    EXPECT_EQ(m_rova.GetHTTPResultCode(&code), NmcOpStatus::eERR_URL_NOT_SET);
}

TEST_F(NmcROVATest, SendsTheAuthorizationLineWhenPasswordsAreSet)
{
    NmcPasswordSetting passwords;
    ASSERT_EQ(passwords.AddPassword(eAUTH_READ, "alice", "pw1"), NmcOpStatus::eSUCCESS);
    std::string authorization;
    // The expected line is made from the same password setting, apart from m_rova, so the test
    // needs no spelled-out credentials text.
    ASSERT_EQ(NmcAuthorizationHeader().MakeHeader(&passwords, &authorization), NmcOpStatus::eSUCCESS);
    Answer(subscribeAnswer());
    ASSERT_EQ(m_rova.SetPasswordInfo(&passwords), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    // Searching for the end of the Content-Type line joined to the authorization line pins the
    // position too: the header must follow directly after it.
    EXPECT_NE(m_device.LastCMTPRequest().http.head.find("charset=UTF-8\r\n" + authorization), std::string::npos);
}

struct HeadCase {
    const char* name;
    std::string head;
    NmcOpStatus::nmcStatus expected;
    bool closed;  // the library closed the connection
};

// The same valid Subscribe text follows each head, so the head alone decides the result. Media
// type and charset are matched without regard to case and may be quoted, while a Content-Length is
// refused even with the right type. Among the failing rows, 401 is the one that leaves the
// connection open.
TEST(NmcROVA, ChecksTheHeadOfTheAnswer)
{
    const std::string text = NmcFakeVendorDevice::SubscribeText("S");
    const HeadCase cases[] = {
        {"a length", "HTTP/1.1 200 OK\r\nContent-Type: application/x-cmtp; charset=UTF-8\r\nContent-Length: 60\r\n\r\n",
         NmcOpStatus::eERR_FOUND_CONTENT_LENGTH_HDR, true},
        {"no type", "HTTP/1.1 200 OK\r\n\r\n", NmcOpStatus::eERR_INVALID_CONTENT_TYPE, true},
        {"no charset", NmcFakeVendorDevice::StreamHead("application/x-cmtp"), NmcOpStatus::eERR_INVALID_CONTENT_TYPE,
         true},
        {"latin-1", NmcFakeVendorDevice::StreamHead("application/x-cmtp; charset=latin-1"),
         NmcOpStatus::eERR_INVALID_CONTENT_TYPE, true},
        {"another type", NmcFakeVendorDevice::StreamHead("text/plain; charset=utf-8"),
         NmcOpStatus::eERR_INVALID_CONTENT_TYPE, true},
        {"quoted capitals", NmcFakeVendorDevice::StreamHead("Application/X-CMTP; Charset=\"UTF-8\""),
         NmcOpStatus::eSUCCESS, false},
        {"401", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n", NmcOpStatus::eERR_AUTH_REQD,
         false},
        {"404", "HTTP/1.1 404 Not Found\r\n\r\n", NmcOpStatus::eERR_HTTP_ERROR, true},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        NmcFakeVendorDevice device;
        device.Serve("/rova", {{c.head + text}}, true);
        NmcROVARecorder recorder;
        NmcROVA rova;
        NmcString session(L"old");
        ASSERT_EQ(rova.SetURL(NmcWide(device.URL("/rova")).c_str()), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(rova.Subscribe(&NmcRecordROVA, &recorder, &session), c.expected);
        // The string started as "old", so a failed Subscribe has to empty it and not just leave it
        // alone.
        EXPECT_STREQ(session.c_str(), c.expected == NmcOpStatus::eSUCCESS ? L"S" : L"");
        // For a row that closes, this waits up to 2000 ms for the device to notice. For the others
        // it watches for 100 ms and expects the condition to stay false, so those rows always take
        // the full 100 ms.
        EXPECT_EQ(NmcWaitUntil([&] { return device.ClosedByClient() == 1; }, c.closed ? 2000 : 100), c.closed);
    }
}

// The failed Subscribe leaves its answer readable: the challenge is the header's value without its
// name, and the result code is the HTTP one.
TEST_F(NmcROVATest, AfterA401TheChallengeIsReadable)
{
    Answer("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n");
    ASSERT_EQ(Subscribe(), NmcOpStatus::eERR_AUTH_REQD);
    NmcString challenge;
    EXPECT_EQ(m_rova.GetAuthChallengeText(&challenge), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(challenge.c_str(), L"Digest realm=\"r\"");
    NmcString code;
    EXPECT_EQ(m_rova.GetHTTPResultCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"401");
    // The URL stays set, so the next Subscribe goes out at once.
    Answer(subscribeAnswer());
    EXPECT_EQ(m_rova.Subscribe(&NmcRecordROVA, &m_recorder, &m_sessionID), NmcOpStatus::eSUCCESS);
}

TEST(NmcROVA, MapsTheResultCodeOfTheAnswer)
{
    const std::pair<const char*, NmcOpStatus::nmcStatus> cases[] = {
        {"200", NmcOpStatus::eSUCCESS},
        {"500", NmcOpStatus::eERR_CMTP_500_INTERNAL_SERVER_ERROR},
        {"501", NmcOpStatus::eERR_CMTP_501_UNSUPPORTED_CHAR_CODE},
        {"600", NmcOpStatus::eERR_CMTP_600_INVALID_PROTOCOL},
        {"602", NmcOpStatus::eERR_CMTP_602_INVALID_MSG_FORMAT},
        {"603", NmcOpStatus::eERR_CMTP_603_INVALID_METHOD},
        {"604", NmcOpStatus::eERR_CMTP_604_INVALID_ARGUMENT},
        {"701", NmcOpStatus::eERR_ROVA_701_TOO_MANY_SUBSCRIPTIONS},
        {"404", NmcOpStatus::eERR_UNKNOWN_CMTP_RESULT_CODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        NmcFakeVendorDevice device;
        // The HTTP head is a good one in each row; what varies is the Result line in the ROVA
        // text. That is why "404" gives an unknown CMTP code here, while an HTTP 404 in the head
        // test gives eERR_HTTP_ERROR.
        device.Serve("/rova", {{NmcFakeVendorDevice::StreamHead() + NmcFakeVendorDevice::SubscribeText("S", c.first)}},
                     true);
        NmcROVARecorder recorder;
        NmcROVA rova;
        NmcString session;
        ASSERT_EQ(rova.SetURL(NmcWide(device.URL("/rova")).c_str()), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(rova.Subscribe(&NmcRecordROVA, &recorder, &session), c.second);
    }
}

// A device that refuses and closes without any session ID: its refusal is the
// report, not the closed stream.
TEST_F(NmcROVATest, ARefusalWithoutSessionIDIsReported)
{
    // The result has to be judged before the missing session ID and the close. With Result:200 the
    // same early close gives eERR_TCP_CONN_CUT, as the "closed" row of TheWaitForTheSessionIDEnds
    // shows.
    Answer(NmcFakeVendorDevice::StreamHead() + "Response ROVA/1.0\r\nResult:701\r\nMethod:Subscribe\r\n", false);
    EXPECT_EQ(Subscribe(), NmcOpStatus::eERR_ROVA_701_TOO_MANY_SUBSCRIPTIONS);
}

// Calls the parser directly, without a device. A session ID may have 1 to 16 characters:
// "0123456789abcdef" has 16 and passes, one more letter makes it too long, and none at all counts
// as no session ID. The syntax rows each spoil one thing before it: the first line, the protocol,
// the method or the Result line.
TEST(NmcROVA, ChecksTheSessionIDAndTheTextBeforeIt)
{
    const std::pair<std::string, NmcOpStatus::nmcStatus> cases[] = {
        {NmcFakeVendorDevice::SubscribeText("0123456789abcdef"), NmcOpStatus::eSUCCESS},
        {NmcFakeVendorDevice::SubscribeText("0123456789abcdefg"), NmcOpStatus::eERR_ROVA_SESSION_ID_TOO_LONG},
        {NmcFakeVendorDevice::SubscribeText(""), NmcOpStatus::eERR_CMTP_NO_SESSION_ID},
        {"Response ROVA/1.0\r\nResult:200\r\nMethod:Subscribe\r\nSession:S\r\n", NmcOpStatus::eERR_CMTP_NO_SESSION_ID},
        {"\r\nResult:200\r\nMethod:Subscribe\r\nSessionID:S\r\n", NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX},
        {"Response SCAP/1.0\r\nResult:200\r\nMethod:Subscribe\r\nSessionID:S\r\n", NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX},
        {"Response ROVA/1.0\r\nResult:200\r\nMethod:Login\r\nSessionID:S\r\n", NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX},
        {"Response ROVA/1.0\r\nMethod:Subscribe\r\nSessionID:S\r\n", NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::wstring session = L"kept";
        EXPECT_EQ(NmcROVAImpl::parseSubscribeResponse(NmcWide(c.first), &session), c.second);
        // A value is promised for success alone, and there it must replace "kept". What the output
        // holds after an error is not checked, so callers should not build on this test for that.
        if (c.second == NmcOpStatus::eSUCCESS) {
            EXPECT_EQ(session, L"0123456789abcdef");
        }
    }
}


// The wait for the session-ID line ends: after the response timeout, when the
// device closes, or after 4096 bytes without it; the connection is closed each time.
TEST(NmcROVA, TheWaitForTheSessionIDEnds)
{
    // A good head and Result:200 keep the earlier checks from ending the wait, so each row ends
    // for the reason it names.
    const std::string partial = NmcFakeVendorDevice::StreamHead() + "Response ROVA/1.0\r\nResult:200\r\n";
    struct WaitCase {
        const char* name;
        std::string answer;
        bool hold;
        NmcOpStatus::nmcStatus expected;
    } cases[] = {
        {"timeout", partial, true, NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED},
        {"closed", partial, false, NmcOpStatus::eERR_TCP_CONN_CUT},
        {"too long", partial + std::string(5000, 'x'), true, NmcOpStatus::eERR_CMTP_NO_SESSION_ID},
    };
    // In the "too long" row the 5000 characters contain no line end and exceed the bound of 4096
    // bytes. Its status differs from that of the timeout row, so the test can tell which limit
    // ended the wait.
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        NmcFakeVendorDevice device;
        device.Serve("/rova", {{c.answer}}, c.hold);
        NmcROVARecorder recorder;
        NmcROVA rova;
        NmcString session;
        // Kept small so that the timeout row can finish within the 3500 ms allowed below.
        ASSERT_EQ(rova.SetHTTPResponseTimeoutValue(1), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(rova.SetURL(NmcWide(device.URL("/rova")).c_str()), NmcOpStatus::eSUCCESS);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(rova.Subscribe(&NmcRecordROVA, &recorder, &session), c.expected);
        EXPECT_LT(NmcMillisecondsSince(start), 3500);
        // When hold is false the device itself ends the connection, so a close by the client is
        // checked for the other rows only.
        if (c.hold) {
            EXPECT_TRUE(NmcWaitUntil([&] { return device.ClosedByClient() == 1; }));
        }
        // A Subscribe that fails reports through its return value alone; the callback must not be
        // called as well.
        EXPECT_TRUE(recorder.Calls().empty());
    }
}

TEST_F(NmcROVATest, DeliversTheEventsThatCameWithTheSessionIDFirst)
{
    // These events are served in one piece with the session ID, so Subscribe may already have read
    // them while looking for it. They must be passed on to the delivery of events, ahead of
    // anything read later, or the first two calls would be missing.
    Answer(subscribeAnswer() + "Event:START=x\r\nEvent:LAST=7\r\n");
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    m_device.Push("Event:WARNING=abc\r\nEvent:Unknown=1\r\n");
    const std::vector<NmcROVACall> calls = CallsAfter(4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].type, 0);
    // START has no value, so its "x" is dropped, while LAST keeps its "7".
    EXPECT_EQ(calls[0].value, L"");
    EXPECT_EQ(calls[1].type, 1);
    EXPECT_EQ(calls[1].value, L"7");
    EXPECT_EQ(calls[2].type, 2);
    EXPECT_EQ(calls[2].value, L"abc");
    // An unlisted event is delivered as type 9 with eSUCCESS. The end of the stream is reported as
    // type 9 too, so a callback has to look at the status to tell them apart.
    EXPECT_EQ(calls[3].type, 9);
    for (const NmcROVACall& call : calls)
        EXPECT_EQ(call.status, NmcOpStatus::eSUCCESS);
}

// A line and a UTF-8 character that arrive in two pieces come out whole, once.
TEST_F(NmcROVATest, JoinsALineAndACharacterSplitAcrossPieces)
{
    Answer(subscribeAnswer());
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    m_device.Push("Event:WARN");
    // The pauses let the client read each piece by itself. Without them the pieces could arrive in
    // one read, and nothing would have to be joined.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The bytes C3 and A9 together are one character in UTF-8, U+00E9, and the cut falls between
    // them. Decoding each piece separately would damage it, so the half character has to be kept
    // until the rest arrives.
    m_device.Push("ING=abc\r\nEvent:AVTEvent=caf\xC3");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_device.Push("\xA9\r\n");
    const std::vector<NmcROVACall> calls = CallsAfter(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].type, 2);
    EXPECT_EQ(calls[0].value, L"abc");
    EXPECT_EQ(calls[1].type, 4);
    EXPECT_EQ(calls[1].value, L"caf\u00e9");
}

TEST_F(NmcROVATest, AnEmptyLineEndsTheStream)
{
    Answer(subscribeAnswer());
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    // One START follows the empty line in the same piece and another comes in a later piece.
    // Neither may be delivered, so the count stays at two: LAST and the report of the end.
    m_device.Push("Event:LAST=1\r\n\r\nEvent:START\r\n");
    m_device.Push("Event:START\r\n");
    const std::vector<NmcROVACall> calls = CallsAfter(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].type, 9);
    EXPECT_EQ(calls[1].value, L"");
    EXPECT_EQ(calls[1].status, NmcOpStatus::eERR_FOUND_END_OF_ROVA_INFO);
    // Still subscribed until Unsubscribe.
    EXPECT_EQ(m_rova.Subscribe(&NmcRecordROVA, &m_recorder, &m_sessionID), NmcOpStatus::eERR_ROVA_ALREADY_SUBSCRIBED);
    EXPECT_EQ(m_rova.Unsubscribe(), NmcOpStatus::eSUCCESS);
}

TEST_F(NmcROVATest, TheDeviceClosingGivesOneCallback)
{
    Answer(subscribeAnswer());
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    // "Event:Audio" has no line end when the stream closes. The unfinished line is dropped, not
    // parsed, so the second call is the report of the cut connection.
    m_device.Push("Event:BufferInfo=80\r\nEvent:Audio");
    m_device.EndStream();
    const std::vector<NmcROVACall> calls = CallsAfter(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].type, 5);
    EXPECT_EQ(calls[1].type, 9);
    EXPECT_EQ(calls[1].status, NmcOpStatus::eERR_TCP_CONN_CUT);
}

TEST_F(NmcROVATest, ALineBeyondTheBoundIsDroppedAndReportedOnce)
{
    Answer(subscribeAnswer());
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    // The line has 200011 bytes before its CRLF: 11 for "Event:LAST=" and twice 100000 for the
    // value.
    m_device.Push("Event:LAST=" + std::string(100000, 'v'));
    // The second half belongs to the line already being dropped. It must be skipped up to its CRLF
    // without another report, and parsing has to start afresh after that, so that LAST=2 arrives
    // as a normal event.
    m_device.Push(std::string(100000, 'v') + "\r\nEvent:LAST=2\r\n");
    const std::vector<NmcROVACall> calls = CallsAfter(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].status, NmcOpStatus::eERR_INCORRECT_CMTP_ARG_SYNTAX);
    EXPECT_EQ(calls[1].value, L"2");
}

// Events that come while suspended are lost; later ones arrive, also on a new
// subscription after one that was suspended when it ended.
TEST_F(NmcROVATest, SuspendDropsEventsAndResumeDeliversLaterOnes)
{
    Answer(subscribeAnswer());
    // The second round shows that a suspension does not carry over to a new subscription. The
    // recorder keeps the calls of both rounds, so "before" is 0 and then 2, and the second round
    // looks at calls 2 and 3.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t before = m_recorder.Calls().size();
        ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
        m_device.Push("Event:LAST=a\r\n");
        ASSERT_TRUE(m_recorder.WaitForCount(before + 1));
        EXPECT_EQ(m_rova.SuspendROVAInfo(), NmcOpStatus::eSUCCESS);
        // Suspending again succeeds, and the single Resume below ends it: suspensions are not
        // counted.
        EXPECT_EQ(m_rova.SuspendROVAInfo(), NmcOpStatus::eSUCCESS);
        m_device.Push("Event:LAST=b\r\n");
        // Gives the client time to read "b" while still suspended. If Resume came too soon, "b"
        // could be delivered and the count would be wrong.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(m_rova.ResumeROVAInfo(), NmcOpStatus::eSUCCESS);
        m_device.Push("Event:LAST=c\r\n");
        const std::vector<NmcROVACall> calls = CallsAfter(before + 2);
        ASSERT_EQ(calls.size(), before + 2);
        EXPECT_EQ(calls[before].value, L"a");
        EXPECT_EQ(calls[before + 1].value, L"c");
        // Suspended at the end of the first round.
        EXPECT_EQ(m_rova.SuspendROVAInfo(), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(m_rova.Unsubscribe(), NmcOpStatus::eSUCCESS);
    }
}

TEST_F(NmcROVATest, UnsubscribeEndsASilentStreamAtOnce)
{
    Answer(subscribeAnswer());
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    // Lets the event thread settle into its wait for data. Unsubscribe must then break that wait
    // and not sit it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_rova.Unsubscribe(), NmcOpStatus::eSUCCESS);
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
    EXPECT_TRUE(NmcWaitUntil([&] { return m_device.ClosedByClient() == 1; }));
    // An end asked for by the caller is not reported to the callback, unlike a close by the
    // device, which gives one call.
    EXPECT_TRUE(m_recorder.Calls().empty());
}

// The callback runs on the event thread, which cannot wait for its own end. Unsubscribe therefore
// returns an error there and leaves the subscription in place, so the later call from the test's
// thread still finds one to end.
TEST_F(NmcROVATest, UnsubscribeFromTheCallbackIsRefusedAtOnce)
{
    Answer(subscribeAnswer());
    // The value -1 means the hook has not run yet. It is atomic because the event thread writes it
    // while the test polls it.
    std::atomic<int> status(-1);
    m_recorder.hook = [&] { status = m_rova.Unsubscribe(); };
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    m_device.Push("Event:START\r\n");
    EXPECT_TRUE(NmcWaitUntil([&] { return status.load() != -1; }));
    EXPECT_EQ(status.load(), NmcOpStatus::eERR_STOPPING_ROVA_EVENT_THREAD);
    m_recorder.hook = nullptr;
    EXPECT_EQ(m_rova.Unsubscribe(), NmcOpStatus::eSUCCESS);
}

TEST(NmcROVA, ChecksItsArguments)
{
    NmcROVA rova;
    NmcString session;
    NmcROVARecorder recorder;
    EXPECT_EQ(rova.SetURL(nullptr), NmcOpStatus::eERR_NULL_URL);
    EXPECT_EQ(rova.SetURL(L"ftp://127.0.0.1/rova"), NmcOpStatus::eERR_UNKNOWN_URL_SCHEME);
    // Neither rejected URL was stored, so the object still counts as having none.
    EXPECT_EQ(rova.Subscribe(&NmcRecordROVA, &recorder, &session), NmcOpStatus::eERR_URL_NOT_SET);
    EXPECT_EQ(rova.Unsubscribe(), NmcOpStatus::eERR_ROVA_NOT_YET_SUBSCRIBED);
    NmcString challenge;
    EXPECT_EQ(rova.GetAuthChallengeText(&challenge), NmcOpStatus::eERR_NO_HTTP_CHALLENGE);
    // Without a thread only the object's flag changes.
    EXPECT_EQ(rova.SuspendROVAInfo(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(rova.ResumeROVAInfo(), NmcOpStatus::eSUCCESS);
}

TEST(NmcROVA, ARefusedConnectOnTheLocalNetworkRemovesTheDevice)
{
    NmcUnreachableDevice device;
    NmcROVA rova(L"uuid:a");
    NmcROVARecorder recorder;
    NmcString session;
    ASSERT_EQ(rova.SetURL(NmcWide(device.URL("/rova")).c_str()), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(rova.Subscribe(&NmcRecordROVA, &recorder, &session), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
    // The failed connect has an effect beyond its status: the device is gone from the table
    // afterwards.
    EXPECT_EQ(device.TableCount(), 0u);
    EXPECT_TRUE(device.Removed());
    // The URL stays set for another try.
    EXPECT_EQ(rova.Subscribe(&NmcRecordROVA, &recorder, &session), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
}

}  // namespace
