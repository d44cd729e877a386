/*
 * Plays one known mp3 from a real minidlna server and compares what arrives with the rig's own
 * copy of the file. The fixture finds the server by a local search, then keeps its UDN, the item's
 * URL and the file's bytes for the tests. Each test builds its own playback object, sets the URL,
 * adds any seek or header option, and only then plays, because those options shape the HTTP
 * request that playing sends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcLocalPlayback.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcMiniDLNAItems.h"
#include "support/NmcTestSupport.h"

// Local playback of the rig's minidlna items, with the device found by a search as
// an application finds it. Run through "peer-rig.sh exec".
namespace {

const char kTonePath[] = "Music/Artist One/Album A/01 - Tone 440.mp3";

class NmcLocalPlaybackPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip ends SetUp and leaves out the test body, but TearDown still runs, so it must cope
        // with a manager that was never initialized.
        if (NmcEnvironment("RIG_CLIENT_IP").empty() || NmcEnvironment("RIG_MINIDLNA_UUID").empty())
            GTEST_SKIP() << "needs the rig's minidlna: run through peer-rig.sh exec";
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        // The manager keeps reporting to m_recorder, which therefore has to live until TearDown
        // removes the manager.
        ASSERT_EQ(manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder), NmcOpStatus::eSUCCESS);
        // MX is the longest delay in seconds a device may take before answering a search, so 1
        // keeps the search short.
        NmcDeviceUtil().SetMX(1);
        unsigned int count = 0;
        ASSERT_EQ(manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL), NmcOpStatus::eSUCCESS);
        m_udn = NmcWide("uuid:" + NmcEnvironment("RIG_MINIDLNA_UUID"));
        NmcRootDevice root;
        // Stops here if the search did not find the rig's server, rather than letting each
        // playback fail less clearly.
        ASSERT_EQ(manager->GetRootDeviceByID(m_udn.c_str(), &root), NmcOpStatus::eSUCCESS);
        m_url = NmcMiniDLNAItemURL("Tone 440");
        ASSERT_NE(m_url, "");
        m_file = NmcRigMediaFile(kTonePath);
        // The tests below rely on this size: the whole body, the Content-Length and the rest after
        // a seek are all measured against it.
        ASSERT_EQ(m_file.size(), 80362u);
    }

    void TearDown() override { NmcDeviceManager::RemoveInstance(); }

    // Reads until the end of the body (or a failure), in pieces of 8 KiB.
    std::string ReadAll(NmcLocalPlayback& playback)
    {
        std::string body;
        std::vector<char> buffer(8192);
        // The limit keeps a body that never ends from hanging the test. It allows 1000 times 8192
        // bytes, while this file needs at least ten reads.
        for (int reads = 0; reads < 1000; ++reads) {
            // Reset for each read, so a failing call that leaves it alone appends nothing.
            int count = 0;
            const NmcOpStatus::nmcStatus status = playback.Read(buffer.data(), 8192, &count, 5);
            // Appended before the status is looked at, so bytes that come along with a failure are
            // kept.
            body.append(buffer.data(), static_cast<size_t>(count));
            if (status != NmcOpStatus::eSUCCESS || count == 0)
                break;
        }
        return body;
    }

    std::wstring Header(NmcLocalPlayback& playback, const wchar_t* name)
    {
        NmcString value;
        EXPECT_EQ(playback.GetHTTPHeaderValue(name, &value), NmcOpStatus::eSUCCESS);
        return value.c_str();
    }

    NmcCallbackRecorder m_recorder;
    std::wstring m_udn;
    std::string m_url;
    std::string m_file;
};

TEST_F(NmcLocalPlaybackPeerTest, PlaysTheWholeFile)
{
    NmcLocalPlayback playback(m_udn.c_str());
    ASSERT_EQ(playback.SetURL(NmcWide(m_url).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    const std::string body = ReadAll(playback);
    EXPECT_EQ(body.size(), 80362u);
    EXPECT_EQ(NmcMD5Hex(body), NmcRigMediaMD5(kTonePath));
}

TEST_F(NmcLocalPlaybackPeerTest, ASeekByByteGivesTheRestOfTheFile)
{
    NmcLocalPlayback playback(m_udn.c_str());
    ASSERT_EQ(playback.SetURL(NmcWide(m_url).c_str()), NmcOpStatus::eSUCCESS);
    // Leaves 80362 - 40000 = 40362 bytes to be read.
    const uint64_t offset = 40000;
    ASSERT_EQ(playback.SeekByByte(&offset), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    NmcString code;
    EXPECT_EQ(playback.GetHTTPResultCode(&code), NmcOpStatus::eSUCCESS);
    // 206 shows that the server honoured the range; a 200 would mean the whole file from its
    // start.
    EXPECT_STREQ(code.c_str(), L"206");
    EXPECT_EQ(ReadAll(playback), m_file.substr(40000));
}

TEST_F(NmcLocalPlaybackPeerTest, AsksForTheContentFeatures)
{
    NmcLocalPlayback playback(m_udn.c_str());
    ASSERT_EQ(playback.SetURL(NmcWide(m_url).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.SetDLNAContentFeatures(), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play(), NmcOpStatus::eSUCCESS);
    const std::wstring prefix = L"DLNA.ORG_PN=MP3;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=0170";
    const std::wstring value = Header(playback, L"contentFeatures.dlna.org");
    // Only the start is compared, because the flags field goes on after 0170. The value is
    // narrowed for the failure message.
    EXPECT_EQ(value.compare(0, prefix.size(), prefix), 0) << std::string(value.begin(), value.end());
}

TEST_F(NmcLocalPlaybackPeerTest, ATimeSeekIsRefusedWith406)
{
    NmcLocalPlayback playback(m_udn.c_str());
    ASSERT_EQ(playback.SetURL(NmcWide(m_url).c_str()), NmcOpStatus::eSUCCESS);
    const positionInTime_t time = {0, 0, 5, 0};
    // Setting the time seek succeeds, as nothing has been sent yet; the refusal comes out of Play,
    // and the server's code can still be read after it.
    ASSERT_EQ(playback.SeekByTime(&time, nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(playback.Play(), NmcOpStatus::eERR_HTTP_ERROR);
    NmcString code;
    EXPECT_EQ(playback.GetHTTPResultCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"406");
}

TEST_F(NmcLocalPlaybackPeerTest, AHeadPlayGivesTheHeaders)
{
    NmcLocalPlayback playback(m_udn.c_str());
    ASSERT_EQ(playback.SetURL(NmcWide(m_url).c_str()), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(playback.Play_HEAD(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Header(playback, L"Content-Length"), L"80362");
    EXPECT_EQ(Header(playback, L"content-type"), L"audio/mpeg");
    // Starts at -1, so the 0 expected below must have been written by Read: after a HEAD there is
    // no body, and that counts as success.
    int count = -1;
    char buffer[16];
    EXPECT_EQ(playback.Read(buffer, sizeof buffer, &count, 1), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0);
}

}  // namespace
