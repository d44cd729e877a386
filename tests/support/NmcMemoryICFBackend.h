#ifndef NMC_TEST_MEMORY_ICF_BACKEND_H
#define NMC_TEST_MEMORY_ICF_BACKEND_H

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/NmcICFBackend.h"

// A firewall kept in memory: per interface address whether it is on and its port
// rules. Any call can be made to fail. Thread-safe.
class NmcMemoryICFBackend : public NmcICFBackend {
public:
    enum eCall { eINIT, eIS_ON, eFIND, eOPEN, eCLOSE, eCALL_COUNT };

    struct Rule {
        std::string name;
        bool enabled;
    };

    NmcMemoryICFBackend();

    int Init(const char* interfaceAddress) override;
    int IsFirewallOn(const char* interfaceAddress, bool* on) override;
    int FindPortRule(const char* interfaceAddress, unsigned short port, bool tcp, bool* exists, bool* enabled,
                     std::string* name) override;
    int OpenPort(const char* interfaceAddress, unsigned short port, bool tcp, const char* ruleName) override;
    int ClosePort(const char* interfaceAddress, unsigned short port, bool tcp) override;

    void SetFirewallOn(const std::string& interfaceAddress, bool on);
    void AddRule(const std::string& interfaceAddress, unsigned short port, bool tcp, const std::string& name,
                 bool enabled);
    std::vector<Rule> Rules(const std::string& interfaceAddress, unsigned short port, bool tcp);
    // The number of rules on all interfaces.
    size_t RuleCount();
    // Makes every later call of that kind fail, or succeed again.
    void SetFailing(eCall call, bool failing);
    int Calls(eCall call);

private:
    typedef std::tuple<std::string, unsigned short, bool> Key;

    std::mutex m_mutex;  // guards every field
    std::set<std::string> m_on;
    std::map<Key, std::vector<Rule> > m_rules;
    bool m_failing[eCALL_COUNT];
    int m_calls[eCALL_COUNT];

    // Counts the call; true when it is to fail. The lock is held.
    bool Enter(eCall call);
};

#endif
