#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/NmcNamedMutex.h"
#include "platform/NmcSystemError.h"
#include "support/NmcTestSupport.h"

namespace {

// A second process that takes the lock file, tells the parent through a pipe, and
// holds it until it is killed or its time is up.
class LockHolder {
public:
    LockHolder(const std::string& path, int holdMilliseconds) : m_pid(-1)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls in the child.
            close(ends[0]);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char ready = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
            (void)!write(ends[1], &ready, 1);
            usleep(static_cast<useconds_t>(holdMilliseconds) * 1000);
            _exit(0);
        }
        close(ends[1]);
        char ready = 0;
        m_ready = m_pid > 0 && read(ends[0], &ready, 1) == 1 && ready == 1;
        close(ends[0]);
    }
    ~LockHolder()
    {
        Kill();
    }
    bool Ready() const { return m_ready; }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid;
    bool m_ready = false;
};

TEST(NmcNamedMutexTest, TwoHoldersExcludeEachOther)
{
    NmcTempDir dir;
    const std::string path = dir.Path() + "/halvdb_mutex";
    NmcNamedMutex first(path, "");
    NmcNamedMutex second(path, "");
    ASSERT_EQ(first.Wait(0), 0u);
    EXPECT_EQ(first.Wait(0), 0u);
    EXPECT_EQ(second.Wait(30), kNmcWaitTimeout);
    first.Release();
    EXPECT_EQ(second.Wait(0), 0u);
}

TEST(NmcNamedMutexTest, AnotherProcessHoldingItTooLongTimesTheWaitOut)
{
    NmcTempDir dir;
    const std::string path = dir.Path() + "/halvdb_mutex";
    LockHolder holder(path, 5000);
    ASSERT_TRUE(holder.Ready());
    NmcNamedMutex mutex(path, "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mutex.Wait(200), kNmcWaitTimeout);
    const long long took = NmcMillisecondsSince(start);
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 2000);
}

TEST(NmcNamedMutexTest, AHolderThatDiesLeavesItObtained)
{
    NmcTempDir dir;
    const std::string path = dir.Path() + "/halvdb_mutex";
    LockHolder holder(path, 5000);
    ASSERT_TRUE(holder.Ready());
    NmcNamedMutex mutex(path, "");
    EXPECT_EQ(mutex.Wait(0), kNmcWaitTimeout);
    holder.Kill();
    EXPECT_EQ(mutex.Wait(2000), 0u);
}

TEST(NmcNamedMutexTest, TheLockFileIsForItsUserOrGroupAlone)
{
    NmcTempDir dir;
    const mode_t saved = umask(0);
    {
        NmcNamedMutex mutex(dir.Path() + "/user", "");
        ASSERT_EQ(mutex.Wait(0), 0u);
    }
    struct stat info;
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

TEST(NmcNamedMutexTest, ALinkInPlaceOfTheFileIsNotFollowed)
{
    NmcTempDir dir;
    dir.WriteFile("target", "x");
    ASSERT_EQ(symlink((dir.Path() + "/target").c_str(), (dir.Path() + "/link").c_str()), 0);
    NmcNamedMutex mutex(dir.Path() + "/link", "");
    EXPECT_NE(mutex.Wait(0), 0u);
}

}  // namespace
