/*
 * Scripts slow answers and switches the gateway connection manager singleton to mobile mode and
 * back.
 */
#include "support/NmcStreamTestSupport.h"

std::vector<NmcScriptStep> NmcDripSteps(const std::string& bytes, int delayMilliseconds)
{
    std::vector<NmcScriptStep> steps;
    // "OK" with a delay of 5 becomes two steps, "O" and "K", each with 5 ms.
    for (const char byte : bytes)
        steps.push_back(NmcScriptStep{std::string(1, byte), delayMilliseconds});
    return steps;
}

// The gateway holds a raw pointer to the context, so m_context must stay declared before
// m_gateway.
NmcMobileModeRig::NmcMobileModeRig(std::vector<NmcScriptStep> answer, bool hold)
    : m_context(NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD)),
      m_gateway(std::move(answer), hold, m_context.get())
{
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    (void)manager->SetGatewayAddress(NmcWide(m_gateway.HostPort()).c_str());  // cannot fail for a host text
    (void)manager->SetMode(NmcGatewayConnectionManager::eMOBILE);                  // always stored
}

NmcMobileModeRig::~NmcMobileModeRig()
{
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    (void)manager->SetMode(NmcGatewayConnectionManager::eNORMAL);  // logs the stand-in out; always stored
    (void)manager->SetGatewayAddress(nullptr);                     // null clears the gateway
}
