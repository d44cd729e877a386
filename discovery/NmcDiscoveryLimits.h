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

// Bounds of a device description. A description beyond any of them is refused with
// eERR_ROOTDEVICE_SYNTAX_ERROR as soon as the parse meets it. Real devices stay far
// below: a handful of devices, icons and services each.
// Devices in one description, the root device included.
const unsigned int kNmcMaxDescriptionDevices = 256;
// Levels of devices: the root device is level 1, a device embedded in it level 2.
const unsigned int kNmcMaxDeviceNestingDepth = 32;
// Icons in one iconList, and vendor icons in one X_PhysicalUnitIconList.
const unsigned int kNmcMaxDeviceIcons = 64;
// Services in one serviceList.
const unsigned int kNmcMaxDeviceServices = 256;
// Characters of the text of one element (as long as the longest URL NmcURL takes).
const size_t kNmcMaxDescriptionTextLength = 8192;
// Fields of X_AVVersion read when the vendor protocol version is looked for.
const unsigned int kNmcMaxAVVersionFields = 20;

// The description fetch waits this long for the connection: a device on the
// loopback address answers at once or not at all.
const long kNmcDescriptionConnectTimeoutSeconds = 2;
const long kNmcLoopbackConnectTimeoutMicroseconds = 100000;

#endif
