#ifndef NMC_PLATFORM_ICF_NFT_BACKEND_H
#define NMC_PLATFORM_ICF_NFT_BACKEND_H

#include <string>
#include <vector>

#include "platform/NmcICFBackend.h"

// The library's rules live in a table of its own, "inet nmc", in its base chain
// "input". The administrator turns the firewall on by making that chain the host's
// inbound filter (hooked on input with policy drop); the library then inserts one
// accept rule per port, protocol and interface, named by its comment:
//
//     iifname "eth0" udp dport 1900 accept comment "[PELA Media] SSDP (Multicast)"
//
// Rules match the interface rather than the address so that multicast datagrams
// arriving on it are let in too. Without that table or chain, or with another
// policy, the firewall counts as off and nothing is changed.
const char* const kNmcNftTable = "inet nmc";
const char* const kNmcNftChain = "input";
// nftables keeps at most 128 characters of a rule comment.
const size_t kNmcNftMaxCommentLength = 128;

// One rule of the library's form, as nftables lists it.
struct NmcNftRule {
    std::string interfaceName;
    bool tcp;
    unsigned short port;
    bool accept;
    std::string comment;
    unsigned long handle;
};

struct NmcNftChain {
    bool inputHook;
    bool policyDrop;
    std::vector<NmcNftRule> rules;
};

// Reads the listing of the chain (with rule handles); rules of any other form are
// left out.
void NmcNftParseChain(const std::string& listing, NmcNftChain& chain);
// Only texts that these accept go into an nftables command: a rule name becomes the
// comment unchanged, so it must not be able to end the quoted text.
int NmcNftIsSafeComment(const char* text);
int NmcNftIsSafeInterfaceName(const std::string& name);

class NmcICFNftBackend : public NmcICFBackend {
public:
    int Init(const char* interfaceAddress) override;
    int IsFirewallOn(const char* interfaceAddress, bool* on) override;
    int FindPortRule(const char* interfaceAddress, unsigned short port, bool tcp, bool* exists, bool* enabled,
                     std::string* name) override;
    int OpenPort(const char* interfaceAddress, unsigned short port, bool tcp, const char* ruleName) override;
    int ClosePort(const char* interfaceAddress, unsigned short port, bool tcp) override;

private:
    // 0 with the chain, exists false when the table or the chain is missing.
    int ReadChain(NmcNftChain& chain, bool* exists);
    // The rules of the chain for the port and protocol on the interface.
    int FindRules(const char* interfaceAddress, unsigned short port, bool tcp, std::vector<NmcNftRule>& rules,
                  std::string& interfaceName);
};

#endif
