/*
 * Drives NmcAddressChangeWatcher with fake adapters, a fake change monitor and a fake socket
 * layer, to see which address changes count. A test takes a baseline, swaps the adapter list and
 * then calls WatchStep, which also handles the monitor, or CheckAddresses, which compares at once.
 * Both return 1 for a change and 0 otherwise, and a change also queues one message for the
 * application and restarts the SSDP listener. The last test runs the watcher's own thread instead
 * of stepping it by hand.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "NmcCallbackMessage.h"
#include "NmcICFSetting.h"
#include "discovery/NmcAddressChangeWatcher.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcSSDPManager.h"
#include "discovery/NmcSSDPNotifyListener.h"
#include "support/NmcFakeAddressMonitor.h"
#include "support/NmcFakeDatagramLayer.h"
#include "support/NmcSSDPTestSupport.h"
#include "transport/NmcICFPortThread.h"

namespace {

// A watcher on fake adapters and fake change notices; the SSDP engine it restarts
// listens through a fake socket layer.
class NmcAddressChangeWatcherTest : public ::testing::Test {
protected:
    // The watcher gets its queue and monitor before a test can take a baseline or start it.
    NmcAddressChangeWatcherTest()
        : m_host({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")}),
          m_queue(new NmcNotificationQueue()),
          m_monitor(new NmcFakeAddressMonitor())
    {
        m_watcher.SetNotificationQueue(m_queue);
        m_watcher.SetAddressMonitor(m_monitor);
    }

    ~NmcAddressChangeWatcherTest() override
    {
        // The watcher restarts the SSDP listener, so it is stopped before the shared instances it
        // works with are removed.
        m_watcher.Stop();
        NmcSSDPManager::RemoveInstance();
        NmcICFPortThread::RemoveInstance();
    }

    unsigned int AddressMessages() { return NmcCountNotifications(*m_queue, eCALLBACK_NETWORK_CHANGED); }

    // Declared first and so destroyed last: the fake adapters and sockets outlive the watcher.
    NmcFakeSSDPHost m_host;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
    boost::shared_ptr<NmcFakeAddressMonitor> m_monitor;
    NmcAddressChangeWatcher m_watcher;
};

TEST_F(NmcAddressChangeWatcherTest, ANewInterfaceRestartsTheListenerAndTellsTheApplicationOnce)
{
    m_watcher.TakeBaseline();
    EXPECT_EQ(0, m_watcher.WatchStep(0));
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10"),
                             NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")});
    // The adapters are changed before the notice, so the step that picks it up reads the new list.
    m_monitor->Notify();
    EXPECT_EQ(1, m_watcher.WatchStep(0));
    EXPECT_EQ(1u, AddressMessages());
    NmcSSDPNotifyListener* listener = NmcSSDPManager::GetInstance()->GetListener();
    EXPECT_EQ(1, listener->IsAlive());
    EXPECT_NE(INVALID_SOCKET, m_host.layer->ReceiverOn("10.0.0.5"));
    // The restarted listener has to cover the old address as well as the new one.
    EXPECT_NE(INVALID_SOCKET, m_host.layer->ReceiverOn("192.168.1.10"));

    // A notice alone is no change: the addresses are the same as after the last step, so no second
    // message is queued.
    m_monitor->Notify();
    EXPECT_EQ(0, m_watcher.WatchStep(0));
    EXPECT_EQ(1u, AddressMessages());
}

TEST_F(NmcAddressChangeWatcherTest, ALostInterfaceCountsAsAChange)
{
    m_watcher.TakeBaseline();
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Disconnected("eth0")});
    EXPECT_EQ(1, m_watcher.CheckAddresses());
    EXPECT_EQ(1u, AddressMessages());
    // Without a usable address the listener stays stopped.
    EXPECT_EQ(0, NmcSSDPManager::GetInstance()->GetListener()->IsAlive());
}

TEST_F(NmcAddressChangeWatcherTest, ASecondAddressOnAnAdapterChangesNothing)
{
    m_watcher.TakeBaseline();
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Adapter("eth0", kNmcAdapterTypeEthernet,
                                                           {"192.168.1.10", "192.168.1.11"})});
    EXPECT_EQ(0, m_watcher.CheckAddresses());
    // The second address is gone again and a PPP adapter has come up; neither differs from the
    // baseline in a way that counts.
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10"),
                             NmcFakeAdapterSource::PPP("ppp0", "10.64.0.1")});
    EXPECT_EQ(0, m_watcher.CheckAddresses());
    EXPECT_EQ(0u, AddressMessages());
}

TEST_F(NmcAddressChangeWatcherTest, AFailedReadOfTheAdaptersIsNoChange)
{
    m_watcher.TakeBaseline();
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")});
    EXPECT_EQ(1, m_watcher.CheckAddresses());
    // An unreadable list must not pass for an empty one, which would count as a lost interface and
    // queue a second message.
    m_host.adapters->SetError(EIO);
    EXPECT_EQ(0, m_watcher.CheckAddresses());
    EXPECT_EQ(1u, AddressMessages());
}

TEST_F(NmcAddressChangeWatcherTest, AMonitorThatCannotOpenIsTriedAgainAndTheAddressesAreLookedAt)
{
    m_watcher.TakeBaseline();
    m_monitor->SetOpenError(EACCES);
    EXPECT_EQ(0, m_watcher.WatchStep(0));
    EXPECT_EQ(0, m_watcher.WatchStep(0));
    EXPECT_EQ(2, m_monitor->Opens());
    m_monitor->SetOpenError(0);
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")});
    // This step opens the monitor for the third time and finds the new address though no notice
    // was given, so a change that fell into the time without a monitor is not lost.
    EXPECT_EQ(1, m_watcher.WatchStep(0));
    m_monitor->FailNextWait(ENOBUFS);
    // The failed wait closes the monitor without opening it anew; the next step does that, which
    // makes 2 + 1 + 1 = 4 opens.
    EXPECT_EQ(0, m_watcher.WatchStep(0));
    EXPECT_FALSE(m_monitor->IsOpen());
    EXPECT_EQ(0, m_watcher.WatchStep(0));
    EXPECT_EQ(4, m_monitor->Opens());
}

TEST_F(NmcAddressChangeWatcherTest, TheRunningWatcherReactsToANoticeAndStopsAtOnce)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Disable());
    ASSERT_EQ(1, m_watcher.Start());
    // The adapters change only after the watcher reports itself started, so the new address is not
    // yet there when it begins.
    ASSERT_EQ(1, m_watcher.WaitForStarted(2000));
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")});
    m_monitor->Notify();
    // Polls for up to 200 x 10 ms, about two seconds, and ends early once the message is there.
    for (int i = 0; i < 200 && AddressMessages() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(1u, AddressMessages());
    const auto before = std::chrono::steady_clock::now();
    m_watcher.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_FALSE(m_monitor->IsOpen());
}

}  // namespace
