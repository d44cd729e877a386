#ifndef NMC_FOUNDATION_LIMITS_H
#define NMC_FOUNDATION_LIMITS_H

#include <cstddef>

// Bounds on what the foundation and transport code stores from outside input.

// Largest log directory taken from the registry value "$Directory", with its
// terminator.
const size_t kNmcLogMaxDirectoryBytes = 1024;
// Instance numbers a log start tries when the file names it builds already exist.
const unsigned int kNmcLogMaxInstanceSteps = 1000;

#endif
