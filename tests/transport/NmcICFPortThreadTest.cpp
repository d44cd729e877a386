/*
 * Runs the worker thread that opens firewall ports against an in-memory firewall and a fake
 * adapter list. The fixture installs both fakes, configures the singleton worker and leaves the
 * start to each test. Tests then block on a port's ready wait or on the queue's record count, and
 * compare the queued records with the rules the backend holds. Ports, queue and interval are set
 * before Start, and later passes come from Wake unless a test shortens the interval.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "NmcICFSetting.h"
#include "discovery/NmcNotificationQueue.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcMemoryICFBackend.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcICFPortThread.h"

namespace {

using Clock = std::chrono::steady_clock;

const unsigned short kUnicastPort = 50000;
const unsigned short kGENAPort = 51493;
// The fixture turns the firewall on for kOn only, so a normal pass yields three records, one per
// port, and none for kOff.
const char* const kOn = "192.168.0.2";
const char* const kOff = "10.0.0.5";
// Long enough that only a wake-up or a stop ends the worker's wait within a test.
const unsigned int kLongInterval = 60000;
const unsigned int kBound = 5000;

// Waits, bounded, until the queue holds at least count records.
bool WaitForCount(NmcNotificationQueue& queue, unsigned int count)
{
    // The comparison is >= because the worker may add several records between two polls, and an
    // exact match could be missed.
    return NmcWaitUntil([&] { return queue.GetCount() >= count; }, kBound);
}

class NmcICFPortThreadTest : public ::testing::Test {
protected:
    // The worker is configured but not started, so a test can still change ports, adapters or
    // failures before the first pass.
    NmcICFPortThreadTest()
        : backend(new NmcMemoryICFBackend()),
          scopedBackend(backend),
          source(new NmcFakeAdapterSource({NmcFakeAdapterSource::Ethernet("eth0", kOn),
                                           NmcFakeAdapterSource::Ethernet("eth1", kOff)})),
          scopedSource(source),
          queue(new NmcNotificationQueue())
    {
        backend->SetFirewallOn(kOn, true);
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Enable(1));
        worker = NmcICFPortThread::GetInstance();
        worker->SetSSDPUnicastPort(kUnicastPort);
        worker->SetGENAPort(kGENAPort);
        worker->SetNotificationQueue(queue);
        worker->SetPassInterval(kLongInterval);
    }
    ~NmcICFPortThreadTest() override
    {
        // The destructor body runs before the members are destroyed, so the worker goes while both
        // fakes are still installed. The removal test has already made this call, so it must also
        // cope with there being no instance.
        NmcICFPortThread::RemoveInstance();
        // The setting is a singleton that outlives the fixture, so a test that disabled it must
        // not affect the next one.
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Enable(1));
    }

    // The defaults describe a successful open. A state of 0 marks a close, while a failed open
    // still has state 1 and differs only in status. A failed ASSERT leaves this helper but not the
    // calling test.
    void ExpectRecord(unsigned int index, unsigned short port, bool tcp, const wchar_t* address,
                      NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS, int32_t state = 1)
    {
        boost::shared_ptr<NmcNotification> record;
        ASSERT_EQ(1, queue->GetAt(index, record)) << index;
        ASSERT_TRUE(record->portInfo) << index;
        EXPECT_EQ(static_cast<uint32_t>(eCALLBACK_FIREWALL_PORT_RESULT), record->type) << index;
        EXPECT_EQ(status, record->status) << index;
        EXPECT_EQ(state, record->portInfo->portState) << index;
        EXPECT_STREQ(address, record->portInfo->interfaceAddress.c_str()) << index;
        EXPECT_EQ(port, record->portInfo->port) << index;
        EXPECT_EQ(tcp ? 1 : 0, record->portInfo->tcp) << index;
    }

    // Declaration order matters: each fake must exist before the replacement that takes it, and
    // destruction in reverse order ends the replacement first.
    boost::shared_ptr<NmcMemoryICFBackend> backend;
    NmcScopedReplacement<NmcICFBackend> scopedBackend;
    boost::shared_ptr<NmcFakeAdapterSource> source;
    NmcScopedReplacement<NmcAdapterSource> scopedSource;
    boost::shared_ptr<NmcNotificationQueue> queue;
    NmcICFPortThread* worker;
};

TEST_F(NmcICFPortThreadTest, OpensThreePortsOnEachInterfaceWhoseFirewallIsOn)
{
    ASSERT_EQ(1, worker->Start());
    ASSERT_EQ(1, worker->WaitGENAPortReady(kBound));
    // The count is read without polling, so the records must be queued before the GENA port is
    // signalled ready.
    ASSERT_EQ(3u, queue->GetCount());
    ExpectRecord(0, kUnicastPort, false, L"192.168.0.2");
    ExpectRecord(1, 1900, false, L"192.168.0.2");
    ExpectRecord(2, kGENAPort, true, L"192.168.0.2");

    struct Expected {
        unsigned short port;
        bool tcp;
        const char* name;
    };
    const Expected expected[] = {
        {kUnicastPort, false, "[PELA Media] SSDP (Unicast)"},
        {1900, false, "[PELA Media] SSDP (Multicast)"},
        {kGENAPort, true, "[PELA Media] GENA (Notification)"},
    };
    for (const Expected& e : expected) {
        const std::vector<NmcMemoryICFBackend::Rule> rules = backend->Rules(kOn, e.port, e.tcp);
        ASSERT_EQ(1u, rules.size()) << e.name;
        EXPECT_EQ(e.name, rules[0].name);
    }
    // Three rules in total also shows that nothing was opened for kOff.
    EXPECT_EQ(3u, backend->RuleCount());
}

TEST_F(NmcICFPortThreadTest, AnUnsetPortIsLeftAlone)
{
    worker->SetSSDPUnicastPort(0);
    worker->SetGENAPort(0);
    worker->Start();
    // A port left at 0 must still be signalled ready, or this wait would run to its bound and
    // return 0.
    ASSERT_EQ(1, worker->WaitGENAPortReady(kBound));
    ASSERT_EQ(1u, queue->GetCount());
    ExpectRecord(0, 1900, false, L"192.168.0.2");
}

TEST_F(NmcICFPortThreadTest, WithoutAFirewallTheWaitersAreReleasedAtOnce)
{
    struct Case {
        bool defaultBackend;
        bool adapters;
    };
    // The case with adapters comes first because SetAdapters({}) is not undone between rounds.
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, false}}) {
        boost::shared_ptr<NmcICFBackend> chosen = c.defaultBackend ? boost::shared_ptr<NmcICFBackend>() : backend;
        NmcScopedReplacement<NmcICFBackend> scoped(chosen);
        if (!c.adapters)
            source->SetAdapters({});
        // Readiness persists once signalled, so each case needs a new worker. The fixture's worker
        // pointer is stale from here on.
        NmcICFPortThread::RemoveInstance();
        NmcICFPortThread* fresh = NmcICFPortThread::GetInstance();
        fresh->SetSSDPUnicastPort(kUnicastPort);
        fresh->SetGENAPort(kGENAPort);
        fresh->SetPassInterval(kLongInterval);
        const Clock::time_point start = Clock::now();
        fresh->Start();
        EXPECT_EQ(1, fresh->WaitSSDPUnicastPortReady(kBound));
        EXPECT_EQ(1, fresh->WaitSSDPMulticastPortReady(kBound));
        EXPECT_EQ(1, fresh->WaitGENAPortReady(kBound));
        EXPECT_LT(NmcMillisecondsSince(start), 500) << c.defaultBackend << c.adapters;
    }
    EXPECT_EQ(0u, backend->RuleCount());
}

TEST_F(NmcICFPortThreadTest, AReadyPortReleasesEveryWaiterEveryTime)
{
    // Before Start nothing signals the port, so the wait times out and returns 0.
    EXPECT_EQ(0, worker->WaitSSDPUnicastPortReady(20));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i) {
        waiters.emplace_back([this, &released] {
            released += worker->WaitSSDPUnicastPortReady(kBound) + worker->WaitSSDPMulticastPortReady(kBound) +
                        worker->WaitGENAPortReady(kBound);
        });
    }
    worker->Start();
    for (std::thread& waiter : waiters)
        waiter.join();
    // Eight threads each add three successful waits, 8 * 3 = 24, whether they blocked before the
    // signal or arrived after it.
    EXPECT_EQ(24, released.load());
    const Clock::time_point start = Clock::now();
    // With a zero timeout only a signal that stays set can return 1, so earlier waiters must not
    // have consumed it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, worker->WaitGENAPortReady(0));
    EXPECT_LT(NmcMillisecondsSince(start), 100);
}

TEST_F(NmcICFPortThreadTest, AWakeUpOpensThePortsOfANewAddressOnly)
{
    worker->Start();
    ASSERT_TRUE(WaitForCount(*queue, 3));
    // The firewall is switched on before the address is published, so no pass can see the new
    // address with its firewall off.
    backend->SetFirewallOn("10.1.0.9", true);
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", kOn), NmcFakeAdapterSource::Ethernet("eth1", kOff),
                         NmcFakeAdapterSource::Ethernet("eth2", "10.1.0.9")});
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(1, worker->Wake());
    ASSERT_TRUE(WaitForCount(*queue, 6));
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
    ExpectRecord(3, kUnicastPort, false, L"10.1.0.9");
    ExpectRecord(4, 1900, false, L"10.1.0.9");
    ExpectRecord(5, kGENAPort, true, L"10.1.0.9");
    // Three old rules plus three new ones; reopening the ports of kOn would show up as more.
    EXPECT_EQ(6u, backend->RuleCount());
}

TEST_F(NmcICFPortThreadTest, AFailedOpenIsReportedAndNotRetried)
{
    backend->SetFailing(NmcMemoryICFBackend::eOPEN, true);
    worker->Start();
    ASSERT_EQ(1, worker->WaitGENAPortReady(kBound));
    ASSERT_EQ(3u, queue->GetCount());
    ExpectRecord(0, kUnicastPort, false, L"192.168.0.2", NmcOpStatus::eERR_CSTUNSA);
    // Sampled before Wake, so that a changed count proves a second pass has read the adapters.
    const int reads = source->Reads();
    worker->Wake();
    NmcWaitUntil([&] { return source->Reads() != reads; }, kBound);
    worker->Stop();
    // Three failed attempts from the first pass and none from the second.
    EXPECT_EQ(3, backend->Calls(NmcMemoryICFBackend::eOPEN));
    EXPECT_EQ(3u, queue->GetCount());
}

TEST_F(NmcICFPortThreadTest, AFailedAdapterReadDoesNotRepeatThePass)
{
    worker->Start();
    ASSERT_TRUE(WaitForCount(*queue, 3));
    source->SetError(EIO);
    const int reads = source->Reads();
    for (int i = 0; i < 3; ++i) {
        worker->Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker->Stop();
    // Three wake-ups allow three reads, with one to spare. The check is an upper bound because
    // wake-ups may merge, while a pass that retried on error would exceed it.
    EXPECT_LE(source->Reads() - reads, 4);
    EXPECT_EQ(3u, queue->GetCount());
}

TEST_F(NmcICFPortThreadTest, WhileDisabledNothingIsTouchedUntilTheSettingReturns)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Disable());
    // The short interval lets the worker notice the restored setting by itself, as this test never
    // calls Wake.
    worker->SetPassInterval(10);
    worker->Start();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(1, worker->WaitSSDPUnicastPortReady(kBound));
    EXPECT_LT(NmcMillisecondsSince(start), 500);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, backend->Calls(NmcMemoryICFBackend::eINIT));
    EXPECT_EQ(0u, queue->GetCount());

    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Enable(0));
    ASSERT_TRUE(WaitForCount(*queue, 3));
    EXPECT_EQ(3u, backend->RuleCount());
}

TEST_F(NmcICFPortThreadTest, ClosingRemovesTheUnicastAndEventRulesAndKeepsMulticast)
{
    backend->SetFirewallOn(kOff, true);
    worker->Start();
    ASSERT_TRUE(WaitForCount(*queue, 6));
    // Stopped first, so that no pass can reopen a port or add records while the rules are being
    // removed.
    worker->Stop();
    EXPECT_EQ(1, worker->ClosePorts());
    for (const char* address : {kOn, kOff}) {
        EXPECT_TRUE(backend->Rules(address, kUnicastPort, false).empty()) << address;
        EXPECT_TRUE(backend->Rules(address, kGENAPort, true).empty()) << address;
        EXPECT_EQ(1u, backend->Rules(address, 1900, false).size()) << address;
    }
    // Six opens plus four closes: two ports on each of two addresses. Multicast adds none.
    ASSERT_EQ(10u, queue->GetCount());
    ExpectRecord(6, kUnicastPort, false, L"10.0.0.5", NmcOpStatus::eSUCCESS, 0);
    ExpectRecord(9, kGENAPort, true, L"192.168.0.2", NmcOpStatus::eSUCCESS, 0);
}

TEST_F(NmcICFPortThreadTest, RemovingTheWorkerStopsItsThreadPromptly)
{
    worker->Start();
    ASSERT_EQ(1, worker->WaitGENAPortReady(kBound));
    // The worker is now in its 60000 wait, so finishing within a second shows that removal
    // interrupts it.
    const Clock::time_point start = Clock::now();
    NmcICFPortThread::RemoveInstance();
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
}

TEST_F(NmcICFPortThreadTest, WithoutAQueueNothingIsReported)
{
    worker->SetNotificationQueue(boost::shared_ptr<NmcNotificationQueue>());
    // Called directly without starting the worker: 0 means no queue took the record, 1 that it was
    // queued.
    EXPECT_EQ(0, worker->NotifyPortResult(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, kOn, 1900, false));
    worker->SetNotificationQueue(queue);
    EXPECT_EQ(1, worker->NotifyPortResult(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, kOn, 1900, false));
}

}  // namespace
