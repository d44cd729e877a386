#include "vendor/NmcRMAPSession.h"

#include "foundation/NmcSingletonMembers.h"

template class NmcSingleton<NmcRMAPSession>;

NmcRMAPSession::NmcRMAPSession() {}

NmcRMAPSession::~NmcRMAPSession() {}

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
