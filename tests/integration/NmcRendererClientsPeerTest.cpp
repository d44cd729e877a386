/*
 * Drives three typed renderer clients against a live device, checking both the values their calls
 * return and the events the device sends. SetUp starts the device manager and a search, then
 * builds one client per service for the same device, and each test talks to those shared clients.
 * Play depends on a URI having been set first, so the playing tests call SetItem before it.
 * Because the renderer changes state in its own time, results are polled with a time limit instead
 * of being read once. TearDown stops playback and releases the clients before the manager.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "NmcAVTransport.h"
#include "NmcConnectionManager.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcLastChangeStateVariable.h"
#include "NmcRenderingControl.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcMiniDLNAItems.h"
#include "support/NmcTestSupport.h"

// The AVTransport, ConnectionManager and RenderingControl clients on the rig's
// gmediarender, playing minidlna's items, and its LastChange events read back
// through NmcLastChangeStateVariable. Run through "peer-rig.sh exec" (multi mode,
// so the renderer fetches from the server).
namespace {

const unsigned int kMX = 1;
const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;

// Every value of a variable that the LastChange events of one service reported,
// by instance 0, in arrival order; the renderer splits its changes over several
// NOTIFYs, so each document holds only some of them.
struct LastChanges {
    // Callback appends while the test thread reads through Any and Saw, so every access to values
    // takes this lock.
    std::mutex lock;  // guards values
    std::vector<std::wstring> values;
    // Set this before registering Callback: the struct gives it no starting value, and Callback
    // reads it without the lock. It is a name such as Volume@val.
    const wchar_t* query;

    // Registered together with a pointer to a LastChanges as its context, which must therefore
    // stay alive until the registration is removed. Variables with other names and documents that
    // do not parse are passed over.
    static void Callback(void* context, const nmcNotifiedVariable* variables, unsigned int count, unsigned long)
    {
        LastChanges* self = static_cast<LastChanges*>(context);
        for (unsigned int i = 0; i < count; ++i) {
            if (variables[i].name.compare(L"LastChange") != 0)
                continue;
            NmcLastChangeStateVariable change;
            if (change.Parse(variables[i].value.c_str()) != kOK)
                continue;
            NmcString value;
            // A document without the queried variable is normal and adds nothing. The lock is
            // taken for the append alone, not for the parsing.
            if (change.GetStateVariableByInstanceIDVal(L"0", self->query, &value) == kOK) {
                std::lock_guard<std::mutex> guard(self->lock);
                self->values.push_back(value.c_str());
            }
        }
    }
    bool Any()
    {
        std::lock_guard<std::mutex> guard(lock);
        return !values.empty();
    }
    // Looks through the whole history instead of the latest value, so a short-lived state still
    // counts after a newer one has arrived.
    bool Saw(const std::wstring& value)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::wstring& seen : values) {
            if (seen == value)
                return true;
        }
        return false;
    }
};

class NmcRendererClientsPeerTest : public ::testing::Test {
protected:
    // A skip leaves SetUp before any client exists, and GoogleTest still runs TearDown afterwards,
    // which is why that method tests m_avt first.
    void SetUp() override
    {
        for (const char* variable : {"RIG_CLIENT_IP", "RIG_MINIDLNA_UUID", "RIG_GMEDIARENDER_UUID"}) {
            if (NmcEnvironment(variable).empty())
                GTEST_SKIP() << "needs peer-rig.sh exec with both peers (no " << variable << ")";
        }
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        ASSERT_EQ(kOK, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        NmcDeviceUtil().SetMX(kMX);
        // The clients below are built without waiting for this search to end, so the first action
        // of a test may be issued while the renderer is still being looked for.
        ASSERT_EQ(kOK, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                   NmcDeviceManager::eSEARCH_LOCAL));
        // The environment holds the bare UUID; the clients are addressed by the UDN, which has the
        // uuid: prefix.
        const std::wstring udn = NmcWide("uuid:" + NmcEnvironment("RIG_GMEDIARENDER_UUID"));
        m_avt.reset(new NmcAVTransport(udn.c_str(), L"urn:upnp-org:serviceId:AVTransport"));
        m_cm.reset(new NmcConnectionManager(udn.c_str(), L"urn:upnp-org:serviceId:ConnectionManager"));
        m_rc.reset(new NmcRenderingControl(udn.c_str(), L"urn:upnp-org:serviceId:RenderingControl"));
    }

    void TearDown() override
    {
        if (m_avt)
            (void)m_avt->Stop(0);  // the next test starts from a stopped transport either way
        m_avt.reset();
        m_cm.reset();
        m_rc.reset();
        NmcDeviceManager::RemoveInstance();
    }

    // A failed call gives a text that equals no transport state, so a polling caller simply tries
    // again until its time runs out.
    std::wstring TransportState()
    {
        NmcString state, status, speed;
        return m_avt->GetTransportInfo(0, &state, &status, &speed) == kOK ? state.c_str() : L"<failed>";
    }

    NmcOpStatus::nmcStatus SetItem(const std::string& title)
    {
        const std::string url = NmcMiniDLNAItemURL(title);
        // The method returns a value, so a fatal ASSERT cannot be used here; the check is recorded
        // and the call goes on.
        EXPECT_FALSE(url.empty()) << title;
        return m_avt->SetAVTransportURI(0, NmcWide(url).c_str(), L"");
    }

    NmcCallbackRecorder m_recorder;
    std::unique_ptr<NmcAVTransport> m_avt;
    std::unique_ptr<NmcConnectionManager> m_cm;
    std::unique_ptr<NmcRenderingControl> m_rc;
};

TEST_F(NmcRendererClientsPeerTest, PlaysAServerItemAndReportsItsPosition)
{
    ASSERT_EQ(kOK, SetItem("Tone 440"));
    ASSERT_EQ(kOK, m_avt->Play(0, L"1"));
    EXPECT_TRUE(NmcWaitUntil([&] { return TransportState() == L"PLAYING"; }, 5000, 100));
    unsigned int track = 0;
    NmcString duration, metadata, uri, relTime, absTime;
    int relCount = 0, absCount = 0;
    // The duration is polled even after PLAYING was seen, because the renderer may not know it
    // yet. The last poll also leaves its other results in the captured variables for the checks
    // below.
    EXPECT_TRUE(NmcWaitUntil(
        [&] {
            return m_avt->GetPositionInfo(0, &track, &duration, &metadata, &uri, &relTime, &absTime, &relCount,
                                          &absCount) == kOK &&
                   duration.compare(L"0:00:10") == 0;
        },
        5000, 100));
    EXPECT_STREQ(L"0:00:10", duration.c_str());
    EXPECT_STREQ(L"NOT_IMPLEMENTED", absTime.c_str());
    // This is the largest signed 32-bit number, expected next to the NOT_IMPLEMENTED time above.
    EXPECT_EQ(2147483647, relCount);
    EXPECT_EQ(0u, std::wstring(uri.c_str()).find(L"http://"));
}

TEST_F(NmcRendererClientsPeerTest, AShortTrackEndsAndMustBeSetAgainToPlay)
{
    ASSERT_EQ(kOK, SetItem("Deep Tone"));
    ASSERT_EQ(kOK, m_avt->Play(0, L"1"));
    EXPECT_TRUE(NmcWaitUntil([&] { return TransportState() == L"PLAYING"; }, 5000, 100));
    // PLAYING has to be seen before this wait, or a STOPPED from before the start would pass as
    // the end of the track.
    EXPECT_TRUE(NmcWaitUntil([&] { return TransportState() == L"STOPPED"; }, 10000, 200));
    // Nothing but the end of the track lies between this Play and the successful one above, so the
    // refusal comes from that end.
    EXPECT_EQ(NmcOpStatus::eERR_501_ACTION_FAILED, m_avt->Play(0, L"1"));
    ASSERT_EQ(kOK, SetItem("Deep Tone"));
    EXPECT_EQ(kOK, m_avt->Play(0, L"1"));
}

TEST_F(NmcRendererClientsPeerTest, KeepsTheVolumeAndTellsTheMute)
{
    ASSERT_EQ(kOK, m_rc->SetVolume(0, L"Master", 37));
    short volume = 0;
    ASSERT_EQ(kOK, m_rc->GetVolume(0, L"Master", &volume));
    EXPECT_EQ(37, volume);
    // Starts as the opposite of the expected answer, so a call that succeeds without writing the
    // result is noticed.
    bool mute = true;
    EXPECT_EQ(kOK, m_rc->GetMute(0, L"Master", &mute));
    EXPECT_FALSE(mute);
}

TEST_F(NmcRendererClientsPeerTest, TellsItsProtocolsAndItsConnection)
{
    NmcString source, sink, ids;
    ASSERT_EQ(kOK, m_cm->GetProtocolInfo(&source, &sink));
    EXPECT_NE(std::wstring::npos, std::wstring(sink.c_str()).find(L"http-get:*:audio/mpeg"));
    ASSERT_EQ(kOK, m_cm->GetCurrentConnectionIDs(&ids));
    EXPECT_STREQ(L"0", ids.c_str());
    // The renderer answers the standard RcsID, which is read in the ResID place.
    int rcs = 7, transport = 7, peer = 7;
    NmcString protocol, manager, direction, status;
    ASSERT_EQ(kOK, m_cm->GetCurrentConnectionInfo(0, &rcs, &transport, &protocol, &manager, &peer, &direction,
                                                  &status));
    EXPECT_EQ(0, rcs);
    EXPECT_EQ(0, transport);
    EXPECT_STREQ(L"Input", direction.c_str());
}

TEST_F(NmcRendererClientsPeerTest, ItsLastChangeEventsReadBackByInstance)
{
    LastChanges volumes, states;
    volumes.query = L"Volume@val";
    states.query = L"TransportState@val";
    ASSERT_EQ(kOK, m_rc->RegisterEvent(L"*", &LastChanges::Callback, &volumes));
    ASSERT_EQ(kOK, m_avt->RegisterEvent(L"*", &LastChanges::Callback, &states));
    // The initial events first, so the change below is not taken for one of them.
    ASSERT_TRUE(NmcWaitUntil([&] { return volumes.Any(); }, 5000, 50));
    // No other test sets 41, so seeing it points to an event caused by this call and not to a
    // volume left by another test.
    ASSERT_EQ(kOK, m_rc->SetVolume(0, L"Master", 41));
    EXPECT_TRUE(NmcWaitUntil([&] { return volumes.Saw(L"41"); }, 5000, 50));
    ASSERT_EQ(kOK, m_rc->SetVolume(0, L"Master", 37));
    EXPECT_TRUE(NmcWaitUntil([&] { return volumes.Saw(L"37"); }, 5000, 50));

    ASSERT_EQ(kOK, SetItem("Tone 880"));
    ASSERT_EQ(kOK, m_avt->Play(0, L"1"));
    EXPECT_TRUE(NmcWaitUntil([&] { return states.Saw(L"PLAYING"); }, 5000, 50));
    // Both registrations are removed while volumes and states still exist, since the callbacks
    // write through pointers to these local objects.
    EXPECT_EQ(kOK, m_rc->UnregisterEvent(&LastChanges::Callback, &volumes));
    EXPECT_EQ(kOK, m_avt->UnregisterEvent(&LastChanges::Callback, &states));
}

}  // namespace
