/*
 * Declares one method per AVTransport action, each called with the public service object, the
 * instance ID and that action's own arguments. Inputs arrive as wide C strings, results leave
 * through the pointer arguments, and the returned status alone tells whether the action succeeded.
 * The class adds no fields of its own, so whatever state a call needs comes from its arguments or
 * from the base class.
 */
#ifndef NMC_AV_AV_TRANSPORT_IMPL_H
#define NMC_AV_AV_TRANSPORT_IMPL_H

#include "NmcAVTransport.h"
#include "av/NmcAVServiceImpl.h"

// The work of NmcAVTransport: its actions on the AV action frame, with the
// AVTransport error table.
class NmcAVTransportImpl : public NmcAVServiceImpl {
public:
    NmcAVTransportImpl();
    // The override compiles only because the base destructor is virtual, so deleting through a
    // base pointer also runs this one.
    ~NmcAVTransportImpl() override;

    // The service object is a parameter of each action and no field here keeps it, so one call
    // leaves no handle behind for the next.
    NmcOpStatus::nmcStatus SetAVTransportURI(NmcAVTransport& handle, unsigned int instanceID, const wchar_t* currentURI,
                                             const wchar_t* currentURIMetaData);
    NmcOpStatus::nmcStatus SetNextAVTransportURI(NmcAVTransport& handle, unsigned int instanceID,
                                                 const wchar_t* nextURI, const wchar_t* nextURIMetaData);
    // Seven results in a row share the type NmcString*, so two swapped arguments still compile;
    // keep the order the same in declaration, definition and callers.
    NmcOpStatus::nmcStatus GetMediaInfo(NmcAVTransport& handle, unsigned int instanceID, unsigned int* nrTracks,
                                        NmcString* mediaDuration, NmcString* currentURI, NmcString* currentURIMetaData,
                                        NmcString* nextURI, NmcString* nextURIMetaData, NmcString* playMedium,
                                        NmcString* recordMedium, NmcString* writeStatus);
    NmcOpStatus::nmcStatus GetTransportInfo(NmcAVTransport& handle, unsigned int instanceID,
                                            NmcString* currentTransportState, NmcString* currentTransportStatus,
                                            NmcString* currentSpeed);
    // Both counters are signed while the track number is unsigned, so do not pass them through one
    // common unsigned type.
    NmcOpStatus::nmcStatus GetPositionInfo(NmcAVTransport& handle, unsigned int instanceID, unsigned int* track,
                                           NmcString* trackDuration, NmcString* trackMetaData, NmcString* trackURI,
                                           NmcString* relTime, NmcString* absTime, int* relCount, int* absCount);
    NmcOpStatus::nmcStatus GetDeviceCapabilities(NmcAVTransport& handle, unsigned int instanceID, NmcString* playMedia,
                                                 NmcString* recMedia, NmcString* recQualityModes);
    NmcOpStatus::nmcStatus GetTransportSettings(NmcAVTransport& handle, unsigned int instanceID, NmcString* playMode,
                                                NmcString* recQualityMode);
    NmcOpStatus::nmcStatus Stop(NmcAVTransport& handle, unsigned int instanceID);
    // In UPnP a play speed is text, because it may be a fraction such as "1/2" as well as "1".
    NmcOpStatus::nmcStatus Play(NmcAVTransport& handle, unsigned int instanceID, const wchar_t* speed);
    NmcOpStatus::nmcStatus Pause(NmcAVTransport& handle, unsigned int instanceID);
    NmcOpStatus::nmcStatus Record(NmcAVTransport& handle, unsigned int instanceID);
    // The unit decides how the target is read: with REL_TIME it is a time such as "0:01:30", with
    // TRACK_NR a number such as "3".
    NmcOpStatus::nmcStatus Seek(NmcAVTransport& handle, unsigned int instanceID, const wchar_t* unit,
                                const wchar_t* target);
    NmcOpStatus::nmcStatus Next(NmcAVTransport& handle, unsigned int instanceID);
    NmcOpStatus::nmcStatus Previous(NmcAVTransport& handle, unsigned int instanceID);
    NmcOpStatus::nmcStatus SetPlayMode(NmcAVTransport& handle, unsigned int instanceID, const wchar_t* newPlayMode);
    NmcOpStatus::nmcStatus SetRecordQualityMode(NmcAVTransport& handle, unsigned int instanceID,
                                                const wchar_t* newRecordQualityMode);
    NmcOpStatus::nmcStatus GetCurrentTransportActions(NmcAVTransport& handle, unsigned int instanceID,
                                                      NmcString* actions);
    // The X_ prefix is the UPnP form for vendor-defined actions, so a standard device need not
    // offer them.
    NmcOpStatus::nmcStatus X_BrixSetRecordInputFuncID(NmcAVTransport& handle, unsigned int instanceID,
                                                      const wchar_t* currentFuncID);
    NmcOpStatus::nmcStatus X_BrixGetRecordInputFuncID(NmcAVTransport& handle, unsigned int instanceID,
                                                      NmcString* currentFuncID);
    NmcOpStatus::nmcStatus X_BrixRecord(NmcAVTransport& handle, unsigned int instanceID);
    NmcOpStatus::nmcStatus X_BrixRecordPause(NmcAVTransport& handle, unsigned int instanceID);
    NmcOpStatus::nmcStatus X_BrixRecordStop(NmcAVTransport& handle, unsigned int instanceID);
};

#endif
