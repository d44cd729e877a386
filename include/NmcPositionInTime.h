#ifndef NMC_POSITION_IN_TIME_H
#define NMC_POSITION_IN_TIME_H

#include <cstdint>

// A play position: minutes and seconds from 0 to 59, milliseconds from 0 to 999;
// a value out of range is refused with eERR_INVALID_TIME_VALUE where one is given.
struct positionInTime_t {
    uint32_t hours;
    uint32_t minutes;
    uint32_t seconds;
    uint32_t milliseconds;
};

#endif
