#ifndef NMC_SYNC_H
#define NMC_SYNC_H

#include <mutex>

#include "NmcExport.h"

// A recursive lock: the thread that holds it may enter it again. Copies get a lock
// of their own; nothing of the source is taken over. The constructor is constexpr so
// that a static lock (every singleton's guard) is ready before any dynamic
// initialiser of another file can take it.
class NmcCriticalSection {
public:
    constexpr NmcCriticalSection() noexcept {}
    NmcCriticalSection(const NmcCriticalSection&) {}
    virtual ~NmcCriticalSection() {}
    NmcCriticalSection& operator=(const NmcCriticalSection&) { return *this; }

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for the length of one block.
class NmcScopedLock {
public:
    explicit NmcScopedLock(NmcCriticalSection* section) : m_section(section) { m_section->Enter(); }
    virtual ~NmcScopedLock() { m_section->Leave(); }

    NmcScopedLock(const NmcScopedLock&) = delete;
    NmcScopedLock& operator=(const NmcScopedLock&) = delete;

private:
    NmcCriticalSection* m_section;
};

// Base of every shared table and queue: one lock, taken by each method. A copied
// object has its own lock; assignment touches neither lock.
class NMC_EXPORT NmcSync {
public:
    NmcSync();
    NmcSync(const NmcSync& other);
    virtual ~NmcSync();
    NmcSync& operator=(const NmcSync& other);

protected:
    virtual void Lock();
    virtual void Unlock();

    NmcCriticalSection m_sync;
};

#endif
