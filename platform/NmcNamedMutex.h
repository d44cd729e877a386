#ifndef NMC_PLATFORM_NAMED_MUTEX_H
#define NMC_PLATFORM_NAMED_MUTEX_H

#include <cstdint>
#include <string>

// How often a wait for a named mutex held elsewhere looks again.
const unsigned int kNmcNamedMutexPollMilliseconds = 10;

// A mutex shared by the processes of the machine, in place of a named system mutex:
// a lock file held with flock. The kernel drops the lock of a holder that dies, so
// an abandoned mutex counts as obtained, as it does on Windows. Two objects (in one
// process or in two) exclude each other; one object is used by one thread at a time.
//
// The file is made on first use with mode 0600, or 0660 with the named group when a
// group is given (the programs that share the mutex then run as that user or
// group), so that no other local user can hold it and stall its users.
class NmcNamedMutex {
public:
    NmcNamedMutex(const std::string& path, const std::string& group);
    // Releases the mutex when it is held.
    ~NmcNamedMutex();
    NmcNamedMutex(const NmcNamedMutex&) = delete;
    NmcNamedMutex& operator=(const NmcNamedMutex&) = delete;

    // Waits at most the time for the mutex: 0 when it is held; kNmcWaitTimeout; or the
    // system error code of a lock file that cannot be made or opened
    // (kNmcErrorInvalidParameter for a group that does not exist).
    uint32_t Wait(uint32_t milliseconds);
    void Release();

private:
    uint32_t openFile();

    std::string m_path;
    std::string m_group;
    int m_fd;
    bool m_held;
};

#endif
