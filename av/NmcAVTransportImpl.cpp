/*
 * Describes the AVTransport actions as data: each action method names its action and lists
 * in-arguments and out-pointers, and the base class's invoke checks, sends and reads them.
 * InstanceID leads the in-arguments of every action. Out-argument names are looked up in the
 * answer as text, so a misspelt one yields empty text or 0 with a success status. The error rows
 * give the service's own meaning to the errorCode of a "500" answer. Only SetAVTransportURI works
 * on its input first, by normalising the URI.
 */
#include "av/NmcAVTransportImpl.h"

namespace {

// The AVTransport errors; "703", "716" and "718" are read by the shared table.
const NmcOpStatus::UPnpErrorStruct kErrorRows[] = {
    {L"701", NmcOpStatus::eERR_701_TRANSITION_NOT_AVAILABLE},
    {L"702", NmcOpStatus::eERR_702_NO_CONTENTS},
    {L"704", NmcOpStatus::eERR_704_FORMAT_NOT_SUPPORTED},
    {L"705", NmcOpStatus::eERR_705_TRANSPORT_LOCKED},
    {L"706", NmcOpStatus::eERR_706_WRITE_ERROR},
    {L"707", NmcOpStatus::eERR_707_MEDIA_PROTECTED},
    {L"708", NmcOpStatus::eERR_708_FORMAT_NOT_SUPPORTED},
    {L"709", NmcOpStatus::eERR_709_MEDIA_FULL},
    {L"710", NmcOpStatus::eERR_710_SEEK_MODE_NOT_SUPPORTED},
    {L"711", NmcOpStatus::eERR_711_ILLEGAL_SEEK_TARGET},
    {L"712", NmcOpStatus::eERR_712_PLAY_MODE_NOT_SUPPORTED},
    {L"713", NmcOpStatus::eERR_713_REC_QUALITY_NOT_SUPPORTED},
    {L"714", NmcOpStatus::eERR_714_ILLEGAL_MIME_TYPE},
    {L"715", NmcOpStatus::eERR_715_CONTENT_BUSY},
    {L"801", NmcOpStatus::eERR_801_ILLEGAL_FUNC_ID},
};
// The count is derived from the array, so a row added above is searched without another edit. Both
// objects have static storage, which matters because the implementation keeps the rows pointer for
// its whole life.
const NmcAVErrorTable kErrors = {kErrorRows, sizeof(kErrorRows) / sizeof(kErrorRows[0])};

}  // namespace

// The base class keeps this literal as a pointer and combines it with version "1" in each request;
// kErrors is copied, its rows are not.
NmcAVTransportImpl::NmcAVTransportImpl() : NmcAVServiceImpl(L"AVTransport", kErrors) {}

NmcAVTransportImpl::~NmcAVTransportImpl() {}

// The host look-up happens while the arguments are built, before invoke makes the sender. The
// action timeout therefore does not cover it, and AbortUPnPAction cannot cut it short.
NmcOpStatus::nmcStatus NmcAVTransportImpl::SetAVTransportURI(NmcAVTransport& handle, unsigned int instanceID,
                                                             const wchar_t* currentURI,
                                                             const wchar_t* currentURIMetaData)
{
    // The current URI goes normalised as a URL (its host looked up); the next one as given.
    if (currentURI == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The null check has to come first: NmcAVNormaliseURI returns a std::wstring, which counts as
    // present, so invoke could not notice a null URI. Null metadata is refused by invoke, but
    // after the look-up; pass empty text for no metadata.
    return invoke(handle, L"SetAVTransportURI", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID},
                   {L"CurrentURI", NmcAVNormaliseURI(currentURI)},
                   {L"CurrentURIMetaData", currentURIMetaData}},
                  {});
}

