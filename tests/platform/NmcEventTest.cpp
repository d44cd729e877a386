/*
 * Checks the waiting primitives and the COM initialisation count. An event lets one wait through
 * for each Set, while a latch stays set for all later waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NmcTypes.h"
#include "platform/NmcCom.h"
#include "platform/NmcEvent.h"

namespace {

TEST(NmcEvent, AutoResetReleasesOneWait)
{
    NmcEvent event;
    EXPECT_EQ(0, event.Wait(0));
    event.Set();
    EXPECT_EQ(1, event.Wait(0));
    EXPECT_EQ(0, event.Wait(10));
}

TEST(NmcEvent, SetFromAnotherThreadWakesTheWaiter)
{
    NmcEvent event;
    // The order of Set and Wait does not matter: a Set that comes first is kept until the wait
    // takes it.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_EQ(1, event.Wait(INFINITE));
    setter.join();
}

TEST(NmcLatch, StaysSetForEveryWaiter)
{
    NmcLatch latch;
    EXPECT_EQ(0, latch.Wait(5));
    latch.Set();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, latch.Wait(0));
    EXPECT_TRUE(latch.IsSet());
}

TEST(NmcCom, CountIsPerThread)
{
    EXPECT_EQ(0, NmcComInitCount());
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    // A repeated call on the same thread returns S_FALSE but still counts, so it needs its own
    // CoUninitialize.
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
    int other = -1;
    std::thread([&] { other = NmcComInitCount(); }).join();
    EXPECT_EQ(0, other);
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // an extra one does not go below 0
    EXPECT_EQ(0, NmcComInitCount());
}

}  // namespace
