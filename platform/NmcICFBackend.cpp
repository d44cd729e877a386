/*
 * Puts a firewall interface behind a replaceable backend and supplies the default one, which
 * reports no firewall and refuses changes. A control object takes the current backend at
 * construction and must be bound with Init before any other call gets through. After that it
 * checks the arguments, adds the bound address and passes the call on.
 */
#include "platform/NmcICFBackend.h"

#include "platform/NmcPlatformLimits.h"
#include "platform/NmcReplaceable.h"

NMC_DEFINE_REPLACEABLE(NmcICFBackend, NmcICFNoFirewall)

int NmcICFNoFirewall::Init(const char* interfaceAddress)
{
    return interfaceAddress != nullptr ? 0 : kNmcICFFailed;
}

int NmcICFNoFirewall::IsFirewallOn(const char*, bool* on)
{
    if (on == nullptr)
        return kNmcICFFailed;
    *on = false;
    return 0;
}

int NmcICFNoFirewall::FindPortRule(const char*, unsigned short, bool, bool* exists, bool* enabled,
                                   std::string* name)
{
    if (exists == nullptr || enabled == nullptr || name == nullptr)
        return kNmcICFFailed;
    *exists = false;
    *enabled = false;
    name->clear();
    return 0;
}

int NmcICFNoFirewall::OpenPort(const char*, unsigned short, bool, const char*)
{
    return kNmcICFFailed;
}

int NmcICFNoFirewall::ClosePort(const char*, unsigned short, bool)
{
    return kNmcICFFailed;
}

// The shared pointer keeps this backend alive and in use even if another one replaces it during
// the operation.
NmcICFControl::NmcICFControl() : m_backend(NmcICFBackend::Get()), m_bound(false) {}

int NmcICFControl::Init(const char* interfaceAddress)
{
    // A failed Init changes nothing, so an object bound earlier stays bound to its earlier
    // address.
    if (interfaceAddress == nullptr || m_backend->Init(interfaceAddress) != 0)
        return kNmcICFFailed;
    m_interfaceAddress = interfaceAddress;
    m_bound = true;
    return 0;
}

int NmcICFControl::IsFirewallOn(bool* on)
{
    if (!m_bound || on == nullptr)
        return kNmcICFFailed;
    return m_backend->IsFirewallOn(m_interfaceAddress.c_str(), on);
}

int NmcICFControl::FindPortRule(unsigned short port, bool tcp, bool* exists, bool* enabled, std::string* name)
{
    if (!m_bound || exists == nullptr || enabled == nullptr || name == nullptr)
        return kNmcICFFailed;
    *exists = false;
    *enabled = false;
    // The outputs are cleared before the call, so they hold defined values even if the backend
    // fails without writing them.
    name->clear();
    const int result = m_backend->FindPortRule(m_interfaceAddress.c_str(), port, tcp, exists, enabled, name);
    // One place is kept for the terminating null: a name of exactly kNmcICFRuleNameLength
    // characters loses its last one.
    if (name->size() > kNmcICFRuleNameLength - 1)
        name->resize(kNmcICFRuleNameLength - 1);
    return result;
}

int NmcICFControl::OpenPort(unsigned short port, const char* ruleName, bool tcp)
{
    if (!m_bound || ruleName == nullptr)
        return kNmcICFFailed;
    return m_backend->OpenPort(m_interfaceAddress.c_str(), port, tcp, ruleName);
}

int NmcICFControl::ClosePort(unsigned short port, bool tcp)
{
    if (!m_bound)
        return kNmcICFFailed;
    return m_backend->ClosePort(m_interfaceAddress.c_str(), port, tcp);
}
