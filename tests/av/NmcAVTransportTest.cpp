/*
 * Drives NmcAVTransport against a fake device and checks both directions of the traffic. For
 * commands, the tests compare the action name and the ordered arguments that reached the device;
 * for getters, they script an answer and compare the out-values. A scripted answer has to be in
 * place before the call it serves. Out-values are often reused or preset to a number that the
 * answer does not contain, so that a value left unwritten shows up as a failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NmcAVTransport.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcFakeSOAPDevice.h"
#include "support/NmcScopedReplacement.h"

namespace {

const char kAVT[] = "AVTransport";
const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;

class NmcAVTransportTest : public ::testing::Test {
protected:
    NmcAVTransportTest() : m_device({kAVT}), m_avt(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kAVT).c_str())
    {
    }

    void SetUp() override { ASSERT_TRUE(m_device.Ready()); }

    // Scripts one successful answer. Without arguments it is the reply to a command that has no
    // out-values.
    void Answer(const std::string& action, const std::vector<NmcSOAPWireArgument>& arguments)
    {
        m_device.Script(kAVT, {NmcFakeSOAPDevice::Answer(kAVT, action, arguments)});
    }

    NmcFakeSOAPDevice m_device;
    NmcAVTransport m_avt;
};

// One row of the command table. The call takes the handle as a parameter, so the table needs
// nothing from the fixture.
struct CommandCase {
    // Can differ from the method's name: X_BrixRecord goes out as X_Record.
    const char* action;  // on the wire
    std::function<NmcOpStatus::nmcStatus(NmcAVTransport&)> call;
    // Compared as a whole vector, so a wrong order fails as surely as a wrong value.
    std::vector<NmcSOAPWireArgument> sent;
};

TEST_F(NmcAVTransportTest, CommandsSendTheInstanceFirstAndTheirArgumentsInOrder)
{
    // Three rows carry more than names. Seek sends 4294967295, which shows that the instance is
    // written as an unsigned number. SetNextAVTransportURI leaves port 80 and the ".." segment in
    // its URI, unlike SetAVTransportURI in the next test. Its metadata is expected with the angle
    // brackets as entities, since the arguments are compared in their escaped wire form.
    const CommandCase cases[] = {
        {"Play", [](NmcAVTransport& t) { return t.Play(0, L"1"); }, {{"InstanceID", "0"}, {"Speed", "1"}}},
        {"Seek", [](NmcAVTransport& t) { return t.Seek(4294967295u, L"REL_TIME", L"0:00:05"); },
         {{"InstanceID", "4294967295"}, {"Unit", "REL_TIME"}, {"Target", "0:00:05"}}},
        {"Stop", [](NmcAVTransport& t) { return t.Stop(2); }, {{"InstanceID", "2"}}},
        {"Pause", [](NmcAVTransport& t) { return t.Pause(0); }, {{"InstanceID", "0"}}},
        {"Record", [](NmcAVTransport& t) { return t.Record(0); }, {{"InstanceID", "0"}}},
        {"Next", [](NmcAVTransport& t) { return t.Next(0); }, {{"InstanceID", "0"}}},
        {"Previous", [](NmcAVTransport& t) { return t.Previous(0); }, {{"InstanceID", "0"}}},
        {"SetPlayMode", [](NmcAVTransport& t) { return t.SetPlayMode(0, L"SHUFFLE"); },
         {{"InstanceID", "0"}, {"NewPlayMode", "SHUFFLE"}}},
        {"SetRecordQualityMode", [](NmcAVTransport& t) { return t.SetRecordQualityMode(0, L"2:HIGH"); },
         {{"InstanceID", "0"}, {"NewRecordQualityMode", "2:HIGH"}}},
        {"SetNextAVTransportURI",
         [](NmcAVTransport& t) { return t.SetNextAVTransportURI(0, L"http://127.0.0.1:80/a/../b", L"<m/>"); },
         {{"InstanceID", "0"}, {"NextURI", "http://127.0.0.1:80/a/../b"}, {"NextURIMetaData", "&lt;m/&gt;"}}},
        {"X_SetRecordInputFuncID", [](NmcAVTransport& t) { return t.X_BrixSetRecordInputFuncID(0, L"TV"); },
         {{"InstanceID", "0"}, {"CurrentFuncID", "TV"}}},
        {"X_Record", [](NmcAVTransport& t) { return t.X_BrixRecord(0); }, {{"InstanceID", "0"}}},
        {"X_RecordPause", [](NmcAVTransport& t) { return t.X_BrixRecordPause(0); }, {{"InstanceID", "0"}}},
        {"X_RecordStop", [](NmcAVTransport& t) { return t.X_BrixRecordStop(0); }, {{"InstanceID", "0"}}},
    };
    for (const CommandCase& c : cases) {
        Answer(c.action, {});
        EXPECT_EQ(kOK, c.call(m_avt)) << c.action;
        EXPECT_EQ(c.action, m_device.LastAction(kAVT));
        EXPECT_EQ(c.sent, m_device.LastArguments(kAVT)) << c.action;
    }
}

TEST_F(NmcAVTransportTest, TheCurrentURIIsNormalisedWhenItsHostResolves)
{
    // Look-ups go to the fake while this object lives. It is given media.local alone, so
    // unknown.local plays the host that does not resolve.
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> names;
    names->names["media.local"] = "127.0.0.1";
    // A scheme's default port is dropped (80 for http, 443 for https) while 8200 stays. Dot
    // segments are folded, so /a/./b/../c.mp3 becomes /a/c.mp3, and an empty path becomes "/".
    // When the host does not resolve, the URI goes out exactly as given, port 80 and "./"
    // included.
    const struct {
        const wchar_t* given;
        const char* sent;
    } cases[] = {
        {L"http://media.local:80/MediaItems/22.mp3", "http://media.local/MediaItems/22.mp3"},
        {L"http://media.local:8200/a/./b/../c.mp3", "http://media.local:8200/a/c.mp3"},
        {L"https://media.local:443", "https://media.local/"},
        {L"http://unknown.local:80/a/./b", "http://unknown.local:80/a/./b"},
    };
    for (const auto& c : cases) {
        Answer("SetAVTransportURI", {});
        EXPECT_EQ(kOK, m_avt.SetAVTransportURI(0, c.given, L""));
        // Empty metadata is still sent, as an argument with an empty value.
        const std::vector<NmcSOAPWireArgument> sent = {{"InstanceID", "0"}, {"CurrentURI", c.sent},
                                                       {"CurrentURIMetaData", ""}};
        EXPECT_EQ(sent, m_device.LastArguments(kAVT)) << c.sent;
    }
}

// The out-values of one GetPositionInfo call. The numbers start at 7 so that a failed call which
// left them alone would be noticed.
struct Position {
    unsigned int track = 7;
    // In order: duration, metadata, URI, relative time and absolute time of the track.
    NmcString texts[5];
    int relCount = 7, absCount = 7;

    NmcOpStatus::nmcStatus Get(NmcAVTransport& avt)
    {
        return avt.GetPositionInfo(0, &track, &texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &relCount,
                                   &absCount);
    }
    // Joins the eight values with bars so that one comparison covers them. An empty text leaves
    // two bars side by side.
    std::wstring Render() const
    {
        std::wstring rendered = std::to_wstring(track);
        for (const NmcString& text : texts)
            rendered += L"|" + std::wstring(text.c_str());
        return rendered + L"|" + std::to_wstring(relCount) + L"|" + std::to_wstring(absCount);
    }
};

TEST_F(NmcAVTransportTest, PositionInfoReadsItsEightValues)
{
    Answer("GetPositionInfo", {{"Track", "1"}, {"TrackDuration", "0:00:10"}, {"TrackMetaData", "<DIDL-Lite/>"},
                               {"TrackURI", "http://x/1.mp3"}, {"RelTime", "0:00:02"}, {"AbsTime", "NOT_IMPLEMENTED"},
                               {"RelCount", "-1"}, {"AbsCount", "2147483647"}});
    Position position;
    ASSERT_EQ(kOK, position.Get(m_avt));
    EXPECT_EQ(L"1|0:00:10|<DIDL-Lite/>|http://x/1.mp3|0:00:02|NOT_IMPLEMENTED|-1|2147483647", position.Render());

    // The same object is read again, so values from the first answer must not survive. The missing
    // Track becomes 0 and the four missing texts become empty; 4294967295 narrows to -1 in an int,
    // and "x" reads as 0.
    Answer("GetPositionInfo", {{"TrackDuration", "0:00:10"}, {"RelCount", "4294967295"}, {"AbsCount", "x"}});
    ASSERT_EQ(kOK, position.Get(m_avt));
    EXPECT_EQ(L"0|0:00:10|||||-1|0", position.Render());

    // The reverse case: -1 stored in the unsigned track wraps to 4294967295.
    Answer("GetPositionInfo", {{"Track", "-1"}});
    ASSERT_EQ(kOK, position.Get(m_avt));
    EXPECT_EQ(4294967295u, position.track);

    m_device.Script(kAVT, {NmcFakeSOAPDevice::Fault("718")});
    // A fresh object still holds its 7s, so the zeros in the rendering prove that the fault
    // cleared the numbers.
    Position failed;
    EXPECT_EQ(NmcOpStatus::eERR_718_INVALID_INSTANCE_ID, failed.Get(m_avt));
    EXPECT_EQ(L"0||||||0|0", failed.Render());
}

TEST_F(NmcAVTransportTest, MediaInfoReadsTheTrackCountAndTheTexts)
{
    NmcString texts[8];
    unsigned int tracks = 7;
    // Captures by reference, so the second call writes over the results of the first.
    const auto get = [&] {
        return m_avt.GetMediaInfo(0, &tracks, &texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5],
                                  &texts[6], &texts[7]);
    };
    Answer("GetMediaInfo", {{"NrTracks", "3"}, {"MediaDuration", "0:00:30"}, {"CurrentURI", "u"},
                            {"CurrentURIMetaData", "m"}, {"NextURI", "n"}, {"NextURIMetaData", "nm"},
                            {"PlayMedium", "NETWORK"}, {"RecordMedium", "NOT_IMPLEMENTED"}, {"WriteStatus", "W"}});
    ASSERT_EQ(kOK, get());
    EXPECT_EQ(3u, tracks);
    // The texts follow the order of the answer without NrTracks: index 0 is the duration, 5 the
    // play medium and 7 the write status.
    EXPECT_STREQ(L"NETWORK", texts[5].c_str());
    EXPECT_STREQ(L"W", texts[7].c_str());
    // Missing arguments do not fail the call. The count falls from 3 to 0, and "NETWORK" gives way
    // to an empty text.
    Answer("GetMediaInfo", {{"MediaDuration", "0:00:30"}});
    ASSERT_EQ(kOK, get());
    EXPECT_EQ(0u, tracks);
    EXPECT_STREQ(L"0:00:30", texts[0].c_str());
    EXPECT_STREQ(L"", texts[5].c_str());
}

TEST_F(NmcAVTransportTest, TheOtherGettersReadTheirTextsAndClearThemOnFailure)
{
    // Shared by the getters below, so each call overwrites what an earlier one left.
    NmcString a, b, c;
    Answer("GetTransportInfo", {{"CurrentTransportState", "PLAYING"}, {"CurrentTransportStatus", "OK"},
                                {"CurrentSpeed", "1"}});
    ASSERT_EQ(kOK, m_avt.GetTransportInfo(0, &a, &b, &c));
    EXPECT_STREQ(L"PLAYING", a.c_str());
    EXPECT_STREQ(L"1", c.c_str());
    Answer("GetDeviceCapabilities", {{"PlayMedia", "NETWORK"}, {"RecMedia", "NONE"}, {"RecQualityModes", "Q"}});
    ASSERT_EQ(kOK, m_avt.GetDeviceCapabilities(0, &a, &b, &c));
    EXPECT_STREQ(L"Q", c.c_str());
    Answer("GetTransportSettings", {{"PlayMode", "NORMAL"}, {"RecQualityMode", "NOT_IMPLEMENTED"}});
    ASSERT_EQ(kOK, m_avt.GetTransportSettings(0, &a, &b));
    EXPECT_STREQ(L"NORMAL", a.c_str());
    Answer("GetCurrentTransportActions", {{"Actions", "Play,Stop"}});
    ASSERT_EQ(kOK, m_avt.GetCurrentTransportActions(0, &a));
    EXPECT_STREQ(L"Play,Stop", a.c_str());
    Answer("X_GetRecordInputFuncID", {{"CurrentFuncID", "TV"}});
    ASSERT_EQ(kOK, m_avt.X_BrixGetRecordInputFuncID(0, &a));
    EXPECT_STREQ(L"TV", a.c_str());

    // Before this call a holds "TV", b "NOT_IMPLEMENTED" and c "Q", left by three different
    // getters. Finding them empty afterwards therefore shows that the failure cleared them.
    m_device.Script(kAVT, {NmcFakeSOAPDevice::Fault("701")});
    EXPECT_EQ(NmcOpStatus::eERR_701_TRANSITION_NOT_AVAILABLE, m_avt.GetTransportInfo(0, &a, &b, &c));
    EXPECT_STREQ(L"", a.c_str());
    EXPECT_STREQ(L"", b.c_str());
    EXPECT_STREQ(L"", c.c_str());
}

TEST_F(NmcAVTransportTest, AStopRefusedAsLockedIsItsOwnError)
{
    m_device.Script(kAVT, {NmcFakeSOAPDevice::Fault("705")});
    EXPECT_EQ(NmcOpStatus::eERR_705_TRANSPORT_LOCKED, m_avt.Stop(0));
}

TEST_F(NmcAVTransportTest, NullPointersAreRefusedBeforeSending)
{
    NmcString text;
    unsigned int track = 0;
    int count = 0;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_avt.SetAVTransportURI(0, nullptr, L""));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_avt.SetAVTransportURI(0, L"http://a/", nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_avt.Play(0, nullptr));
    // Only the last pointer is null, so a check that stopped at the earlier ones would let this
    // call through. One text can stand for five out-values because nothing is read into it.
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL,
              m_avt.GetPositionInfo(0, &track, &text, &text, &text, &text, &text, &count, nullptr));
    // No request arrived, so the four refusals came from the handle and not from the device.
    EXPECT_TRUE(m_device.Requests(kAVT).empty());
}

}  // namespace
