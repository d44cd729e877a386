/*
 * Drives the device manager through searches, announcements, suspended callbacks, firewall
 * failures and port changes, against three fake devices on a private network. SetUp builds two
 * linked namespaces and starts the devices in one; a test hands its body to InClient, which runs
 * it on a thread inside the other and removes the manager afterwards. Within the body, Start
 * initialises the manager with m_recorder as callback, and the test then waits on that recorder's
 * counts. Start has to be called inside InClient, or the sockets would open in the test process's
 * own network.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "NmcDeviceDescription.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcRootDevice.h"
#include "NmcServiceProperty.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeDevices.h"
#include "support/NmcMemoryICFBackend.h"
#include "support/NmcNetNamespace.h"
#include "support/NmcProcessCounts.h"
#include "support/NmcSSDPNetworkSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

// The device manager as an application drives it, against small fake root devices
// in a network namespace of their own, joined to the library's namespace by a veth
// pair. The library runs on a thread that entered its namespace, so every socket and
// thread it makes stays there.
namespace {

const unsigned int kDevices = 3;
const unsigned int kMX = 1;
// With an MX of 1 this is (1 + 2) * 1000 + 1500 = 4500 ms: the search's own length plus a margin
// for the callbacks.
const unsigned int kSearchEndMs = (kMX + 2) * 1000 + 1500;
const char kClientAddress[] = "10.81.0.1";
const char kDeviceAddress[] = "10.81.0.2";

class NmcDeviceManagerNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp with the pointers still null, which TearDown's reset
        // accepts.
        if (!NmcNetNamespace::IsRoot())
            GTEST_SKIP() << "needs root to create network namespaces";
        m_client.reset(new NmcNetNamespace("nmcdm-cli"));
        m_devicesNamespace.reset(new NmcNetNamespace("nmcdm-dev"));
        ASSERT_TRUE(m_client->Exists() && m_devicesNamespace->Exists());
        ASSERT_TRUE(NmcLinkNamespaces(*m_client, "dm0", kClientAddress, *m_devicesNamespace, "dm1", kDeviceAddress));
        // The devices come last because they use the address that the link has just set up.
        m_devices.reset(new NmcFakeDevices(m_devicesNamespace.get(), kDeviceAddress, kDevices));
        ASSERT_TRUE(m_devices->Start()) << m_devices->Error();
    }

    // The devices were given a raw pointer to their namespace, so they are destroyed while it
    // still exists.
    void TearDown() override { m_devices.reset(); }

    // Runs the body on a thread inside the library's namespace.
    void InClient(const std::function<void()>& body)
    {
        // Entering a namespace affects the calling thread alone, so the main thread stays where it
        // was. A fatal assertion in the body returns from the body only, so RemoveInstance is
        // still reached; if Enter fails, the body does not run at all.
        std::thread client([&] {
            ASSERT_TRUE(m_client->Enter());
            body();
            NmcDeviceManager::RemoveInstance();
        });
        // The join keeps the captured references valid and ends the body before TearDown takes the
        // devices away.
        client.join();
    }

    NmcDeviceManager* Start()
    {
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        NmcDeviceUtil().SetMX(kMX);
        return manager;
    }

    std::wstring Udn(unsigned int index) const { return NmcWide(m_devices->Uuid(index)); }

    // Members are destroyed in reverse order, so the namespaces outlive the devices and the
    // recorder goes first; by then InClient has already removed the manager that held its address.
    std::unique_ptr<NmcNetNamespace> m_client;
    std::unique_ptr<NmcNetNamespace> m_devicesNamespace;
    std::unique_ptr<NmcFakeDevices> m_devices;
    NmcCallbackRecorder m_recorder;
};

TEST_F(NmcDeviceManagerNetTest, AnApplicationFindsTheDevicesAndHearsOfTheirComingAndGoing)
{
    InClient([&] {
        // Both baselines are taken on the client thread before Start, so that thread is in the
        // counts before and after alike.
        const int threads = NmcCountThreads();
        const int files = NmcCountOpenFiles();
        NmcDeviceManager* manager = Start();

        unsigned int count = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
        EXPECT_EQ(kDevices, count);
        // A pause before expecting zero, so that a message delivered late would still be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_DEVICE_ADDED));

        // The synchronous search has already found these devices, yet the asynchronous one must
        // report each of them once.
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                     NmcDeviceManager::eSEARCH_LOCAL));
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kSearchEndMs));
        for (unsigned int i = 0; i < kDevices; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(1u, m_recorder.Count(eCALLBACK_DEVICE_ADDED, Udn(i)));
            NmcDeviceDescription device;
            ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetDeviceDescriptionByID(Udn(i).c_str(), &device));
            NmcString name;
            EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetFriendlyName(&name));
            EXPECT_EQ(L"NmcFake " + std::to_wstring(i), std::wstring(name.c_str()));
            NmcServiceProperty property;
            ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetServicePropertyByID(
                                                 Udn(i).c_str(), L"urn:upnp-org:serviceId:ConnectionManager", &property));
            EXPECT_EQ(NmcOpStatus::eSUCCESS, property.IsActionAvailable(L"GetCurrentConnectionIDs"));
        }
        EXPECT_EQ(1u, m_recorder.Count(eCALLBACK_SEARCH_COMPLETE));

        // "ssdp:byebye" removes the device and the application hears of it.
        m_devices->SetAnswering(1, false);
        // The device was told to stop answering first, so no reply of its own can bring it back
        // before the count is taken.
        ASSERT_TRUE(m_devices->SendByebye(1));
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_REMOVED, 1, 3000, Udn(1)));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetNumberOfRootDevices(&count));
        EXPECT_EQ(kDevices - 1, count);

        // "ssdp:alive" of a new device is reported while callbacks are delivered.
        m_devices->SetAnswering(1, true);
        ASSERT_TRUE(m_devices->SendAlive(1));
        // The search already recorded one addition for this UDN, so waiting for 1 would succeed at
        // once; the second is the one the announcement causes.
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 2, 3000, Udn(1)));

        // Removed here rather than left to InClient, so the counts can be compared with the
        // baselines. The manager pointer is stale from here until Start assigns it again.
        NmcDeviceManager::RemoveInstance();
        // Threads are given time to settle before the comparison.
        EXPECT_EQ(threads, NmcSettledThreadCount(threads));
        EXPECT_EQ(files, NmcCountOpenFiles());

        // A second initialisation in the same process works as the first.
        m_recorder.Clear();
        manager = Start();
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                     NmcDeviceManager::eSEARCH_LOCAL));
        // No UDN is given, so additions are counted for all devices together; the cleared recorder
        // makes three of them belong to this second run.
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, kDevices, kSearchEndMs));
    });
}

TEST_F(NmcDeviceManagerNetTest, ACallbackSuspendedDropsDeviceMessagesAndResumingDoesNotReplayThem)
{
    InClient([&] {
        NmcDeviceManager* manager = Start();
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                     NmcDeviceManager::eSEARCH_LOCAL));
        // The search must be over before suspending, so that its additions are not among the
        // dropped messages.
        ASSERT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kSearchEndMs));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->SuspendCallback());
        ASSERT_TRUE(m_devices->SendByebye(0));
        // Time for the byebye to be handled while callbacks are suspended. The count of 2 from 3
        // below shows that it was handled, and that suspension holds back the message but not the
        // change to the table.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        unsigned int count = 0;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetNumberOfRootDevices(&count));
        EXPECT_EQ(kDevices - 1, count);
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->ResumeCallback());
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_DEVICE_REMOVED));
        // The second byebye proves that delivery works again; without it, the zero for device 0
        // could merely mean that callbacks were still off.
        ASSERT_TRUE(m_devices->SendByebye(2));
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_REMOVED, 1, 3000, Udn(2)));
        EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_DEVICE_REMOVED, Udn(0)));
    });
}

TEST_F(NmcDeviceManagerNetTest, AFirewallThatCannotBeChangedIsReportedAndTheLibraryRunsOn)
{
    const boost::shared_ptr<NmcMemoryICFBackend> firewall(new NmcMemoryICFBackend());
    // Put in place before the client thread starts, so that Initialize already meets the failing
    // firewall, and undone only after that thread has been joined.
    NmcScopedReplacement<NmcICFBackend> scopedFirewall(firewall);
    firewall->SetFirewallOn(kClientAddress, true);
    firewall->SetFailing(NmcMemoryICFBackend::eOPEN, true);
    InClient([&] {
        NmcDeviceManager* manager = Start();
        // The SSDP unicast, SSDP multicast and GENA ports of the one interface.
        ASSERT_TRUE(m_recorder.WaitForCount(eCALLBACK_FIREWALL_PORT_RESULT, 3, 5000));
        // A port result alone is not enough: each one recorded must carry a failure status, since
        // the firewall refuses to open anything.
        for (const NmcCallbackRecorder::Record& record : m_recorder.Records()) {
            if (record.message == eCALLBACK_FIREWALL_PORT_RESULT) {
                EXPECT_NE(NmcOpStatus::eSUCCESS, record.status);
            }
        }
        unsigned int count = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
        EXPECT_EQ(kDevices, count);
    });
    // The refused openings must leave no rule behind, also after the manager was removed.
    EXPECT_EQ(0u, firewall->RuleCount());
}

TEST_F(NmcDeviceManagerNetTest, ASearchFromAMovedSocketStillFindsTheDevices)
{
    InClient([&] {
        NmcDeviceManager* manager = Start();
        unsigned short port = 0;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetSSDPMSearchSourcePort(&port));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->ChangeSSDPMSearchSourcePort(static_cast<unsigned short>(port + 7)));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                     NmcDeviceManager::eSEARCH_LOCAL));
        // Devices answer an M-SEARCH to the port it came from, so finding all three shows that the
        // moved socket both sends and receives.
        EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, kDevices, kSearchEndMs));
    });
}

TEST_F(NmcDeviceManagerNetTest, TheCurrentPortIsAcceptedDuringASearchAndAnotherIsRefused)
{
    InClient([&] {
        NmcDeviceManager* manager = Start();
        unsigned short gena = 0;
        unsigned short search = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetGENAServerPort(&gena));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetSSDPMSearchSourcePort(&search));
        // The cast wraps past 65535, and the result still differs from the current port: 50000
        // gives 50007, and 65530 gives 1.
        const unsigned short elsewhere = static_cast<unsigned short>(search + 7);

        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                     NmcDeviceManager::eSEARCH_LOCAL));
        // During a search, asking for the port already in use succeeds, while moving to another is
        // refused with a code that tells which kind of search is running.
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->ChangeGENAServerPort(gena));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->ChangeSSDPMSearchSourcePort(search));
        EXPECT_EQ(NmcOpStatus::eERR_ASYNCSEARCHING, manager->ChangeSSDPMSearchSourcePort(elsewhere));
        ASSERT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kSearchEndMs));

        // The new thread inherits the namespace of the thread that makes it.
        std::thread searcher([&] {
            unsigned int count = 0;
            EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
        });
        // The synchronous call blocks its caller, hence the second thread. The port changes below
        // count only while that search runs, so its state is awaited first through the
        // implementation class.
        EXPECT_TRUE(NmcWaitUntil(
            [] { return NmcDeviceManagerImpl::GetInstance()->GetSearchState() == NmcDeviceManagerImpl::eSYNC_SEARCHING; }));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->ChangeGENAServerPort(gena));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->ChangeSSDPMSearchSourcePort(search));
        EXPECT_EQ(NmcOpStatus::eERR_EXCLUDED, manager->ChangeSSDPMSearchSourcePort(elsewhere));
        // Once the searcher has ended, the same port that was just refused is accepted, so the
        // refusal came from the search and not from the port.
        searcher.join();
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->ChangeSSDPMSearchSourcePort(elsewhere));
    });
}

}  // namespace
