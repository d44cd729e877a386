#ifndef NMC_VENDOR_LIMITS_H
#define NMC_VENDOR_LIMITS_H

#include <cstddef>

// Bounds on what the vendor services store from outside input, and their time limits.

// CMTP transaction.
// One read of a CMTP response, head or body.
const unsigned int kNmcCMTPReadSize = 1024;
// A response head longer than this without its empty line is refused.
const size_t kNmcCMTPMaxHeadSize = 32768;
// Each wait for the next bytes of a response.
const long kNmcCMTPWaitSeconds = 15;

// SCAP session start: the largest response body taken.
const unsigned int kNmcSCAPMaxBodyLength = 4096;

// Credential store.
// The longest text a setting of the store may hold (a folder, a file or a device
// path), with its terminator.
const size_t kNmcStoreSettingMaxBytes = 4096;
// A role word and the machine identity are built into one password buffer of this
// size; a role word setting longer than what leaves room for the longest identity
// is not taken.
const size_t kNmcStorePasswordBufferBytes = 260;
// How long a read waits for the store's lock by default.
const unsigned int kNmcStoreDefaultWaitMilliseconds = 180000;

#endif
