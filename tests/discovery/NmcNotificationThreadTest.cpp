/*
 * Drives a notification thread over a real queue with a tick function that records what it sees.
 * The tick only reads the record at index 0 and returns 1 for a record or 0 for an empty queue;
 * taking the handled record off the queue is left to the thread's burst. Two tests call RunBurst
 * directly on the test's own thread, while the last one starts the real thread and pushes to the
 * queue from outside.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcNotificationThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// A tick that records the oldest record's UDN and counts the ticks that found the
// queue empty.
struct Recorder {
    boost::shared_ptr<NmcNotificationQueue> queue;
    std::mutex mutex;  // guards seen
    std::vector<std::wstring> seen;
    std::atomic<int> emptyTicks{0};

    static int Tick(void* context)
    {
        Recorder* self = static_cast<Recorder*>(context);
        boost::shared_ptr<NmcNotification> record;
        if (!self->queue->GetAt(0, record)) {
            ++self->emptyTicks;
            return 0;
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.push_back(record->text.c_str());
        return 1;
    }

    size_t SeenCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

class NmcNotificationThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder.queue.reset(new NmcNotificationQueue());
        thread.SetQueue(recorder.queue);
        thread.SetTickFunction(&recorder, &Recorder::Tick);
    }

    // Declared before the thread so that it is destroyed after it: the thread holds a raw pointer
    // to it as tick context.
    Recorder recorder;
    NmcNotificationThread thread;
};

TEST_F(NmcNotificationThreadTest, ABurstHandlesEveryRecordOldestFirstAndEndsWithOneEmptyTick)
{
    recorder.queue->PushDeviceAdded(L"uuid:1");
    recorder.queue->PushDeviceRemoved(L"uuid:2");
    recorder.queue->PushDeviceAdded(L"uuid:3");
    thread.SetRunning(1);

    EXPECT_EQ(3u, thread.RunBurst());
    EXPECT_EQ((std::vector<std::wstring>{L"uuid:1", L"uuid:2", L"uuid:3"}), recorder.seen);
    EXPECT_EQ(1, recorder.emptyTicks.load());
    EXPECT_EQ(0u, recorder.queue->GetCount());

    // A burst on an empty queue still ticks once, which brings the total to 2, and that tick is
    // not counted as a handled record.
    EXPECT_EQ(0u, thread.RunBurst());
    EXPECT_EQ(2, recorder.emptyTicks.load());
    thread.SetRunning(0);
}

TEST_F(NmcNotificationThreadTest, AStoppedThreadMakesNoPass)
{
    recorder.queue->PushAddressChanged();
    EXPECT_EQ(0u, thread.RunBurst());
    EXPECT_EQ(1u, recorder.queue->GetCount());
    EXPECT_EQ(0, recorder.emptyTicks.load());
}

TEST_F(NmcNotificationThreadTest, TheRunningThreadDeliversRecordsPushedLaterAndStopsPromptly)
{
    thread.SetInterval(10);
    ASSERT_EQ(1, thread.Start());
    ASSERT_EQ(1, thread.WaitForStarted(1000));
    recorder.queue->PushDeviceAdded(L"uuid:late");

    const Clock::time_point start = Clock::now();
    while (recorder.SeenCount() < 1 && Clock::now() - start < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(1u, recorder.SeenCount());
    EXPECT_GT(recorder.emptyTicks.load(), 0);

    // With a wait of 60 seconds between passes, Stop can only return within 500 ms if it
    // interrupts the wait.
    thread.SetInterval(60000);
    const Clock::time_point stopping = Clock::now();
    EXPECT_EQ(1, thread.Stop());
    EXPECT_LT(Clock::now() - stopping, std::chrono::milliseconds(500));
    EXPECT_FALSE(thread.IsAlive());
}

}  // namespace
