/*
 * Tests how queued events become callback calls on worker threads. A test pushes a property map
 * with a callback key into the queue, the dispatcher looks the key up in the callback table and
 * runs the call on a worker, and a Recorder notes what arrived. The Recorder can also hold its
 * calls, which lets the tests see how many run at once and what Stop waits for. Most tests start
 * the dispatcher's thread and poll with a time limit, while one drives the passes by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "control/NmcControlLimits.h"
#include "control/NmcGENAEventDispatcher.h"
#include "support/NmcTestSupport.h"

namespace {

// What one callback saw, and a gate that can hold its calls.
struct Recorder {
    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::vector<std::vector<std::pair<std::wstring, std::wstring> > > calls;
    std::vector<unsigned long> counters;
    // Set by a test before the dispatcher starts, when no other thread can read it yet.
    bool hold = false;
    int running = 0;
    int mostRunning = 0;

    // Runs on a worker thread. The variables are copied as strings, so a test can read them after
    // the call has returned.
    static void Callback(void* context, const nmcNotifiedVariable* variables, unsigned int count, unsigned long counter)
    {
        Recorder* self = static_cast<Recorder*>(context);
        std::unique_lock<std::mutex> guard(self->lock);
        std::vector<std::pair<std::wstring, std::wstring> > call;
        for (unsigned int i = 0; i < count; ++i)
            call.emplace_back(variables[i].name.c_str(), variables[i].value.c_str());
        self->calls.push_back(call);
        self->counters.push_back(counter);
        ++self->running;
        self->mostRunning = std::max(self->mostRunning, self->running);
        self->changed.notify_all();
        // The wait gives up the lock while it blocks. That lets other calls enter and record,
        // which is how running can rise above one.
        self->changed.wait(guard, [self] { return !self->hold; });
        --self->running;
        self->changed.notify_all();
    }

    // Opens the gate for good: calls that come later pass straight through.
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }
    // Counts calls that have begun, held ones included. The mutex is not recursive, so a test must
    // not call this while it holds the lock itself.
    size_t Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls.size();
    }
    int Running()
    {
        std::lock_guard<std::mutex> guard(lock);
        return running;
    }
};

boost::shared_ptr<NmcGENAPropertyMap> Values(std::initializer_list<std::pair<const wchar_t*, const wchar_t*> > entries)
{
    boost::shared_ptr<NmcGENAPropertyMap> values = boost::make_shared<NmcGENAPropertyMap>();
    // A name given twice keeps its last value.
    for (const auto& entry : entries)
        (*values)[entry.first] = NmcGENAPropertyValue{3, entry.second};
    return values;
}

class NmcGENAEventDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_subscription = boost::make_shared<NmcGENASubscribeInfo>(L"uuid:device", L"urn:upnp-org:serviceId:X");
        AddCallback(&m_recorder);
        // The tables are handed over before a test calls Start, so the thread finds them from its
        // first pass.
        m_dispatcher.SetCallbackInfoTable(m_callbacks);
        m_dispatcher.SetEventQueue(m_queue);
    }
    void TearDown() override
    {
        // Must come before Stop, which waits for running callbacks. A test that fails while calls
        // are held would otherwise hang here.
        m_recorder.Release();
        m_dispatcher.Stop();
    }

    void AddCallback(Recorder* recorder)
    {
        boost::shared_ptr<NmcGENACallbackInfo> callback = boost::make_shared<NmcGENACallbackInfo>();
        callback->m_name = L"*";
        callback->m_subscription = m_subscription;
        callback->m_key = Key(recorder);
        ASSERT_EQ(1, m_callbacks->Add(callback));
    }
    // The recorders share one function, so the context pointer is what tells their keys apart.
    static NmcGENACallbackKey Key(Recorder* recorder) { return NmcGENACallbackKey{&Recorder::Callback, recorder}; }
    void Start()
    {
        ASSERT_EQ(1, m_dispatcher.Start());
        ASSERT_EQ(1, m_dispatcher.WaitForStarted(2000));
    }

    Recorder m_recorder;
    boost::shared_ptr<NmcGENASubscribeInfo> m_subscription;
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbacks = boost::make_shared<NmcGENACallbackInfoTable>();
    boost::shared_ptr<NmcGENAEventQueue> m_queue = boost::make_shared<NmcGENAEventQueue>();
    // Declared last and so destroyed first, while the recorder and the tables still exist.
    NmcGENAEventDispatcher m_dispatcher;
};

TEST_F(NmcGENAEventDispatcherTest, OneEventIsOneCallWithTheVariablesSortedByName)
{
    Start();
    // Pushed in an order that is not sorted, so the order seen below comes from the dispatcher.
    m_queue->Push(Values({{L"Volume", L"5"}, {L"Mute", L"0"}, {L"LastChange", L"<Event/>"}}), Key(&m_recorder));
    ASSERT_TRUE(NmcWaitUntil([&] { return m_recorder.Calls() == 1; }));
    std::lock_guard<std::mutex> guard(m_recorder.lock);
    ASSERT_EQ(3u, m_recorder.calls[0].size());
    EXPECT_EQ(L"LastChange", m_recorder.calls[0][0].first);
    EXPECT_EQ(L"Mute", m_recorder.calls[0][1].first);
    EXPECT_EQ(L"Volume", m_recorder.calls[0][2].first);
    EXPECT_EQ(L"5", m_recorder.calls[0][2].second);
    EXPECT_EQ(1ul, m_recorder.counters[0]);
}

TEST_F(NmcGENAEventDispatcherTest, ASecondEventIsCalledWhileTheFirstCallStillBlocks)
{
    m_recorder.hold = true;
    Start();
    m_queue->Push(Values({{L"A", L"1"}}), Key(&m_recorder));
    m_queue->Push(Values({{L"A", L"2"}}), Key(&m_recorder));
    // Two calls can only be inside the callback together if each has its own thread.
    ASSERT_TRUE(NmcWaitUntil([&] { return m_recorder.Running() == 2; }));
    {
        // Each worker gets its number before it calls, so the two calls, running at
        // once, may record in either order.
        std::lock_guard<std::mutex> guard(m_recorder.lock);
        std::vector<unsigned long> counters = m_recorder.counters;
        std::sort(counters.begin(), counters.end());
        EXPECT_EQ((std::vector<unsigned long>{1, 2}), counters);
    }
    m_recorder.Release();
    // The finished workers are joined within the next passes.
    EXPECT_TRUE(NmcWaitUntil([&] { return m_recorder.Running() == 0; }));
    EXPECT_TRUE(NmcWaitUntil([&] { return m_queue->GetCount() == 0; }));
}

TEST_F(NmcGENAEventDispatcherTest, ACallbackRemovedBeforeDeliveryIsNotCalledAndEmptyEventsAreDropped)
{
    // The dispatcher is not started. The pass runs on the test's own thread, so the zeros below do
    // not depend on timing.
    m_queue->Push(Values({{L"A", L"1"}}), Key(&m_recorder));
    m_queue->Push(boost::make_shared<NmcGENAPropertyMap>(), Key(&m_recorder));
    ASSERT_EQ(1, m_callbacks->Remove(Key(&m_recorder)));
    m_dispatcher.DispatchPass();
    // Waits for any worker the pass might have started, so a wrong call would be recorded before
    // the checks.
    m_dispatcher.ReapWorkers(INFINITE);
    EXPECT_EQ(0u, m_queue->GetCount());
    EXPECT_EQ(0u, m_recorder.Calls());
    EXPECT_EQ(0u, m_dispatcher.GetWorkerCount());
}

TEST_F(NmcGENAEventDispatcherTest, StopReturnsOnlyAfterABlockedCallbackReturned)
{
    m_recorder.hold = true;
    Start();
    m_queue->Push(Values({{L"A", L"1"}}), Key(&m_recorder));
    ASSERT_TRUE(NmcWaitUntil([&] { return m_recorder.Running() == 1; }));
    std::atomic<bool> stopped(false);
    // Stop blocks until the callback returns, so it needs its own thread while this one watches
    // and then releases the gate.
    std::thread stopper([&] {
        m_dispatcher.Stop();
        stopped.store(true);
    });
    // Gives a Stop that does not wait enough time to return and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(stopped.load());
    m_recorder.Release();
    stopper.join();
    EXPECT_EQ(0, m_recorder.Running());
}

TEST_F(NmcGENAEventDispatcherTest, NoMoreThanTheCapOfWorkersRunAtOnce)
{
    m_recorder.hold = true;
    Start();
    // Eight more than can run at once, so some events must wait in the queue until a worker is
    // free.
    const size_t events = kNmcGENAMaxCallbackWorkers + 8;
    for (size_t i = 0; i < events; ++i)
        m_queue->Push(Values({{L"A", std::to_wstring(i).c_str()}}), Key(&m_recorder));
    ASSERT_TRUE(NmcWaitUntil([&] { return m_recorder.Running() == static_cast<int>(kNmcGENAMaxCallbackWorkers); }));
    // Time for a worker beyond the cap to show itself, after the cap has been reached.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(static_cast<int>(kNmcGENAMaxCallbackWorkers), m_recorder.Running());
    m_recorder.Release();
    ASSERT_TRUE(NmcWaitUntil([&] { return m_recorder.Calls() == events; }, 5000));
    std::lock_guard<std::mutex> guard(m_recorder.lock);
    // The highest number over the whole run, so it also covers the workers started after the
    // release.
    EXPECT_EQ(static_cast<int>(kNmcGENAMaxCallbackWorkers), m_recorder.mostRunning);
    // Each call got its own number; released callbacks record in any order.
    std::vector<unsigned long> counters = m_recorder.counters;
    std::sort(counters.begin(), counters.end());
    // Sorted, the numbers must be 1 up to the count of events, with no gap and none used twice.
    for (size_t i = 0; i < events; ++i)
        EXPECT_EQ(i + 1, counters[i]);
}

TEST(NmcGENAEventDispatcherUnwiredTest, ThreadsWithoutTablesStillReportStarted)
{
    NmcGENAEventDispatcher dispatcher;
    ASSERT_EQ(1, dispatcher.Start());
    EXPECT_EQ(1, dispatcher.WaitForStarted(2000));
    // Nobody calls Stop here. The wait succeeds because a thread without its tables reports that
    // it started and then ends.
    EXPECT_EQ(1, dispatcher.Wait(2000));
    NmcGENACallbackThread worker;
    ASSERT_EQ(1, worker.Start());
    EXPECT_EQ(1, worker.WaitForStarted(2000));
    EXPECT_EQ(1, worker.Wait(2000));
}

TEST(NmcGENANotifyCheckerTest, AnEmptyMapMakesNoArray)
{
    // A pointer that is not null and is never followed, to prove that the function overwrites it.
    nmcNotifiedVariable* variables = reinterpret_cast<nmcNotifiedVariable*>(1);
    unsigned int count = 9;
    NmcGENANotifyChecker().MakeNotifiedVariables(NmcGENAPropertyMap(), &variables, &count);
    EXPECT_EQ(nullptr, variables);
    EXPECT_EQ(0u, count);
}

}  // namespace
