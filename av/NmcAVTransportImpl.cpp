#include "av/NmcAVTransportImpl.h"

namespace {

// The AVTransport's own errorCodes; 703, 716, 718 and the rest go to the shared table.
const NmcOpStatus::UPnpErrorStruct kAVTransportErrorRows[] = {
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

const NmcAVErrorTable kAVTransportErrors = {kAVTransportErrorRows,
                                            sizeof(kAVTransportErrorRows) / sizeof(kAVTransportErrorRows[0])};

// The runner is told no action number: no AVTransport action needs its own step.
const int kAnyAction = 0;

}  // namespace

NmcAVTransportImpl::NmcAVTransportImpl() : NmcAVServiceImpl(L"AVTransport", kAVTransportErrors) {}

NmcOpStatus::nmcStatus NmcAVTransportImpl::SetAVTransportURI(NmcService& handle, unsigned int instanceID,
                                                             const wchar_t* currentURI,
                                                             const wchar_t* currentURIMetaData)
{
    if (currentURI == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return invoke(handle, L"SetAVTransportURI", kAnyAction,
                  {{L"InstanceID", instanceID},
                   {L"CurrentURI", NmcAVNormaliseURI(currentURI)},
                   {L"CurrentURIMetaData", currentURIMetaData}},
                  {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::SetNextAVTransportURI(NmcService& handle, unsigned int instanceID,
                                                                 const wchar_t* nextURI,
                                                                 const wchar_t* nextURIMetaData)
{
    return invoke(handle, L"SetNextAVTransportURI", kAnyAction,
                  {{L"InstanceID", instanceID}, {L"NextURI", nextURI}, {L"NextURIMetaData", nextURIMetaData}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetMediaInfo(NmcService& handle, unsigned int instanceID,
                                                        unsigned int* nrTracks, NmcString* mediaDuration,
                                                        NmcString* currentURI, NmcString* currentURIMetaData,
                                                        NmcString* nextURI, NmcString* nextURIMetaData,
                                                        NmcString* playMedium, NmcString* recordMedium,
                                                        NmcString* writeStatus)
{
    return invoke(handle, L"GetMediaInfo", kAnyAction, {{L"InstanceID", instanceID}},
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

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetTransportInfo(NmcService& handle, unsigned int instanceID,
                                                            NmcString* currentTransportState,
                                                            NmcString* currentTransportStatus,
                                                            NmcString* currentSpeed)
{
    return invoke(handle, L"GetTransportInfo", kAnyAction, {{L"InstanceID", instanceID}},
                  {{L"CurrentTransportState", currentTransportState},
                   {L"CurrentTransportStatus", currentTransportStatus},
                   {L"CurrentSpeed", currentSpeed}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetPositionInfo(NmcService& handle, unsigned int instanceID,
                                                           unsigned int* track, NmcString* trackDuration,
                                                           NmcString* trackMetaData, NmcString* trackURI,
                                                           NmcString* relTime, NmcString* absTime, int* relCount,
                                                           int* absCount)
{
    return invoke(handle, L"GetPositionInfo", kAnyAction, {{L"InstanceID", instanceID}},
                  {{L"Track", track},
                   {L"TrackDuration", trackDuration},
                   {L"TrackMetaData", trackMetaData},
                   {L"TrackURI", trackURI},
                   {L"RelTime", relTime},
                   {L"AbsTime", absTime},
                   {L"RelCount", relCount},
                   {L"AbsCount", absCount}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetDeviceCapabilities(NmcService& handle, unsigned int instanceID,
                                                                 NmcString* playMedia, NmcString* recMedia,
                                                                 NmcString* recQualityModes)
{
    return invoke(handle, L"GetDeviceCapabilities", kAnyAction, {{L"InstanceID", instanceID}},
                  {{L"PlayMedia", playMedia}, {L"RecMedia", recMedia}, {L"RecQualityModes", recQualityModes}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetTransportSettings(NmcService& handle, unsigned int instanceID,
                                                                NmcString* playMode, NmcString* recQualityMode)
{
    return invoke(handle, L"GetTransportSettings", kAnyAction, {{L"InstanceID", instanceID}},
                  {{L"PlayMode", playMode}, {L"RecQualityMode", recQualityMode}});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Command(NmcService& handle, const wchar_t* actionName,
                                                   unsigned int instanceID)
{
    return invoke(handle, actionName, kAnyAction, {{L"InstanceID", instanceID}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Command(NmcService& handle, const wchar_t* actionName,
                                                   unsigned int instanceID, const wchar_t* argumentName,
                                                   const wchar_t* text)
{
    return invoke(handle, actionName, kAnyAction, {{L"InstanceID", instanceID}, {argumentName, text}}, {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::Seek(NmcService& handle, unsigned int instanceID, const wchar_t* unit,
                                                const wchar_t* target)
{
    return invoke(handle, L"Seek", kAnyAction, {{L"InstanceID", instanceID}, {L"Unit", unit}, {L"Target", target}},
                  {});
}

NmcOpStatus::nmcStatus NmcAVTransportImpl::GetText(NmcService& handle, const wchar_t* actionName,
                                                   unsigned int instanceID, const wchar_t* argumentName,
                                                   NmcString* text)
{
    return invoke(handle, actionName, kAnyAction, {{L"InstanceID", instanceID}}, {{argumentName, text}});
}
