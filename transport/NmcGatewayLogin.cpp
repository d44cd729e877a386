/*
 * Gives the process its default login, whose exchanges return a fixed failure at once, without
 * touching the connection or the statistics words.
 */
#include "transport/NmcGatewayLogin.h"

#include "platform/NmcReplaceable.h"

NMC_DEFINE_REPLACEABLE(NmcGatewayLogin, NmcNoGatewayLogin)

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
