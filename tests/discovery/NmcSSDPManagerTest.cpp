/*
 * Runs the SSDP engine with its real threads on a fake socket layer and fake network adapters, and
 * watches what it sends, receives and leaves open. The engine is a singleton, so the fixture
 * obtains it after the fakes are in place and stops and removes it after each test. Tests start it
 * on a search socket and port, then search, queue packets or restart parts of it. Several do so
 * from more than one thread, to check that Start, Stop and RestartListener can overlap. Results
 * that come from engine threads are polled for or bounded in time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <thread>

#include "NmcICFSetting.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcSSDPManager.h"
#include "discovery/NmcSSDPNotifyListener.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "discovery/NmcSSDPProcessThread.h"
#include "support/NmcFakeDatagramLayer.h"
#include "support/NmcSSDPTestSupport.h"

namespace {

// The engine on a fake socket layer and one fake interface, with the firewall
// setting off so that the search thread does not wait for the firewall worker.
class NmcSSDPManagerTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so the fake host exists before
    // the body asks for the engine.
    NmcSSDPManagerTest()
        : m_host({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")}),
          m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Disable());
        m_engine = NmcSSDPManager::GetInstance();
    }

    // The members are destroyed after this body has run. The engine is thus stopped and removed
    // while the fake layer and adapters it uses still exist.
    ~NmcSSDPManagerTest() override
    {
        m_engine->Stop();
        NmcSSDPManager::RemoveInstance();
    }

    // Sends happen on an engine thread, so this polls up to 200 times at 10 ms, about two seconds.
    // It returns the count it finds, which can be below or above the one asked for; the caller has
    // to compare it.
    size_t WaitForSends(size_t count)
    {
        for (int i = 0; i < 200 && m_host.layer->Sends().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_host.layer->Sends().size();
    }

    // Must stay ahead of m_engine, and its lifetime must span that of the engine.
    NmcFakeSSDPHost m_host;
    SOCKET m_socket;
    NmcSSDPManager* m_engine;
};

TEST_F(NmcSSDPManagerTest, AStartedEngineSearchesOnEveryInterfaceWithItsTTL)
{
    // Set before Start, and expected on the search socket once Start has returned.
    m_engine->SetTTL(2);
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    EXPECT_EQ(50123, m_engine->GetSSDPMSearchSourcePort());
    EXPECT_EQ(2, m_host.layer->TTLOf(m_socket));
    EXPECT_EQ(1, m_engine->GetListener()->IsAlive());
    EXPECT_EQ(1, m_engine->GetProcessThread()->IsAlive());
    // The 3 turns up as MX:3 in the message. With 0 as second argument the test does not count on
    // the sends being done when Search returns, so it waits for them; one interface gives two.
    EXPECT_EQ(1, m_engine->Search(3, 0));
    EXPECT_EQ(2u, WaitForSends(2));
    EXPECT_NE(std::string::npos, m_host.layer->Sends()[0].bytes.find("ST:upnp:rootdevice\r\nMX:3\r\n"));
}

TEST_F(NmcSSDPManagerTest, AWaitingSearchReturnsAboutASecondAfterItsSendWhenNothingCame)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    const auto before = std::chrono::steady_clock::now();
    // With 1 the call blocks until the answers have settled. Although MX is 3 seconds, it returns
    // after the settle time when nothing arrives; the 700 ms on top leave room for a slow machine.
    EXPECT_EQ(1, m_engine->Search(3, 1));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, std::chrono::milliseconds(kNmcSSDPSearchSettleMilliseconds));
    EXPECT_LT(took, std::chrono::milliseconds(kNmcSSDPSearchSettleMilliseconds + 700));
}

TEST_F(NmcSSDPManagerTest, WaitingForTheQueueEndsWhenTheProcessingThreadHasStopped)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    // With the processing thread gone nobody takes packets off the queue, but it still accepts
    // them. The wait must notice this and return, here within 200 ms, with the packet still
    // queued.
    m_engine->Stop();
    boost::shared_ptr<NmcSSDPPacket> packet(new NmcSSDPPacket());
    packet->text.reset(new std::string("NOTIFY * HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(1, m_engine->RequeuePacket(packet));
    EXPECT_EQ(1, m_engine->GetQueueLength());
    const auto before = std::chrono::steady_clock::now();
    m_engine->WaitUntilQueueEmpty();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
}

TEST_F(NmcSSDPManagerTest, TheProcessingThreadEmptiesTheQueue)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    boost::shared_ptr<NmcSSDPPacket> packet(new NmcSSDPPacket());
    packet->text.reset(new std::string("NOTIFY * HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(1, m_engine->RequeuePacket(packet));
    // With the processing thread running, the same packet is gone once the wait returns.
    m_engine->WaitUntilQueueEmpty();
    EXPECT_EQ(0, m_engine->GetQueueLength());
}

TEST_F(NmcSSDPManagerTest, WaitingForTheQueueEndsWhileTheNetworkKeepsSending)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    // A host that sends a NOTIFY every few milliseconds keeps the queue from ever
    // being empty at the moment someone looks; the wait is for what came before it.
    std::atomic<bool> waited(false);
    // Bounded at 4000 rounds of 2 ms, eight seconds or more. A wait that needed a pause in the
    // traffic would then miss the time limit instead of hanging the test.
    std::thread sender([this, &waited] {
        const sockaddr_in from = NmcSenderAddress("192.168.1.20");
        for (int i = 0; i < 4000 && !waited.load(); ++i) {
            (*m_engine->GetPacketQueue())->PushNotify("NOTIFY * HTTP/1.1\r\nNT: x\r\n\r\n", &from, eLOCATION_LOCAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto before = std::chrono::steady_clock::now();
    m_engine->WaitUntilQueueEmpty();
    const auto took = std::chrono::steady_clock::now() - before;
    // Set before the join, or the sender would run through all its rounds first.
    waited = true;
    sender.join();
    // The longest wait allowed: the settle time, two rounds of the processing thread and one poll
    // of the queue.
    EXPECT_LT(took, std::chrono::milliseconds(kNmcSSDPSearchSettleMilliseconds + 2 * kNmcSSDPProcessIntervalMilliseconds +
                                              kNmcSSDPQueuePollMilliseconds));
}

TEST_F(NmcSSDPManagerTest, AnAddressChangeWhileTheEngineRestartsLeavesOneListenerRun)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    // The address watcher restarts the listener on its own thread while the device
    // manager moves the search socket (a stop and a start), and NOTIFYs keep coming.
    std::atomic<bool> moved(false);
    // Loops until the main thread is done, with a fixed upper bound so that the join always ends.
    std::thread watcher([this, &moved] {
        for (int i = 0; i < 2000 && !moved.load(); ++i)
            m_engine->RestartListener();
    });
    std::thread network([this, &moved] {
        for (int i = 0; i < 20000 && !moved.load(); ++i) {
            // Between two listener runs there may be no receiver on the address, so INVALID_SOCKET
            // is an ordinary answer here and the round is skipped.
            const SOCKET receiver = m_host.layer->ReceiverOn("192.168.1.10");
            if (receiver != INVALID_SOCKET)
                m_host.layer->Deliver(receiver, "NOTIFY * HTTP/1.1\r\n\r\n", "192.168.1.20", 1900);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int i = 0; i < 20; ++i) {
        m_engine->Stop();
        EXPECT_EQ(1, m_engine->Start(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), 50123));
    }
    moved = true;
    watcher.join();
    network.join();
    // One run at a time: every socket of the runs before is closed.
    EXPECT_EQ(1, m_engine->RestartListener());
    EXPECT_EQ(1, m_engine->GetListener()->IsAlive());
    // The fake layer also lists memberships that are closed by now. Exactly one may be open; a
    // second one would belong to a listener run that was left behind.
    unsigned int open = 0;
    for (const NmcFakeDatagramLayer::Membership& membership : m_host.layer->Memberships())
        open += membership.closed ? 0 : 1;
    EXPECT_EQ(1u, open);
}

TEST_F(NmcSSDPManagerTest, ThePortCanBeAskedForWhileTheSearchSocketMoves)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    std::atomic<bool> moved(false);
    std::thread asking([this, &moved] {
        for (int i = 0; i < 100000 && !moved.load(); ++i) {
            const unsigned short port = m_engine->GetSSDPMSearchSourcePort();
            // 0 is what the engine reports while it has no search socket, between Stop and Start.
            // Anything else must be one of the two ports in use.
            EXPECT_TRUE(port == 0 || port == 50123 || port == 50124) << port;
        }
    });
    // The port alternates between 50123 and 50124, so the asking thread sees real changes and not
    // the same number again.
    for (int i = 0; i < 10; ++i) {
        m_engine->Stop();
        EXPECT_EQ(1, m_engine->Start(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0),
                                     static_cast<unsigned short>(50123 + i % 2)));
    }
    moved = true;
    asking.join();
}

TEST_F(NmcSSDPManagerTest, ASecondStartSearchesOnItsNewSocketOnly)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    const SOCKET second = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Starts again without a Stop in between. The second socket and port must replace the first
    // ones completely, which the sends below confirm.
    ASSERT_EQ(1, m_engine->Start(second, 50124));
    EXPECT_EQ(50124, m_engine->GetSSDPMSearchSourcePort());
    EXPECT_EQ(1, m_engine->Search(3, 0));
    ASSERT_EQ(2u, WaitForSends(2));
    for (const NmcFakeDatagramLayer::Send& send : m_host.layer->Sends())
        EXPECT_EQ(second, send.sock);
}

TEST_F(NmcSSDPManagerTest, WithoutAUsableAddressTheRestartedListenerStaysStopped)
{
    ASSERT_EQ(1, m_engine->Start(m_socket, 50123));
    ASSERT_EQ(1, m_engine->GetListener()->IsAlive());
    // With no adapters left, RestartListener still answers 1. Success does not mean that something
    // is listening; IsAlive tells that. The next restart picks up the new adapter.
    m_host.adapters->SetAdapters({});
    EXPECT_EQ(1, m_engine->RestartListener());
    EXPECT_EQ(0, m_engine->GetListener()->IsAlive());
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")});
    EXPECT_EQ(1, m_engine->RestartListener());
    EXPECT_EQ(1, m_engine->GetListener()->IsAlive());
    EXPECT_NE(INVALID_SOCKET, m_host.layer->ReceiverOn("10.0.0.5"));
}

TEST_F(NmcSSDPManagerTest, ASearchSocketThatCannotBeSetUpLeavesTheOtherThreadsRunning)
{
    // -5 is no valid descriptor, so setting up the search socket fails. Start answers 0 and the
    // port stays 0, yet the listener and the processing thread run, so a failed Start still needs
    // a Stop.
    EXPECT_EQ(0, m_engine->Start(-5, 50123));
    EXPECT_EQ(0, m_engine->GetSSDPMSearchSourcePort());
    EXPECT_EQ(1, m_engine->GetListener()->IsAlive());
    EXPECT_EQ(1, m_engine->GetProcessThread()->IsAlive());
}

}  // namespace
