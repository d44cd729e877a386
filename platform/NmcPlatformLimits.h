#ifndef NMC_PLATFORM_LIMITS_H
#define NMC_PLATFORM_LIMITS_H

#include <cstddef>

// Bounds on what the host interfaces hand the library.

// Bytes of a port rule's name, its terminator included; longer names are cut.
const size_t kNmcICFRuleNameLength = 512;

#endif
