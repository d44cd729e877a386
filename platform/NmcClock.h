#ifndef NMC_PLATFORM_CLOCK_H
#define NMC_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>

// The library's source of time. Code whose logic depends on time (expiry, renewal,
// deadlines, cadences) reads it here, so a test can put a clock of its own in place
// of the system's and need not wait.
class NmcClock {
public:
    virtual ~NmcClock() {}

    // Milliseconds of a monotonic clock with an arbitrary origin.
    virtual uint64_t MonotonicMilliseconds() = 0;
    // Seconds since the epoch, as time() gives them.
    virtual time_t WallSeconds() = 0;

    // The clock in use: the system clock unless a test replaced it.
    static NmcClock* Get();
    // Replaces the clock in use; null restores the system clock. The caller keeps
    // ownership and must restore the system clock before its clock goes away.
    static void Set(NmcClock* clock);
};

#endif
