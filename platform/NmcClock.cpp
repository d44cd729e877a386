#include "platform/NmcClock.h"

#include <atomic>
#include <chrono>

namespace {

class SystemClock : public NmcClock {
public:
    uint64_t MonotonicMilliseconds() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    time_t WallSeconds() override { return time(nullptr); }
};

SystemClock g_systemClock;
std::atomic<NmcClock*> g_clock{&g_systemClock};

}  // namespace

NmcClock* NmcClock::Get()
{
    return g_clock.load();
}

void NmcClock::Set(NmcClock* clock)
{
    g_clock.store(clock != nullptr ? clock : &g_systemClock);
}
