#include "transport/NmcGatewayLogin.h"

#include "platform/NmcReplaceable.h"

namespace {

NmcReplaceable<NmcGatewayLogin, NmcNoGatewayLogin>& TheLogin()
{
    static NmcReplaceable<NmcGatewayLogin, NmcNoGatewayLogin> slot;
    return slot;
}

}  // namespace

boost::shared_ptr<NmcGatewayLogin> NmcGatewayLogin::Get()
{
    return TheLogin().Get();
}

boost::shared_ptr<NmcGatewayLogin> NmcGatewayLogin::Replace(const boost::shared_ptr<NmcGatewayLogin>& login)
{
    return TheLogin().Replace(login);
}

int NmcNoGatewayLogin::HasKeys()
{
    return 0;
}

NmcOpStatus::nmcStatus NmcNoGatewayLogin::RequestMachineID(NmcTCPConnection*, unsigned int*)
{
    return NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED;
}

NmcOpStatus::nmcStatus NmcNoGatewayLogin::Login(NmcTCPConnection*, unsigned int*)
{
    return NmcOpStatus::eERR_RMAP_LOGIN1_FAILED;
}
