#ifndef NMC_STREAM_TEST_SUPPORT_H
#define NMC_STREAM_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "NmcGatewayConnectionManager.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcRMAPStandIn.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestTLS.h"

// The answer split into steps of one byte each, the pause before each.
std::vector<NmcScriptStep> NmcDripSteps(const std::string& bytes, int delayMilliseconds = 0);

// Mobile mode for the life of the object: the gateway is a loopback TLS listener
// with a certificate of the test CA (which the library trusts meanwhile), the RMAP
// session a stand-in that logs in at once. The listener answers every request with
// the script and records it; with hold set it then keeps the connection open until
// the client closes it. Afterwards normal mode without a gateway again.
class NmcMobileModeRig {
public:
    explicit NmcMobileModeRig(std::vector<NmcScriptStep> answer, bool hold = false);
    ~NmcMobileModeRig();
    NmcMobileModeRig(const NmcMobileModeRig&) = delete;
    NmcMobileModeRig& operator=(const NmcMobileModeRig&) = delete;

    NmcScriptedServer& Gateway() { return m_gateway; }
    NmcRMAPStandIn& Session() { return m_session; }

private:
    NmcTrustTestCA m_trust;
    NmcServerContext m_context;
    NmcScriptedServer m_gateway;
    NmcRMAPStandIn m_session;
    // The gateway login that the device manager installs when it starts.
    NmcScopedReplacement<NmcGatewayLogin> m_login{boost::make_shared<NmcRMAPGatewayLogin>()};
};

#endif
