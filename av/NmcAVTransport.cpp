/*
 * Gives applications a copyable AVTransport handle that holds the device and service IDs and
 * forwards its actions to a reference-counted NmcAVTransportImpl. An action passes *this along, so
 * the implementation addresses the device of the handle that was called. Copies share one
 * implementation, and with it the timeout and the current SOAP objects; actions on handles that
 * share must therefore not run at the same time, though an abort may come from another thread.
 */
#include "NmcAVTransport.h"

#include "av/NmcAVTransportImpl.h"

// The new implementation starts with a count of 1, which stands for this handle and is given back
// in the destructor.
NmcAVTransport::NmcAVTransport() : m_pImpl(new NmcAVTransportImpl()) {}

NmcAVTransport::NmcAVTransport(const wchar_t* deviceID, const wchar_t* serviceID)
    : NmcService(deviceID, serviceID), m_pImpl(new NmcAVTransportImpl())
{
}

// m_pImpl has to be null before the body runs, because NmcAVShareImpl releases whatever it held;
// an unset pointer would be released as if it were an implementation.
NmcAVTransport::NmcAVTransport(const NmcAVTransport& other) : NmcService(other), m_pImpl(nullptr)
{
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
}

NmcAVTransport& NmcAVTransport::operator=(const NmcAVTransport& other)
{
    NmcService::operator=(other);
    // The other's implementation is shared before the old one is released. On self-assignment the
    // count goes from 1 to 2 and back to 1; the reverse order would delete the object still in
    // use.
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
    return *this;
}

NmcAVTransport::~NmcAVTransport()
{
    // Deletes the implementation if this was the last handle; it goes through the base class
    // pointer, which relies on the virtual destructor there.
    NmcAVServiceImpl::Release(m_pImpl);
}

// May block on a name look-up of the URI's host before the action is sent.
NmcOpStatus::nmcStatus NmcAVTransport::SetAVTransportURI(unsigned int instanceID, const wchar_t* currentURI,
                                                         const wchar_t* currentURIMetaData)
{
    return m_pImpl->SetAVTransportURI(*this, instanceID, currentURI, currentURIMetaData);
}

NmcOpStatus::nmcStatus NmcAVTransport::SetNextAVTransportURI(unsigned int instanceID, const wchar_t* nextURI,
                                                             const wchar_t* nextURIMetaData)
{
    return m_pImpl->SetNextAVTransportURI(*this, instanceID, nextURI, nextURIMetaData);
}

// The nine out-pointers are all required: one null makes the call return eERR_POINTER_IS_NULL with
// nothing sent.
NmcOpStatus::nmcStatus NmcAVTransport::GetMediaInfo(unsigned int instanceID, unsigned int* nrTracks,
                                                    NmcString* mediaDuration, NmcString* currentURI,
                                                    NmcString* currentURIMetaData, NmcString* nextURI,
                                                    NmcString* nextURIMetaData, NmcString* playMedium,
                                                    NmcString* recordMedium, NmcString* writeStatus)
{
    return m_pImpl->GetMediaInfo(*this, instanceID, nrTracks, mediaDuration, currentURI, currentURIMetaData, nextURI, nextURIMetaData, playMedium, recordMedium, writeStatus);
}

NmcOpStatus::nmcStatus NmcAVTransport::GetTransportInfo(unsigned int instanceID, NmcString* currentTransportState,
                                                        NmcString* currentTransportStatus, NmcString* currentSpeed)
{
    return m_pImpl->GetTransportInfo(*this, instanceID, currentTransportState, currentTransportStatus, currentSpeed);
}

// After a failed exchange the track and both counts are 0 and the texts empty, so check the status
// before using them.
NmcOpStatus::nmcStatus NmcAVTransport::GetPositionInfo(unsigned int instanceID, unsigned int* track,
                                                       NmcString* trackDuration, NmcString* trackMetaData,
                                                       NmcString* trackURI, NmcString* relTime, NmcString* absTime,
                                                       int* relCount, int* absCount)
{
    return m_pImpl->GetPositionInfo(*this, instanceID, track, trackDuration, trackMetaData, trackURI, relTime, absTime, relCount, absCount);
}

