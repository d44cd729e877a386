/*
 * Declares the object that carries out the ConnectionManager actions for a handle. Each action
 * method takes the NmcConnectionManager it works for as its first argument, then the inputs as
 * values or wide strings, and last the pointers that receive the results. The return value carries
 * only the status, so results travel through those pointers alone.
 */
#ifndef NMC_AV_CONNECTION_MANAGER_IMPL_H
#define NMC_AV_CONNECTION_MANAGER_IMPL_H

#include "NmcConnectionManager.h"
#include "av/NmcAVServiceImpl.h"

// The work of NmcConnectionManager: its actions on the AV action frame, with the
// ConnectionManager error table.
class NmcConnectionManagerImpl : public NmcAVServiceImpl {
public:
    // No handle is given at construction; each action is told its handle when called.
    NmcConnectionManagerImpl();
    ~NmcConnectionManagerImpl() override;

    NmcOpStatus::nmcStatus GetProtocolInfo(NmcConnectionManager& handle, NmcString* source, NmcString* sink);
    // The connectionID handed back here is the one to pass to GetCurrentConnectionInfo and, at the
    // end, to ConnectionComplete.
    NmcOpStatus::nmcStatus PrepareForConnection(NmcConnectionManager& handle, const wchar_t* remoteProtocolInfo,
                                                const wchar_t* peerConnectionManager, int peerConnectionID,
                                                const wchar_t* direction, int* connectionID, int* avTransportID,
                                                int* resID);
    NmcOpStatus::nmcStatus ConnectionComplete(NmcConnectionManager& handle, int connectionID);
    NmcOpStatus::nmcStatus GetCurrentConnectionIDs(NmcConnectionManager& handle, NmcString* connectionIDs);
    // resID comes before avTransportID here, the reverse of PrepareForConnection. Both are int
    // pointers, so swapped arguments still compile.
    NmcOpStatus::nmcStatus GetCurrentConnectionInfo(NmcConnectionManager& handle, int connectionID, int* resID,
                                                    int* avTransportID, NmcString* protocolInfo,
                                                    NmcString* peerConnectionManager, int* peerConnectionID,
                                                    NmcString* direction, NmcString* status);
    NmcOpStatus::nmcStatus X_BrixGetTimeInfo(NmcConnectionManager& handle, NmcString* dateTime, NmcString* timeZone);
    // Eight results of one type: levels before ratios, fast before slow, forward before reverse.
    NmcOpStatus::nmcStatus X_BrixGetContentScaleCapabilities(NmcConnectionManager& handle, const wchar_t* protocolInfo,
                                                             const wchar_t* codecInfo, NmcString* fastForwardLevel,
                                                             NmcString* fastReverseLevel, NmcString* slowForwardLevel,
                                                             NmcString* slowReverseLevel, NmcString* fastForwardRatio,
                                                             NmcString* fastReverseRatio, NmcString* slowForwardRatio,
                                                             NmcString* slowReverseRatio);
    // Video comes before audio in both the inputs and the results.
    NmcOpStatus::nmcStatus X_BrixSetAVTForDefaultRenderer(NmcConnectionManager& handle, int videoAVTransportID,
                                                          int audioAVTransportID, int* videoResID, int* audioResID);
    NmcOpStatus::nmcStatus X_BrixResetAVTForDefaultRenderer(NmcConnectionManager& handle, int videoAVTransportID,
                                                            int audioAVTransportID, int* videoResID, int* audioResID);
};

#endif
