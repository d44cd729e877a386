/*
 * Copies what each callback receives into the recorder passed as its context, whose type must
 * match the callback's record.
 */
#include "support/NmcLineRecorder.h"

void NmcRecordROVA(void* recorder, const nmcROVAInfo* info, NmcOpStatus::nmcStatus status)
{
    static_cast<NmcROVARecorder*>(recorder)->Add({info->type, info->value.c_str(), status});
}

void NmcRecordFilmRoll(void* recorder, const nmcFilmRollInfo* info, NmcOpStatus::nmcStatus status)
{
    static_cast<NmcFilmRollRecorder*>(recorder)->Add({*info, info->time.c_str(), status});
}
