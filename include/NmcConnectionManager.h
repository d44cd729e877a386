#ifndef NMC_CONNECTION_MANAGER_H
#define NMC_CONNECTION_MANAGER_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcConnectionManagerImpl;

// The application's handle on the ConnectionManager service of one server or
// renderer: its protocols, its connections and their details, and the vendor's
// clock, scan-speed and default-renderer actions. The actions behave as those of
// NmcAVTransport (blocking, statuses, out-values emptied on failure, null
// pointers refused, copies sharing one implementation), with the
// ConnectionManager's own UPnP errors (701 as eERR_701_INCOMPATIBLE_PROTO_INFO
// ...). The connection's resource ID is read as "ResID" and, when the answer
// has none, under the standard name "RcsID".
class NMC_EXPORT NmcConnectionManager : public NmcService {
public:
    NmcConnectionManager();
    NmcConnectionManager(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcConnectionManager(const NmcConnectionManager& other);
    NmcConnectionManager& operator=(const NmcConnectionManager& other);
    ~NmcConnectionManager() override;

    NmcOpStatus::nmcStatus GetProtocolInfo(NmcString* source, NmcString* sink);
    NmcOpStatus::nmcStatus PrepareForConnection(const wchar_t* remoteProtocolInfo, const wchar_t* peerConnectionManager,
                                                int peerConnectionID, const wchar_t* direction, int* connectionID,
                                                int* avTransportID, int* resID);
    NmcOpStatus::nmcStatus ConnectionComplete(int connectionID);
    NmcOpStatus::nmcStatus GetCurrentConnectionIDs(NmcString* connectionIDs);
    NmcOpStatus::nmcStatus GetCurrentConnectionInfo(int connectionID, int* resID, int* avTransportID,
                                                    NmcString* protocolInfo, NmcString* peerConnectionManager,
                                                    int* peerConnectionID, NmcString* direction, NmcString* status);
    NmcOpStatus::nmcStatus X_BrixGetTimeInfo(NmcString* dateTime, NmcString* timeZone);
    NmcOpStatus::nmcStatus X_BrixGetContentScaleCapabilities(const wchar_t* protocolInfo, const wchar_t* codecInfo,
                                                             NmcString* fastForwardLevel, NmcString* fastReverseLevel,
                                                             NmcString* slowForwardLevel, NmcString* slowReverseLevel,
                                                             NmcString* fastForwardRatio, NmcString* fastReverseRatio,
                                                             NmcString* slowForwardRatio, NmcString* slowReverseRatio);
    NmcOpStatus::nmcStatus X_BrixSetAVTForDefaultRenderer(int videoAVTransportID, int audioAVTransportID,
                                                          int* videoResID, int* audioResID);
    NmcOpStatus::nmcStatus X_BrixResetAVTForDefaultRenderer(int videoAVTransportID, int audioAVTransportID,
                                                            int* videoResID, int* audioResID);

    // From any thread: breaks off the action in progress, which then fails with the
    // sender's status. Always eSUCCESS, also when no action runs.
    NmcOpStatus::nmcStatus AbortUPnPAction();
    // Stored as given (0 included) for every later action.
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);

private:
    NmcConnectionManagerImpl* m_pImpl;
};

#endif
