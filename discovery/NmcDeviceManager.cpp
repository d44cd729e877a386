/*
 * Forwards the public device manager calls to the NmcDeviceManagerImpl singleton, which holds the
 * state and does the work. The implementation is fetched through GetInstance at each call, and no
 * pointer to it is kept here. Its status codes pass through unchanged, among them the refusal of
 * calls made before Initialize. Removal takes a longer path: RemoveInstance starts
 * NmcDeviceManagerImpl::ShutDown, which takes down the engines and comes back to RemoveObject as
 * its last step.
 */
#include "NmcDeviceManager.h"

#include <mutex>

#include "NmcLog.h"
#include "NmcRootDevice.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "foundation/NmcSingletonMembers.h"

namespace {

// Serialises whole removals: m_syncSingleton is let go while the threads stop, and a
// second removal must not stop or delete what the first is tearing down. Only the
// application's threads take it.
std::mutex g_removal;

}  // namespace

// Emits the singleton template's members for this class in this translation unit; their
// definitions come from NmcSingletonMembers.h.
template class NmcSingleton<NmcDeviceManager>;

// Brings the implementation into being together with this object, so the returned pointer is
// dropped. The engines wait for Initialize.
NmcDeviceManager::NmcDeviceManager()
{
    NmcDeviceManagerImpl::GetInstance();
}

// Everything it started is removed before it (NmcDeviceManagerImpl::ShutDown).
NmcDeviceManager::~NmcDeviceManager() = default;

// Deletes this one object and none of the engines. It is the last entry of ShutDown's step table
// and runs with m_syncSingleton held. The call must stay qualified: a plain RemoveInstance would
// name this class's own version, which would start the shut-down again and lock g_removal a second
// time on the same thread.
void NmcDeviceManager::RemoveObject()
{
    NmcSingleton<NmcDeviceManager>::RemoveInstance();
}

// The callback test has to come before the lock. A callback waiting for g_removal, while the
// thread that holds it waits for the notification thread to end, would leave both stuck.
void NmcDeviceManager::RemoveInstance()
{
    // The callback runs on the notification thread, which the shut-down joins; it
    // cannot join itself.
    if (NmcDeviceManagerImpl::IsInCallback()) {
        m_gLog.Log(0, 0, "NmcDeviceManager::RemoveInstance: called from the device manager's callback; ignored\n");
        return;
    }
    // The instance is looked up under this lock, so a second removal that had to wait finds
    // nullptr afterwards and does nothing.
    std::lock_guard<std::mutex> removal(g_removal);
    if (GetExistingInstance() != nullptr)
        NmcDeviceManagerImpl::ShutDown();
}

// A port of 0 asks for the default port, which may step upwards when it is taken; another value is
// used exactly or the call fails.
NmcOpStatus::nmcStatus NmcDeviceManager::Initialize(unsigned short msearchSourcePort, unsigned short genaServerPort,
                                                   NmcDeviceManagerCallback callback, void* context)
{
    return NmcDeviceManagerImpl::GetInstance()->Initialize(msearchSourcePort, genaServerPort, callback, context);
}

// Returns after the search has ended. The devices stay in the table, to be fetched by index or by
// UDN.
NmcOpStatus::nmcStatus NmcDeviceManager::SyncGetDeviceList(unsigned int* count, int flags)
{
    return NmcDeviceManagerImpl::GetInstance()->SyncGetDeviceList(count, flags);
}

// Returns once the search is under way. The callback given here replaces the former one and stays
// in use after the search for devices that come and go.
NmcOpStatus::nmcStatus NmcDeviceManager::AsyncGetDeviceList(NmcDeviceManagerCallback callback, void* context,
                                                           int flags)
{
    return NmcDeviceManagerImpl::GetInstance()->AsyncGetDeviceList(callback, context, flags);
}

NmcOpStatus::nmcStatus NmcDeviceManager::CancelAsyncGetDeviceList()
{
    return NmcDeviceManagerImpl::GetInstance()->CancelAsyncGetDeviceList();
}

NmcOpStatus::nmcStatus NmcDeviceManager::SuspendCallback()
{
    return NmcDeviceManagerImpl::GetInstance()->SuspendCallback();
}

NmcOpStatus::nmcStatus NmcDeviceManager::ResumeCallback()
{
    return NmcDeviceManagerImpl::GetInstance()->ResumeCallback();
}

NmcOpStatus::nmcStatus NmcDeviceManager::SetCallbackFunc(NmcDeviceManagerCallback callback, void* context)
{
    return NmcDeviceManagerImpl::GetInstance()->SetCallbackFunc(callback, context);
}

