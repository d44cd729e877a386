#ifndef NMC_CONNECTION_MANAGER_IMPL_H
#define NMC_CONNECTION_MANAGER_IMPL_H

#include "NmcConnectionManager.h"
#include "av/NmcAVServiceImpl.h"

// The work of NmcConnectionManager: the AV action frame with the ConnectionManager
// error table. Each action sends the arguments of the handle it is called on.
class NmcConnectionManagerImpl : public NmcAVServiceImpl {
public:
    NmcConnectionManagerImpl();

    NmcOpStatus::nmcStatus GetProtocolInfo(NmcService& handle, NmcString* source, NmcString* sink);
    NmcOpStatus::nmcStatus PrepareForConnection(NmcService& handle, const wchar_t* remoteProtocolInfo,
                                                const wchar_t* peerConnectionManager, int peerConnectionID,
                                                const wchar_t* direction, int* connectionID, int* avTransportID,
                                                int* resID);
    NmcOpStatus::nmcStatus ConnectionComplete(NmcService& handle, int connectionID);
    NmcOpStatus::nmcStatus GetCurrentConnectionIDs(NmcService& handle, NmcString* connectionIDs);
    NmcOpStatus::nmcStatus GetCurrentConnectionInfo(NmcService& handle, int connectionID, int* resID,
                                                    int* avTransportID, NmcString* protocolInfo,
                                                    NmcString* peerConnectionManager, int* peerConnectionID,
                                                    NmcString* direction, NmcString* status);
    NmcOpStatus::nmcStatus X_BrixGetTimeInfo(NmcService& handle, NmcString* dateTime, NmcString* timeZone);
    NmcOpStatus::nmcStatus X_BrixGetContentScaleCapabilities(
        NmcService& handle, const wchar_t* protocolInfo, const wchar_t* codecInfo, NmcString* fastForwardLevel,
        NmcString* fastReverseLevel, NmcString* slowForwardLevel, NmcString* slowReverseLevel,
        NmcString* fastForwardRatio, NmcString* fastReverseRatio, NmcString* slowForwardRatio,
        NmcString* slowReverseRatio);
    // X_SetAVTForDefaultRenderer and X_ResetAVTForDefaultRenderer: the same
    // arguments under two action names.
    NmcOpStatus::nmcStatus X_BrixAVTForDefaultRenderer(NmcService& handle, const wchar_t* actionName,
                                                       int videoAVTransportID, int audioAVTransportID,
                                                       int* videoResID, int* audioResID);

private:
    // The resource identifier of the last answer after an action of that status:
    // "ResID" as vendor devices write it, else the standard "RcsID"; 0 on failure.
    int resourceID(NmcOpStatus::nmcStatus status) const;
};

#endif
