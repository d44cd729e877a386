#ifndef NMC_DISCOVERY_LIMITS_H
#define NMC_DISCOVERY_LIMITS_H

#include <cstddef>
#include <ctime>

// Timeouts and bounds of discovery and the device model.

// How long a location whose description fetch timed out on connect is skipped.
const time_t kNmcIgnoredLocationSeconds = 30;
// Most locations the ignored-location list holds; a new one beyond it pushes out
// the entry that would expire first.
const size_t kNmcIgnoredLocationMaxEntries = 1024;

#endif
