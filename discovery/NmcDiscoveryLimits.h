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

// Most entries a service description (SCPD) may hold; a document with more is
// refused with eERR_SCPD_SYNTAX_ERROR as soon as the parse meets one too many.
// Standard services declare a few dozen of each.
const size_t kNmcSCPDMaxActions = 1024;
const size_t kNmcSCPDMaxArguments = 256;  // in one action
const size_t kNmcSCPDMaxStateVariables = 2048;
const size_t kNmcSCPDMaxAllowedValues = 1024;  // in one state variable

// Connect timeout of a description fetch from a device on this machine.
const long kNmcLoopbackConnectTimeoutMicroseconds = 100000;

#endif
