/*
 * Describes each ConnectionManager action as data and leaves the call itself to invoke() of the
 * base class NmcAVServiceImpl. A method names the action, then lists its input arguments with
 * their values and its output arguments with the pointers that receive them. The quoted names are
 * what ties the C++ parameters to the service, so they must keep the service's spelling, and the
 * inputs its order, as UPnP expects. Service error codes become statuses through the table given
 * to the base constructor.
 */
#include "av/NmcConnectionManagerImpl.h"

namespace {

// The ConnectionManager errors; others, such as "802", are read by the shared table.
const NmcOpStatus::UPnpErrorStruct kErrorRows[] = {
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
// The row count is computed from the array, ten at present, so a row added above is included
// without another edit. The table and its rows have static storage and therefore outlive the impl
// objects that use them.
const NmcAVErrorTable kErrors = {kErrorRows, sizeof(kErrorRows) / sizeof(kErrorRows[0])};

}  // namespace

// The base class receives the service name and the error table once, here; the methods below
// supply just what differs from action to action.
NmcConnectionManagerImpl::NmcConnectionManagerImpl() : NmcAVServiceImpl(L"ConnectionManager", kErrors) {}

NmcConnectionManagerImpl::~NmcConnectionManagerImpl() {}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::GetProtocolInfo(NmcConnectionManager& handle, NmcString* source,
                                                                 NmcString* sink)
{
    // The first braced list holds the inputs and the second the outputs. The empty first list
    // means that the action takes no arguments; it cannot be dropped, because the outputs would
    // then stand in the input position.
    return invoke(handle, L"GetProtocolInfo", kNmcNoActionNumber, {}, {{L"Source", source}, {L"Sink", sink}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::PrepareForConnection(NmcConnectionManager& handle,
                                                                      const wchar_t* remoteProtocolInfo,
                                                                      const wchar_t* peerConnectionManager,
                                                                      int peerConnectionID, const wchar_t* direction,
                                                                      int* connectionID, int* avTransportID, int* resID)
{
    // The input entries accept text and int values alike. ResID carries a second name, RcsID,
    // which is how the UPnP standard spells this argument; keep both when editing the entry.
    return invoke(handle, L"PrepareForConnection", kNmcNoActionNumber,
                  {{L"RemoteProtocolInfo", remoteProtocolInfo},
                   {L"PeerConnectionManager", peerConnectionManager},
                   {L"PeerConnectionID", peerConnectionID},
                   {L"Direction", direction}},
                  {{L"ConnectionID", connectionID}, {L"AVTransportID", avTransportID}, {L"ResID", resID, L"RcsID"}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::ConnectionComplete(NmcConnectionManager& handle, int connectionID)
{
    // The empty second list says that no output is expected, so the status is the whole result. An
    // answer of "706" from the service is listed in kErrorRows as eERR_706_INVALID_CONN_REF.
    return invoke(handle, L"ConnectionComplete", kNmcNoActionNumber, {{L"ConnectionID", connectionID}}, {});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::GetCurrentConnectionIDs(NmcConnectionManager& handle,
                                                                         NmcString* connectionIDs)
{
    // The IDs are handed over as a single text; splitting it into numbers is left to the caller.
    return invoke(handle, L"GetCurrentConnectionIDs", kNmcNoActionNumber, {}, {{L"ConnectionIDs", connectionIDs}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::GetCurrentConnectionInfo(NmcConnectionManager& handle,
                                                                          int connectionID, int* resID,
                                                                          int* avTransportID, NmcString* protocolInfo,
                                                                          NmcString* peerConnectionManager,
                                                                          int* peerConnectionID, NmcString* direction,
                                                                          NmcString* status)
{
    // Each output is tied to its argument by the name beside it, so a mistake in pairing shows up
    // as a wrong value and not as a compile error: ResID, AVTransportID and PeerConnectionID all
    // fill int pointers, and the other four fill strings. ResID has the same second name as in
    // PrepareForConnection().
    return invoke(handle, L"GetCurrentConnectionInfo", kNmcNoActionNumber,
                  {{L"ConnectionID", connectionID}},
                  {{L"ResID", resID, L"RcsID"},
                   {L"AVTransportID", avTransportID},
                   {L"ProtocolInfo", protocolInfo},
                   {L"PeerConnectionManager", peerConnectionManager},
                   {L"PeerConnectionID", peerConnectionID},
                   {L"Direction", direction},
                   {L"Status", status}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::X_BrixGetTimeInfo(NmcConnectionManager& handle, NmcString* dateTime,
                                                                   NmcString* timeZone)
{
    // The action sent is X_GetTimeInfo, without the "Brix" of the method name. The other three
    // X_Brix methods differ from their action strings in the same way, so do not derive the string
    // from the method name or rename the two together.
    return invoke(handle, L"X_GetTimeInfo", kNmcNoActionNumber, {}, {{L"DateTime", dateTime}, {L"TimeZone", timeZone}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::X_BrixGetContentScaleCapabilities(NmcConnectionManager& handle,
                                                                                   const wchar_t* protocolInfo,
                                                                                   const wchar_t* codecInfo,
                                                                                   NmcString* fastForwardLevel,
                                                                                   NmcString* fastReverseLevel,
                                                                                   NmcString* slowForwardLevel,
                                                                                   NmcString* slowReverseLevel,
                                                                                   NmcString* fastForwardRatio,
                                                                                   NmcString* fastReverseRatio,
                                                                                   NmcString* slowForwardRatio,
                                                                                   NmcString* slowReverseRatio)
{
    // Eight string outputs in a row make a mix-up easy: check that each quoted name matches the
    // parameter beside it, levels first and ratios after them.
    return invoke(handle, L"X_GetContentScaleCapabilities", kNmcNoActionNumber,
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

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::X_BrixSetAVTForDefaultRenderer(NmcConnectionManager& handle,
                                                                                int videoAVTransportID,
                                                                                int audioAVTransportID, int* videoResID,
                                                                                int* audioResID)
{
    // The inputs are transport IDs and the outputs are ResIDs, one each for video and audio. In
    // kErrorRows "803" and "804" have separate statuses for the video and the audio transport, so
    // a caller can tell which of the two was refused.
    return invoke(handle, L"X_SetAVTForDefaultRenderer", kNmcNoActionNumber,
                  {{L"VideoAVTransportID", videoAVTransportID}, {L"AudioAVTransportID", audioAVTransportID}},
                  {{L"VideoResID", videoResID}, {L"AudioResID", audioResID}});
}

NmcOpStatus::nmcStatus NmcConnectionManagerImpl::X_BrixResetAVTForDefaultRenderer(NmcConnectionManager& handle,
                                                                                  int videoAVTransportID,
                                                                                  int audioAVTransportID,
                                                                                  int* videoResID, int* audioResID)
{
    // Same argument names and order as X_SetAVTForDefaultRenderer; the action name alone separates
    // the two calls, so a change to one argument list most likely belongs in the other too.
    return invoke(handle, L"X_ResetAVTForDefaultRenderer", kNmcNoActionNumber,
                  {{L"VideoAVTransportID", videoAVTransportID}, {L"AudioAVTransportID", audioAVTransportID}},
                  {{L"VideoResID", videoResID}, {L"AudioResID", audioResID}});
}
