#ifndef NMC_TRANSPORT_GATEWAY_LOGIN_H
#define NMC_TRANSPORT_GATEWAY_LOGIN_H

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"

class NmcTCPConnection;

// The login that a connection to the remote-access gateway runs right after its TCP
// and TLS connect. The remote-access layer above the transport implements it (its
// RMAP session) and the device manager installs it when it starts; until then the
// process has NmcNoGatewayLogin and no gateway can be reached.
class NmcGatewayLogin {
public:
    virtual ~NmcGatewayLogin() {}

    // 1 when the login holds a key for the gateway's peer, else 0.
    virtual int HasKeys() = 0;
    // Asks the gateway, over the connection just opened to it, which machine it
    // stands for, and reads that machine's keys. The statistics words belong to the
    // connection and are passed on to the exchange.
    virtual NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics) = 0;
    // Logs in over the connection just opened to the gateway.
    // eERR_RMAP_LOGIN1_FAILED_704 means the gateway dropped the session the login
    // named; the login has then forgotten it and a fresh one may follow.
    virtual NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics) = 0;

    // The login in use, and its replacement (see NmcReplaceable).
    static boost::shared_ptr<NmcGatewayLogin> Get();
    static boost::shared_ptr<NmcGatewayLogin> Replace(const boost::shared_ptr<NmcGatewayLogin>& login);
};

// No remote access: holds no key, and each exchange fails with its own RMAP status.
class NmcNoGatewayLogin : public NmcGatewayLogin {
public:
    int HasKeys() override;
    NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics) override;
    NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics) override;
};

#endif
