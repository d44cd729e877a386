/*
 * Ties event callbacks to one device ID and service ID by handing them to the subscribe thread of
 * the existing NmcGENAManager. Each object owns a key list that goes along with every register and
 * unregister call and tells unregisterAll what is still to be taken back. Assignment and
 * destruction drain that list first, because the keys belong to the old IDs. The work on
 * registrations runs under m_sync.
 */
#include "NmcService.h"

#include "control/NmcGENAManager.h"
#include "control/NmcGENASubscribeThread.h"

namespace {

// A device or service the device manager does not know yet is subscribed once a
// search finds it.
NmcOpStatus::nmcStatus RegistrationResult(NmcOpStatus::nmcStatus status)
{
    // UnregisterEvent goes through this mapping too, so eSUCCESS does not tell a caller that the
    // device is known.
    if (status == NmcOpStatus::eERR_DEVICE_NOT_FOUND || status == NmcOpStatus::eERR_SERVICE_NOT_FOUND ||
        status == NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND)
        return NmcOpStatus::eSUCCESS;
    return status;
}

}  // namespace

NmcService::NmcService() : m_registrations(new NmcGENAKeyList()) {}

NmcService::NmcService(const wchar_t* deviceID, const wchar_t* serviceID) : m_registrations(new NmcGENAKeyList())
{
    m_deviceID.assign(deviceID);
    m_serviceID.assign(serviceID);
}

// A copy takes the IDs but starts with an empty list of its own: a shared list would be deleted by
// both destructors.
NmcService::NmcService(const NmcService& other)
    : NmcSync(other), m_deviceID(other.m_deviceID), m_serviceID(other.m_serviceID), m_registrations(new NmcGENAKeyList())
{
}

NmcService& NmcService::operator=(const NmcService& other)
{
    if (this == &other)
        return *this;
    // Must come before the IDs change, because UnregisterEvent passes the current IDs along with
    // each key.
    unregisterAll();
    NmcScopedLock guard(&m_sync);
    m_deviceID = other.m_deviceID;
    m_serviceID = other.m_serviceID;
    return *this;
}

NmcService::~NmcService()
{
    unregisterAll();
    delete m_registrations;
}

NmcOpStatus::nmcStatus NmcService::GetDeviceID(NmcString* out)
{
    *out = m_deviceID;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcService::GetServiceID(NmcString* out)
{
    *out = m_serviceID;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcService::RegisterEvent(const wchar_t* name, NmcServiceEventCallback callback, void* context)
{
    // Order: this object's lock, then the subscription manager's.
    NmcScopedLock guard(&m_sync);
    // The shared_ptr keeps the manager alive until the call returns.
    const boost::shared_ptr<NmcGENAManager> core = NmcGENAManager::GetExistingInstance();
    if (!core)
        return NmcOpStatus::eERR_GENA_SERVICE_DELETED;
    const NmcGENACallbackKey key = {callback, context};
    return RegistrationResult(core->GetSubscribeThread()->RegisterEvent(m_deviceID.c_str(), m_serviceID.c_str(), name,
                                                                        &key, m_registrations));
}

NmcOpStatus::nmcStatus NmcService::UnregisterEvent(NmcServiceEventCallback callback, void* context)
{
    NmcScopedLock guard(&m_sync);
    const boost::shared_ptr<NmcGENAManager> core = NmcGENAManager::GetExistingInstance();
    if (!core)
        return NmcOpStatus::eERR_GENA_SERVICE_DELETED;
    const NmcGENACallbackKey key = {callback, context};
    return RegistrationResult(
        core->GetSubscribeThread()->UnregisterEvent(m_deviceID.c_str(), m_serviceID.c_str(), &key, m_registrations));
}

void NmcService::unregisterAll()
{
    // UnregisterEvent locks m_sync again on this thread, so the lock has to be re-entrant.
    NmcScopedLock guard(&m_sync);
    while (!m_registrations->m_keys.empty()) {
        // A copy, since the call may take the front element out of the list. On success nothing is
        // erased here: the subscribe thread must have removed the key, or the loop would not end.
        const NmcGENACallbackKey key = m_registrations->m_keys.front();
        const NmcOpStatus::nmcStatus status = UnregisterEvent(key.m_function, key.m_context);
        if (status == NmcOpStatus::eERR_GENA_SERVICE_DELETED) {
            // The core went, and every record with it.
            m_registrations->m_keys.clear();
        } else if (status != NmcOpStatus::eSUCCESS) {
            // The manager holds no such record (188) or is not running (3): the pair
            // is dropped, so that the loop ends.
            m_registrations->m_keys.erase(m_registrations->m_keys.begin());
        }
    }
}
