/*
 * Implements a mutex between processes as an exclusive flock on a file that is opened at the first
 * Wait. Wait polls without blocking until it gets the lock or the time runs out, and Release
 * unlocks and closes the file. The descriptor stays open after a timeout, so the next Wait goes
 * straight to locking.
 */
#include "platform/NmcNamedMutex.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/NmcSystemError.h"

namespace {

// 1 with the group's ID, 0 when there is no such group.
int LookupGroup(const std::string& name, gid_t* id)
{
    std::vector<char> buffer(16384);
    group entry;
    group* found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return 0;
    *id = found->gr_gid;
    return 1;
}

}  // namespace

NmcNamedMutex::NmcNamedMutex(const std::string& path, const std::string& group)
    : m_path(path), m_group(group), m_fd(-1), m_held(false)
{
}

NmcNamedMutex::~NmcNamedMutex()
{
    Release();
}

uint32_t NmcNamedMutex::openFile()
{
    gid_t groupID = 0;
    // The group is resolved before the file is created, so an unknown group leaves no file behind.
    if (!m_group.empty() && !LookupGroup(m_group, &groupID))
        return kNmcErrorInvalidParameter;
    const mode_t mode = m_group.empty() ? 0600 : 0660;
    // O_EXCL tells a file made here from one that was already there; only the former gets its mode
    // and group set.
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (m_fd >= 0) {
        // The mode is set again past the umask; the group is given to a file we made.
        if (fchmod(m_fd, mode) != 0 || (!m_group.empty() && fchown(m_fd, static_cast<uid_t>(-1), groupID) != 0)) {
            // The error is saved first, because close and unlink may change errno.
            const uint32_t result = NmcSystemErrorFromErrno(errno);
            close(m_fd);
            m_fd = -1;
            unlink(m_path.c_str());
            return result;
        }
        return 0;
    }
    if (errno != EEXIST)
        return NmcSystemErrorFromErrno(errno);
    // Taking the lock needs no write access.
    m_fd = open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return m_fd >= 0 ? 0 : NmcSystemErrorFromErrno(errno);
}

uint32_t NmcNamedMutex::Wait(uint32_t milliseconds)
{
    // Holding is not counted: after two successful waits a single Release gives the mutex up.
    if (m_held)
        return 0;
    if (m_fd < 0) {
        const uint32_t result = openFile();
        if (result != 0)
            return result;
    }
    // A blocking wait on a kernel object, timed like the socket waits on the
    // monotonic clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The lock is tried before the clock is checked, so a wait of 0 milliseconds still makes one
    // attempt.
    for (;;) {
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return NmcSystemErrorFromErrno(errno);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return kNmcWaitTimeout;
        // The last sleep is cut to the time left: with 4 milliseconds to go it sleeps 4, not 10.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                          std::chrono::milliseconds(kNmcNamedMutexPollMilliseconds)));
    }
}

void NmcNamedMutex::Release()
{
    if (m_fd < 0)
        return;
    if (m_held)
        flock(m_fd, LOCK_UN);
    m_held = false;
    // The file stays on disk. If it were removed while another process had it open, a newcomer
    // could create and lock a second file at the same path.
    close(m_fd);
    m_fd = -1;
}
