#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "platform/NmcAddressMonitor.h"
#include "platform/NmcPollEvent.h"

namespace {

// Without changes of the host's addresses (a test may not make any outside a
// namespace of its own), a wait ends at its time or at the wake.
TEST(NmcNetlinkAddressMonitor, AWaitWithoutChangesEndsAtItsTimeOrAtTheWake)
{
    NmcNetlinkAddressMonitor monitor;
    int error = 0;
    EXPECT_EQ(NmcAddressMonitor::eWAIT_FAILED, monitor.Wait(-1, 0, &error));
    EXPECT_EQ(EBADF, error);
    ASSERT_EQ(0, monitor.Open());
    ASSERT_TRUE(monitor.IsOpen());
    NmcPollEvent wake;
    auto before = std::chrono::steady_clock::now();
    const NmcAddressMonitor::eWaitResult first = monitor.Wait(wake.Fd(), 50, &error);
    if (first == NmcAddressMonitor::eWAIT_TIMEOUT) {
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
    }
    wake.Set();
    before = std::chrono::steady_clock::now();
    monitor.Wait(wake.Fd(), 5000, &error);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    monitor.Close();
    EXPECT_FALSE(monitor.IsOpen());
}

}  // namespace
