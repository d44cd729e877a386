#ifndef NMC_VENDOR_RMAP_SESSION_H
#define NMC_VENDOR_RMAP_SESSION_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"
#include "NmcSync.h"
#include "transport/NmcGatewayLogin.h"

class NmcTCPConnection;

// The process-wide session with the remote-access gateway. Every connection that
// goes to the gateway logs in through it right after its TCP and TLS connect (the
// device manager installs NmcRMAPGatewayLogin, which leads there); the gateway
// connection manager logs out when mobile mode ends; the remote search asks it for
// the gateway's device list.
//
// Remote access is not available yet: the session never holds keys, and each
// exchange fails with its own RMAP status.
class NmcRMAPSession : public NmcGatewayLogin, public NmcSync {
public:
    NmcRMAPSession();
    ~NmcRMAPSession() override;

    // The session in use, made on first use; never null.
    static boost::shared_ptr<NmcRMAPSession> GetInstance();
    // Puts another session in place and returns the one it replaced (see
    // NmcReplaceable); tests install a stand-in this way.
    static boost::shared_ptr<NmcRMAPSession> Replace(const boost::shared_ptr<NmcRMAPSession>& session);
    // Drops the session in use; a later GetInstance makes a new one.
    static void RemoveInstance();

    int HasKeys() override;
    NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics) override;
    NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics) override;
    // Ends the session over the gateway's control connection.
    virtual NmcOpStatus::nmcStatus Logout();
    // The gateway's device list: SSDP search responses, each ending in an empty line.
    virtual NmcOpStatus::nmcStatus GetDeviceList(std::string* deviceList);
};

// The gateway login of the transport, led to whichever session is in use at the
// time of each call.
class NmcRMAPGatewayLogin : public NmcGatewayLogin {
public:
    int HasKeys() override;
    NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics) override;
    NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics) override;
};

#endif