// Both texts go out unchanged and without a look-up, and invoke refuses a null in either one
// before sending.
NmcOpStatus::nmcStatus NmcAVTransportImpl::SetNextAVTransportURI(NmcAVTransport& handle, unsigned int instanceID,
                                                                 const wchar_t* nextURI, const wchar_t* nextURIMetaData)
{
    return invoke(handle, L"SetNextAVTransportURI", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"NextURI", nextURI}, {L"NextURIMetaData", nextURIMetaData}},
                  {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetMediaInfo(NmcAVTransport& handle, unsigned int instanceID,
                                                        unsigned int* nrTracks, NmcString* mediaDuration,
                                                        NmcString* currentURI, NmcString* currentURIMetaData,
                                                        NmcString* nextURI, NmcString* nextURIMetaData,
                                                        NmcString* playMedium, NmcString* recordMedium,
                                                        NmcString* writeStatus)
{
    // NrTracks is read as an unsigned number, "12" giving 12. If the answer lacks it the result is
    // 0 with a success status, which looks the same as a device reporting no tracks.
    return invoke(handle, L"GetMediaInfo", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"NrTracks", nrTracks},
                   {L"MediaDuration", mediaDuration},
                   {L"CurrentURI", currentURI},
                   {L"CurrentURIMetaData", currentURIMetaData},
                   {L"NextURI", nextURI},
                   {L"NextURIMetaData", nextURIMetaData},
                   {L"PlayMedium", playMedium},
                   {L"RecordMedium", recordMedium},
                   {L"WriteStatus", writeStatus}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetTransportInfo(NmcAVTransport& handle, unsigned int instanceID,
                                                            NmcString* currentTransportState,
                                                            NmcString* currentTransportStatus, NmcString* currentSpeed)
{
    // The three values are handed over as the device wrote them, with no check against known
    // states, so a caller must expect vendor values beside ones such as "PLAYING" or "STOPPED".
    return invoke(handle, L"GetTransportInfo", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"CurrentTransportState", currentTransportState},
                   {L"CurrentTransportStatus", currentTransportStatus},
                   {L"CurrentSpeed", currentSpeed}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetPositionInfo(NmcAVTransport& handle, unsigned int instanceID,
                                                           unsigned int* track, NmcString* trackDuration,
                                                           NmcString* trackMetaData, NmcString* trackURI,
                                                           NmcString* relTime, NmcString* absTime, int* relCount,
                                                           int* absCount)
{
    // The pointer types choose how each value is read: Track as unsigned, RelCount and AbsCount as
    // signed, so "-1" stays -1. The times remain text, which lets a device's "NOT_IMPLEMENTED"
    // reach the caller; in a count the same word would read as 0.
    return invoke(handle, L"GetPositionInfo", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"Track", track},
                   {L"TrackDuration", trackDuration},
                   {L"TrackMetaData", trackMetaData},
                   {L"TrackURI", trackURI},
                   {L"RelTime", relTime},
                   {L"AbsTime", absTime},
                   {L"RelCount", relCount},
                   {L"AbsCount", absCount}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetDeviceCapabilities(NmcAVTransport& handle, unsigned int instanceID,
                                                                 NmcString* playMedia, NmcString* recMedia,
                                                                 NmcString* recQualityModes)
{
    // Each result is one text that may list several media or modes separated by commas; splitting
    // it is left to the caller.
    return invoke(handle, L"GetDeviceCapabilities", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"PlayMedia", playMedia}, {L"RecMedia", recMedia}, {L"RecQualityModes", recQualityModes}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetTransportSettings(NmcAVTransport& handle, unsigned int instanceID,
                                                                NmcString* playMode, NmcString* recQualityMode)
{
    // PlayMode reads back what SetPlayMode sets, but the quality mode is called RecQualityMode
    // here and NewRecordQualityMode when it is set.
    return invoke(handle, L"GetTransportSettings", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"PlayMode", playMode}, {L"RecQualityMode", recQualityMode}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Stop(NmcAVTransport& handle, unsigned int instanceID)
{
    // With no out-arguments the status is the whole result. It tells that the device accepted the
    // action; GetTransportInfo tells which state the transport is in. The other control actions
    // below work the same way.
    return invoke(handle, L"Stop", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Play(NmcAVTransport& handle, unsigned int instanceID, const wchar_t* speed)
{
    // Speed stays text because the standard allows fractions such as "1/2" beside "1", which a
    // number argument could not carry.
    return invoke(handle, L"Play", kNmcNoActionNumber, {{L"InstanceID", instanceID}, {L"Speed", speed}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Pause(NmcAVTransport& handle, unsigned int instanceID)
{
    // A device that cannot pause in its present state answers with errorCode "701", which the rows
    // above turn into eERR_701_TRANSITION_NOT_AVAILABLE.
    return invoke(handle, L"Pause", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Record(NmcAVTransport& handle, unsigned int instanceID)
{
    return invoke(handle, L"Record", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Seek(NmcAVTransport& handle, unsigned int instanceID, const wchar_t* unit,
                                                const wchar_t* target)
{
    // Unit says how Target is to be read, for example "REL_TIME" with "0:01:30" or "TRACK_NR" with
    // "3". The pair is not checked here; the device refuses an unknown unit with "710" and a bad
    // target with "711", and both have rows.
    return invoke(handle, L"Seek", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"Unit", unit}, {L"Target", target}},
                  {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Next(NmcAVTransport& handle, unsigned int instanceID)
{
    // The answer does not name the track reached; GetPositionInfo reports it.
    return invoke(handle, L"Next", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Previous(NmcAVTransport& handle, unsigned int instanceID)
{
    return invoke(handle, L"Previous", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::SetPlayMode(NmcAVTransport& handle, unsigned int instanceID,
                                                       const wchar_t* newPlayMode)
{
    // The mode is not checked against a list; a device that lacks it answers "712", which has its
    // own row.
    return invoke(handle, L"SetPlayMode", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"NewPlayMode", newPlayMode}},
                  {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::SetRecordQualityMode(NmcAVTransport& handle, unsigned int instanceID,
                                                                const wchar_t* newRecordQualityMode)
{
    // An unsupported mode comes back as "713"; GetDeviceCapabilities lists the modes a device
    // offers.
    return invoke(handle, L"SetRecordQualityMode", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"NewRecordQualityMode", newRecordQualityMode}},
                  {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetCurrentTransportActions(NmcAVTransport& handle, unsigned int instanceID,
                                                                      NmcString* actions)
{
    // The actions arrive as one comma-separated text, such as "Play,Stop", and are not split.
    return invoke(handle, L"GetCurrentTransportActions", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"Actions", actions}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::X_BrixSetRecordInputFuncID(NmcAVTransport& handle, unsigned int instanceID,
                                                                      const wchar_t* currentFuncID)
{
    // The name sent differs from the method's: the device is asked for X_SetRecordInputFuncID. The
    // row for "801", the illegal function ID, lies outside the run of 7xx codes above.
    return invoke(handle, L"X_SetRecordInputFuncID", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"CurrentFuncID", currentFuncID}},
                  {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::X_BrixGetRecordInputFuncID(NmcAVTransport& handle, unsigned int instanceID,
                                                                      NmcString* currentFuncID)
{
    // Reads back, under the same argument name CurrentFuncID, what the setter above sends.
    return invoke(handle, L"X_GetRecordInputFuncID", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"CurrentFuncID", currentFuncID}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::X_BrixRecord(NmcAVTransport& handle, unsigned int instanceID)
{
    // X_Record is a separate action from Record above, so a device may support one and refuse the
    // other.
    return invoke(handle, L"X_Record", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::X_BrixRecordPause(NmcAVTransport& handle, unsigned int instanceID)
{
    // Likewise sent under its own name and not as Pause.
    return invoke(handle, L"X_RecordPause", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::X_BrixRecordStop(NmcAVTransport& handle, unsigned int instanceID)
{
    // Sent as X_RecordStop, apart from Stop; its errors go through the same rows as those of the
    // standard actions.
    return invoke(handle, L"X_RecordStop", kNmcNoActionNumber, {{L"InstanceID", instanceID}}, {});
}
