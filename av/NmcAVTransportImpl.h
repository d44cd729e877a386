#ifndef NMC_AV_TRANSPORT_IMPL_H
#define NMC_AV_TRANSPORT_IMPL_H

#include "NmcAVTransport.h"
#include "av/NmcAVServiceImpl.h"

// The work of NmcAVTransport: the AV action frame with the AVTransport error table.
// Each action sends the arguments of the handle it is called on.
class NmcAVTransportImpl : public NmcAVServiceImpl {
public:
    NmcAVTransportImpl();

    NmcOpStatus::nmcStatus SetAVTransportURI(NmcService& handle, unsigned int instanceID, const wchar_t* currentURI,
                                             const wchar_t* currentURIMetaData);
    NmcOpStatus::nmcStatus SetNextAVTransportURI(NmcService& handle, unsigned int instanceID, const wchar_t* nextURI,
                                                 const wchar_t* nextURIMetaData);
    NmcOpStatus::nmcStatus GetMediaInfo(NmcService& handle, unsigned int instanceID, unsigned int* nrTracks,
                                        NmcString* mediaDuration, NmcString* currentURI,
                                        NmcString* currentURIMetaData, NmcString* nextURI,
                                        NmcString* nextURIMetaData, NmcString* playMedium, NmcString* recordMedium,
                                        NmcString* writeStatus);
    NmcOpStatus::nmcStatus GetTransportInfo(NmcService& handle, unsigned int instanceID,
                                            NmcString* currentTransportState, NmcString* currentTransportStatus,
                                            NmcString* currentSpeed);
    NmcOpStatus::nmcStatus GetPositionInfo(NmcService& handle, unsigned int instanceID, unsigned int* track,
                                           NmcString* trackDuration, NmcString* trackMetaData, NmcString* trackURI,
                                           NmcString* relTime, NmcString* absTime, int* relCount, int* absCount);
    NmcOpStatus::nmcStatus GetDeviceCapabilities(NmcService& handle, unsigned int instanceID, NmcString* playMedia,
                                                 NmcString* recMedia, NmcString* recQualityModes);
    NmcOpStatus::nmcStatus GetTransportSettings(NmcService& handle, unsigned int instanceID, NmcString* playMode,
                                                NmcString* recQualityMode);
    // The actions whose only argument is the instance: Stop, Pause, Record, Next,
    // Previous and the vendor's three recording commands.
    NmcOpStatus::nmcStatus Command(NmcService& handle, const wchar_t* actionName, unsigned int instanceID);
    // The actions with the instance and one text: Play, SetPlayMode,
    // SetRecordQualityMode and the vendor's SetRecordInputFuncID.
    NmcOpStatus::nmcStatus Command(NmcService& handle, const wchar_t* actionName, unsigned int instanceID,
                                   const wchar_t* argumentName, const wchar_t* text);
    NmcOpStatus::nmcStatus Seek(NmcService& handle, unsigned int instanceID, const wchar_t* unit,
                                const wchar_t* target);
    // The getters with the instance and one text out: GetCurrentTransportActions
    // and the vendor's GetRecordInputFuncID.
    NmcOpStatus::nmcStatus GetText(NmcService& handle, const wchar_t* actionName, unsigned int instanceID,
                                   const wchar_t* argumentName, NmcString* text);
};

#endif
