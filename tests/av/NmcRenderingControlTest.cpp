/*
 * Drives NmcRenderingControl against a scripted device and checks both directions of each call.
 * Answer or Script fixes the device's reply, the control makes the call, and the test looks at the
 * returned status, the output value, or the arguments the device received. The cases fix how reply
 * texts become values and what an output holds after an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NmcRenderingControl.h"
#include "support/NmcFakeSOAPDevice.h"

namespace {

const char kRC[] = "RenderingControl";
const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;

// The device is declared before the control, so it is up when the control is constructed and
// outlives it.
class NmcRenderingControlTest : public ::testing::Test {
protected:
    NmcRenderingControlTest()
        : m_device({kRC}), m_rc(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kRC).c_str())
    {
    }

    // A fatal failure in SetUp keeps the test body from running against a device that is not
    // ready.
    void SetUp() override { ASSERT_TRUE(m_device.Ready()); }

    // One scripted answer serves several calls: the tests below script once and then call a setter
    // twice.
    void Answer(const std::string& action, const std::vector<NmcSOAPWireArgument>& arguments)
    {
        m_device.Script(kRC, {NmcFakeSOAPDevice::Answer(kRC, action, arguments)});
    }

    NmcFakeSOAPDevice m_device;
    NmcRenderingControl m_rc;
};

TEST_F(NmcRenderingControlTest, TheMuteTextsAreComparedExactly)
{
    // Ten spellings are known, and any other text leaves the caller's value as it was. For the
    // known ones before is the opposite of after, so a missed change shows. "True" is tried from
    // both sides, since it must change neither.
    const struct {
        const char* text;  // null: the answer lacks CurrentMute
        bool before, after;
    } cases[] = {
        {"1", false, true},    {"yes", false, true},  {"YES", false, true},  {"TRUE", false, true},
        {"true", false, true}, {"0", true, false},    {"NO", true, false},   {"no", true, false},
        {"false", true, false}, {"FALSE", true, false}, {"True", true, true}, {"True", false, false},
        {"on", true, true},    {"", false, false},    {nullptr, true, true},
    };
    for (const auto& c : cases) {
        Answer("GetMute", c.text ? std::vector<NmcSOAPWireArgument>{{"CurrentMute", c.text}}
                                 : std::vector<NmcSOAPWireArgument>{});
        bool mute = c.before;
        EXPECT_EQ(kOK, m_rc.GetMute(0, L"Master", &mute));
        EXPECT_EQ(c.after, mute) << (c.text ? c.text : "absent");
    }
    m_device.Script(kRC, {NmcFakeSOAPDevice::Fault("402")});
    // An error does set the output, to false, unlike an unknown text in a good answer.
    bool mute = true;
    EXPECT_EQ(NmcOpStatus::eERR_402_INVALID_ARGS, m_rc.GetMute(0, L"Master", &mute));
    EXPECT_FALSE(mute);
}

TEST_F(NmcRenderingControlTest, SettersSendTheInstanceTheChannelAndTheValue)
{
    Answer("SetMute", {});
    EXPECT_EQ(kOK, m_rc.SetMute(0, L"Master", true));
    EXPECT_EQ((std::vector<NmcSOAPWireArgument>{{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredMute", "1"}}),
              m_device.LastArguments(kRC));
    EXPECT_EQ(kOK, m_rc.SetMute(0, L"LF", false));
    EXPECT_EQ("0", m_device.LastArguments(kRC).back().second);
    Answer("SetVolume", {});
    // The setter does not clamp: a negative value and the largest short both go out as given.
    for (short volume : {static_cast<short>(-5), static_cast<short>(32767)}) {
        EXPECT_EQ(kOK, m_rc.SetVolume(1, L"Master", volume));
        EXPECT_EQ((std::vector<NmcSOAPWireArgument>{
                      {"InstanceID", "1"}, {"Channel", "Master"}, {"DesiredVolume", std::to_string(volume)}}),
                  m_device.LastArguments(kRC));
    }
    Answer("SelectPreset", {});
    EXPECT_EQ(kOK, m_rc.SelectPreset(0, L"FactoryDefaults"));
    EXPECT_EQ((std::vector<NmcSOAPWireArgument>{{"InstanceID", "0"}, {"PresetName", "FactoryDefaults"}}),
              m_device.LastArguments(kRC));
}

TEST_F(NmcRenderingControlTest, TheVolumeKeepsItsLowSixteenBits)
{
    // The number is cut to 16 bits: 65541 is 65536 + 5 and gives 5, and 32768 wraps to -32768.
    // Leading space is skipped and reading stops at the first character that is no digit, so "
    // 12dB" gives 12 and "abc" gives 0.
    const struct {
        const char* text;
        short volume;
    } cases[] = {{"100", 100}, {"65541", 5}, {"32768", -32768}, {"-1", -1}, {"abc", 0}, {" 12dB", 12}};
    for (const auto& c : cases) {
        Answer("GetVolume", {{"CurrentVolume", c.text}});
        // Matches no expected value, so an output left untouched fails the check.
        short volume = 9;
        EXPECT_EQ(kOK, m_rc.GetVolume(0, L"Master", &volume));
        EXPECT_EQ(c.volume, volume) << c.text;
    }
    m_device.Script(kRC, {NmcFakeSOAPDevice::Status(500)});
    short volume = 9;
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, m_rc.GetVolume(0, L"Master", &volume));
    EXPECT_EQ(0, volume);
}

TEST_F(NmcRenderingControlTest, PresetsAreHandedOverAsSentAndAnUnknownOneIsItsOwnError)
{
    NmcString presets;
    Answer("ListPresets", {{"CurrentPresetNameList", "FactoryDefaults,Night"}});
    EXPECT_EQ(kOK, m_rc.ListPresets(0, &presets));
    EXPECT_STREQ(L"FactoryDefaults,Night", presets.c_str());
    m_device.Script(kRC, {NmcFakeSOAPDevice::Fault("701")});
    EXPECT_EQ(NmcOpStatus::eERR_701_INVALID_NAME, m_rc.SelectPreset(0, L"None"));
    EXPECT_EQ(NmcOpStatus::eERR_701_INVALID_NAME, m_rc.ListPresets(0, &presets));
    EXPECT_STREQ(L"", presets.c_str());
    // The device still answers with fault 701, so the null pointer error shows that these calls
    // were refused before any reply counted.
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_rc.GetMute(0, L"Master", nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_rc.SetVolume(0, nullptr, 1));
}

}  // namespace
