#ifndef NMC_PLATFORM_EVENT_H
#define NMC_PLATFORM_EVENT_H

#include <condition_variable>
#include <mutex>

// An auto-reset event: Set wakes one waiter, or the next one to wait, and the
// event resets as that waiter returns.
class NmcEvent {
public:
    NmcEvent() : m_set(false) {}
    NmcEvent(const NmcEvent&) = delete;
    NmcEvent& operator=(const NmcEvent&) = delete;

    void Set();
    // 1 when the event was set within the time (INFINITE waits for ever), else 0.
    int Wait(unsigned int milliseconds);

private:
    std::mutex m_mutex;  // guards m_set
    std::condition_variable m_changed;
    bool m_set;
};

// A one-shot latch: once set it stays set, and every wait, past or future, returns 1.
class NmcLatch {
public:
    NmcLatch() : m_set(false) {}
    NmcLatch(const NmcLatch&) = delete;
    NmcLatch& operator=(const NmcLatch&) = delete;

    void Set();
    bool IsSet();
    // 1 when the latch is set within the time (INFINITE waits for ever), else 0.
    int Wait(unsigned int milliseconds);

private:
    std::mutex m_mutex;  // guards m_set
    std::condition_variable m_changed;
    bool m_set;
};

#endif
