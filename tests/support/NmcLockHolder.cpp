/*
 * Forks a child that takes the lock and reports over a pipe, so the constructor knows the outcome
 * before it returns; the child then sleeps until Kill ends it.
 */
#include "support/NmcLockHolder.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

NmcLockHolder::NmcLockHolder(const std::string& path) : m_pid(-1), m_ready(false)
{
    int ends[2];
    if (pipe(ends) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        close(ends[0]);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char ready = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
        (void)!write(ends[1], &ready, 1);
        pause();
        _exit(0);
    }
    // While this end stayed open, read could not see the pipe end if the child died early.
    close(ends[1]);
    char ready = 0;
    m_ready = m_pid > 0 && read(ends[0], &ready, 1) == 1 && ready == 1;
    close(ends[0]);
}

NmcLockHolder::~NmcLockHolder()
{
    Kill();
}

void NmcLockHolder::Kill()
{
    // With -1, kill would signal every process it may reach.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
