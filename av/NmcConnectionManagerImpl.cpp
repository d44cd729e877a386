#include "av/NmcConnectionManagerImpl.h"

#include <string>

namespace {

// The ConnectionManager's own errorCodes; the rest go to the shared table.
const NmcOpStatus::UPnpErrorStruct kConnectionManagerErrorRows[] = {
    {L"701", NmcOpStatus::eERR_701_INCOMPATIBLE_PROTO_INFO},
    {L"702", NmcOpStatus::eERR_702_INCOMPATIBLE_DIR},
    {L"703", NmcOpStatus::eERR_703_INSUF_NETWORK_RES},
    {L"704", NmcOpStatus::eERR_704_LOCAL_RESTRICTIONS},
    {L"705", NmcOpStatus::eERR_705_ACCESS_DENIED},
    {L"706", NmcOpStatus::eERR_706_INVALID_CONN_REF},
    {L"801", NmcOpStatus::eERR_801_UNSUPPORTED_AV_TRANSPORT},
    {L"803", NmcOpStatus::eERR_803_UNSUPPORTED_VIDEO_AV_TRANSPORT},
    {L"804", NmcOpStatus::eERR_804_UNSUPPORTED_AUDIO_AV_TRANSPORT},
    {L"806", NmcOpStatus::eERR_806_INVALID_AV_TRANSPORT_ID},
};

const NmcAVErrorTable kConnectionManagerErrors = {
    kConnectionManagerErrorRows, sizeof(kConnectionManagerErrorRows) / sizeof(kConnectionManagerErrorRows[0])};

// The runner is told no action number: no ConnectionManager action needs its own step.
const int kAnyAction = 0;

}  // namespace

NmcConnectionManagerImpl::NmcConnectionManagerImpl() : NmcAVServiceImpl(L"ConnectionManager", kConnectionManagerErrors)
{
}

int NmcConnectionManagerImpl::resourceID(NmcOpStatus::nmcStatus status) const
{
    if (status != NmcOpStatus::eSUCCESS)
        return 0;
    std::wstring value = argumentValue(L"ResID");
    if (value.empty())
        value = argumentValue(L"RcsID");
    return static_cast<int>(static_cast<unsigned int>(NmcAVReadNumber(value)));
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::GetProtocolInfo(NmcService& handle, NmcString* source,
                                                                 NmcString* sink)
{
    return invoke(handle, L"GetProtocolInfo", kAnyAction, {}, {{L"Source", source}, {L"Sink", sink}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::PrepareForConnection(NmcService& handle,
                                                                      const wchar_t* remoteProtocolInfo,
                                                                      const wchar_t* peerConnectionManager,
                                                                      int peerConnectionID, const wchar_t* direction,
                                                                      int* connectionID, int* avTransportID,
                                                                      int* resID)
{
    if (resID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus status =
        invoke(handle, L"PrepareForConnection", kAnyAction,
               {{L"RemoteProtocolInfo", remoteProtocolInfo},
                {L"PeerConnectionManager", peerConnectionManager},
                {L"PeerConnectionID", peerConnectionID},
                {L"Direction", direction}},
               {{L"ConnectionID", connectionID}, {L"AVTransportID", avTransportID}});
    *resID = resourceID(status);
    return status;
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::ConnectionComplete(NmcService& handle, int connectionID)
{
    return invoke(handle, L"ConnectionComplete", kAnyAction, {{L"ConnectionID", connectionID}}, {});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::GetCurrentConnectionIDs(NmcService& handle,
                                                                         NmcString* connectionIDs)
{
    return invoke(handle, L"GetCurrentConnectionIDs", kAnyAction, {}, {{L"ConnectionIDs", connectionIDs}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::GetCurrentConnectionInfo(
    NmcService& handle, int connectionID, int* resID, int* avTransportID, NmcString* protocolInfo,
    NmcString* peerConnectionManager, int* peerConnectionID, NmcString* direction, NmcString* status)
{
    if (resID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus result = invoke(handle, L"GetCurrentConnectionInfo", kAnyAction,
                                                 {{L"ConnectionID", connectionID}},
                                                 {{L"AVTransportID", avTransportID},
                                                  {L"ProtocolInfo", protocolInfo},
                                                  {L"PeerConnectionManager", peerConnectionManager},
                                                  {L"PeerConnectionID", peerConnectionID},
                                                  {L"Direction", direction},
                                                  {L"Status", status}});
    *resID = resourceID(result);
    return result;
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::X_BrixGetTimeInfo(NmcService& handle, NmcString* dateTime,
                                                                   NmcString* timeZone)
{
    return invoke(handle, L"X_GetTimeInfo", kAnyAction, {}, {{L"DateTime", dateTime}, {L"TimeZone", timeZone}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::X_BrixGetContentScaleCapabilities(
    NmcService& handle, const wchar_t* protocolInfo, const wchar_t* codecInfo, NmcString* fastForwardLevel,
    NmcString* fastReverseLevel, NmcString* slowForwardLevel, NmcString* slowReverseLevel,
    NmcString* fastForwardRatio, NmcString* fastReverseRatio, NmcString* slowForwardRatio,
    NmcString* slowReverseRatio)
{
    return invoke(handle, L"X_GetContentScaleCapabilities", kAnyAction,
                  {{L"ProtocolInfo", protocolInfo}, {L"CodecInfo", codecInfo}},
                  {{L"FastForwardLevel", fastForwardLevel},
                   {L"FastReverseLevel", fastReverseLevel},
                   {L"SlowForwardLevel", slowForwardLevel},
                   {L"SlowReverseLevel", slowReverseLevel},
                   {L"FastForwardRatio", fastForwardRatio},
                   {L"FastReverseRatio", fastReverseRatio},
                   {L"SlowForwardRatio", slowForwardRatio},
                   {L"SlowReverseRatio", slowReverseRatio}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::X_BrixAVTForDefaultRenderer(NmcService& handle,
                                                                             const wchar_t* actionName,
                                                                             int videoAVTransportID,
                                                                             int audioAVTransportID,
                                                                             int* videoResID, int* audioResID)
{
    return invoke(handle, actionName, kAnyAction,
                  {{L"VideoAVTransportID", videoAVTransportID}, {L"AudioAVTransportID", audioAVTransportID}},
                  {{L"VideoResID", videoResID}, {L"AudioResID", audioResID}});
}
