/*
 * Formats a play position as seek header text and tests its fields, without keeping any state.
 */
#include "vendor/NmcTimeSeek.h"

#include <cstdio>

std::string NmcTimeSeekValue(const positionInTime_t& position)
{
    char value[64];
    // 1 h, 2 min, 3 s and 4 ms give "npt=1:2:3.004-".
    snprintf(value, sizeof value, "npt=%u:%u:%u.%03u-", position.hours, position.minutes, position.seconds,
             position.milliseconds);
    return value;
}

bool NmcIsValidTimePosition(const positionInTime_t& position)
{
    // Hours have no upper limit; kNmcNoPosition fails, its minutes being 9999.
    return position.minutes < 60 && position.seconds < 60 && position.milliseconds <= 999;
}

bool NmcIsTimePositionSet(const positionInTime_t& position)
{
    return position.hours != kNmcNoTimePosition || position.minutes != kNmcNoTimePosition
           || position.seconds != kNmcNoTimePosition || position.milliseconds != kNmcNoTimePosition;
}
