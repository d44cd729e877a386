/*
 * Checks discovery against two real UPnP devices: which messages a synchronous and an asynchronous
 * search give, how a silent device is dropped, and whether shutting down releases threads and
 * files. SetUp skips unless the rig names both peers, then records their UDNs and the thread and
 * file counts that the shutdown test compares with. Tests call Start, run a search and wait on
 * m_recorder or poll the device table; CheckPeer then looks through a found device in depth.
 * TearDown removes the manager, which holds the recorder's address, before the fixture's members
 * go.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "NmcDeviceDescription.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcRootDevice.h"
#include "NmcServiceProperty.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcProcessCounts.h"
#include "support/NmcTestSupport.h"

// The library against two real, independently written UPnP devices of the peer
// rig (minidlna and gmediarender), driven as an application drives it. Run through
// "peer-rig.sh exec".
namespace {

// Keeps searches short; the time limits below are derived from it, here 4500 ms for a search and
// 2000 ms for quiet.
const unsigned int kMX = 1;
// An asynchronous search ends MX + 2 s after it began, at a tick of the 500 ms
// notification thread; a little more for the callbacks.
const unsigned int kSearchEndMs = (kMX + 2) * 1000 + 1500;
// What the peer sent before it was stopped is handled within this time.
const unsigned int kQuietMs = (kMX + 1) * 1000;
// After AsyncGetNewLocalDeviceList a silent device expires 30 s later and is swept
// at the next tick.
const unsigned int kSilentDeviceRemovedMs = 40000;

std::wstring RigUdn(const char* variable)
{
    const std::string uuid = NmcEnvironment(variable);
    // A missing variable gives an empty string rather than a bare "uuid:", which would look like a
    // UDN.
    return uuid.empty() ? std::wstring() : NmcWide("uuid:" + uuid);
}

// The PID of a rig peer, from the rig's state directory.
int PeerPid(const char* name)
{
    const std::string state = NmcEnvironment("RIG_STATE");
    if (state.empty())
        return -1;
    std::ifstream in(state + "/pids/" + name + ".pid");
    // Stays -1 when the file cannot be opened, and text that is not a number gives 0, so a caller
    // must accept only values above 0.
    int pid = -1;
    in >> pid;
    return pid;
}

class NmcDeviceManagerPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (NmcEnvironment("RIG_CLIENT_IP").empty())
            GTEST_SKIP() << "needs peer-rig.sh exec";
        if (NmcEnvironment("RIG_MINIDLNA_UUID").empty() || NmcEnvironment("RIG_GMEDIARENDER_UUID").empty())
            GTEST_SKIP() << "needs both peers of the rig";
        m_minidlna = RigUdn("RIG_MINIDLNA_UUID");
        m_gmediarender = RigUdn("RIG_GMEDIARENDER_UUID");
        // Counted before Start, so whatever the library creates shows up as a difference.
        m_threadsBefore = NmcCountThreads();
        m_filesBefore = NmcCountOpenFiles();
    }

    // gtest calls this after a skipped SetUp too, and the shutdown test has by then removed the
    // instance itself, so it also runs with no manager present.
    void TearDown() override { NmcDeviceManager::RemoveInstance(); }

    NmcDeviceManager* Start()
    {
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        NmcDeviceUtil().SetMX(kMX);
        return manager;
    }

    // Polls the table until it holds both peers.
    bool TableHoldsBoth(NmcDeviceManager* manager, int milliseconds)
    {
        NmcRootDevice root;
        // Both lookups must succeed in the same poll; the root they fill is scratch and is not
        // used afterwards.
        return NmcWaitUntil(
            [&] {
                return manager->GetRootDeviceByID(m_minidlna.c_str(), &root) == NmcOpStatus::eSUCCESS &&
                       manager->GetRootDeviceByID(m_gmediarender.c_str(), &root) == NmcOpStatus::eSUCCESS;
            },
            milliseconds, 100);
    }

    // The peer's root device: its name, the count of media servers and renderers,
    // and every service's SCPD loaded and valid.
    void CheckPeer(NmcDeviceManager* manager, const std::wstring& udn, const char* nameVariable,
                   unsigned int servers, unsigned int renderers)
    {
        SCOPED_TRACE(std::string(nameVariable));
        NmcRootDevice root;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetRootDeviceByID(udn.c_str(), &root));
        NmcDeviceDescription device;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, root.GetRootDeviceDescription(&device));
        NmcString name;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, device.GetFriendlyName(&name));
        EXPECT_EQ(NmcWide(NmcEnvironment(nameVariable)), std::wstring(name.c_str()));
        // Starts as the opposite of the expected value, so a call that reports success without
        // writing its output fails the check.
        NmcDeviceLocationType location = eLOCATION_REMOTE;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, root.GetLocationType(&location));
        EXPECT_EQ(eLOCATION_LOCAL, location);

        // 99 matches neither expected count for the same reason; a start of 0 would hide an
        // unwritten result for the peer that has no servers.
        unsigned int count = 99;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, root.GetNumberOfMediaServer(&count));
        EXPECT_EQ(servers, count);
        EXPECT_EQ(NmcOpStatus::eSUCCESS, root.GetNumberOfMediaRenderer(&count));
        EXPECT_EQ(renderers, count);

        unsigned int services = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, device.GetNumberOfService(&services));
        // Both peers are expected to offer exactly three services.
        EXPECT_EQ(3u, services);
        for (unsigned int i = 0; i < services; ++i) {
            nmcServiceId id;
            ASSERT_EQ(NmcOpStatus::eSUCCESS, device.GetServiceId(i, &id));
            NmcServiceProperty property;
            // The index yields the service's id from the description, and the manager then looks
            // the service up by UDN and id, so this path is tested along with the parsed contents.
            ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetServicePropertyByID(udn.c_str(), id.value.c_str(), &property));
            unsigned int actions = 0;
            unsigned int variables = 0;
            EXPECT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfAction(&actions)) << i;
            EXPECT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfStateVariable(&variables)) << i;
            EXPECT_GT(actions, 0u) << i;
            EXPECT_GT(variables, 0u) << i;
        }
    }

    NmcCallbackRecorder m_recorder;
    std::wstring m_minidlna;
    std::wstring m_gmediarender;
    int m_threadsBefore = 0;
    int m_filesBefore = 0;
};

TEST_F(NmcDeviceManagerPeerTest, ASynchronousSearchFindsBothPeersWithoutDeviceMessages)
{
    NmcDeviceManager* manager = Start();
    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
    // The call returns once the first second's answers are handled; a later answer
    // still reaches the table.
    EXPECT_TRUE(TableHoldsBoth(manager, kSearchEndMs));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetNumberOfRootDevices(&count));
    EXPECT_EQ(2u, count);
    // Leaves room for a stray message before the recorder is expected to hold none.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_DEVICE_ADDED));
    EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_SEARCH_COMPLETE));
    // The last two arguments are the expected media servers and renderers: one server here, one
    // renderer for the other peer.
    CheckPeer(manager, m_minidlna, "RIG_MINIDLNA_NAME", 1, 0);
    CheckPeer(manager, m_gmediarender, "RIG_GMEDIARENDER_NAME", 0, 1);
}

TEST_F(NmcDeviceManagerPeerTest, AnAsynchronousSearchReportsEachPeerAndItsEndOnce)
{
    NmcDeviceManager* manager = Start();
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, NmcDeviceManager::eSEARCH_LOCAL));
    // The recorder's counts only grow here, so the peers may answer in either order and the second
    // wait still sees a message that came during the first.
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 1, kSearchEndMs, m_minidlna));
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 1, kSearchEndMs, m_gmediarender));
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kSearchEndMs));
    // Nothing more comes for this search: each device once, its end once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(1u, m_recorder.Count(eCALLBACK_SEARCH_COMPLETE));
    // Each peer was seen at least once above, so a total of 2 rules out duplicates.
    EXPECT_EQ(2u, m_recorder.Count(eCALLBACK_DEVICE_ADDED));
    EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_DEVICE_REMOVED));

    CheckPeer(manager, m_minidlna, "RIG_MINIDLNA_NAME", 1, 0);
    CheckPeer(manager, m_gmediarender, "RIG_GMEDIARENDER_NAME", 0, 1);
}

TEST_F(NmcDeviceManagerPeerTest, APeerThatFallsSilentIsReportedRemovedAndFoundAgainAfterwards)
{
    const int pid = PeerPid("gmediarender");
    // This guards the signals below: kill with 0 reaches the test's own process group, and with -1
    // every process it may signal.
    ASSERT_GT(pid, 0);
    NmcDeviceManager* manager = Start();
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, NmcDeviceManager::eSEARCH_LOCAL));
    ASSERT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 1, kSearchEndMs, m_gmediarender));
    // The first search must have ended, so that the refresh is a search of its own.
    ASSERT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kSearchEndMs));

    // A stopped process answers nothing; the refresh search gives every device 30 s
    // to answer and then removes the silent one.
    ASSERT_EQ(0, kill(pid, SIGSTOP));
    // Lets answers sent before the stop be handled first; one arriving after the refresh began
    // would make the peer look alive.
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    // The status is kept and checked only after SIGCONT, because an assertion failing here would
    // return with the peer still stopped and spoil later tests.
    const NmcOpStatus::nmcStatus refresh = manager->AsyncGetNewLocalDeviceList();
    // The limit of 40000 ms covers the 30 s expiry, the next sweep and some slack.
    const bool removed = m_recorder.WaitForCount(eCALLBACK_DEVICE_REMOVED, 1, kSilentDeviceRemovedMs, m_gmediarender);
    kill(pid, SIGCONT);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, refresh);
    EXPECT_TRUE(removed);
    // The peer that kept running has to survive the same sweep, both in the messages and in the
    // table.
    EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_DEVICE_REMOVED, m_minidlna));
    NmcRootDevice root;
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, manager->GetRootDeviceByID(m_gmediarender.c_str(), &root));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetRootDeviceByID(m_minidlna.c_str(), &root));

    // Without clearing, the addition from the first search would satisfy the wait below at once.
    m_recorder.Clear();
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, NmcDeviceManager::eSEARCH_LOCAL));
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 1, kSearchEndMs, m_gmediarender));
}

TEST_F(NmcDeviceManagerPeerTest, RemoveInstanceLeavesNoThreadOrSocketAndASecondInitializeWorks)
{
    // The second round repeats everything against the same baselines, so a leak in either round
    // shows, as does state left over that would stop a new start.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        NmcDeviceManager* manager = Start();
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                     NmcDeviceManager::eSEARCH_LOCAL));
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 1, kSearchEndMs, m_minidlna));
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 1, kSearchEndMs, m_gmediarender));
        // Shows that the library did add threads, without which the equal count after removal
        // would prove nothing.
        EXPECT_GT(NmcCountThreads(), m_threadsBefore);

        NmcDeviceManager::RemoveInstance();
        EXPECT_EQ(m_threadsBefore, NmcSettledThreadCount(m_threadsBefore));
        EXPECT_EQ(m_filesBefore, NmcCountOpenFiles());
        // Cleared only after removal, when no callback can add to it, so the next round's waits
        // start from zero.
        m_recorder.Clear();
    }
}

}  // namespace
