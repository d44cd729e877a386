#include "vendor/NmcRMAPSession.h"

NmcRMAPSession* NmcRMAPSession::m_pSelf = nullptr;
NmcCriticalSection NmcRMAPSession::m_syncSingleton;

NmcRMAPSession::NmcRMAPSession() {}

NmcRMAPSession::~NmcRMAPSession() {}

NmcRMAPSession* NmcRMAPSession::GetInstance()
{
    NmcScopedLock guard(&m_syncSingleton);
    if (m_pSelf == nullptr)
        m_pSelf = new NmcRMAPSession();
    return m_pSelf;
}

void NmcRMAPSession::RemoveInstance()
{
    NmcScopedLock guard(&m_syncSingleton);
    delete m_pSelf;
    m_pSelf = nullptr;
}

NmcRMAPSession* NmcRMAPSession::ReplaceInstance(NmcRMAPSession* session)
{
    NmcScopedLock guard(&m_syncSingleton);
    NmcRMAPSession* previous = m_pSelf;
    m_pSelf = session;
    return previous;
}

int NmcRMAPSession::HasKeys()
{
    return 0;
}

NmcOpStatus::nmcStatus NmcRMAPSession::RequestMachineID(NmcTCPConnection*, unsigned int*)
{
    return NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED;
}

NmcOpStatus::nmcStatus NmcRMAPSession::Login(NmcTCPConnection*, unsigned int*)
{
    return NmcOpStatus::eERR_RMAP_LOGIN1_FAILED;
}

NmcOpStatus::nmcStatus NmcRMAPSession::Logout()
{
    return NmcOpStatus::eERR_RMAP_LOGOUT_FAILED;
}

NmcOpStatus::nmcStatus NmcRMAPSession::GetDeviceList(std::string*)
{
    return NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED;
}
