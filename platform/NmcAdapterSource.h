#ifndef NMC_PLATFORM_ADAPTER_SOURCE_H
#define NMC_PLATFORM_ADAPTER_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

// Adapter types as the library tells them apart.
const unsigned int kNmcAdapterTypeOther = 1;
const unsigned int kNmcAdapterTypeEthernet = 6;
const unsigned int kNmcAdapterTypePPP = 23;

// The text an adapter reports for its address when it has no IPv4 address.
const char* const kNmcNoAddress = "0.0.0.0";

// One network adapter as the host describes it.
struct NmcAdapterRecord {
    std::string name;
    std::string description;
    unsigned int type;
    // The hardware address; empty when the adapter has none.
    std::vector<uint8_t> hardwareAddress;
    // Dotted IPv4 addresses, the adapter's primary address first; never empty (an
    // adapter without an address lists kNmcNoAddress).
    std::vector<std::string> ipAddresses;

    NmcAdapterRecord() : type(kNmcAdapterTypeOther) {}
};

// Where the adapter table reads the host's adapters. The process has one default
// source, the host's own interfaces; tests put a source of their own in its place.
class NmcAdapterSource {
public:
    virtual ~NmcAdapterSource() {}

    // 0 with the adapters in the host's order (loopback and interfaces that are down
    // left out), or an errno value with the list unchanged.
    virtual int GetAdapters(std::vector<NmcAdapterRecord>& adapters) = 0;

    // The source that new adapter tables use.
    static boost::shared_ptr<NmcAdapterSource> Get();
    // Replaces it and returns the one replaced (see NmcReplaceable); a null source
    // restores the host's interfaces.
    static boost::shared_ptr<NmcAdapterSource> Replace(const boost::shared_ptr<NmcAdapterSource>& source);
};

// The host's interfaces through getifaddrs: one record per interface that is up and
// not the loopback, its IPv4 addresses in the kernel's order (primary first), its
// hardware address from the link-layer entry, a point-to-point link as PPP.
class NmcIfAddrsAdapterSource : public NmcAdapterSource {
public:
    int GetAdapters(std::vector<NmcAdapterRecord>& adapters) override;
};

#endif
