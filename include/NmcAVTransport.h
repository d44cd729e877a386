#ifndef NMC_AV_TRANSPORT_H
#define NMC_AV_TRANSPORT_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcAVTransportImpl;

// The application's handle on the AVTransport service of one renderer or recorder
// (the device's UDN and the service's serviceId). Every action takes the transport
// instance first, blocks the calling thread until the answer, a failure or the
// timeout (30 seconds unless set), and returns the device's UPnP error as its
// status (eERR_701_TRANSITION_NOT_AVAILABLE ...), an HTTP failure as
// eERR_ACCESS_FORBIDDEN (403) or eERR_HTTP_ERROR, and a transport failure as the
// sender gave it. On any failure the out-values are emptied (empty text, 0).
//
// Values come back as the device sent them: times as "H:MM:SS" text, metadata as
// DIDL-Lite text. Numbers are read in 64 bits and handed out in their low 32
// ("-1" as a Track reads as 2^32 - 1).
//
// Null pointers (texts, out-values) give eERR_POINTER_IS_NULL before anything is
// sent. Copies share one implementation: the timeout and the action in progress.
// One thread at a time uses a handle and its copies; only AbortUPnPAction may
// come from another thread.
class NMC_EXPORT NmcAVTransport : public NmcService {
public:
    NmcAVTransport();
    NmcAVTransport(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcAVTransport(const NmcAVTransport& other);
    NmcAVTransport& operator=(const NmcAVTransport& other);
    ~NmcAVTransport() override;

    // The URI is normalised as a URL first (its host name looked up, which may
    // block, the scheme's default port dropped, dot segments resolved); a URI
    // that does not parse or whose host does not resolve is sent as given.
    NmcOpStatus::nmcStatus SetAVTransportURI(unsigned int instanceID, const wchar_t* currentURI,
                                             const wchar_t* currentURIMetaData);
    // The URI is sent as given.
    NmcOpStatus::nmcStatus SetNextAVTransportURI(unsigned int instanceID, const wchar_t* nextURI,
                                                 const wchar_t* nextURIMetaData);
    NmcOpStatus::nmcStatus GetMediaInfo(unsigned int instanceID, unsigned int* nrTracks, NmcString* mediaDuration,
                                        NmcString* currentURI, NmcString* currentURIMetaData, NmcString* nextURI,
                                        NmcString* nextURIMetaData, NmcString* playMedium, NmcString* recordMedium,
                                        NmcString* writeStatus);
    NmcOpStatus::nmcStatus GetTransportInfo(unsigned int instanceID, NmcString* currentTransportState,
                                            NmcString* currentTransportStatus, NmcString* currentSpeed);
    NmcOpStatus::nmcStatus GetPositionInfo(unsigned int instanceID, unsigned int* track, NmcString* trackDuration,
                                           NmcString* trackMetaData, NmcString* trackURI, NmcString* relTime,
                                           NmcString* absTime, int* relCount, int* absCount);
    NmcOpStatus::nmcStatus GetDeviceCapabilities(unsigned int instanceID, NmcString* playMedia, NmcString* recMedia,
                                                 NmcString* recQualityModes);
    NmcOpStatus::nmcStatus GetTransportSettings(unsigned int instanceID, NmcString* playMode,
                                                NmcString* recQualityMode);
    NmcOpStatus::nmcStatus Stop(unsigned int instanceID);
    NmcOpStatus::nmcStatus Play(unsigned int instanceID, const wchar_t* speed);
    NmcOpStatus::nmcStatus Pause(unsigned int instanceID);
    NmcOpStatus::nmcStatus Record(unsigned int instanceID);
    NmcOpStatus::nmcStatus Seek(unsigned int instanceID, const wchar_t* unit, const wchar_t* target);
    NmcOpStatus::nmcStatus Next(unsigned int instanceID);
    NmcOpStatus::nmcStatus Previous(unsigned int instanceID);
    NmcOpStatus::nmcStatus SetPlayMode(unsigned int instanceID, const wchar_t* newPlayMode);
    NmcOpStatus::nmcStatus SetRecordQualityMode(unsigned int instanceID, const wchar_t* newRecordQualityMode);
    NmcOpStatus::nmcStatus GetCurrentTransportActions(unsigned int instanceID, NmcString* actions);

    // The vendor's recording actions, under the same service type.
    NmcOpStatus::nmcStatus X_BrixSetRecordInputFuncID(unsigned int instanceID, const wchar_t* currentFuncID);
    NmcOpStatus::nmcStatus X_BrixGetRecordInputFuncID(unsigned int instanceID, NmcString* currentFuncID);
    NmcOpStatus::nmcStatus X_BrixRecord(unsigned int instanceID);
    NmcOpStatus::nmcStatus X_BrixRecordPause(unsigned int instanceID);
    NmcOpStatus::nmcStatus X_BrixRecordStop(unsigned int instanceID);

    // Cancels the action in progress on another thread, if any; always eSUCCESS.
    NmcOpStatus::nmcStatus AbortUPnPAction();
    // Seconds allowed for each later action, stored as given (0 included).
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);

private:
    NmcAVTransportImpl* m_pImpl;
};

#endif
