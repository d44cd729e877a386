#ifndef NMC_PLATFORM_ICF_BACKEND_H
#define NMC_PLATFORM_ICF_BACKEND_H

#include <string>

#include <boost/shared_ptr.hpp>

// The host firewall in which the library opens its ports: one rule per port,
// protocol and interface, the interface named by its IPv4 address. Every call
// returns 0 on success and non-zero on failure; the library's own backends and
// NmcICFControl fail with kNmcICFFailed.
const int kNmcICFFailed = 1;

class NmcICFBackend {
public:
    virtual ~NmcICFBackend() {}

    // Whether the backend can work on the interface that holds the address.
    virtual int Init(const char* interfaceAddress) = 0;
    virtual int IsFirewallOn(const char* interfaceAddress, bool* on) = 0;
    // Whether a rule for the port and protocol exists on the interface, whether it
    // lets traffic in, and its name (empty when there is none). Of several such
    // rules an enabled one is reported.
    virtual int FindPortRule(const char* interfaceAddress, unsigned short port, bool tcp, bool* exists,
                             bool* enabled, std::string* name) = 0;
    // Adds an enabled rule with the name.
    virtual int OpenPort(const char* interfaceAddress, unsigned short port, bool tcp, const char* ruleName) = 0;
    // Removes the rules of the port and protocol on the interface.
    virtual int ClosePort(const char* interfaceAddress, unsigned short port, bool tcp) = 0;

    // The backend the library uses; the process starts with NmcICFNoFirewall.
    static boost::shared_ptr<NmcICFBackend> Get();
    // Replaces it and returns the one replaced (see NmcReplaceable); a null backend
    // restores NmcICFNoFirewall.
    static boost::shared_ptr<NmcICFBackend> Replace(const boost::shared_ptr<NmcICFBackend>& backend);
};

// A host without a firewall the library manages: the firewall is off on every
// interface, no rule exists and none can be changed.
class NmcICFNoFirewall : public NmcICFBackend {
public:
    int Init(const char* interfaceAddress) override;
    int IsFirewallOn(const char* interfaceAddress, bool* on) override;
    int FindPortRule(const char* interfaceAddress, unsigned short port, bool tcp, bool* exists, bool* enabled,
                     std::string* name) override;
    int OpenPort(const char* interfaceAddress, unsigned short port, bool tcp, const char* ruleName) override;
    int ClosePort(const char* interfaceAddress, unsigned short port, bool tcp) override;
};

// One firewall operation on one interface: made for each operation, bound to the
// interface by Init, and working on the backend that was current when it was made.
class NmcICFControl {
public:
    NmcICFControl();

    int Init(const char* interfaceAddress);
    int IsFirewallOn(bool* on);
    // The name is cut to what a rule-name buffer holds.
    int FindPortRule(unsigned short port, bool tcp, bool* exists, bool* enabled, std::string* name);
    int OpenPort(unsigned short port, const char* ruleName, bool tcp);
    int ClosePort(unsigned short port, bool tcp);

private:
    boost::shared_ptr<NmcICFBackend> m_backend;
    std::string m_interfaceAddress;
    bool m_bound;
};

#endif
