/*
 * Forwards rendering control calls to an implementation object that copies of a handle share. The
 * six actions pass *this along, so the shared object learns which handle, with its own device and
 * service, the call came through. Aborting and setting the timeout pass no handle and so act on
 * the shared object itself.
 */
#include "NmcRenderingControl.h"

#include "av/NmcRenderingControlImpl.h"

NmcRenderingControl::NmcRenderingControl() : m_pImpl(new NmcRenderingControlImpl()) {}

NmcRenderingControl::NmcRenderingControl(const wchar_t* deviceID, const wchar_t* serviceID)
    : NmcService(deviceID, serviceID), m_pImpl(new NmcRenderingControlImpl())
{
}

// The pointer starts as null because NmcAVShareImpl receives it as the current value, and an
// uninitialized one would be read as an implementation.
NmcRenderingControl::NmcRenderingControl(const NmcRenderingControl& other) : NmcService(other), m_pImpl(nullptr)
{
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
}

NmcRenderingControl& NmcRenderingControl::operator=(const NmcRenderingControl& other)
{
    NmcService::operator=(other);
    // Here the pointer still refers to the implementation used so far, which the helper receives
    // together with the new one.
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
    return *this;
}

NmcRenderingControl::~NmcRenderingControl()
{
    // Released and not deleted, since other copies may still be using it.
    NmcAVServiceImpl::Release(m_pImpl);
}

NmcOpStatus::nmcStatus NmcRenderingControl::ListPresets(unsigned int instanceID, NmcString* currentPresetNameList)
{
    return m_pImpl->ListPresets(*this, instanceID, currentPresetNameList);
}

NmcOpStatus::nmcStatus NmcRenderingControl::SelectPreset(unsigned int instanceID, const wchar_t* presetName)
{
    return m_pImpl->SelectPreset(*this, instanceID, presetName);
}

NmcOpStatus::nmcStatus NmcRenderingControl::GetMute(unsigned int instanceID, const wchar_t* channel, bool* currentMute)
{
    return m_pImpl->GetMute(*this, instanceID, channel, currentMute);
}

NmcOpStatus::nmcStatus NmcRenderingControl::SetMute(unsigned int instanceID, const wchar_t* channel, bool desiredMute)
{
    return m_pImpl->SetMute(*this, instanceID, channel, desiredMute);
}

NmcOpStatus::nmcStatus NmcRenderingControl::GetVolume(unsigned int instanceID, const wchar_t* channel,
                                                      short* currentVolume)
{
    return m_pImpl->GetVolume(*this, instanceID, channel, currentVolume);
}

NmcOpStatus::nmcStatus NmcRenderingControl::SetVolume(unsigned int instanceID, const wchar_t* channel,
                                                      short desiredVolume)
{
    return m_pImpl->SetVolume(*this, instanceID, channel, desiredVolume);
}

NmcOpStatus::nmcStatus NmcRenderingControl::AbortUPnPAction()
{
    return m_pImpl->AbortUPnPAction();
}

NmcOpStatus::nmcStatus NmcRenderingControl::SetUPnPActionTimeoutValue(unsigned int seconds)
{
    // The value goes to the shared implementation, so it is not private to this handle.
    return m_pImpl->SetUPnPActionTimeoutValue(seconds);
}
