/*
 * Exercises the renderer's volume, connection and playback services from end to end, comparing
 * polled answers with the events that arrive meanwhile. SetUp completes a synchronous search
 * before a test begins, and each test then makes its own clients from the stored renderer UDN.
 * ItemURL asks the media server for a track's address, and that address is handed to the renderer
 * to play. Events flow through LastChanges::Callback into a locked list, which the test thread
 * searches with Saw. An event object has to be registered before the change it should witness and
 * unregistered before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "NmcAVTransport.h"
#include "NmcCDSBaseObject.h"
#include "NmcConnectionManager.h"
#include "NmcContentDirectory.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcLastChangeStateVariable.h"
#include "NmcRenderingControl.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcTestSupport.h"

// The renderer clients against the rig's gmediarender, playing minidlna's items
// (multi mode: the renderer fetches from the server's own host). Run through
// "peer-rig.sh exec". The renderer keeps its transport state between runs; these
// tests set a URI before they play, and leave a track played to its end, after
// which Play fails as it does with no URI at all.
namespace {

const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;
const wchar_t kAVTransport[] = L"urn:upnp-org:serviceId:AVTransport";
const wchar_t kRenderingControl[] = L"urn:upnp-org:serviceId:RenderingControl";
const wchar_t kConnectionManager[] = L"urn:upnp-org:serviceId:ConnectionManager";
const wchar_t kContentDirectory[] = L"urn:upnp-org:serviceId:ContentDirectory";

// What the LastChange events of one service said, read through the LastChange
// reader: every value of the variable seen for instance 0, in arrival order.
struct LastChanges {
    // Keeps the pointer and not a copy of the text, so the name must outlive the object; the tests
    // pass string literals.
    explicit LastChanges(const wchar_t* variable) : variable(variable) {}

    // Static, so that it fits a plain function pointer; the object comes back through context. One
    // call may carry several variables, and each LastChange among them is parsed on its own.
    static void Callback(void* context, const nmcNotifiedVariable* variables, unsigned int count, unsigned long)
    {
        LastChanges* self = static_cast<LastChanges*>(context);
        for (unsigned int i = 0; i < count; ++i) {
            if (variables[i].name.compare(L"LastChange") != 0)
                continue;
            NmcLastChangeStateVariable document;
            if (document.Parse(variables[i].value.c_str()) != kOK)
                continue;
            NmcString value;
            // An event reports what changed, so a document that lacks this variable is skipped and
            // not treated as an error.
            if (document.GetStateVariableByInstanceIDVal(L"0", self->variable, &value) != kOK)
                continue;
            std::lock_guard<std::mutex> guard(self->lock);
            self->values.push_back(value.c_str());
        }
    }
    bool Saw(const std::wstring& value)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::wstring& seen : values) {
            if (seen == value)
                return true;
        }
        return false;
    }

    const wchar_t* variable;
    std::mutex lock;  // guards values
    std::vector<std::wstring> values;
};

class NmcRendererPeerTest : public ::testing::Test {
protected:
    // The order matters: the manager is initialised first, then MX is lowered to 1 so that devices
    // answer within a second, and then the search runs.
    void SetUp() override
    {
        for (const char* variable : {"RIG_CLIENT_IP", "RIG_MINIDLNA_UUID", "RIG_GMEDIARENDER_UUID"}) {
            if (NmcEnvironment(variable).empty())
                GTEST_SKIP() << "needs peer-rig.sh exec with both peers (no " << variable << ")";
        }
        m_renderer = NmcWide("uuid:" + NmcEnvironment("RIG_GMEDIARENDER_UUID"));
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        ASSERT_EQ(kOK, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        NmcDeviceUtil().SetMX(1);
        unsigned int count = 0;
        ASSERT_EQ(kOK, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
    }

    // The clients are locals of the test bodies, so they are already gone when the manager is
    // removed. The recorder is a member and outlives it.
    void TearDown() override { NmcDeviceManager::RemoveInstance(); }

    // The URL of the first resource of minidlna's item with that title.
    std::wstring ItemURL(const std::wstring& title)
    {
        NmcContentDirectory cds(NmcWide("uuid:" + NmcEnvironment("RIG_MINIDLNA_UUID")).c_str(), kContentDirectory);
        unsigned int returned = 0, total = 0, update = 0;
        // The title goes into the quoted criterion unescaped, so it must not contain a double
        // quote. Tone 440 becomes dc:title = "Tone 440", an exact match and not a substring
        // search.
        const std::wstring criteria = L"dc:title = \"" + title + L"\"";
        // Asks for one result from index 0 below the root container 0. With no match, GetItem(0)
        // is expected to fail and the caller gets an empty string, which it must test before use.
        EXPECT_EQ(kOK, cds.Search(L"0", criteria.c_str(), L"*", 0, 1, L"", &returned, &total, &update));
        NmcCDSBaseObject item;
        NmcString url;
        if (cds.GetItem(0, &item) != kOK || item.GetPropertyValue(L"res", 0, &url) != kOK)
            return L"";
        return url.c_str();
    }

    std::wstring TransportState(NmcAVTransport& avt)
    {
        NmcString state, status, speed;
        // Every poll passes through this check, so a single failed query fails the test even if a
        // later poll sees the awaited state.
        EXPECT_EQ(kOK, avt.GetTransportInfo(0, &state, &status, &speed));
        return state.c_str();
    }

    NmcCallbackRecorder m_recorder;
    std::wstring m_renderer;
};

TEST_F(NmcRendererPeerTest, VolumeMuteAndConnectionsOfTheRenderer)
{
    NmcRenderingControl rcs(m_renderer.c_str(), kRenderingControl);
    LastChanges volumes(L"Volume@val");
    // Registered before SetVolume, so the event for the change cannot come before there is a
    // listener.
    ASSERT_EQ(kOK, rcs.RegisterEvent(L"*", &LastChanges::Callback, &volumes));
    ASSERT_EQ(kOK, rcs.SetVolume(0, L"Master", 37));
    // Starting from 0 shows that the 37 below was really written by GetVolume.
    short volume = 0;
    ASSERT_EQ(kOK, rcs.GetVolume(0, L"Master", &volume));
    EXPECT_EQ(37, volume);
    EXPECT_TRUE(NmcWaitUntil([&] { return volumes.Saw(L"37"); }, 5000, 20));
    bool mute = true;
    EXPECT_EQ(kOK, rcs.GetMute(0, L"Master", &mute));
    EXPECT_FALSE(mute);
    // This renderer answers an unknown preset with UPnP error 501, not 701.
    EXPECT_EQ(NmcOpStatus::eERR_501_ACTION_FAILED, rcs.SelectPreset(0, L"NoSuchPreset"));

    NmcConnectionManager cm(m_renderer.c_str(), kConnectionManager);
    NmcString source, sink;
    ASSERT_EQ(kOK, cm.GetProtocolInfo(&source, &sink));
    EXPECT_NE(std::wstring::npos, std::wstring(sink.c_str()).find(L"audio/mpeg")) << sink.c_str();
    NmcString ids;
    ASSERT_EQ(kOK, cm.GetCurrentConnectionIDs(&ids));
    EXPECT_STREQ(L"0", ids.c_str());
    // None of the expected answers is 7, so a field that the call leaves untouched fails its
    // check.
    int resID = 7, avTransportID = 7, peerID = 7;
    NmcString protocolInfo, peerManager, direction, status;
    ASSERT_EQ(kOK, cm.GetCurrentConnectionInfo(0, &resID, &avTransportID, &protocolInfo, &peerManager, &peerID,
                                               &direction, &status));
    // The renderer's SCPD names the standard RcsID; its value is read through the
    // fallback.
    EXPECT_EQ(0, resID);
    EXPECT_EQ(0, avTransportID);
    EXPECT_EQ(-1, peerID);
    EXPECT_STREQ(L"Input", direction.c_str());
    EXPECT_STREQ(L"Unknown", status.c_str());
    // Ends the registration before volumes, which the callback writes into, is destroyed.
    EXPECT_EQ(kOK, rcs.UnregisterEvent(&LastChanges::Callback, &volumes));
}

TEST_F(NmcRendererPeerTest, PlaysMinidlnaItemsToTheirEnd)
{
    // Both addresses are fetched before the renderer is touched, so a server without these items
    // fails the test early and leaves the transport as it was.
    const std::wstring tone = ItemURL(L"Tone 440");
    const std::wstring deep = ItemURL(L"Deep Tone");
    ASSERT_FALSE(tone.empty());
    ASSERT_FALSE(deep.empty());
    NmcAVTransport avt(m_renderer.c_str(), kAVTransport);
    LastChanges states(L"TransportState@val");
    ASSERT_EQ(kOK, avt.RegisterEvent(L"*", &LastChanges::Callback, &states));

    ASSERT_EQ(kOK, avt.SetAVTransportURI(0, tone.c_str(), L""));
    ASSERT_EQ(kOK, avt.Play(0, L"1"));
    EXPECT_TRUE(NmcWaitUntil([&] { return TransportState(avt) == L"PLAYING"; }, 5000, 50));
    // The poll above asked the renderer directly; this checks that the same change was also
    // delivered as an event.
    EXPECT_TRUE(NmcWaitUntil([&] { return states.Saw(L"PLAYING"); }, 5000, 20));
    unsigned int track = 0;
    NmcString duration, metadata, uri, relTime, absTime;
    int relCount = 0, absCount = 0;
    // PLAYING can be reported before the length of the track is known, so the query repeats until
    // the duration is there. The address and counters checked below come from the last repetition.
    EXPECT_TRUE(NmcWaitUntil(
        [&] {
            return avt.GetPositionInfo(0, &track, &duration, &metadata, &uri, &relTime, &absTime, &relCount,
                                       &absCount) == kOK &&
                   std::wstring(duration.c_str()) == L"0:00:10";
        },
        5000, 100))
        << duration.c_str();
    // The renderer must give back exactly the address it was set to; the comparison is of text, as
    // the left side is a std::wstring.
    EXPECT_EQ(tone, uri.c_str());
    EXPECT_STREQ(L"NOT_IMPLEMENTED", absTime.c_str());
    EXPECT_EQ(2147483647, relCount);
    NmcString mediaDuration, currentURI, currentMeta, nextURI, nextMeta, playMedium, recordMedium, writeStatus;
    unsigned int tracks = 7;
    ASSERT_EQ(kOK, avt.GetMediaInfo(0, &tracks, &mediaDuration, &currentURI, &currentMeta, &nextURI, &nextMeta,
                                    &playMedium, &recordMedium, &writeStatus));
    EXPECT_EQ(tone, currentURI.c_str());
    // Stops the 10 s track early and waits for STOPPED, so the rounds below begin from a transport
    // at rest.
    ASSERT_EQ(kOK, avt.Stop(0));
    EXPECT_TRUE(NmcWaitUntil([&] { return TransportState(avt) == L"STOPPED"; }, 5000, 50));

    // A 3 s track ends by itself; Play then fails until the URI is set again.
    for (int round = 0; round < 2; ++round) {
        // The second round starts right after a refused Play, so its success shows that setting
        // the same URI again is enough to recover.
        ASSERT_EQ(kOK, avt.SetAVTransportURI(0, deep.c_str(), L""));
        ASSERT_EQ(kOK, avt.Play(0, L"1"));
        EXPECT_TRUE(NmcWaitUntil([&] { return TransportState(avt) == L"PLAYING"; }, 5000, 50));
        // Waiting for PLAYING first keeps the STOPPED of the previous step from being taken for
        // the end of this track.
        EXPECT_TRUE(NmcWaitUntil([&] { return TransportState(avt) == L"STOPPED"; }, 10000, 100));
        EXPECT_EQ(NmcOpStatus::eERR_501_ACTION_FAILED, avt.Play(0, L"1"));
    }
    // The explicit Stop or either natural end can satisfy this, because Saw searches the whole
    // history.
    EXPECT_TRUE(states.Saw(L"STOPPED"));
    EXPECT_EQ(kOK, avt.UnregisterEvent(&LastChanges::Callback, &states));
}

}  // namespace
