/*
 * Answers GENA's questions by forwarding each to the device manager's singleton and returning its
 * status unchanged; no state is kept here, and the singleton is fetched anew on every call.
 */
#include "control/NmcGENADeviceDirectory.h"

#include "discovery/NmcDeviceManagerImpl.h"
#include "platform/NmcReplaceable.h"

NMC_DEFINE_REPLACEABLE(NmcGENADeviceDirectory, NmcDeviceManagerDirectory)

NmcOpStatus::nmcStatus NmcDeviceManagerDirectory::CheckServiceAvailable(const wchar_t* udn, const wchar_t* serviceId)
{
    // The action name is not used by the check.
    return NmcDeviceManagerImpl::GetInstance()->CheckServiceAvailable(udn, serviceId, L"", 0);
}

NmcOpStatus::nmcStatus NmcDeviceManagerDirectory::GetDeviceDescriptionByID(const wchar_t* udn,
                                                                          NmcDeviceDescription* device)
{
    // The caller owns the description object; the pointer is handed on without a check here.
    return NmcDeviceManagerImpl::GetInstance()->GetDeviceDescriptionByID(udn, device);
}

NmcOpStatus::nmcStatus NmcDeviceManagerDirectory::GetGENAServerPort(unsigned short* port)
{
    return NmcDeviceManagerImpl::GetInstance()->GetGENAServerPort(port);
}
