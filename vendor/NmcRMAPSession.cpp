#include "vendor/NmcRMAPSession.h"

#include "platform/NmcReplaceable.h"

NmcRMAPSession::NmcRMAPSession() {}

NmcRMAPSession::~NmcRMAPSession() {}

boost::shared_ptr<NmcRMAPSession> NmcRMAPSession::GetInstance()
{
    return NmcReplaceableSlot<NmcRMAPSession, NmcRMAPSession>().Get();
}

boost::shared_ptr<NmcRMAPSession> NmcRMAPSession::Replace(const boost::shared_ptr<NmcRMAPSession>& session)
{
    return NmcReplaceableSlot<NmcRMAPSession, NmcRMAPSession>().Replace(session);
}

void NmcRMAPSession::RemoveInstance()
{
    NmcReplaceableSlot<NmcRMAPSession, NmcRMAPSession>().Replace(boost::shared_ptr<NmcRMAPSession>());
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

int NmcRMAPGatewayLogin::HasKeys()
{
    return NmcRMAPSession::GetInstance()->HasKeys();
}

NmcOpStatus::nmcStatus NmcRMAPGatewayLogin::RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics)
{
    return NmcRMAPSession::GetInstance()->RequestMachineID(connection, statistics);
}

NmcOpStatus::nmcStatus NmcRMAPGatewayLogin::Login(NmcTCPConnection* connection, unsigned int* statistics)
{
    return NmcRMAPSession::GetInstance()->Login(connection, statistics);
}
