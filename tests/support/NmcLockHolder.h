#ifndef NMC_LOCK_HOLDER_H
#define NMC_LOCK_HOLDER_H

#include <string>
#include <sys/types.h>

// A second process that holds a lock file (flock, as another program sharing it
// would) until it is killed or the object goes.
class NmcLockHolder {
public:
    // Returns once the child holds the lock (or failed to take it: see Ready).
    explicit NmcLockHolder(const std::string& path);
    ~NmcLockHolder();
    NmcLockHolder(const NmcLockHolder&) = delete;
    NmcLockHolder& operator=(const NmcLockHolder&) = delete;

    bool Ready() const { return m_ready; }
    // Kills the child as a crash would, and waits for it.
    void Kill();

private:
    pid_t m_pid;
    bool m_ready;
};

#endif
