#ifndef NMC_FOUNDATION_LIMITS_H
#define NMC_FOUNDATION_LIMITS_H

#include <cstddef>

// Bounds on what the foundation and transport code stores from outside input.

// Longest URL text, or part of one, that NmcURL takes (in characters): common HTTP
// servers refuse longer request lines, and the dot-segment rules stay cheap below it.
const size_t kNmcMaxURLLength = 8192;

#endif
