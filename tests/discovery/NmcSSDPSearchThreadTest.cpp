/*
 * Drives the SSDP search thread through sending, receiving and starting, with sockets, clock and
 * adapters replaced by fakes. In the step-driven tests a trigger arms a series, the fake clock is
 * moved by hand, and SearchStep runs one turn of the loop, so what goes out depends on the clock
 * and not on real time. Datagrams handed to the fake layer travel through SearchStep into the
 * packet queue, where kind, text and response time are read back. The two firewall tests start the
 * real thread instead, and there real waits and fake time have to be kept apart.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "NmcICFSetting.h"
#include "NmcVendorHeaderValues.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "discovery/NmcSSDPSearchThread.h"
#include "support/NmcFakeDatagramLayer.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcICFPortThread.h"

namespace {

// The expected bytes with MX 3: 21 + 27 + 21 + 20 + 6 + 2 = 97, counting the CR LF that ends each
// line and the empty last line.
const char kSearch[] = "M-SEARCH * HTTP/1.1\r\n"
                       "Host:239.255.255.250:1900\r\n"
                       "Man:\"ssdp:discover\"\r\n"
                       "ST:upnp:rootdevice\r\n"
                       "MX:3\r\n"
                       "\r\n";

// A search thread on a fake socket layer, the fake clock and adapters the test
// names; the test turns the thread's loop itself.
class NmcSSDPSearchThreadTest : public ::testing::Test {
protected:
    NmcSSDPSearchThreadTest()
        : m_host({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")}),
          m_queue(new NmcSSDPPacketQueue()),
          m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        // Created in the body, after the member initializers, so the fake clock and the fake host
        // are already in place when the thread object is constructed.
        m_thread.reset(new NmcSSDPSearchThread());
        m_thread->SetPacketQueue(m_queue);
        m_thread->SetSearchTarget(kNmcSSDPRootDeviceTarget);
        m_thread->SetMX(3);
    }

    // Kept out of the constructor because a fatal ASSERT can't be used there. The tests rely on
    // this call for the socket that SearchStep reads and sends on.
    void SetUp() override { ASSERT_EQ(1, m_thread->SetupSocket(m_socket, 50123)); }

    // The interfaces each send so far went out by.
    std::vector<std::string> SentBy()
    {
        std::vector<std::string> interfaces;
        for (const NmcFakeDatagramLayer::Send& send : m_host.layer->Sends())
            interfaces.push_back(send.interfaceAddress);
        return interfaces;
    }

    // Returns the running total of sends since the fixture was built, not the sends of this turn.
    // A turn that sends nothing therefore repeats the previous number.
    size_t Step()
    {
        EXPECT_EQ(1, m_thread->SearchStep(0));
        return m_host.layer->Sends().size();
    }

    // Members are destroyed in reverse order: the thread goes first, while the queue, the host and
    // the clock it works with still exist.
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcFakeSSDPHost m_host;
    boost::shared_ptr<NmcSSDPPacketQueue> m_queue;
    SOCKET m_socket;
    std::unique_ptr<NmcSSDPSearchThread> m_thread;
};

TEST_F(NmcSSDPSearchThreadTest, TheSearchIsTheNinetySevenBytesOfARootDeviceMSearch)
{
    EXPECT_EQ(kSearch, m_thread->BuildSearchMessage());
    EXPECT_EQ(97u, m_thread->BuildSearchMessage().size());
    m_thread->SetMX(120);
    // A three-digit MX is written out in full, and with no vendor headers set the MX line is
    // directly followed by the empty line.
    EXPECT_NE(std::string::npos, m_thread->BuildSearchMessage().find("\r\nMX:120\r\n\r\n"));
}

TEST_F(NmcSSDPSearchThreadTest, TheVendorHeadersFollowTheMXLine)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L"2.0"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcInnerDevInfo::GetInstance()->SetHeaderValue(L"inner"));
    // Both header values live in process-wide singletons, so the message is taken first and the
    // values are cleared before the comparison. Left set, they would appear in the searches of
    // later tests.
    const std::string message = m_thread->BuildSearchMessage();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L""));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcInnerDevInfo::GetInstance()->SetHeaderValue(nullptr));
    // sizeof counts the terminating zero, so 98 - 3 = 95 bytes keep everything through the MX line
    // and drop the closing CR LF, which has to come after the vendor headers.
    EXPECT_EQ(std::string(kSearch, sizeof(kSearch) - 3) + "X-AV-Client-Info: 2.0\r\nX-INNERDEVINFO: inner\r\n\r\n",
              message);
}

TEST_F(NmcSSDPSearchThreadTest, ATriggerSendsThreeTimesMXSecondsApartOnEveryInterface)
{
    m_thread->TriggerSearch();
    // One adapter gives two sends, because the search also goes out by 127.0.0.1.
    EXPECT_EQ(2u, Step());
    // MX 3 means a gap of 3000 ms: at 2999 the total stays 2, and one millisecond more brings the
    // second round. After the third round even 30 s add nothing.
    m_clock->Advance(2999);
    EXPECT_EQ(2u, Step());
    m_clock->Advance(1);
    EXPECT_EQ(4u, Step());
    m_clock->Advance(3000);
    EXPECT_EQ(6u, Step());
    m_clock->Advance(30000);
    EXPECT_EQ(6u, Step());

    const std::vector<NmcFakeDatagramLayer::Send> sends = m_host.layer->Sends();
    const uint64_t first = sends[0].at;
    const uint64_t at[] = {first, first, first + 3000, first + 3000, first + 6000, first + 6000};
    const char* interfaces[] = {"192.168.1.10", "127.0.0.1"};
    for (size_t i = 0; i < sends.size(); ++i) {
        EXPECT_EQ(kSearch, sends[i].bytes);
        EXPECT_EQ(at[i], sends[i].at);
        EXPECT_EQ(interfaces[i % 2], sends[i].interfaceAddress);
        EXPECT_EQ(m_socket, sends[i].sock);
        char text[INET_ADDRSTRLEN];
        EXPECT_STREQ("239.255.255.250", inet_ntop(AF_INET, &sends[i].destination.sin_addr, text, sizeof(text)));
        EXPECT_EQ(1900, ntohs(sends[i].destination.sin_port));
    }
    EXPECT_EQ(kNmcSSDPDefaultTTL, m_host.layer->TTLOf(m_socket));
}

TEST_F(NmcSSDPSearchThreadTest, ATriggerDuringTheRepeatsStartsANewSeriesAtOnce)
{
    // With no adapters the first round leaves no send behind, so the totals below count the new
    // series alone.
    m_host.adapters->SetAdapters({});
    m_thread->SetMX(0);
    m_thread->TriggerSearch();
    Step();
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")});
    m_thread->SetMX(3);
    m_clock->Advance(1000);
    m_thread->TriggerSearch();
    // Just 1000 ms have passed, less than the new gap of 3000, so these two sends show that a
    // trigger doesn't wait for the running series. The total ends at 6, so the repeats left from
    // the old series are dropped and not added.
    EXPECT_EQ(2u, Step());
    m_clock->Advance(3000);
    EXPECT_EQ(4u, Step());
    m_clock->Advance(3000);
    EXPECT_EQ(6u, Step());
    m_clock->Advance(3000);
    EXPECT_EQ(6u, Step());
}

TEST_F(NmcSSDPSearchThreadTest, WithMXZeroTheThreeSendsFollowInConsecutiveTurns)
{
    m_thread->SetMX(0);
    m_thread->TriggerSearch();
    EXPECT_EQ(2u, Step());
    // The clock stands still here. A gap of zero still gives one round per turn, not three rounds
    // in one turn.
    EXPECT_EQ(4u, Step());
    EXPECT_EQ(6u, Step());
    EXPECT_EQ(6u, Step());
    EXPECT_NE(std::string::npos, m_host.layer->Sends()[0].bytes.find("\r\nMX:0\r\n"));
}

TEST_F(NmcSSDPSearchThreadTest, OnlyTheFirstElevenAddressesGetTheSearch)
{
    std::vector<NmcAdapterRecord> adapters;
    for (int i = 0; i < 12; ++i)
        adapters.push_back(NmcFakeAdapterSource::Ethernet("eth" + std::to_string(i), "10.0." + std::to_string(i) + ".1"));
    m_host.adapters->SetAdapters(adapters);
    m_thread->TriggerSearch();
    EXPECT_EQ(11u, Step());
    const std::vector<std::string> interfaces = SentBy();
    EXPECT_EQ("10.0.0.1", interfaces.front());
    EXPECT_EQ("10.0.10.1", interfaces.back());
}

TEST_F(NmcSSDPSearchThreadTest, AnInterfaceThatCannotSendIsSkippedAndTheSocketStaysUsable)
{
    m_host.adapters->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10"),
                             NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")});
    m_host.layer->FailInterface("192.168.1.10", ENETUNREACH);
    m_host.layer->FailInterface("127.0.0.1", ENETUNREACH);
    EXPECT_EQ(0, m_thread->SendToAllInterfaces(kSearch));
    EXPECT_EQ(std::vector<std::string>({"10.0.0.5"}), SentBy());
    m_thread->TriggerSearch();
    // The total grows from 1 to 2: again one interface sends and the two failing ones are passed
    // over without ending the loop.
    EXPECT_EQ(2u, Step());
    m_host.layer->Deliver(m_socket, "HTTP/1.1 200 OK\r\n\r\n", "10.0.0.9", 1900);
    EXPECT_EQ(1, m_thread->SearchStep(0));
    EXPECT_EQ(1, m_queue->GetSize());
}

TEST_F(NmcSSDPSearchThreadTest, RepliesAndNotifiesAreQueuedWithTheirKindAndResponseTime)
{
    m_thread->TriggerSearch();
    Step();
    // The clock moves between the send and the reply, and this 250 ms is the response time
    // expected below.
    m_clock->Advance(250);
    const std::string reply = "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n";
    m_host.layer->Deliver(m_socket, reply, "192.168.1.20", 1900);
    EXPECT_EQ(1, m_thread->SearchStep(0));
    m_host.layer->Deliver(m_socket, "NOTIFY * HTTP/1.1\r\n\r\n", "192.168.1.21", 1900);
    EXPECT_EQ(1, m_thread->SearchStep(0));
    ASSERT_EQ(2, m_queue->GetSize());

    boost::shared_ptr<NmcSSDPPacket> packet;
    ASSERT_EQ(1, m_queue->GetFront(0, packet));
    EXPECT_EQ(static_cast<uint32_t>(eSSDP_SEARCH_RESPONSE), packet->kind);
    EXPECT_EQ(reply, *packet->text);
    EXPECT_DOUBLE_EQ(250.0, packet->responseTime);
    EXPECT_EQ(eLOCATION_LOCAL, packet->locationType);
    EXPECT_EQ(htonl(0xC0A80114), packet->sender.sin_addr.s_addr);
    // GetFront leaves the packet in the queue, so the reply has to be popped before index 0 gives
    // the notify.
    m_queue->PopFront(1);
    ASSERT_EQ(1, m_queue->GetFront(0, packet));
    EXPECT_EQ(static_cast<uint32_t>(eSSDP_SEARCH_NOTIFY), packet->kind);
    // A notify answers no search, so its response time stays 0 although the clock has moved.
    EXPECT_EQ(0.0, packet->responseTime);
}

TEST_F(NmcSSDPSearchThreadTest, OtherDatagramsAreDropped)
{
    // The last entry passes its length explicitly, since a string built from the plain literal
    // would end at the leading zero byte. It shows that the status line has to begin at the first
    // byte.
    const std::string dropped[] = {
        "HTTP/1.1 200 OK\r",                      // 16 bytes: shorter than the status line
        "NOTIFY * HTTP/1.1\r",                    // 18 bytes
        "HTTP/1.1 404 Not Found\r\n\r\n",
        "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\n\r\n",
        "HTTP/1.1 200 OK\r\n" + std::string(kNmcSSDPMaxDatagramBytes, 'x'),  // too long: cut short
        std::string("\0HTTP/1.1 200 OK\r\n\r\n", 21),
    };
    for (const std::string& datagram : dropped) {
        m_host.layer->Deliver(m_socket, datagram, "192.168.1.20", 1900);
        EXPECT_EQ(1, m_thread->SearchStep(0));
    }
    EXPECT_EQ(0, m_queue->GetSize());
    // The status line with its CR LF is 17 bytes, so this datagram is exactly
    // kNmcSSDPMaxDatagramBytes long, the longest length shown to be accepted.
    m_host.layer->Deliver(m_socket, "HTTP/1.1 200 OK\r\n" + std::string(kNmcSSDPMaxDatagramBytes - 17, 'x'),
                     "192.168.1.20", 1900);
    EXPECT_EQ(1, m_thread->SearchStep(0));
    EXPECT_EQ(1, m_queue->GetSize());
}

TEST_F(NmcSSDPSearchThreadTest, ARefusedPortIsIgnoredAndOtherReadErrorsEndTheThread)
{
    m_host.layer->DeliverError(m_socket, ECONNREFUSED);
    EXPECT_EQ(1, m_thread->SearchStep(0));
    // An oversized datagram reported as an error is survived just like a refused port; EBADF makes
    // the step return 0, which ends the loop.
    m_host.layer->DeliverError(m_socket, EMSGSIZE);
    EXPECT_EQ(1, m_thread->SearchStep(0));
    m_host.layer->DeliverError(m_socket, EBADF);
    EXPECT_EQ(0, m_thread->SearchStep(0));
}

TEST_F(NmcSSDPSearchThreadTest, WithoutATriggerNothingIsSent)
{
    for (int i = 0; i < 3; ++i) {
        m_clock->Advance(10000);
        EXPECT_EQ(0u, Step());
    }
}

TEST_F(NmcSSDPSearchThreadTest, TheThreadWaitsForTheFirewallWorkerUpToThirtySeconds)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Enable(0));
    m_thread->TriggerSearch();
    ASSERT_EQ(1, m_thread->Start());
    // The thread takes its deadline as it begins to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_clock->Advance(kNmcSSDPFirewallWaitMilliseconds - 1);
    // These 300 ms are real time, while the fake clock stands one millisecond before the deadline,
    // so a thread that measured its wait in real time or rounded it down would be caught here.
    EXPECT_FALSE(NmcWaitUntil([&] { return m_thread->WaitForStarted(0) == 1; }, 300));
    EXPECT_EQ(0, m_thread->WaitForStarted(0));
    EXPECT_EQ(0u, m_host.layer->Sends().size());
    m_clock->Advance(1);
    EXPECT_EQ(1, m_thread->WaitForStarted(2000));
    // The started signal can come before the first round is sent, so the sends are polled for,
    // about 2 s at most.
    for (int i = 0; i < 100 && m_host.layer->Sends().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(2u, m_host.layer->Sends().size());
    // Measured on the real clock: two repeats of the series are still due, and Stop must not wait
    // for them.
    const auto started = std::chrono::steady_clock::now();
    m_thread->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    NmcICFPortThread::RemoveInstance();
}

TEST_F(NmcSSDPSearchThreadTest, ThePortReadyOfTheFirewallWorkerEndsTheWait)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Enable(0));
    NmcICFPortThread* worker = NmcICFPortThread::GetInstance();
    ASSERT_EQ(1, worker->Start());
    // The port is ready before the search thread starts, and the fake clock is never advanced, so
    // the deadline can't be what ends the wait.
    ASSERT_EQ(1, worker->WaitSSDPUnicastPortReady(5000));
    m_thread->TriggerSearch();
    ASSERT_EQ(1, m_thread->Start());
    EXPECT_EQ(1, m_thread->WaitForStarted(2000));
    m_thread->Stop();
    NmcICFPortThread::RemoveInstance();
}

TEST(NmcSSDPSearchThread, WithoutAGivenSocketItBindsTheFirstFreePortFromTheDefault)
{
    boost::shared_ptr<NmcFakeDatagramLayer> layer(new NmcFakeDatagramLayer());
    NmcScopedReplacement<NmcDatagramLayer> scoped(layer);
    const SOCKET taken = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kNmcSSDPDefaultSearchPort);
    // When another program holds the port already, the search steps past it all the same.
    bind(taken, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    NmcSSDPSearchThread thread;
    ASSERT_EQ(1, thread.SetupSocket(INVALID_SOCKET, 0));
    EXPECT_GT(thread.GetPort(), kNmcSSDPDefaultSearchPort);
    close(taken);
}

TEST(NmcSSDPSearchThread, WithoutASocketTheThreadEndsAtOnce)
{
    NmcSSDPSearchThread thread;
    // Start succeeds even though SetupSocket was never called; the missing socket shows as a
    // thread that finishes by itself, without Stop.
    ASSERT_EQ(1, thread.Start());
    EXPECT_EQ(1, thread.Wait(2000));
}

}  // namespace
