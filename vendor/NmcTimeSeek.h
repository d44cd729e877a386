#ifndef NMC_VENDOR_TIME_SEEK_H
#define NMC_VENDOR_TIME_SEEK_H

#include <string>

#include "NmcPositionInTime.h"

// "All four fields 9999" marks a stored position as none.
const uint32_t kNmcNoTimePosition = 9999;
const positionInTime_t kNmcNoPosition = {kNmcNoTimePosition, kNmcNoTimePosition, kNmcNoTimePosition,
                                         kNmcNoTimePosition};

// Whether a stored position is one (any field other than 9999).
bool NmcIsTimePositionSet(const positionInTime_t& position);

// The value of the time seek headers ("X-Seek-Range", "TimeSeekRange.dlna.org") for
// a play from the position to the end: "npt=H:M:S.mmm-" (DLNA's npt-time, the
// fraction in three digits, so that 4 ms is ".004").
std::string NmcTimeSeekValue(const positionInTime_t& position);

// Whether the position is in range (minutes and seconds below 60, milliseconds
// below 1000).
bool NmcIsValidTimePosition(const positionInTime_t& position);

#endif
