/*
 * Queries, opens and closes port rules in the host firewall, for one interface address or for all
 * current ones. ControlPort has IsICFEnabled prepare a control object for the interface, then
 * finds the rule through the same object and acts on its state. ControlPortForAllNIC repeats this
 * per address, joins the descriptions and passes open and close results to the port worker. A
 * failing firewall call comes back as eERR_CSTUNSA.
 */
#include "NmcICFUtil.h"

#include <cstring>
#include <set>
#include <string>

#include "NmcStringUtil.h"
#include "foundation/NmcAdaptersInfo.h"
#include "foundation/NmcLimits.h"
#include "platform/NmcICFBackend.h"
#include "platform/NmcPlatformLimits.h"
#include "transport/NmcICFPortThread.h"

namespace {

// Appends as much of the part as the description's buffer still holds.
void AppendBounded(std::wstring& text, const std::wstring& part)
{
    // The text never exceeds kNmcICFDescriptionLength - 1 characters. A part that does not fit is
    // cut: with room for 10, a part of 14 loses its last 4.
    const size_t room = kNmcICFDescriptionLength - 1;
    if (text.size() < room)
        text.append(part, 0, room - text.size());
}

std::wstring Wide(const char* text)
{
    std::wstring wide;
    m_gStringUtil.ConvertToUNICODE(0, wide, text);
    return wide;
}

// "1900/UDP, [192.168.0.2], enable, [[PELA Media] SSDP (Multicast)]" and a line feed.
std::wstring DescribeRule(unsigned short port, bool tcp, const char* interfaceAddress, bool enabled,
                          const std::string& ruleName)
{
    std::wstring text;
    AppendBounded(text, std::to_wstring(port) + L"/");
    AppendBounded(text, tcp ? L"TCP, " : L"UDP, ");
    AppendBounded(text, L"[" + Wide(interfaceAddress) + L"], ");
    AppendBounded(text, enabled ? L"enable, " : L"disable, ");
    if (!ruleName.empty())
        AppendBounded(text, L"[" + Wide(ruleName.c_str()) + L"]");
    // The line feed is dropped too when the text is already full.
    AppendBounded(text, L"\n");
    return text;
}

}  // namespace

NmcICFUtil::NmcICFUtil() {}

NmcICFUtil::~NmcICFUtil() {}

// A non-null control must point to an NmcICFControl; it stays initialised for this interface, so
// the caller can go on using it. A firewall that is off and one that cannot be read give different
// errors, which callers rely on.
NmcOpStatus::nmcStatus NmcICFUtil::IsICFEnabled(const char* interfaceAddress, void* control)
{
    if (interfaceAddress == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcICFControl temporary;
    NmcICFControl* firewall = control != nullptr ? static_cast<NmcICFControl*>(control) : &temporary;
    bool on = false;
    if (firewall->Init(interfaceAddress) != 0 || firewall->IsFirewallOn(&on) != 0)
        return NmcOpStatus::eERR_CSTUNSA;
    return on ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_ICF_NOT_ENABLED;
}

NmcOpStatus::nmcStatus NmcICFUtil::ControlPort(eControl control, const char* interfaceAddress, unsigned short port,
                                               bool tcp, const char* ruleName, bool* changed,
                                               NmcString* description, ePortStatus* status)
{
    // Set before the first return, so the outputs are defined on failure as well.
    if (changed != nullptr)
        *changed = false;
    if (status != nullptr)
        *status = ePORT_UNKNOWN;
    if (control != eQUERY && control != eOPEN && control != eCLOSE)
        return NmcOpStatus::eERR_INVALID_PARAM;
    NmcICFControl firewall;
    const NmcOpStatus::nmcStatus enabled = IsICFEnabled(interfaceAddress, &firewall);
    if (enabled != NmcOpStatus::eSUCCESS)
        return enabled;

    bool exists = false;
    bool ruleEnabled = false;
    std::string name;
    if (firewall.FindPortRule(port, tcp, &exists, &ruleEnabled, &name) != 0)
        return NmcOpStatus::eERR_CSTUNSA;
    // A rule without a name counts as absent.
    if (name.empty())
        exists = ruleEnabled = false;

    // For a query, changed tells that a rule was found, even a disabled one. Without a rule the
    // description is left untouched.
    if (control == eQUERY && exists) {
        if (description != nullptr)
            description->assign(DescribeRule(port, tcp, interfaceAddress, ruleEnabled, name).c_str());
        if (changed != nullptr)
            *changed = true;
    }
    // Opening a port that is already open succeeds with changed false, whoever made the rule.
    if (exists && ruleEnabled) {
        if (status != nullptr)
            *status = ePORT_OPEN;
        if (control == eCLOSE) {
            // Only the library's own rule is removed, never one another program made.
            if (ruleName == nullptr || std::strncmp(name.c_str(), ruleName, kNmcICFRuleNameLength - 1) != 0 ||
                firewall.ClosePort(port, tcp) != 0)
                return NmcOpStatus::eERR_CSTUNSA;
            if (changed != nullptr)
                *changed = true;
            if (status != nullptr)
                *status = ePORT_CLOSED;
        }
        return NmcOpStatus::eSUCCESS;
    }
    // Reached without a rule or with a disabled one. Closing then succeeds without touching the
    // firewall, while opening 1900/UDP calls OpenPort and ends with changed true and ePORT_OPEN;
    // if that call fails, the status remains ePORT_CLOSED.
    if (status != nullptr)
        *status = ePORT_CLOSED;
    if (control == eOPEN) {
        if (ruleName == nullptr || firewall.OpenPort(port, ruleName, tcp) != 0)
            return NmcOpStatus::eERR_CSTUNSA;
        if (changed != nullptr)
            *changed = true;
        if (status != nullptr)
            *status = ePORT_OPEN;
    }
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcICFUtil::ControlPortForAllNIC(eControl control, unsigned short port, bool tcp,
                                                        const char* ruleName, NmcString* description)
{
    NmcAdaptersInfo table;
    std::set<std::string> addresses;
    table.Refresh();
    table.GetCurrentAddresses(addresses);
    std::wstring whole;
    for (const std::string& address : addresses) {
        if (address == kNmcLoopbackAddress)
            continue;
        NmcString text;
        const NmcOpStatus::nmcStatus result =
            ControlPort(control, address.c_str(), port, tcp, ruleName, nullptr, &text, nullptr);
        // Only a query that found a rule fills the text, so the whole holds one description per
        // interface with a rule.
        whole += text.c_str();
        if ((control == eOPEN || control == eCLOSE) && result != NmcOpStatus::eERR_ICF_NOT_ENABLED)
            NmcICFPortThread::NotifyPortResultIfExists(result, control, address.c_str(), port, tcp);
    }
    if (description != nullptr)
        description->assign(whole.c_str());
    return NmcOpStatus::eSUCCESS;
}
