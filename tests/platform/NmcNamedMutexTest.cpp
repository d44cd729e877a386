/*
 * Checks a mutex whose identity is a lock file, between two objects in one process and between
 * processes. Wait takes a timeout in milliseconds and returns 0 once the lock is held,
 * kNmcWaitTimeout when time runs out, or an error code when the file cannot be used. NmcLockHolder
 * plays the other process and can be killed while it holds the lock. The fixture gives each test
 * its own folder, so no two tests meet on the same lock file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/NmcNamedMutex.h"
#include "platform/NmcSystemError.h"
#include "support/NmcLockHolder.h"
#include "support/NmcTestSupport.h"

namespace {

// A lock file in a folder of its own.
class NmcNamedMutexTest : public ::testing::Test {
protected:
    std::string Path() const { return m_dir.Path() + "/halvdb_mutex"; }

    NmcTempDir m_dir;
};

TEST_F(NmcNamedMutexTest, TwoHoldersExcludeEachOther)
{
    NmcNamedMutex first(Path(), "");
    NmcNamedMutex second(Path(), "");
    ASSERT_EQ(first.Wait(0), 0u);
    // Waiting again on a mutex already held succeeds at once. The waits are not counted: the
    // single Release below is enough for the second object to get the lock.
    EXPECT_EQ(first.Wait(0), 0u);
    EXPECT_EQ(second.Wait(30), kNmcWaitTimeout);
    first.Release();
    EXPECT_EQ(second.Wait(0), 0u);
}

TEST_F(NmcNamedMutexTest, AnotherProcessHoldingItTooLongTimesTheWaitOut)
{
    NmcLockHolder holder(Path());
    // The holder must have the lock before the timed wait starts, or the mutex could win it and
    // return 0.
    ASSERT_TRUE(holder.Ready());
    NmcNamedMutex mutex(Path(), "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mutex.Wait(200), kNmcWaitTimeout);
    const long long took = NmcMillisecondsSince(start);
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 2000);
}

TEST_F(NmcNamedMutexTest, AHolderThatDiesLeavesItObtained)
{
    NmcLockHolder holder(Path());
    ASSERT_TRUE(holder.Ready());
    NmcNamedMutex mutex(Path(), "");
    // Shows that the lock is really held first, so the 0 after Kill can only come from the
    // holder's death.
    EXPECT_EQ(mutex.Wait(0), kNmcWaitTimeout);
    holder.Kill();
    EXPECT_EQ(mutex.Wait(2000), 0u);
}

TEST_F(NmcNamedMutexTest, TheLockFileIsForItsUserOrGroupAlone)
{
    const NmcTempDir& dir = m_dir;
    // With the umask cleared, the mode seen by stat is exactly the one the mutex asks for. A umask
    // of 022, for example, would turn 0660 into 0640.
    const mode_t saved = umask(0);
    {
        NmcNamedMutex mutex(dir.Path() + "/user", "");
        ASSERT_EQ(mutex.Wait(0), 0u);
    }
    struct stat info;
    // The mutex is already destroyed here, yet its file must still exist for stat to succeed.
    ASSERT_EQ(stat((dir.Path() + "/user").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The group of this process exists whoever runs the test.
    group* own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    {
        NmcNamedMutex mutex(dir.Path() + "/group", own->gr_name);
        ASSERT_EQ(mutex.Wait(0), 0u);
    }
    ASSERT_EQ(stat((dir.Path() + "/group").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(info.st_gid, getegid());
    umask(saved);

    NmcNamedMutex unknown(dir.Path() + "/unknown", "no-such-group-nmc");
    EXPECT_EQ(unknown.Wait(0), kNmcErrorInvalidParameter);
    NmcNamedMutex nowhere(dir.Path() + "/missing/dir/lock", "");
    EXPECT_EQ(nowhere.Wait(0), kNmcErrorFileNotFound);
}

TEST_F(NmcNamedMutexTest, ALinkInPlaceOfTheFileIsNotFollowed)
{
    const NmcTempDir& dir = m_dir;
    dir.WriteFile("target", "x");
    ASSERT_EQ(symlink((dir.Path() + "/target").c_str(), (dir.Path() + "/link").c_str()), 0);
    NmcNamedMutex mutex(dir.Path() + "/link", "");
    // The link's target exists and is writable, so following the link would have given 0.
    EXPECT_NE(mutex.Wait(0), 0u);
}

}  // namespace