NmcOpStatus::nmcStatus NmcDeviceManager::AsyncGetNewLocalDeviceList()
{
    return NmcDeviceManagerImpl::GetInstance()->AsyncGetNewLocalDeviceList();
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetNumberOfRootDevices(unsigned int* count)
{
    return NmcDeviceManagerImpl::GetInstance()->GetNumberOfRootDevices(count);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetRootDeviceByID(const wchar_t* udn, NmcRootDevice* rootDevice)
{
    return NmcDeviceManagerImpl::GetInstance()->GetRootDeviceByID(udn, rootDevice);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetRootDeviceByIndex(unsigned int index, NmcRootDevice* rootDevice)
{
    return NmcDeviceManagerImpl::GetInstance()->GetRootDeviceByIndex(index, rootDevice);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetRootDeviceIncludingSpecifiedDeviceType(unsigned int* number,
                                                                                 const wchar_t* deviceType,
                                                                                 NmcRootDevice* rootDevice)
{
    return NmcDeviceManagerImpl::GetInstance()->GetRootDeviceIncludingSpecifiedDeviceType(number, deviceType,
                                                                                        rootDevice);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device)
{
    return NmcDeviceManagerImpl::GetInstance()->GetDeviceDescriptionByID(udn, device);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetServicePropertyByID(const wchar_t* udn, const wchar_t* serviceId,
                                                               NmcServiceProperty* property)
{
    return NmcDeviceManagerImpl::GetInstance()->GetServicePropertyByID(udn, serviceId, property);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetServiceTypeByID(const wchar_t* udn, const wchar_t* serviceId,
                                                           nmcServiceType* type)
{
    return NmcDeviceManagerImpl::GetInstance()->GetServiceTypeByID(udn, serviceId, type);
}

// Does its own checks, since the implementation takes the location by reference and a null pointer
// must be refused before it is dereferenced. The initialisation test comes first, so an
// uninitialised library is reported ahead of a null argument.
NmcOpStatus::nmcStatus NmcDeviceManager::MakeRootDevice(const NmcURL* location, NmcDeviceLocationType locationType,
                                                       NmcRootDevice* rootDevice)
{
    NmcDeviceManagerImpl* impl = NmcDeviceManagerImpl::GetInstance();
    if (!impl->IsInitialized())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (location == nullptr || rootDevice == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Loaded into a fresh object and copied out on success, so a failed load leaves the caller's
    // device as it was. The nullptr sets no expected UDN, and 0 stands in for a response time, as
    // no search was answered here.
    const boost::shared_ptr<NmcRootDevice> made(new NmcRootDevice());
    const NmcOpStatus::nmcStatus status = impl->MakeRootDevice(*location, locationType, nullptr, 0, made);
    if (status == NmcOpStatus::eSUCCESS)
        *rootDevice = *made;
    return status;
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetMatchingCandidateUDN(const wchar_t* udn, unsigned int* number,
                                                                NmcString* candidates)
{
    return NmcDeviceManagerImpl::GetInstance()->GetMatchingCandidateUDN(udn, number, candidates);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetNumberOfGENASubscribeInfo(unsigned int& count)
{
    return NmcDeviceManagerImpl::GetInstance()->GetNumberOfGENASubscribeInfo(count);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetNumberOfGENACallbackInfo(unsigned int& count)
{
    return NmcDeviceManagerImpl::GetInstance()->GetNumberOfGENACallbackInfo(count);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetSSDPMSearchSourcePort(unsigned short* port)
{
    return NmcDeviceManagerImpl::GetInstance()->GetSSDPMSearchSourcePort(port);
}

NmcOpStatus::nmcStatus NmcDeviceManager::GetGENAServerPort(unsigned short* port)
{
    return NmcDeviceManagerImpl::GetInstance()->GetGENAServerPort(port);
}

// Port 0 is refused with eERR_INVALID_PORT here and in ChangeGENAServerPort; it has no "default"
// meaning as it has in Initialize.
NmcOpStatus::nmcStatus NmcDeviceManager::ChangeSSDPMSearchSourcePort(unsigned short port)
{
    return NmcDeviceManagerImpl::GetInstance()->ChangeSSDPMSearchSourcePort(port);
}

NmcOpStatus::nmcStatus NmcDeviceManager::ChangeGENAServerPort(unsigned short port)
{
    return NmcDeviceManagerImpl::GetInstance()->ChangeGENAServerPort(port);
}

NmcOpStatus::nmcStatus NmcDeviceManager::DeleteDevice(const wchar_t* udn)
{
    return NmcDeviceManagerImpl::GetInstance()->DeleteDevice(udn);
}

void NmcDeviceManager::DebugPrintCurrentDevice() const
{
    NmcDeviceManagerImpl::GetInstance()->DebugPrintCurrentDevice();
}

void NmcDeviceManager::DebugPrintAdaptersInfo() const
{
    NmcDeviceManagerImpl::GetInstance()->DebugPrintAdaptersInfo();
}
