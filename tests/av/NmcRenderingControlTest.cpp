#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NmcRenderingControl.h"
#include "support/NmcFakeRenderer.h"

namespace {

const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;
const char* const kRCS = NmcFakeRenderer::kRCS;
const char kUntouched[] = "old|old|old|old|old|old|old|old|old|7|7|7|7|7|true";

typedef NmcFakeRenderer R;
typedef NmcRendererOuts O;

NmcRendererActionCase Volume(const char* answered, const char* read)
{
    return {kRCS, "GetVolume", [](R& r, O& o) { return r.rcs.GetVolume(0, L"Master", &o.volume); },
            {{"InstanceID", "0"}, {"Channel", "Master"}}, {{"CurrentVolume", answered}},
            std::string("old|old|old|old|old|old|old|old|old|7|7|7|7|") + read + "|true",
            "old|old|old|old|old|old|old|old|old|7|7|7|7|0|true"};
}

NmcRendererActionCase SetVolume(short volume, const char* sent)
{
    return {kRCS, "SetVolume", [volume](R& r, O&) { return r.rcs.SetVolume(1, L"LF", volume); },
            {{"InstanceID", "1"}, {"Channel", "LF"}, {"DesiredVolume", sent}}, {}, kUntouched, kUntouched};
}

const NmcRendererActionCase kActions[] = {
    {kRCS, "ListPresets", [](R& r, O& o) { return r.rcs.ListPresets(0, &o.texts[0]); }, {{"InstanceID", "0"}},
     {{"CurrentPresetNameList", "FactoryDefaults,InstallationDefaults"}},
     "FactoryDefaults,InstallationDefaults|old|old|old|old|old|old|old|old|7|7|7|7|7|true",
     "|old|old|old|old|old|old|old|old|7|7|7|7|7|true"},
    {kRCS, "SelectPreset", [](R& r, O&) { return r.rcs.SelectPreset(0, L"Factory & Co"); },
     {{"InstanceID", "0"}, {"PresetName", "Factory &amp; Co"}}, {}, kUntouched, kUntouched},
    {kRCS, "SetMute true", [](R& r, O&) { return r.rcs.SetMute(0, L"Master", true); },
     {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "1"}}, {}, kUntouched, kUntouched},
    {kRCS, "SetMute false", [](R& r, O&) { return r.rcs.SetMute(0, L"Master", false); },
     {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "0"}}, {}, kUntouched, kUntouched},
    Volume("100", "100"),
    Volume("65541", "5"),
    Volume("32768", "-32768"),
    Volume("-5", "-5"),
    Volume("abc", "0"),
    SetVolume(-5, "-5"),
    SetVolume(32767, "32767"),
    SetVolume(-32768, "-32768"),
};

typedef NmcFakeRendererTest NmcRenderingControlTest;
class NmcRenderingControlActionTest : public NmcFakeRendererActionTest {};

TEST_P(NmcRenderingControlActionTest, SendsItsArgumentsInOrderAndReadsItsOutValues)
{
    NmcExpectActionSendsAndReads(m_renderer, GetParam());
}

TEST_P(NmcRenderingControlActionTest, AFailureClearsItsOutValues)
{
    NmcExpectActionFailureClears(m_renderer, GetParam(), "701", NmcOpStatus::eERR_701_INVALID_NAME);
}

INSTANTIATE_TEST_SUITE_P(Actions, NmcRenderingControlActionTest, ::testing::ValuesIn(kActions));

struct MuteCase {
    const char* answered;  // nullptr: the answer has no CurrentMute
    bool before;
    bool after;
};

std::ostream& operator<<(std::ostream& out, const MuteCase& c)
{
    return out << (c.answered != nullptr ? c.answered : "(none)") << " " << c.before;
}

class NmcRenderingControlMuteTest : public NmcRenderingControlTest, public ::testing::WithParamInterface<MuteCase> {};

TEST_P(NmcRenderingControlMuteTest, ReadsTheKnownTextsAndKeepsTheFlagForOthers)
{
    std::vector<NmcSOAPWireArgument> answered;
    if (GetParam().answered != nullptr)
        answered.emplace_back("CurrentMute", GetParam().answered);
    m_renderer.device.Script(kRCS, {NmcFakeSOAPDevice::Answer(kRCS, "GetMute", answered)});
    bool mute = GetParam().before;
    EXPECT_EQ(kOK, m_renderer.rcs.GetMute(2, L"Master", &mute));
    EXPECT_EQ(GetParam().after, mute);
    const std::vector<NmcSOAPWireArgument> sent = {{"InstanceID", "2"}, {"Channel", "Master"}};
    EXPECT_EQ(sent, m_renderer.device.LastArguments(kRCS));
}

INSTANTIATE_TEST_SUITE_P(Texts, NmcRenderingControlMuteTest,
                         ::testing::Values(MuteCase{"TRUE", false, true}, MuteCase{"true", false, true},
                                           MuteCase{"YES", false, true}, MuteCase{"yes", false, true},
                                           MuteCase{"1", false, true}, MuteCase{"FALSE", true, false},
                                           MuteCase{"false", true, false}, MuteCase{"NO", true, false},
                                           MuteCase{"no", true, false}, MuteCase{"0", true, false},
                                           MuteCase{"True", false, false}, MuteCase{"True", true, true},
                                           MuteCase{" 1", true, true}, MuteCase{"", true, true},
                                           MuteCase{nullptr, true, true}, MuteCase{nullptr, false, false}));

TEST_F(NmcRenderingControlTest, AFailedGetMuteClearsTheFlag)
{
    m_renderer.device.Script(kRCS, {NmcFakeSOAPDevice::Fault("402")});
    bool mute = true;
    EXPECT_EQ(NmcOpStatus::eERR_402_INVALID_ARGS, m_renderer.rcs.GetMute(0, L"Master", &mute));
    EXPECT_FALSE(mute);
}

TEST_F(NmcRenderingControlTest, NullPointersAreRefusedBeforeSending)
{
    short volume = 0;
    bool mute = false;
    const NmcOpStatus::nmcStatus statuses[] = {
        m_renderer.rcs.ListPresets(0, nullptr),
        m_renderer.rcs.SelectPreset(0, nullptr),
        m_renderer.rcs.GetMute(0, L"Master", nullptr),
        m_renderer.rcs.GetMute(0, nullptr, &mute),
        m_renderer.rcs.SetMute(0, nullptr, true),
        m_renderer.rcs.GetVolume(0, nullptr, &volume),
        m_renderer.rcs.GetVolume(0, L"Master", nullptr),
        m_renderer.rcs.SetVolume(0, nullptr, 1),
    };
    for (NmcOpStatus::nmcStatus status : statuses)
        EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, status);
    EXPECT_TRUE(m_renderer.device.Requests(kRCS).empty());
}

}  // namespace
