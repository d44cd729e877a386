#ifndef NMC_FAKE_GATEWAY_H
#define NMC_FAKE_GATEWAY_H

#include <map>
#include <mutex>
#include <string>

#include "support/NmcFakeCMTPPeer.h"
#include "support/NmcFakeIdentitySource.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "support/NmcTestTLS.h"
#include "vendor/NmcCredentialStore.h"
#include "vendor/NmcRMAPSession.h"

// The keys that the fake gateway and the test machine's credential store share, and
// the machine the gateway stands for.
struct NmcGatewayKeys {
    static const NmcGUID kMachineID;
    // As the session uses them (the bytes of their GUID text) ...
    static const unsigned char kFirstKey[16];
    static const unsigned char kSecondKey[16];
    // ... and as the store keeps them (GUID structures in memory).
    static void StoredForm(const unsigned char* key, unsigned char* stored);
};

// A credential store on this test machine (a fake disk serial, a registry tree in a
// temporary folder that points the store's settings there) holding the gateway's keys
// for its machine ID.
class NmcGatewayKeyStore {
public:
    NmcGatewayKeyStore();
    // The store without any entry for the gateway's machine.
    void WriteEmpty();

private:
    void write(bool withKeys);

    NmcTempDir m_registry;
    NmcTempDir m_store;
    NmcScopedEnv m_env;
    NmcScopedReplacement<NmcIdentitySource, NmcFakeIdentitySource> m_source;
};

// The remote-access gateway's side of RMAP, on the fake CMTP peer: it answers
// GetMachineID, checks Digest and ClientAuth with the shared keys, issues ServerAuth,
// nonces, session IDs ("session-1", "session-2", ...) and timeouts, extends and ends
// sessions, hands out its device list, and relays every request that is not RMAP to
// the host its Host line names (an IPv4 address). A test replaces any answer through
// Peer().On.
class NmcFakeGateway {
public:
    explicit NmcFakeGateway(SSL_CTX* tls = nullptr);
    NmcFakeGateway(const NmcFakeGateway&) = delete;
    NmcFakeGateway& operator=(const NmcFakeGateway&) = delete;

    NmcFakeCMTPPeer& Peer() { return m_peer; }
    std::string HostPort() const { return m_peer.HostPort(); }

    // The Timeout that Login2 and ExtendSession answer ("" leaves the line out).
    void SetTimeout(const std::string& timeout);
    void SetDeviceList(const std::string& deviceList);
    // Ends the connection after each relayed answer, so the next request over it
    // connects and logs in again.
    void CloseAfterRelay();
    // Answers Login1 naming a session with 704 from now on.
    void ForgetSessions();
    // The requests of the method received so far.
    int Count(const std::string& method) const;
    // The ServerAuth a gateway holding the keys answers to the client's nonce text.
    static std::string ServerAuthFor(const std::string& clientNonce);

private:
    NmcTestHTTPResponse login1(const NmcTestCMTPRequest& request);
    NmcTestHTTPResponse login2(const NmcTestCMTPRequest& request);
    NmcTestHTTPResponse relay(const NmcTestCMTPRequest& request);

    mutable std::mutex m_lock;  // guards every field below
    std::string m_timeout;
    std::string m_deviceList;
    std::string m_serverNonce;
    int m_sessions;
    bool m_forgetSessions;
    bool m_closeAfterRelay;
    NmcFakeCMTPPeer m_peer;
    // Connections to the gateway log in through the RMAP session, as the device
    // manager arranges when it starts.
    NmcScopedReplacement<NmcGatewayLogin> m_login{boost::make_shared<NmcRMAPGatewayLogin>()};
};

// The library in mobile mode against a fake gateway with TLS from the test CA, on a
// machine whose credential store holds the gateway's keys. When the object goes,
// the library is back in normal mode without a gateway, the RMAP session is removed
// and the control connection is closed.
class NmcMobileModeGateway {
public:
    NmcMobileModeGateway();
    ~NmcMobileModeGateway();
    NmcMobileModeGateway(const NmcMobileModeGateway&) = delete;
    NmcMobileModeGateway& operator=(const NmcMobileModeGateway&) = delete;

    NmcFakeGateway& Gateway() { return m_gateway; }
    NmcGatewayKeyStore& Store() { return m_store; }
    // Points the library at another gateway address.
    static void UseGateway(const std::string& hostPort);

private:
    NmcTrustTestCA m_trust;
    NmcGatewayKeyStore m_store;
    NmcServerContext m_tls;
    NmcFakeGateway m_gateway;
};

#endif
