#include "discovery/NmcDeviceManagerImpl.h"

#include "discovery/NmcRootDeviceImpl.h"

NmcCriticalSection NmcDeviceManagerImpl::m_syncSingleton;
NmcDeviceManagerImpl* NmcDeviceManagerImpl::m_pSelf = nullptr;

NmcDeviceManagerImpl::NmcDeviceManagerImpl() : m_initialized(0) {}

NmcDeviceManagerImpl::~NmcDeviceManagerImpl() {}

NmcDeviceManagerImpl* NmcDeviceManagerImpl::GetInstance()
{
    NmcScopedLock lock(&m_syncSingleton);
    if (m_pSelf == nullptr)
        m_pSelf = new NmcDeviceManagerImpl();
    return m_pSelf;
}

void NmcDeviceManagerImpl::RemoveInstance()
{
    NmcScopedLock lock(&m_syncSingleton);
    delete m_pSelf;
    m_pSelf = nullptr;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::MakeRootDevice(const NmcURL& location,
                                                            NmcDeviceLocationType locationType,
                                                            const wchar_t* expectedUDN, double responseTime,
                                                            const boost::shared_ptr<NmcRootDevice>& rootDevice)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (!rootDevice)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus status = m_descriptionLoader.Load(&location, locationType, expectedUDN, rootDevice);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcRootDeviceImpl::Of(*rootDevice)->SetSSDPResponseTime(responseTime);
    return NmcOpStatus::eSUCCESS;
}
