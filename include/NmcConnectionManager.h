#ifndef NMC_CONNECTION_MANAGER_H
#define NMC_CONNECTION_MANAGER_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcConnectionManagerImpl;

// The application's handle on the ConnectionManager service of one server or
// renderer (the device's UDN and the service's serviceId). Every action blocks the
// calling thread until the answer, a failure or the timeout (30 seconds unless
// set), and returns the device's UPnP error as its status
// (eERR_701_INCOMPATIBLE_PROTO_INFO ...), an HTTP failure as eERR_ACCESS_FORBIDDEN
// (403) or eERR_HTTP_ERROR, and a transport failure as the sender gave it. On any
// failure the out-values are emptied (empty text, 0).
//
// Protocol lists, connection lists and the vendor's values come back as the device
// sent them. The connection's resource identifier is read as "ResID", or as the
// standard "RcsID" when the answer has no "ResID".
//
// Null pointers (texts, out-values) give eERR_POINTER_IS_NULL before anything is
// sent. Copies share one implementation: the timeout and the action in progress.
// One thread at a time uses a handle and its copies; only AbortUPnPAction may
// come from another thread.
class NMC_EXPORT NmcConnectionManager : public NmcService {
public:
    NmcConnectionManager();
    NmcConnectionManager(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcConnectionManager(const NmcConnectionManager& other);
    NmcConnectionManager& operator=(const NmcConnectionManager& other);
    ~NmcConnectionManager() override;

    NmcOpStatus::nmcStatus GetProtocolInfo(NmcString* source, NmcString* sink);
    NmcOpStatus::nmcStatus PrepareForConnection(const wchar_t* remoteProtocolInfo,
                                                const wchar_t* peerConnectionManager, int peerConnectionID,
                                                const wchar_t* direction, int* connectionID, int* avTransportID,
                                                int* resID);
    NmcOpStatus::nmcStatus ConnectionComplete(int connectionID);
    NmcOpStatus::nmcStatus GetCurrentConnectionIDs(NmcString* connectionIDs);
    NmcOpStatus::nmcStatus GetCurrentConnectionInfo(int connectionID, int* resID, int* avTransportID,
                                                    NmcString* protocolInfo, NmcString* peerConnectionManager,
                                                    int* peerConnectionID, NmcString* direction, NmcString* status);

    // The vendor's actions, under the same service type.
    NmcOpStatus::nmcStatus X_BrixGetTimeInfo(NmcString* dateTime, NmcString* timeZone);
    NmcOpStatus::nmcStatus X_BrixGetContentScaleCapabilities(
        const wchar_t* protocolInfo, const wchar_t* codecInfo, NmcString* fastForwardLevel,
        NmcString* fastReverseLevel, NmcString* slowForwardLevel, NmcString* slowReverseLevel,
        NmcString* fastForwardRatio, NmcString* fastReverseRatio, NmcString* slowForwardRatio,
        NmcString* slowReverseRatio);
    NmcOpStatus::nmcStatus X_BrixSetAVTForDefaultRenderer(int videoAVTransportID, int audioAVTransportID,
                                                          int* videoResID, int* audioResID);
    NmcOpStatus::nmcStatus X_BrixResetAVTForDefaultRenderer(int videoAVTransportID, int audioAVTransportID,
                                                            int* videoResID, int* audioResID);

    // Cancels the action in progress on another thread, if any; always eSUCCESS.
    NmcOpStatus::nmcStatus AbortUPnPAction();
    // Seconds allowed for each later action, stored as given (0 included).
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);

private:
    NmcConnectionManagerImpl* m_pImpl;
};

#endif
