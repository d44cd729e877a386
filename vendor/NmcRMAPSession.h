#ifndef NMC_VENDOR_RMAP_SESSION_H
#define NMC_VENDOR_RMAP_SESSION_H

#include <string>

#include "NmcOpStatus.h"
#include "NmcSingleton.h"
#include "NmcSync.h"

class NmcTCPConnection;

// The process-wide session with the remote-access gateway. Every connection that
// goes to the gateway logs in through it right after its TCP and TLS connect; the
// gateway connection manager logs out when mobile mode ends; the remote search asks
// it for the gateway's device list.
//
// Remote access is not available yet: the session never holds keys, and each
// exchange fails with its own RMAP status.
class NmcRMAPSession : public NmcSync, public NmcSingleton<NmcRMAPSession> {
public:
    // Destroys the singleton when it exists; a later GetInstance makes a new one.
    using NmcSingleton<NmcRMAPSession>::RemoveInstance;

    // 1 when the session holds a key for the gateway's peer, else 0.
    virtual int HasKeys();
    // Asks the gateway, over the connection just opened to it, which machine it
    // stands for, and reads that machine's keys. The statistics words belong to the
    // connection and are passed on to the exchange.
    virtual NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics);
    // Logs in over the connection just opened to the gateway.
    // eERR_RMAP_LOGIN1_FAILED_704 means the gateway dropped the session the login
    // named; the session has then forgotten it and a fresh login may follow.
    virtual NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics);
    // Ends the session over the gateway's control connection.
    virtual NmcOpStatus::nmcStatus Logout();
    // The gateway's device list: SSDP search responses, each ending in an empty line.
    virtual NmcOpStatus::nmcStatus GetDeviceList(std::string* deviceList);

protected:
    NmcRMAPSession();
    virtual ~NmcRMAPSession();

    // Puts another session in the singleton's place and returns the one it
    // replaced, which the caller then owns; null puts nothing there. Tests install
    // a stand-in session this way.
    static NmcRMAPSession* ReplaceInstance(NmcRMAPSession* session);

private:
    friend class NmcSingleton<NmcRMAPSession>;
};

#endif
