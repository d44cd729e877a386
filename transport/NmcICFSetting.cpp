/*
 * Holds the firewall switch and selects the firewall backend. The port worker asks IsEnabled at
 * the start of each pass, so Enable and Disable take effect there without a signal. Both flags are
 * guarded by m_sync; SetBackend leaves them alone and replaces the object behind NmcICFBackend.
 */
#include "NmcICFSetting.h"

#include "foundation/NmcSingletonMembers.h"
#include "platform/NmcICFBackend.h"
#include "platform/NmcICFNftBackend.h"

template class NmcSingleton<NmcICFSetting>;

NmcICFSetting::NmcICFSetting() : m_enabled(1), m_closeAtShutdown(1) {}

NmcICFSetting::~NmcICFSetting() {}

NmcOpStatus::nmcStatus NmcICFSetting::Enable(int closeAtShutdown)
{
    NmcScopedLock lock(&m_sync);
    m_enabled = 1;
    m_closeAtShutdown = closeAtShutdown;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcICFSetting::Disable()
{
    NmcScopedLock lock(&m_sync);
    m_enabled = 0;
    m_closeAtShutdown = 0;
    return NmcOpStatus::eSUCCESS;
}

// The out value is written only on eSUCCESS; while disabled, the caller's variable keeps its old
// content.
NmcOpStatus::nmcStatus NmcICFSetting::IsEnabled(int* closeAtShutdown)
{
    NmcScopedLock lock(&m_sync);
    if (!m_enabled)
        return NmcOpStatus::eERR_ICF_DISABLED;
    if (closeAtShutdown != nullptr)
        *closeAtShutdown = m_closeAtShutdown;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcICFSetting::SetBackend(nmcBackend backend)
{
    switch (backend) {
    case eBACKEND_NONE:
        NmcICFBackend::Replace(boost::shared_ptr<NmcICFBackend>());
        return NmcOpStatus::eSUCCESS;
    case eBACKEND_NFTABLES:
        NmcICFBackend::Replace(boost::shared_ptr<NmcICFBackend>(new NmcICFNftBackend()));
        return NmcOpStatus::eSUCCESS;
    }
    return NmcOpStatus::eERR_INVALID_PARAM;
}
