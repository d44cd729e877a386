/*
 * Answers the firewall backend's calls from two containers: a set of addresses whose firewall is
 * on, and a map from address, port and protocol to a list of rules. A test fills them through the
 * setters, lets the tested code call the overridden methods, then reads back rules and call
 * counts. Those overrides pass through Enter, which counts the call and says whether it has to
 * fail; the test's own setters and readers bypass it. The lock is not recursive, so methods that
 * take it must not call one another.
 */
#include "support/NmcMemoryICFBackend.h"

NmcMemoryICFBackend::NmcMemoryICFBackend()
{
    for (int i = 0; i < eCALL_COUNT; ++i) {
        m_failing[i] = false;
        m_calls[i] = 0;
    }
}

bool NmcMemoryICFBackend::Enter(eCall call)
{
    ++m_calls[call];
    return m_failing[call];
}

int NmcMemoryICFBackend::Init(const char* interfaceAddress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Enter stands first so that the call is counted even when the address is null.
    return Enter(eINIT) || interfaceAddress == nullptr ? kNmcICFFailed : 0;
}

int NmcMemoryICFBackend::IsFirewallOn(const char* interfaceAddress, bool* on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Enter(eIS_ON))
        return kNmcICFFailed;
    *on = m_on.count(interfaceAddress) != 0;
    return 0;
}

int NmcMemoryICFBackend::FindPortRule(const char* interfaceAddress, unsigned short port, bool tcp, bool* exists,
                                      bool* enabled, std::string* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Enter(eFIND))
        return kNmcICFFailed;
    // A port without rules is an answer, not a failure: the result is 0 with exists false, enabled
    // false and an empty name.
    const auto found = m_rules.find(Key(interfaceAddress, port, tcp));
    *exists = found != m_rules.end() && !found->second.empty();
    *enabled = false;
    name->clear();
    if (!*exists)
        return 0;
    // The first enabled rule wins, and the first rule in the list stands in when none is enabled:
    // A off, B on, C on gives B, while A off, B off gives A.
    const Rule* chosen = &found->second.front();
    for (const Rule& rule : found->second) {
        if (rule.enabled) {
            chosen = &rule;
            break;
        }
    }
    *enabled = chosen->enabled;
    *name = chosen->name;
    return 0;
}

int NmcMemoryICFBackend::OpenPort(const char* interfaceAddress, unsigned short port, bool tcp, const char* ruleName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Enter(eOPEN))
        return kNmcICFFailed;
    // Opening the same port twice leaves two rules under one key.
    m_rules[Key(interfaceAddress, port, tcp)].push_back(Rule{ruleName, true});
    return 0;
}

int NmcMemoryICFBackend::ClosePort(const char* interfaceAddress, unsigned short port, bool tcp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing the key drops its whole list, enabled or not. Closing a port that has no entry
    // fails.
    if (Enter(eCLOSE) || m_rules.erase(Key(interfaceAddress, port, tcp)) == 0)
        return kNmcICFFailed;
    return 0;
}

void NmcMemoryICFBackend::SetFirewallOn(const std::string& interfaceAddress, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (on)
        m_on.insert(interfaceAddress);
    else
        m_on.erase(interfaceAddress);
}

void NmcMemoryICFBackend::AddRule(const std::string& interfaceAddress, unsigned short port, bool tcp,
                                  const std::string& name, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Works even while eOPEN is set to fail, and leaves its count alone.
    m_rules[Key(interfaceAddress, port, tcp)].push_back(Rule{name, enabled});
}

std::vector<NmcMemoryICFBackend::Rule> NmcMemoryICFBackend::Rules(const std::string& interfaceAddress,
                                                                  unsigned short port, bool tcp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lookup avoids operator[], which would leave an empty entry behind and so let a later
    // ClosePort succeed.
    const auto found = m_rules.find(Key(interfaceAddress, port, tcp));
    return found != m_rules.end() ? found->second : std::vector<Rule>();
}

size_t NmcMemoryICFBackend::RuleCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t count = 0;
    for (const auto& entry : m_rules)
        count += entry.second.size();
    return count;
}

void NmcMemoryICFBackend::SetFailing(eCall call, bool failing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing[call] = failing;
}

int NmcMemoryICFBackend::Calls(eCall call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls[call];
}
