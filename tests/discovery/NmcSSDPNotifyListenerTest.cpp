/*
 * Exercises the SSDP NOTIFY listener against a fake host whose adapters, datagram sockets and
 * clock are controlled by the test, so no packet touches the network. A test opens the sockets,
 * puts datagrams or errors on the fake layer, and lets ListenStep move accepted notifies into the
 * packet queue that the fixture shares with the listener. Two tests run the listener's own thread
 * through Start, WaitForStarted and Stop instead of stepping it by hand.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcSSDPNotifyListener.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "support/NmcFakeDatagramLayer.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

const char kNotify[] = "NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n";

class NmcSSDPNotifyListenerTest : public ::testing::Test {
protected:
    NmcSSDPNotifyListenerTest()
        : m_host({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10"),
                                               NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")}),
          m_queue(new NmcSSDPPacketQueue())
    {
        m_listener.reset(new NmcSSDPNotifyListener());
        m_listener->SetPacketQueue(m_queue);
    }

    // Members are destroyed in reverse order, so the listener goes first, while the fake clock and
    // the fake layer that holds its sockets still exist. Moving m_listener above them would let
    // its destructor run against the replaced or destroyed ones.
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcFakeSSDPHost m_host;
    boost::shared_ptr<NmcSSDPPacketQueue> m_queue;
    std::unique_ptr<NmcSSDPNotifyListener> m_listener;
};

TEST_F(NmcSSDPNotifyListenerTest, EachInterfaceButTheLoopbackGetsASocketJoinedToTheGroup)
{
    EXPECT_EQ(1, m_listener->OpenSockets());
    EXPECT_EQ(2u, m_listener->GetNumberOfSockets());
    EXPECT_EQ("192.168.1.10", m_listener->GetSocketInterface(0));
    EXPECT_EQ("10.0.0.5", m_listener->GetSocketInterface(1));
    // An index past the last socket yields an empty string rather than an error.
    EXPECT_EQ("", m_listener->GetSocketInterface(2));
    const std::vector<NmcFakeDatagramLayer::Membership> memberships = m_host.layer->Memberships();
    ASSERT_EQ(2u, memberships.size());
    for (const NmcFakeDatagramLayer::Membership& membership : memberships) {
        EXPECT_EQ("239.255.255.250", membership.group);
        EXPECT_EQ(1900, membership.port);
        EXPECT_TRUE(membership.joined);
    }
    EXPECT_EQ("192.168.1.10", memberships[0].interfaceAddress);
    EXPECT_EQ("10.0.0.5", memberships[1].interfaceAddress);

    m_listener->CloseSockets();
    EXPECT_EQ(0u, m_listener->GetNumberOfSockets());
    // The fake layer keeps a record of a membership after its socket is gone, which lets the test
    // tell a group that was left from a socket that was merely closed.
    for (const NmcFakeDatagramLayer::Membership& membership : m_host.layer->Memberships()) {
        EXPECT_FALSE(membership.joined);
        EXPECT_TRUE(membership.closed);
    }
}

TEST_F(NmcSSDPNotifyListenerTest, OnlyTheFirstElevenAddressesAreConsidered)
{
    std::vector<NmcAdapterRecord> adapters;
    for (int i = 0; i < 13; ++i)
        adapters.push_back(NmcFakeAdapterSource::Ethernet("eth" + std::to_string(i), "10.0." + std::to_string(i) + ".1"));
    m_host.adapters->SetAdapters(adapters);
    EXPECT_EQ(1, m_listener->OpenSockets());
    EXPECT_EQ(11u, m_listener->GetNumberOfSockets());
    EXPECT_EQ("10.0.10.1", m_listener->GetSocketInterface(10));
}

TEST_F(NmcSSDPNotifyListenerTest, AnInterfaceThatCannotJoinIsLeftOutAndTheOthersListen)
{
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10"),
                             NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5"),
                             NmcFakeAdapterSource::Ethernet("eth2", "172.16.0.1")});
    m_host.layer->FailInterface("10.0.0.5", EADDRINUSE);
    EXPECT_EQ(0, m_listener->OpenSockets());
    EXPECT_EQ(2u, m_listener->GetNumberOfSockets());
    EXPECT_EQ("", m_listener->GetSocketInterface(1));
    m_host.layer->Deliver(m_host.layer->ReceiverOn("172.16.0.1"), kNotify, "172.16.0.9", 1900);
    EXPECT_EQ(1, m_listener->ListenStep(0));
    EXPECT_EQ(1, m_queue->GetSize());
}

TEST_F(NmcSSDPNotifyListenerTest, NotifiesAreQueuedWithTheirSenderAndEverythingElseIsDropped)
{
    ASSERT_EQ(1, m_listener->OpenSockets());
    const SOCKET first = m_host.layer->ReceiverOn("192.168.1.10");
    const SOCKET second = m_host.layer->ReceiverOn("10.0.0.5");
    // This start line lacks its line feed, so it isn't taken as a NOTIFY. Together with the search
    // request on the other socket it gives a pass that queues nothing but still returns 1.
    m_host.layer->Deliver(first, "NOTIFY * HTTP/1.1\r", "192.168.1.20", 1900);
    m_host.layer->Deliver(second, "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\n\r\n", "10.0.0.9", 50000);
    EXPECT_EQ(1, m_listener->ListenStep(0));
    // The start line has 19 bytes, which puts this datagram 19 bytes above the limit although its
    // beginning is valid.
    m_host.layer->Deliver(first, "NOTIFY * HTTP/1.1\r\n" + std::string(kNmcSSDPMaxDatagramBytes, 'x'), "192.168.1.20",
                     1900);
    m_host.layer->Deliver(second, kNotify, "10.0.0.9", 1901);
    EXPECT_EQ(1, m_listener->ListenStep(0));
    // One packet after both passes proves that three of the four datagrams were dropped. The
    // sender port 1901 shows that the port is taken from the datagram and not assumed to be 1900.
    ASSERT_EQ(1, m_queue->GetSize());
    boost::shared_ptr<NmcSSDPPacket> packet;
    ASSERT_EQ(1, m_queue->GetFront(0, packet));
    EXPECT_EQ(static_cast<uint32_t>(eSSDP_NOTIFY), packet->kind);
    EXPECT_EQ(kNotify, *packet->text);
    EXPECT_EQ(htonl(0x0A000009), packet->sender.sin_addr.s_addr);
    EXPECT_EQ(htons(1901), packet->sender.sin_port);
    EXPECT_EQ(eLOCATION_LOCAL, packet->locationType);
}

TEST_F(NmcSSDPNotifyListenerTest, AReadErrorSkipsTheSocketAndTheOthersAreReadNextPass)
{
    ASSERT_EQ(1, m_listener->OpenSockets());
    const SOCKET first = m_host.layer->ReceiverOn("192.168.1.10");
    const SOCKET second = m_host.layer->ReceiverOn("10.0.0.5");
    m_host.layer->DeliverError(first, ENOMEM);
    m_host.layer->Deliver(second, kNotify, "10.0.0.9", 1900);
    // ENOMEM on the first socket ends the pass before the second is read, yet the step returns 1
    // so that the run goes on. The waiting notify isn't lost: the next pass queues it.
    EXPECT_EQ(1, m_listener->ListenStep(0));
    EXPECT_EQ(0, m_queue->GetSize());
    EXPECT_EQ(1, m_listener->ListenStep(0));
    EXPECT_EQ(1, m_queue->GetSize());
    m_host.layer->DeliverError(first, ECONNREFUSED);
    m_host.layer->Deliver(second, kNotify, "10.0.0.9", 1900);
    // ECONNREFUSED is treated more lightly than ENOMEM: the second socket is still read in the
    // same pass, so the count rises from 1 to 2 at once.
    EXPECT_EQ(1, m_listener->ListenStep(0));
    EXPECT_EQ(2, m_queue->GetSize());
}

TEST_F(NmcSSDPNotifyListenerTest, WithoutAnySocketTheRunOnlyWaitsForItsStop)
{
    m_host.adapters->SetAdapters({});
    ASSERT_EQ(1, m_listener->Start());
    ASSERT_EQ(1, m_listener->WaitForStarted(2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // With nothing to read, a loop that polled would call the layer's wait many times within these
    // 200 ms. At most two calls show that the thread sleeps until it is stopped.
    EXPECT_LE(m_host.layer->Waits(), 2);
    EXPECT_EQ(1, m_listener->IsAlive());
    // The wait is measured with the real steady clock, because NmcClock is replaced by a fake one
    // here.
    const auto before = std::chrono::steady_clock::now();
    m_listener->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

TEST_F(NmcSSDPNotifyListenerTest, ARunOpensItsSocketsAndClosesThemWhenStopped)
{
    ASSERT_EQ(1, m_listener->Start());
    // The run opens the sockets on its own thread, so ReceiverOn may be asked for one only after
    // the start has been reported.
    ASSERT_EQ(1, m_listener->WaitForStarted(2000));
    m_host.layer->Deliver(m_host.layer->ReceiverOn("10.0.0.5"), kNotify, "10.0.0.9", 1900);
    // The packet arrives through the other thread, so the test polls for up to 100 times 10 ms and
    // leaves as soon as it is there.
    for (int i = 0; i < 100 && m_queue->GetSize() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(1, m_queue->GetSize());
    m_listener->Stop();
    const std::vector<NmcFakeDatagramLayer::Membership> memberships = m_host.layer->Memberships();
    ASSERT_EQ(2u, memberships.size());
    EXPECT_TRUE(memberships[0].closed && memberships[1].closed);
}

}  // namespace
