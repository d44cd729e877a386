/*
 * Checks that refused startups leave the startup count unchanged and that one cleanup undoes one
 * successful startup.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/NmcWinsock.h"

namespace {

TEST(NmcWinsock, StartupRefusesVersionsBelowOnePointOneAndCleanupNeedsAStartup)
{
    const int before = NmcWinsockStartupCount();
    EXPECT_EQ(EINVAL, WSAStartup(0x0001));
    EXPECT_EQ(EINVAL, WSAStartup(0x0100));
    EXPECT_EQ(before, NmcWinsockStartupCount());
    ASSERT_EQ(0, WSAStartup(0x0202));
    EXPECT_EQ(0, WSACleanup());
    EXPECT_EQ(before, NmcWinsockStartupCount());
    // The extra cleanup is expected to fail only when the count began at zero.
    if (before == 0) {
        errno = 0;
        EXPECT_EQ(-1, WSACleanup());
        EXPECT_EQ(EINVAL, errno);
    }
}

}  // namespace