NmcOpStatus::nmcStatus NmcAVTransport::GetDeviceCapabilities(unsigned int instanceID, NmcString* playMedia,
                                                             NmcString* recMedia, NmcString* recQualityModes)
{
    return m_pImpl->GetDeviceCapabilities(*this, instanceID, playMedia, recMedia, recQualityModes);
}

NmcOpStatus::nmcStatus NmcAVTransport::GetTransportSettings(unsigned int instanceID, NmcString* playMode,
                                                            NmcString* recQualityMode)
{
    return m_pImpl->GetTransportSettings(*this, instanceID, playMode, recQualityMode);
}

NmcOpStatus::nmcStatus NmcAVTransport::Stop(unsigned int instanceID)
{
    return m_pImpl->Stop(*this, instanceID);
}

// speed is text and must not be null, even for normal speed.
NmcOpStatus::nmcStatus NmcAVTransport::Play(unsigned int instanceID, const wchar_t* speed)
{
    return m_pImpl->Play(*this, instanceID, speed);
}

NmcOpStatus::nmcStatus NmcAVTransport::Pause(unsigned int instanceID)
{
    return m_pImpl->Pause(*this, instanceID);
}

NmcOpStatus::nmcStatus NmcAVTransport::Record(unsigned int instanceID)
{
    return m_pImpl->Record(*this, instanceID);
}

NmcOpStatus::nmcStatus NmcAVTransport::Seek(unsigned int instanceID, const wchar_t* unit, const wchar_t* target)
{
    return m_pImpl->Seek(*this, instanceID, unit, target);
}

NmcOpStatus::nmcStatus NmcAVTransport::Next(unsigned int instanceID)
{
    return m_pImpl->Next(*this, instanceID);
}

NmcOpStatus::nmcStatus NmcAVTransport::Previous(unsigned int instanceID)
{
    return m_pImpl->Previous(*this, instanceID);
}

NmcOpStatus::nmcStatus NmcAVTransport::SetPlayMode(unsigned int instanceID, const wchar_t* newPlayMode)
{
    return m_pImpl->SetPlayMode(*this, instanceID, newPlayMode);
}

NmcOpStatus::nmcStatus NmcAVTransport::SetRecordQualityMode(unsigned int instanceID,
                                                            const wchar_t* newRecordQualityMode)
{
    return m_pImpl->SetRecordQualityMode(*this, instanceID, newRecordQualityMode);
}

NmcOpStatus::nmcStatus NmcAVTransport::GetCurrentTransportActions(unsigned int instanceID, NmcString* actions)
{
    return m_pImpl->GetCurrentTransportActions(*this, instanceID, actions);
}

// This method and the X_Brix ones below send action names without "Brix", such as
// X_SetRecordInputFuncID.
NmcOpStatus::nmcStatus NmcAVTransport::X_BrixSetRecordInputFuncID(unsigned int instanceID, const wchar_t* currentFuncID)
{
    return m_pImpl->X_BrixSetRecordInputFuncID(*this, instanceID, currentFuncID);
}

NmcOpStatus::nmcStatus NmcAVTransport::X_BrixGetRecordInputFuncID(unsigned int instanceID, NmcString* currentFuncID)
{
    return m_pImpl->X_BrixGetRecordInputFuncID(*this, instanceID, currentFuncID);
}

NmcOpStatus::nmcStatus NmcAVTransport::X_BrixRecord(unsigned int instanceID)
{
    return m_pImpl->X_BrixRecord(*this, instanceID);
}

NmcOpStatus::nmcStatus NmcAVTransport::X_BrixRecordPause(unsigned int instanceID)
{
    return m_pImpl->X_BrixRecordPause(*this, instanceID);
}

NmcOpStatus::nmcStatus NmcAVTransport::X_BrixRecordStop(unsigned int instanceID)
{
    return m_pImpl->X_BrixRecordStop(*this, instanceID);
}

NmcOpStatus::nmcStatus NmcAVTransport::AbortUPnPAction()
{
    // Cancels through the shared implementation, so it also stops an action that was started on a
    // copy of this handle.
    return m_pImpl->AbortUPnPAction();
}

NmcOpStatus::nmcStatus NmcAVTransport::SetUPnPActionTimeoutValue(unsigned int seconds)
{
    // The new timeout holds for the copies of this handle as well, from their next action on; one
    // already sent keeps its own.
    return m_pImpl->SetUPnPActionTimeoutValue(seconds);
}
