#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NmcAVTransport.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcFakeRenderer.h"

namespace {

const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;
const char* const kAVT = NmcFakeRenderer::kAVT;
// The out-values as preset: nine texts, the unsigned, three signed, volume, flag.
const char kUntouched[] = "old|old|old|old|old|old|old|old|old|7|7|7|7|7|true";

typedef NmcFakeRenderer R;
typedef NmcRendererOuts O;

NmcOpStatus::nmcStatus MediaInfo(R& r, O& o)
{
    return r.avt.GetMediaInfo(0, &o.unsignedNumber, &o.texts[0], &o.texts[1], &o.texts[2], &o.texts[3], &o.texts[4],
                              &o.texts[5], &o.texts[6], &o.texts[7]);
}

NmcOpStatus::nmcStatus PositionInfo(R& r, O& o)
{
    return r.avt.GetPositionInfo(0, &o.unsignedNumber, &o.texts[0], &o.texts[1], &o.texts[2], &o.texts[3],
                                 &o.texts[4], &o.numbers[0], &o.numbers[1]);
}

NmcRendererActionCase Command(const char* action, std::function<NmcOpStatus::nmcStatus(R&, O&)> call,
                              std::vector<NmcSOAPWireArgument> sent)
{
    return {kAVT, action, call, sent, {}, kUntouched, kUntouched};
}

const NmcRendererActionCase kActions[] = {
    Command("SetNextAVTransportURI",
            [](R& r, O&) { return r.avt.SetNextAVTransportURI(3, L"http://h:80/a/./b/../c", L"<m a=\"&\"/>"); },
            {{"InstanceID", "3"}, {"NextURI", "http://h:80/a/./b/../c"}, {"NextURIMetaData", "&lt;m a=&quot;&amp;&quot;/&gt;"}}),
    {kAVT, "GetMediaInfo",
     MediaInfo,
     {{"InstanceID", "0"}},
     {{"NrTracks", "3"}, {"MediaDuration", "0:00:10"}, {"CurrentURI", "http://a/1"}, {"CurrentURIMetaData", "<x/>"},
      {"NextURI", "http://a/2"}, {"NextURIMetaData", ""}, {"PlayMedium", "NETWORK"}, {"RecordMedium", "NOT_IMPLEMENTED"},
      {"WriteStatus", "NOT_IMPLEMENTED"}},
     "0:00:10|http://a/1|<x/>|http://a/2||NETWORK|NOT_IMPLEMENTED|NOT_IMPLEMENTED|old|3|7|7|7|7|true",
     "||||||||old|0|7|7|7|7|true"},
    {kAVT, "GetMediaInfo without NrTracks",
     MediaInfo,
     {{"InstanceID", "0"}},
     {{"MediaDuration", "1"}, {"CurrentURI", "2"}, {"CurrentURIMetaData", "3"}, {"NextURI", "4"},
      {"NextURIMetaData", "5"}, {"PlayMedium", "6"}, {"RecordMedium", "7"}, {"WriteStatus", "8"}},
     "1|2|3|4|5|6|7|8|old|0|7|7|7|7|true", "||||||||old|0|7|7|7|7|true"},
    {kAVT, "GetTransportInfo",
     [](R& r, O& o) { return r.avt.GetTransportInfo(4294967295u, &o.texts[0], &o.texts[1], &o.texts[2]); },
     {{"InstanceID", "4294967295"}},
     {{"CurrentTransportState", "PLAYING"}, {"CurrentTransportStatus", "OK"}, {"CurrentSpeed", "1"}},
     "PLAYING|OK|1|old|old|old|old|old|old|7|7|7|7|7|true", "|||old|old|old|old|old|old|7|7|7|7|7|true"},
    {kAVT, "GetPositionInfo",
     PositionInfo,
     {{"InstanceID", "0"}},
     {{"Track", "1"}, {"TrackDuration", "0:00:10"}, {"TrackMetaData", "<DIDL-Lite/>"}, {"TrackURI", "http://a/1"},
      {"RelTime", "0:00:02"}, {"AbsTime", "NOT_IMPLEMENTED"}, {"RelCount", "-1"}, {"AbsCount", "2147483647"}},
     "0:00:10|<DIDL-Lite/>|http://a/1|0:00:02|NOT_IMPLEMENTED|old|old|old|old|1|-1|2147483647|7|7|true",
     "|||||old|old|old|old|0|0|0|7|7|true"},
    {kAVT, "GetPositionInfo without Track, and counts beyond 32 bits",
     PositionInfo,
     {{"InstanceID", "0"}},
     {{"TrackDuration", "a"}, {"TrackMetaData", "b"}, {"TrackURI", "c"}, {"RelTime", "d"}, {"AbsTime", "e"},
      {"RelCount", " 12ab"}, {"AbsCount", "4294967298"}},
     "a|b|c|d|e|old|old|old|old|0|12|2|7|7|true", "|||||old|old|old|old|0|0|0|7|7|true"},
    {kAVT, "GetPositionInfo with Track -1",
     PositionInfo,
     {{"InstanceID", "0"}}, {{"Track", "-1"}, {"RelCount", "abc"}, {"AbsCount", "-3"}},
     "|||||old|old|old|old|4294967295|0|-3|7|7|true", "|||||old|old|old|old|0|0|0|7|7|true"},
    {kAVT, "GetDeviceCapabilities",
     [](R& r, O& o) { return r.avt.GetDeviceCapabilities(1, &o.texts[0], &o.texts[1], &o.texts[2]); },
     {{"InstanceID", "1"}}, {{"PlayMedia", "NETWORK"}, {"RecMedia", "NOT_IMPLEMENTED"}, {"RecQualityModes", "x"}},
     "NETWORK|NOT_IMPLEMENTED|x|old|old|old|old|old|old|7|7|7|7|7|true",
     "|||old|old|old|old|old|old|7|7|7|7|7|true"},
    {kAVT, "GetTransportSettings",
     [](R& r, O& o) { return r.avt.GetTransportSettings(0, &o.texts[0], &o.texts[1]); }, {{"InstanceID", "0"}},
     {{"PlayMode", "NORMAL"}, {"RecQualityMode", "NOT_IMPLEMENTED"}},
     "NORMAL|NOT_IMPLEMENTED|old|old|old|old|old|old|old|7|7|7|7|7|true",
     "||old|old|old|old|old|old|old|7|7|7|7|7|true"},
    Command("Stop", [](R& r, O&) { return r.avt.Stop(0); }, {{"InstanceID", "0"}}),
    Command("Play", [](R& r, O&) { return r.avt.Play(0, L"1"); }, {{"InstanceID", "0"}, {"Speed", "1"}}),
    Command("Pause", [](R& r, O&) { return r.avt.Pause(2); }, {{"InstanceID", "2"}}),
    Command("Record", [](R& r, O&) { return r.avt.Record(0); }, {{"InstanceID", "0"}}),
    Command("Seek", [](R& r, O&) { return r.avt.Seek(0, L"REL_TIME", L"0:00:05"); },
            {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", "0:00:05"}}),
    Command("Next", [](R& r, O&) { return r.avt.Next(0); }, {{"InstanceID", "0"}}),
    Command("Previous", [](R& r, O&) { return r.avt.Previous(0); }, {{"InstanceID", "0"}}),
    Command("SetPlayMode", [](R& r, O&) { return r.avt.SetPlayMode(0, L"SHUFFLE"); },
            {{"InstanceID", "0"}, {"NewPlayMode", "SHUFFLE"}}),
    Command("SetRecordQualityMode", [](R& r, O&) { return r.avt.SetRecordQualityMode(0, L"2:HIGH"); },
            {{"InstanceID", "0"}, {"NewRecordQualityMode", "2:HIGH"}}),
    {kAVT, "GetCurrentTransportActions",
     [](R& r, O& o) { return r.avt.GetCurrentTransportActions(0, &o.texts[0]); }, {{"InstanceID", "0"}},
     {{"Actions", "Play,Stop"}}, "Play,Stop|old|old|old|old|old|old|old|old|7|7|7|7|7|true",
     "|old|old|old|old|old|old|old|old|7|7|7|7|7|true"},
    Command("X_SetRecordInputFuncID", [](R& r, O&) { return r.avt.X_BrixSetRecordInputFuncID(0, L"TV"); },
            {{"InstanceID", "0"}, {"CurrentFuncID", "TV"}}),
    {kAVT, "X_GetRecordInputFuncID",
     [](R& r, O& o) { return r.avt.X_BrixGetRecordInputFuncID(0, &o.texts[0]); }, {{"InstanceID", "0"}},
     {{"CurrentFuncID", "TV"}}, "TV|old|old|old|old|old|old|old|old|7|7|7|7|7|true",
     "|old|old|old|old|old|old|old|old|7|7|7|7|7|true"},
    Command("X_Record", [](R& r, O&) { return r.avt.X_BrixRecord(5); }, {{"InstanceID", "5"}}),
    Command("X_RecordPause", [](R& r, O&) { return r.avt.X_BrixRecordPause(0); }, {{"InstanceID", "0"}}),
    Command("X_RecordStop", [](R& r, O&) { return r.avt.X_BrixRecordStop(0); }, {{"InstanceID", "0"}}),
};

typedef NmcFakeRendererTest NmcAVTransportTest;
class NmcAVTransportActionTest : public NmcFakeRendererActionTest {};

TEST_P(NmcAVTransportActionTest, SendsItsArgumentsInOrderAndReadsItsOutValues)
{
    NmcExpectActionSendsAndReads(m_renderer, GetParam());
}

TEST_P(NmcAVTransportActionTest, AFailureClearsItsOutValues)
{
    NmcExpectActionFailureClears(m_renderer, GetParam(), "701", NmcOpStatus::eERR_701_TRANSITION_NOT_AVAILABLE);
}

INSTANTIATE_TEST_SUITE_P(Actions, NmcAVTransportActionTest, ::testing::ValuesIn(kActions));

TEST_F(NmcAVTransportTest, TheCurrentURIIsNormalisedWhenItsHostResolves)
{
    NmcFakeHostLookup names;
    names.names["media.local"] = "127.0.0.1";
    m_renderer.device.Script(kAVT, {NmcFakeSOAPDevice::Answer(kAVT, "SetAVTransportURI", {})});
    const struct {
        const wchar_t* given;
        const char* sent;
    } cases[] = {
        {L"http://media.local:80/a.mp3", "http://media.local/a.mp3"},
        {L"http://media.local:8200/a/./b/../c.mp3?x=1&y=2", "http://media.local:8200/a/c.mp3?x=1&amp;y=2"},
        {L"HTTPS://media.local:443", "https://media.local/"},
        {L"http://10.99.0.10:80/MediaItems/22.mp3", "http://10.99.0.10/MediaItems/22.mp3"},
        {L"http://unknown.local:80/a/../b", "http://unknown.local:80/a/../b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kOK, m_renderer.avt.SetAVTransportURI(0, c.given, L"<meta/>"));
        const std::vector<NmcSOAPWireArgument> sent = {
            {"InstanceID", "0"}, {"CurrentURI", c.sent}, {"CurrentURIMetaData", "&lt;meta/&gt;"}};
        EXPECT_EQ(sent, m_renderer.device.LastArguments(kAVT)) << c.sent;
    }
    EXPECT_EQ("SetAVTransportURI", m_renderer.device.LastAction(kAVT));
}

TEST_F(NmcAVTransportTest, ADeviceLockedTransportRefusesStop)
{
    m_renderer.device.Script(kAVT, {NmcFakeSOAPDevice::Fault("705")});
    EXPECT_EQ(NmcOpStatus::eERR_705_TRANSPORT_LOCKED, m_renderer.avt.Stop(0));
}

TEST_F(NmcAVTransportTest, NullPointersAreRefusedBeforeSending)
{
    NmcString text;
    unsigned int track = 0;
    int count = 0;
    const NmcOpStatus::nmcStatus statuses[] = {
        m_renderer.avt.SetAVTransportURI(0, nullptr, L""),
        m_renderer.avt.SetAVTransportURI(0, L"http://a/", nullptr),
        m_renderer.avt.SetNextAVTransportURI(0, L"http://a/", nullptr),
        m_renderer.avt.Play(0, nullptr),
        m_renderer.avt.Seek(0, L"REL_TIME", nullptr),
        m_renderer.avt.GetTransportInfo(0, &text, nullptr, &text),
        m_renderer.avt.GetPositionInfo(0, &track, &text, &text, &text, &text, &text, &count, nullptr),
        m_renderer.avt.GetCurrentTransportActions(0, nullptr),
    };
    for (NmcOpStatus::nmcStatus status : statuses)
        EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, status);
    EXPECT_TRUE(m_renderer.device.Requests(kAVT).empty());
}

}  // namespace
