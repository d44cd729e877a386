/*
 * Lets threads wait for a flag guarded by a mutex. The event and the latch share WaitForFlag and
 * differ in what follows: the event clears its flag as a wait succeeds, the latch never does.
 */
#include "platform/NmcEvent.h"

#include <chrono>

#include "NmcTypes.h"

namespace {

// Waits on the condition until the flag is set or the time is up; the lock is held.
bool WaitForFlag(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, bool& flag,
                 unsigned int milliseconds)
{
    // The flag is tested before sleeping and after each wake-up, so an earlier Set is not missed
    // and a spurious wake-up does not count.
    if (milliseconds == INFINITE) {
        changed.wait(lock, [&flag] { return flag; });
        return true;
    }
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&flag] { return flag; });
}

}  // namespace

void NmcEvent::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    m_changed.notify_one();
}

int NmcEvent::Wait(unsigned int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!WaitForFlag(lock, m_changed, m_set, milliseconds))
        return 0;
    // Cleared under the lock that saw it set, so one Set releases one waiter; several Sets before
    // a Wait count as one.
    m_set = false;
    return 1;
}

void NmcLatch::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    m_changed.notify_all();
}

bool NmcLatch::IsSet()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

int NmcLatch::Wait(unsigned int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitForFlag(lock, m_changed, m_set, milliseconds) ? 1 : 0;
}
