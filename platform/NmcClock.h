#ifndef NMC_PLATFORM_CLOCK_H
#define NMC_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>

#include <boost/shared_ptr.hpp>

// The library's source of time. Code whose logic depends on time (expiry, renewal,
// deadlines, cadences) reads it here, so a test can put a clock of its own in place
// of the system's and need not wait.
//
// The one exception: a deadline on a real socket (connect, send, receive, a TLS
// handshake, a poll for a peer's bytes) runs on std::chrono::steady_clock, never on
// this clock, so that a test's stopped clock can never stall real I/O. Every other
// period of the library (expiry, renewal, search and delivery cadences, retry
// waits) runs on this clock.
class NmcClock {
public:
    virtual ~NmcClock() {}

    // Milliseconds of a monotonic clock with an arbitrary origin.
    virtual uint64_t MonotonicMilliseconds() = 0;
    // Seconds since the epoch, as time() gives them.
    virtual time_t WallSeconds() = 0;

    // The clock in use, and its replacement (see NmcReplaceable); the system clock
    // unless a test replaced it.
    static boost::shared_ptr<NmcClock> Get();
    static boost::shared_ptr<NmcClock> Replace(const boost::shared_ptr<NmcClock>& clock);
};

// Milliseconds of std::chrono::steady_clock with an arbitrary origin: the clock of
// every deadline on a real socket.
uint64_t NmcSocketClockMilliseconds();

#endif
