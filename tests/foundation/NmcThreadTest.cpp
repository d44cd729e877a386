/*
 * Drives NmcThread through small subclasses whose bodies loop, return at once or stop themselves,
 * and checks what starting, stopping, waiting and suspending report. A looping body runs until
 * SleepSlice or IsRunning turns false, which a Stop brings about. Bodies that call SetStarted let
 * a test block in WaitForStarted until the body is really running, and atomics carry their
 * counters back to the test thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "foundation/NmcThread.h"
#include "platform/NmcCom.h"
#include "platform/NmcEvent.h"

namespace {

using Clock = std::chrono::steady_clock;

// Loops until stopped, counting its starts.
class LoopThread : public NmcThread {
public:
    // Stop has to run in the destructor of the class that defines Run: the body uses this object's
    // counters, and they are gone by the time a base class destructor runs.
    ~LoopThread() override { Stop(); }
    int Run() override
    {
        ++runs;
        // Stored before SetStarted, so a test that has come back from WaitForStarted reads the
        // final count and not the initial -1.
        comCount = NmcComInitCount();
        SetStarted();
        while (SleepSlice(10))
            ++passes;
        return 1;
    }
    std::atomic<int> runs{0};
    std::atomic<int> passes{0};
    std::atomic<int> comCount{-1};
};

// Returns at once, never calling SetStarted.
class OneShotThread : public NmcThread {
public:
    ~OneShotThread() override { Stop(); }
    int Run() override
    {
        ++runs;
        return 1;
    }
    std::atomic<int> runs{0};
};

TEST(NmcThread, StartTwiceMakesOneThread)
{
    LoopThread t;
    EXPECT_EQ(1, t.Start());
    EXPECT_EQ(1, t.WaitForStarted(INFINITE));
    // The body is still alive, so this Start reports success without calling Run again, which is
    // why runs stays at 1.
    EXPECT_EQ(1, t.Start());
    EXPECT_EQ(1, t.Stop());
    EXPECT_EQ(1, t.runs.load());
}

TEST(NmcThread, BodyRunsWithComInitialised)
{
    LoopThread t;
    t.Start();
    t.WaitForStarted(INFINITE);
    EXPECT_EQ(1, t.comCount.load());
    t.Stop();
}

TEST(NmcThread, StartAfterBodyReturnedMakesANewThread)
{
    OneShotThread t;
    ASSERT_EQ(1, t.Start());
    ASSERT_EQ(1, t.Wait(5000));
    EXPECT_EQ(0, t.IsAlive());
    EXPECT_EQ(1, t.Start());
    ASSERT_EQ(1, t.Wait(5000));
    EXPECT_EQ(2, t.runs.load());
    t.Stop();
    // OneShotThread never looks at the running flag, so its body counts once more even when Stop
    // follows Start directly. Stop joins the thread, which makes the third run visible to the
    // check below.
    EXPECT_EQ(1, t.Start());
    t.Stop();
    EXPECT_EQ(3, t.runs.load());
}

TEST(NmcThread, StopWithoutThreadReturnsAtOnce)
{
    LoopThread t;
    // With no thread there is nothing to wait for, so Stop and both waits report 1, while Suspend
    // and Resume report 0 because they have nothing to act on.
    EXPECT_EQ(1, t.Stop());
    EXPECT_EQ(0, t.Suspend());
    EXPECT_EQ(0, t.Resume());
    EXPECT_EQ(1, t.Wait(0));
    EXPECT_EQ(1, t.WaitForStarted(0));
}

TEST(NmcThread, WaitForStartedTimesOutOnAThreadThatNeverStarts)
{
    class Silent : public NmcThread {
    public:
        ~Silent() override { Stop(); }
        int Run() override
        {
            while (SleepSlice(10)) {
            }
            return 1;
        }
    } t;
    t.Start();
    EXPECT_EQ(0, t.WaitForStarted(0));
    const auto begin = Clock::now();
    EXPECT_EQ(0, t.WaitForStarted(25));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    // The cast to milliseconds cuts off the fraction, so a wait that ends at 24.9 ms counts as 24;
    // the bound leaves room for that.
    EXPECT_GE(waited, 24);
    EXPECT_LT(waited, 1000);
    t.Stop();
}

TEST(NmcThread, WaitForStartedEndsWhenTheBodyReturnsWithoutStarting)
{
    OneShotThread t;
    ASSERT_EQ(1, t.Start());
    const auto begin = Clock::now();
    // The body ends without SetStarted, so the wait has to wake at the thread's end and report 0.
    // Staying under five seconds of the allowed sixty shows that it did not simply time out.
    EXPECT_EQ(0, t.WaitForStarted(60000));
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(0, t.WaitForStarted(INFINITE));
    t.Stop();
}

TEST(NmcThread, WaitForStartedZeroOnStartedThreadIsImmediate)
{
    LoopThread t;
    t.Start();
    t.WaitForStarted(INFINITE);
    EXPECT_EQ(1, t.WaitForStarted(0));
    t.Stop();
}

TEST(NmcThread, SuspendHoldsTheLoopUntilResume)
{
    LoopThread t;
    t.Start();
    t.WaitForStarted(INFINITE);
    EXPECT_EQ(1, t.Resume());  // not suspended: nothing to do
    EXPECT_EQ(1, t.Suspend());
    EXPECT_EQ(1, t.IsSuspended());
    EXPECT_EQ(1, t.Suspend());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int held = t.passes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // A pass that was under way when the loop was suspended may finish after held was read, so one
    // more is allowed. A loop that kept running in 10 ms slices would add about six in these 60
    // ms.
    EXPECT_LE(t.passes.load(), held + 1);
    EXPECT_EQ(1, t.Resume());
    EXPECT_EQ(0, t.IsSuspended());
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Polls with a deadline because a fixed sleep could be too short on a busy machine. The count
    // must pass held + 1, the most a suspended loop may reach.
    while (t.passes.load() <= held + 1 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(t.passes.load(), held + 1);
    t.Stop();
}

TEST(NmcThread, StopEndsASuspendedThread)
{
    LoopThread t;
    t.Start();
    t.WaitForStarted(INFINITE);
    t.Suspend();
    // Stop has to let the held loop go as well as end it, or its join would wait for a body that
    // cannot move.
    EXPECT_EQ(1, t.Stop());
    EXPECT_EQ(0, t.IsAlive());
}

TEST(NmcThread, StopCutsALongSleepShort)
{
    class Sleeper : public NmcThread {
    public:
        ~Sleeper() override { Stop(); }
        int Run() override
        {
            SetStarted();
            // One slice lasts a minute, so a Stop that returns within two seconds must have woken
            // the sleeper.
            while (SleepSlice(60000)) {
            }
            return 1;
        }
    } t;
    t.Start();
    t.WaitForStarted(INFINITE);
    const auto begin = Clock::now();
    t.Stop();
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
}

TEST(NmcThread, BodyMayStopItself)
{
    class SelfStop : public NmcThread {
    public:
        ~SelfStop() override { Stop(); }
        int Run() override
        {
            SetStarted();
            // A thread cannot join itself, so a Stop made from the body must return without
            // waiting. The owner's Wait then sees the body end, and a later Start can replace the
            // thread.
            Stop();
            return 1;
        }
    } t;
    t.Start();
    EXPECT_EQ(1, t.Wait(5000));
    EXPECT_EQ(0, t.IsRunning());
    EXPECT_EQ(1, t.Start());
    t.Stop();
}

TEST(NmcThread, OwnerMayStartWhileTheBodyStopsItself)
{
    // The body ends its loop, gives the owner time to call Start (which joins the
    // ending body), and only then calls its own Stop: that Stop must not wait for
    // the owner's Start.
    class LateSelfStop : public NmcThread {
    public:
        ~LateSelfStop() override { Stop(); }
        int Run() override
        {
            SetStarted();
            SetRunning(0);
            loopEnded.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Stop();
            return 1;
        }
        NmcLatch loopEnded;
    };
    // On the heap and left behind if Start hangs, so that a failure cannot bring the
    // test run down with it.
    LateSelfStop* t = new LateSelfStop();
    ASSERT_EQ(1, t->Start());
    ASSERT_EQ(1, t->loopEnded.Wait(5000));
    std::promise<int> restarted;
    std::future<int> result = restarted.get_future();
    // Start runs on a helper thread so that the test can put a time limit on it through the
    // future.
    std::thread owner([t, &restarted] { restarted.set_value(t->Start()); });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        owner.detach();
        FAIL() << "Start did not return while the body stopped itself";
    }
    owner.join();
    EXPECT_EQ(1, result.get());
    EXPECT_EQ(1, t->Stop());
    delete t;
}

TEST(NmcThread, StartOnAnotherThreadNeverRevivesARunThatStopIsJoining)
{
    // The body notices a cleared running flag only after a short busy pause, which
    // leaves a Start on another thread time to set the flag again under the Stop
    // that is joining: that Stop must still return.
    class SlowToNotice : public NmcThread {
    public:
        ~SlowToNotice() override
        {
            // Set before Stop so that the body leaves its loop even if the running flag was set
            // again.
            abandon = true;
            Stop();
        }
        int Run() override
        {
            SetStarted();
            while (IsRunning() && !abandon)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 1;
        }
        std::atomic<bool> abandon{false};
    } t;
    std::atomic<bool> done{false};
    std::thread starter([&] {
        while (!done)
            t.Start();
    });
    bool stuck = false;
    for (int i = 0; i < 100 && !stuck; ++i) {
        auto stop = std::async(std::launch::async, [&] { return t.Stop(); });
        if (stop.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            stuck = true;
            // Releases the body, so that the get below returns and the test ends with a failure
            // instead of hanging.
            t.abandon = true;
        }
        EXPECT_EQ(1, stop.get());
    }
    done = true;
    starter.join();
    EXPECT_FALSE(stuck) << "a Stop did not return while another thread started";
}

}  // namespace
