/*
 * Supplies the default clock from the system: elapsed time from steady_clock, which a change of
 * the wall clock does not move, and calendar time from time().
 */
#include "platform/NmcClock.h"

#include <chrono>

#include "platform/NmcReplaceable.h"

namespace {

class SystemClock : public NmcClock {
public:
    uint64_t MonotonicMilliseconds() override { return NmcSocketClockMilliseconds(); }
    time_t WallSeconds() override { return time(nullptr); }
};

}  // namespace

uint64_t NmcSocketClockMilliseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

NMC_DEFINE_REPLACEABLE(NmcClock, SystemClock)
