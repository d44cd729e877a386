/*
 * Plays URLs from scripted loopback servers and checks both ends: the exact request text that
 * reaches the server, and the body, status and header values that the caller gets back. A test
 * usually sets a URL, adds seek or header options, plays and then reads. Several tests keep one
 * playback over many plays, so the order of their calls matters: whether anything changed since
 * the last response decides if the next play sends a request. The servers' connection counts show
 * which plays did. Later tests put a gateway, a table of devices or a SCAP session in front of the
 * play.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "NmcCallbackMessage.h"
#include "NmcLocalPlayback.h"
#include "NmcPasswordSetting.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeCMTPPeer.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcStreamTestSupport.h"
#include "support/NmcTestSupport.h"
#include "support/NmcUnreachableDevice.h"
#include "transport/NmcAuthorizationHeader.h"

namespace {

// The ten body bytes all differ, so a read that skips or repeats a byte shows in the compared
// text.
const char kTen[] = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";

// Makes a single Read call and returns the bytes it counted. A count that stays negative becomes
// an empty string, so a failed read and the end of a body look the same in the text; pass status
// to tell them apart.
std::string readOnce(NmcLocalPlayback& playback, int size, NmcOpStatus::nmcStatus* status = nullptr,
                     int retryCount = 5)
{
    std::vector<char> buffer(static_cast<size_t>(size));
    int count = -1;
    const NmcOpStatus::nmcStatus result = playback.Read(buffer.data(), size, &count, retryCount);
    if (status != nullptr)
        *status = result;
    return std::string(buffer.data(), static_cast<size_t>(count < 0 ? 0 : count));
}

// The request lines a play sends after "Connection: close".
std::string sentLines(const NmcScriptedServer& server)
{
    const std::string head = server.LastRequest();
    const std::string marker = "Connection: close\r\n";
    const size_t at = head.find(marker);
    // Without the marker the whole head is returned, so the comparison fails and prints the full
    // request instead of an empty string. For a head that ends in "Connection: close", "Range:
    // bytes=1000-" and the empty line, the result starts at "Range".
    return at == std::string::npos ? head : head.substr(at + marker.size());
}

// One row of the header test. The before function runs after SetURL and ahead of Play, and lines
// is compared as one text, so the order of the headers counts as much as their content.
struct HeaderCase {
    const char* name;
    std::function<void(NmcLocalPlayback&)> before;
    std::string lines;  // the request's lines after "Connection: close", empty line included
};

// Each row sets options and then checks the complete request, so a header too many, one missing or
// a changed order fails the row.
TEST(NmcLocalPlayback, SendsTheHeadersItsSettingsCallFor)
{
    NmcPasswordSetting passwords;
    ASSERT_EQ(passwords.AddPassword(eAUTH_READ, "alice", "pw1"), NmcOpStatus::eSUCCESS);
    // The expected line is computed from the same password settings that the playback gets, so the
    // row checks that it is sent and where it stands. The text must bring its own line end,
    // because the row adds just the closing empty line.
    std::string authorization;
    ASSERT_EQ(NmcAuthorizationHeader().MakeHeader(&passwords, &authorization), NmcOpStatus::eSUCCESS);
    // The fields are hours, minutes, seconds and milliseconds. Only the milliseconds are padded,
    // to three digits, so {1, 2, 3, 4} is sent as 1:2:3.004.
    const positionInTime_t time = {1, 2, 3, 4};
    const uint64_t offset = 1000;
    const HeaderCase cases[] = {
        {"no option", [](NmcLocalPlayback&) {}, "\r\n"},
        {"byte seek", [&](NmcLocalPlayback& p) { EXPECT_EQ(p.SeekByByte(&offset), NmcOpStatus::eSUCCESS); },
         "Range: bytes=1000-\r\n\r\n"},
        {"time seek", [&](NmcLocalPlayback& p) { EXPECT_EQ(p.SeekByTime(&time, nullptr), NmcOpStatus::eSUCCESS); },
         "X-Seek-Range: npt=1:2:3.004-\r\nTimeSeekRange.dlna.org: npt=1:2:3.004-\r\n\r\n"},
        {"time and byte seek",
         [&](NmcLocalPlayback& p) { EXPECT_EQ(p.SeekByTime(&time, &offset), NmcOpStatus::eSUCCESS); },
         "Range: bytes=1000-\r\nX-Seek-Range: npt=1:2:3.004-\r\nTimeSeekRange.dlna.org: npt=1:2:3.004-\r\n\r\n"},
        {"60 minutes",
         [](NmcLocalPlayback& p) {
             // 60 minutes and 1000 milliseconds are each the first value out of range. Both calls
             // are refused and leave no position behind, which is why the row expects no seek
             // line.
             const positionInTime_t wrong = {0, 60, 0, 0};
             EXPECT_EQ(p.SeekByTime(&wrong, nullptr), NmcOpStatus::eERR_INVALID_TIME_VALUE);
             const positionInTime_t ms = {0, 0, 0, 1000};
             EXPECT_EQ(p.SeekByTime(&ms, nullptr), NmcOpStatus::eERR_INVALID_TIME_VALUE);
         },
         "\r\n"},
        {"speed, features, session and connection",
         [](NmcLocalPlayback& p) {
             // The setters run in the reverse of the expected header order: the request has a
             // fixed order of speed, features, session, connection, whatever the order of the
             // calls. A negative ID is valid and keeps its sign.
             EXPECT_EQ(p.SetConnectionID(-3), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetROVASessionID(L"s-1"), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetDLNAContentFeatures(), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetDLNAPlaySpeed(L"2"), NmcOpStatus::eSUCCESS);
         },
         "PlaySpeed.dlna.org: speed=2\r\ngetContentFeatures.dlna.org: 1\r\nX-Rova-SessionID: s-1\r\n"
         "X-AV-CMS-Connection-Info: id=-3\r\n\r\n"},
        {"cancelled again",
         [](NmcLocalPlayback& p) {
             // All four options are set first, so the empty result shows that each cancel takes
             // its own line away again.
             EXPECT_EQ(p.SetConnectionID(1), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetROVASessionID(L"s"), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetDLNAContentFeatures(), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetDLNAPlaySpeed(L"2"), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.CancelConnectionID(), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.CancelROVASessionID(), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.CancelDLNAContentFeatures(), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.CancelDLNAPlaySpeed(), NmcOpStatus::eSUCCESS);
         },
         "\r\n"},
        {"authorization",
         [&](NmcLocalPlayback& p) {
             // Combined with a byte seek to fix the place of the authorization line, which comes
             // after Range.
             EXPECT_EQ(p.SeekByByte(&offset), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetPasswordInfo(&passwords), NmcOpStatus::eSUCCESS);
         },
         "Range: bytes=1000-\r\n" + authorization + "\r\n"},
        {"authorization cancelled",
         [&](NmcLocalPlayback& p) {
             EXPECT_EQ(p.SetPasswordInfo(&passwords), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.CancelPasswordInfo(), NmcOpStatus::eSUCCESS);
         },
         "\r\n"},
        {"line ends refused",
         [](NmcLocalPlayback& p) {
             // A valid speed is stored first so that the row can show what a refused call does:
             // the old value stays, and the request still says speed=1. Either line end character
             // is enough for a refusal, at the end of a value or inside it, while null has a
             // status of its own.
             EXPECT_EQ(p.SetDLNAPlaySpeed(L"1"), NmcOpStatus::eSUCCESS);
             EXPECT_EQ(p.SetDLNAPlaySpeed(L"2\r\nX-Injected: 1"), NmcOpStatus::eERR_INVALID_PARAM);
             EXPECT_EQ(p.SetDLNAPlaySpeed(L"2\n"), NmcOpStatus::eERR_INVALID_PARAM);
             EXPECT_EQ(p.SetROVASessionID(L"s\rX"), NmcOpStatus::eERR_INVALID_PARAM);
             EXPECT_EQ(p.SetDLNAPlaySpeed(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
         },
         "PlaySpeed.dlna.org: speed=1\r\n\r\n"},
    };
    for (const HeaderCase& c : cases) {
        // Server and playback are new for each row, so an option set by one row cannot reach the
        // next.
        NmcScriptedServer server({{kTen}});
        NmcLocalPlayback playback;
        ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/media/a.mp3")).c_str()), NmcOpStatus::eSUCCESS);
        c.before(playback);
        EXPECT_EQ(playback.Play(), NmcOpStatus::eSUCCESS) << c.name;
        EXPECT_EQ(server.LastRequest(), "GET /media/a.mp3 HTTP/1.1\r\nHost: " + server.HostPort()
                                            + "\r\nConnection: close\r\n" + c.lines)
            << c.name;
    }
}

// Follows one playback through four requests. The byte offset is kept from play to play until a
// time seek replaces it, while the time position is gone after the play that sent it.
TEST(NmcLocalPlayback, TheByteOffsetStaysWhileTheTimePositionIsUsedOnce)
{
    NmcScriptedServer server({{kTen}});
    NmcLocalPlayback playback;
    ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    const uint64_t offset = 1000;
    const positionInTime_t time = {0, 0, 5, 0};
    ASSERT_EQ(playback.SeekByByte(&offset), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(sentLines(server), "Range: bytes=1000-\r\n\r\n");
    // Changing the connection ID makes the next play send a new request. Without some change it
    // would go on with the response it already has, and there would be no second request to look
    // at.
    ASSERT_EQ(playback.SetConnectionID(7), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(sentLines(server), "Range: bytes=1000-\r\nX-AV-CMS-Connection-Info: id=7\r\n\r\n");
    // The null byte offset clears the 1000 set earlier, so this request has the two time lines and
    // no Range line.
    ASSERT_EQ(playback.SeekByTime(&time, nullptr), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(sentLines(server), "X-Seek-Range: npt=0:0:5.000-\r\nTimeSeekRange.dlna.org: npt=0:0:5.000-\r\n"
                                 "X-AV-CMS-Connection-Info: id=7\r\n\r\n");
    // Cancelling an option is a change as well, so a fourth request goes out. It has no option
    // line left: the ID was cancelled, the offset was cleared and the time position was used up by
    // the third play.
    ASSERT_EQ(playback.CancelConnectionID(), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(sentLines(server), "\r\n");
    EXPECT_EQ(server.Connections(), 4);
}

// A play with nothing changed keeps the open response, and so does a pause followed by a play.
// Reading goes on at the next byte on the same connection, until Stop drops the response.
TEST(NmcLocalPlayback, ASecondPlayAndAResumeReadOnTheSameBody)
{
    NmcScriptedServer server({{kTen}});
    NmcLocalPlayback playback;
    ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(readOnce(playback, 3), "012");
    EXPECT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(readOnce(playback, 3), "345");
    EXPECT_EQ(playback.Pause(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(readOnce(playback, 3), "678");
    // Ten bytes in reads of three leave one byte for the fourth read. The fifth read returns
    // nothing with success, which is how a complete body ends.
    EXPECT_EQ(readOnce(playback, 3), "9");
    // Starts with an error value so that the success checked below must have come from Read.
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_UNDEFINED;
    EXPECT_EQ(readOnce(playback, 3, &status), "");
    EXPECT_EQ(status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(server.Connections(), 1);
    NmcString code;
    EXPECT_EQ(playback.GetHTTPResultCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"200");
    // Stop gives up the response but keeps the URL. The next play therefore opens a second
    // connection and the body starts again at its first byte.
    EXPECT_EQ(playback.Stop(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(readOnce(playback, 20), "0123456789");
    EXPECT_EQ(server.Connections(), 2);
}

// The response to a HEAD request counts as the current response, so a plain Play afterwards
// succeeds without sending a GET.
TEST(NmcLocalPlayback, AfterAHeadPlaySendsNothingUntilTheResponseIsDropped)
{
    // The answer announces ten bytes but has no body, as is right for HEAD. The read below must
    // end at once and not wait for those bytes.
    NmcScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\ncontentFeatures.dlna.org: DLNA.ORG_OP=01\r\n\r\n"}});
    NmcLocalPlayback playback;
    ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play_HEAD(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(server.LastRequest().compare(0, 12, "HEAD /a HTTP"), 0);
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_UNDEFINED;
    EXPECT_EQ(readOnce(playback, 16, &status), "");
    EXPECT_EQ(status, NmcOpStatus::eSUCCESS);
    NmcString value;
    // Header names are matched without regard to case: the server sent this one with other
    // capitals.
    EXPECT_EQ(playback.GetHTTPHeaderValue(L"ContentFeatures.DLNA.ORG", &value), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(value.c_str(), L"DLNA.ORG_OP=01");
    // The string still holds the value found above, so the empty text checked next shows that a
    // failed lookup clears it.
    EXPECT_EQ(playback.GetHTTPHeaderValue(L"X-None", &value), NmcOpStatus::eERR_HTTP_HEADER_NOT_FOUND);
    EXPECT_STREQ(value.c_str(), L"");
    EXPECT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(server.Connections(), 1);
    // Seeking to offset 0 is enough to drop the held response, so the next play connects again and
    // now sends a GET.
    const uint64_t zero = 0;
    ASSERT_EQ(playback.SeekByByte(&zero), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(server.LastRequest().compare(0, 11, "GET /a HTTP"), 0);
}

// Goes through the reasons for which a play fails before it connects, and checks that the getters
// report the same missing URL and empty their output.
TEST(NmcLocalPlayback, APlayThatWouldSendNothingSaysWhy)
{
    NmcLocalPlayback playback;
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_URL_NOT_SET);
    NmcString code(L"stale");
    EXPECT_EQ(playback.GetHTTPResultCode(&code), NmcOpStatus::eERR_URL_NOT_SET);
    EXPECT_STREQ(code.c_str(), L"");
    NmcString value(L"stale");
    EXPECT_EQ(playback.GetHTTPHeaderValue(L"Server", &value), NmcOpStatus::eERR_URL_NOT_SET);
    EXPECT_EQ(playback.SetURL(nullptr), NmcOpStatus::eERR_NULL_URL);
    // A URL that SetURL refuses is not kept, so each Play after such a call still reports that no
    // URL is set.
    EXPECT_EQ(playback.SetURL(L"ftp://127.0.0.1/a"), NmcOpStatus::eERR_UNKNOWN_URL_SCHEME);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_URL_NOT_SET);
    EXPECT_EQ(playback.SetURL(L"http://127.0.0.1:1/a\r\nX: y"), NmcOpStatus::eERR_INVALID_URL);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_URL_NOT_SET);

    NmcTrustTestCA trust;
    NmcServerContext context = NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD);
    // SetURL takes the URL of a server with a certificate context, and only Play refuses its
    // scheme. The count of 0 at the end shows that the refusal comes before any connect.
    NmcScriptedServer server({{kTen}}, false, context.get());
    ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_UNKNOWN_URL_SCHEME);
    // Pause and Stop succeed with no response open and leave the URL in place: the next play
    // complains about the scheme again, not about a missing URL.
    EXPECT_EQ(playback.Pause(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Stop(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_UNKNOWN_URL_SCHEME);
    EXPECT_EQ(server.Connections(), 0);
}

// One response and how it must end. The end status separates a body that reached its announced end
// from one that stopped because the connection closed.
struct EndCase {
    const char* name;
    std::string answer;
    std::string body;
    NmcOpStatus::nmcStatus end;  // of the first read after the body
};

TEST(NmcLocalPlayback, EndsEachBodyModeAsTheApplicationExpects)
{
    // With neither a length nor chunks, the close is the only mark of the end, so even a whole
    // body ends in eERR_TCP_CONN_CUT. The cut row promises 20 bytes and delivers ten. The row with
    // length 0 skips the read loop below.
    const EndCase cases[] = {
        {"Content-Length", kTen, "0123456789", NmcOpStatus::eSUCCESS},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n",
         "0123456789", NmcOpStatus::eSUCCESS},
        {"until close", "HTTP/1.1 200 OK\r\n\r\n0123456789", "0123456789", NmcOpStatus::eERR_TCP_CONN_CUT},
        {"Content-Length cut", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n0123456789", "0123456789",
         NmcOpStatus::eERR_TCP_CONN_CUT},
        {"Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", NmcOpStatus::eSUCCESS},
    };
    for (const EndCase& c : cases) {
        NmcScriptedServer server({{c.answer}});
        NmcLocalPlayback playback;
        ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS) << c.name;
        std::string body;
        NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
        // Ten bytes need at least three reads of four. The limit of 20 keeps a body that stays
        // short from looping without end.
        for (int reads = 0; reads < 20 && body.size() < c.body.size(); ++reads)
            body += readOnce(playback, 4, &status);
        EXPECT_EQ(body, c.body) << c.name;
        std::string more = readOnce(playback, 4, &status);
        // A chunked body may give its last chunk in a read of its own.
        if (status == NmcOpStatus::eSUCCESS && more.empty())
            more = readOnce(playback, 4, &status);
        EXPECT_EQ(more, "") << c.name;
        EXPECT_EQ(status, c.end) << c.name;
        // The end is reported once. A further read returns nothing with success, also where the
        // read before it gave eERR_TCP_CONN_CUT.
        EXPECT_EQ(readOnce(playback, 4, &status), "") << c.name;
        EXPECT_EQ(status, NmcOpStatus::eSUCCESS) << c.name;
    }
}

TEST(NmcLocalPlayback, AStalledStreamGivesUpAfterTheRetries)
{
    // The true argument leaves the connection open after the answer. The 97 missing bytes
    // therefore lead to a timeout, where a closed connection would be reported as cut.
    NmcScriptedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"}}, true);
    NmcLocalPlayback playback;
    ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    const auto start = std::chrono::steady_clock::now();
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    // The three bytes that arrived before the stall come back together with the timeout status, so
    // a caller has to look at the count even when Read fails.
    EXPECT_EQ(readOnce(playback, 100, &status, 3), "abc");
    EXPECT_EQ(status, NmcOpStatus::eERR_SOCK_RECV_TIMEOUT);
    // Three retries take about a second each. The lower limit shows that they are really waited
    // for, the upper one that the read then gives up.
    EXPECT_GE(NmcMillisecondsSince(start), 2500);
    EXPECT_LT(NmcMillisecondsSince(start), 4500);
}

// A cancel from another thread ends a read that waits, also one waiting inside a
// chunk-size line.
TEST(NmcLocalPlayback, ACancelEndsABlockedReadWithinASecond)
{
    // The first answer leaves the read waiting for body bytes. The second sends one whole chunk
    // and then a lone "1", so the read waits for the rest of a size line.
    const std::string answers[] = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc",
                                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1"};
    for (const std::string& answer : answers) {
        NmcScriptedServer server({{answer}}, true);
        NmcLocalPlayback playback;
        ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
        // The 300 ms give the main thread time to get into Read and block there. Up to the join
        // use only EXPECT here: an ASSERT would return with the thread still joinable, and
        // destroying it then ends the program.
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(NmcOpStatus::eSUCCESS, playback.ReadCancel());
        });
        const auto start = std::chrono::steady_clock::now();
        NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_UNDEFINED;
        // At about a second per retry, 60 retries would take a minute, so a return within 1800 ms
        // must come from the cancel. That limit covers the 300 ms of sleep, the promised second
        // and some room.
        const std::string body = readOnce(playback, 100, &status, 60);
        canceller.join();
        EXPECT_LT(NmcMillisecondsSince(start), 1800);
        EXPECT_EQ(body, "abc");
        // A cancelled read is not an error: it returns success and the bytes it had so far.
        EXPECT_EQ(status, NmcOpStatus::eSUCCESS);
    }
    // With no play at all, both the cancel and a read succeed, and the read returns no bytes.
    NmcLocalPlayback idle;
    EXPECT_EQ(idle.ReadCancel(), NmcOpStatus::eSUCCESS);
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_UNDEFINED;
    EXPECT_EQ(readOnce(idle, 4, &status), "");
    EXPECT_EQ(status, NmcOpStatus::eSUCCESS);
}

// Sends one playback to three servers in turn. Each SetURL makes the next play start afresh, so a
// result belongs to the server set last.
TEST(NmcLocalPlayback, ReportsErrorCodesAndTheChallenge)
{
    NmcScriptedServer refused({{"HTTP/1.1 406 Not Acceptable\r\nContent-Length: 0\r\n\r\n"}});
    NmcLocalPlayback playback;
    ASSERT_EQ(playback.SetURL(NmcWide(refused.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_HTTP_ERROR);
    NmcString code;
    // The play failed, yet its response is kept, so the result code can still be asked for.
    EXPECT_EQ(playback.GetHTTPResultCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"406");
    NmcString challenge;
    EXPECT_EQ(playback.GetAuthChallengeText(&challenge), NmcOpStatus::eERR_NO_HTTP_CHALLENGE);

    NmcScriptedServer locked({{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: X-AV-CAS realm=\"m\"\r\n\r\n"}});
    ASSERT_EQ(playback.SetURL(NmcWide(locked.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    // A 401 has a status of its own, apart from other HTTP errors, and the challenge is the value
    // of the header without its name.
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_AUTH_REQD);
    EXPECT_EQ(playback.GetAuthChallengeText(&challenge), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(challenge.c_str(), L"X-AV-CAS realm=\"m\"");

    // This server accepts and says nothing, so the play fails while it waits for the response
    // head, after the one second set below.
    NmcScriptedServer silent({}, true);
    ASSERT_EQ(playback.SetHTTPResponseTimeoutValue(1), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.SetURL(NmcWide(silent.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED);
    // With the value 0 the play still fails in the same way, so zero does not mean waiting for
    // ever.
    ASSERT_EQ(playback.SetHTTPResponseTimeoutValue(0), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED);
}

// The server of a device on the local network that refuses the connect has gone:
// the device leaves the table. Through the gateway the fault may lie on the way.
class NmcLocalPlaybackDeviceTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the removal checked in one test does not change
    // the table of the other.
    NmcUnreachableDevice m_device;
};

TEST_F(NmcLocalPlaybackDeviceTest, ARefusedConnectRemovesTheDevice)
{
    // The UUID ties the playback to its entry in the table; the URL alone has no such name in it.
    NmcLocalPlayback playback(L"uuid:a");
    ASSERT_EQ(playback.SetURL(NmcWide(m_device.URL("/media")).c_str()), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
    EXPECT_EQ(m_device.TableCount(), 0u);
    EXPECT_TRUE(m_device.Removed());
}

TEST_F(NmcLocalPlaybackDeviceTest, ThroughTheGatewayTheDeviceStays)
{
    NmcLocalPlayback playback;
    EXPECT_EQ(playback.SetUUID(L"uuid:a"), NmcOpStatus::eSUCCESS);
    // The manager is shared by the whole process, so the mode and address set here have to be put
    // back for the tests that follow.
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    NmcRMAPStandIn session;
    // The gateway gets the port that refuses connections, while the URL names another host. The
    // failed connect is thus the gateway's and proves nothing about the device.
    ASSERT_EQ(manager->SetGatewayAddress(NmcWide("127.0.0.1:" + std::to_string(m_device.Port())).c_str()),
              NmcOpStatus::eSUCCESS);
    ASSERT_EQ(manager->SetMode(NmcGatewayConnectionManager::eMOBILE), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.SetURL(L"http://192.168.0.4/media"), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
    (void)manager->SetMode(NmcGatewayConnectionManager::eNORMAL);  // always stored
    (void)manager->SetGatewayAddress(nullptr);                     // null clears the gateway
    EXPECT_EQ(m_device.TableCount(), 1u);
    EXPECT_FALSE(m_device.Removed());
}

// The connection goes to the gateway, but the request is the same as for a direct play: the path
// alone in the first line, and the device's own address and port as Host.
TEST(NmcLocalPlayback, InMobileModeThePlayGoesThroughTheGateway)
{
    NmcMobileModeRig rig({{kTen}});
    NmcLocalPlayback playback;
    ASSERT_EQ(playback.SetURL(L"http://192.168.0.4:8200/MediaItems/1.mp3"), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(readOnce(playback, 64), "0123456789");
    EXPECT_EQ(rig.Gateway().LastRequest(),
              "GET /MediaItems/1.mp3 HTTP/1.1\r\nHost: 192.168.0.4:8200\r\nConnection: close\r\n\r\n");
}

// With authentication information every play starts a SCAP session first, also
// one that then sends nothing, and a new request carries its transaction ID.
TEST(NmcLocalPlayback, StartsASessionBeforeEachPlay)
{
    const unsigned char session[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    NmcFakeCMTPPeer peer;
    // The handler below captures this variable by reference, so assigning a new answer later in
    // the test changes what the peer says to the next session request.
    NmcTestHTTPResponse answer =
        NmcFakeCMTPPeer::Answer("SCAP", "1.0", "200", "InitiateSession", {{"TransactionID", "T-42"}});
    peer.On("SCAP", "InitiateSession", [&](const NmcTestCMTPRequest&) { return answer; });
    NmcScriptedServer server({{kTen}});
    NmcLocalPlayback playback;
    EXPECT_EQ(playback.SetAuthenticationInfo(L"", session), NmcOpStatus::eERR_NULL_URL);
    EXPECT_EQ(playback.SetAuthenticationInfo(nullptr, session), NmcOpStatus::eERR_NULL_URL);
    ASSERT_EQ(playback.SetURL(NmcWide(server.URL("/a")).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.SetAuthenticationInfo(NmcWide(peer.URL("/scap")).c_str(), session), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(sentLines(server), "X-QRTTransactionID: T-42\r\n\r\n");
    ASSERT_EQ(peer.Requests().size(), 1u);
    // Nothing has changed, so the play keeps the open response: the peer counts a second session
    // while the server still has one connection.
    EXPECT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(peer.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), 1);

    // A refused session sends nothing; an ID that would end the line is refused.
    answer = NmcFakeCMTPPeer::Answer("SCAP", "1.0", "500", "InitiateSession");
    const uint64_t zero = 0;
    // The seek drops the open response, so the next play would have to connect. The count that
    // stays at 1 then shows that the refused session stopped it.
    ASSERT_EQ(playback.SeekByByte(&zero), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_UNEXPECTED_SCAP_RESPONSE);
    // The doubled backslashes put the escapes themselves into the answer, not raw line ends.
    answer = NmcFakeCMTPPeer::Answer("SCAP", "1.0", "200", "InitiateSession", {{"TransactionID", "T\\r\\nX: 1"}});
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_UNEXPECTED_SCAP_RESPONSE);
    EXPECT_EQ(server.Connections(), 1);

    ASSERT_EQ(playback.ClearAuthenticationInfo(), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(sentLines(server), "\r\n");
    // Four sessions in all: two accepted, one refused and one with a bad ID. The play after
    // ClearAuthenticationInfo adds none and sends no transaction line.
    EXPECT_EQ(peer.Requests().size(), 4u);
}

}  // namespace
