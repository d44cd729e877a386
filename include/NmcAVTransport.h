#ifndef NMC_AV_TRANSPORT_H
#define NMC_AV_TRANSPORT_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcAVTransportImpl;

// The application's handle on the AVTransport service of one renderer (the
// device's UDN and the service's serviceId): the media to play and the next one,
// the transport commands, the media, transport and position information, the
// capabilities and settings, and the vendor's recording actions. Every action
// takes the transport instance first and blocks until the answer, a failure or the
// timeout (30 seconds unless set). The device's UPnP errors come back as their
// statuses (701 as eERR_701_TRANSITION_NOT_AVAILABLE ...), an HTTP failure as
// eERR_ACCESS_FORBIDDEN (403) or eERR_HTTP_ERROR; on any failure every out-value
// is emptied (empty text, 0). Numbers are read in 64 bits and handed out in
// their low 32, so "-1" gives 4294967295 in an unsigned value and -1 in a signed
// one. Null pointers give eERR_POINTER_IS_NULL before anything is sent.
//
// Copies share one implementation: the timeout and the action in progress. One
// thread at a time runs actions on a handle and its copies; only AbortUPnPAction
// may come from another thread.
class NMC_EXPORT NmcAVTransport : public NmcService {
public:
    NmcAVTransport();
    NmcAVTransport(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcAVTransport(const NmcAVTransport& other);
    NmcAVTransport& operator=(const NmcAVTransport& other);
    ~NmcAVTransport() override;

    NmcOpStatus::nmcStatus SetAVTransportURI(unsigned int instanceID, const wchar_t* currentURI,
                                             const wchar_t* currentURIMetaData);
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
    NmcOpStatus::nmcStatus X_BrixSetRecordInputFuncID(unsigned int instanceID, const wchar_t* currentFuncID);
    NmcOpStatus::nmcStatus X_BrixGetRecordInputFuncID(unsigned int instanceID, NmcString* currentFuncID);
    NmcOpStatus::nmcStatus X_BrixRecord(unsigned int instanceID);
    NmcOpStatus::nmcStatus X_BrixRecordPause(unsigned int instanceID);
    NmcOpStatus::nmcStatus X_BrixRecordStop(unsigned int instanceID);

    // From any thread: breaks off the action in progress, which then fails with the
    // sender's status. Always eSUCCESS, also when no action runs.
    NmcOpStatus::nmcStatus AbortUPnPAction();
    // Stored as given (0 included) for every later action.
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);

private:
    NmcAVTransportImpl* m_pImpl;
};

#endif
