#ifndef NMC_FOUNDATION_ADAPTERS_INFO_H
#define NMC_FOUNDATION_ADAPTERS_INFO_H

#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcSync.h"
#include "platform/NmcAdapterSource.h"

// The address every table lists last while any adapter is usable.
const char* const kNmcLoopbackAddress = "127.0.0.1";

// The host's usable IPv4 addresses: the first address of every adapter that is not
// a PPP link and has an address, then "127.0.0.1" as the last index while any
// adapter is usable. The table also keeps the addresses that appeared and
// disappeared between its last two refreshes. Each user owns its own table; every
// method holds the table's lock.
class NmcAdaptersInfo : public NmcSync {
public:
    // Reads the process's default adapter source.
    NmcAdaptersInfo();
    explicit NmcAdaptersInfo(const boost::shared_ptr<NmcAdapterSource>& source);
    ~NmcAdaptersInfo() override;

    NmcAdaptersInfo(const NmcAdaptersInfo&) = delete;
    NmcAdaptersInfo& operator=(const NmcAdaptersInfo&) = delete;

    // 0, or the source's errno value, logged, with the address sets as the last
    // successful refresh left them.
    unsigned int Refresh();
    void FreeAdapterInfo();

    unsigned int GetNumberOfAddresses();
    // 1 with the address text and the adapter's type (0 for the loopback); 0 with
    // the outputs unchanged when the index is out of range. The text stays valid
    // until the next Refresh or FreeAdapterInfo.
    int GetAddressPointer(unsigned int index, const char** address, unsigned int* type);
    int GetAddress(unsigned int index, std::string& address, unsigned int* type);

    int IsLocalAddress(const char* address);
    int IsLocalAddress(const wchar_t* address);
    static int IsUsableAdapter(const NmcAdapterRecord* adapter);
    // 1 when the text (12 hexadecimal digits, either case, no separators) is the
    // hardware address of one of the host's adapters.
    int IsOwnMacAddress(const wchar_t* macAddress);

    int HasAddressChanges();
    void GetCurrentAddresses(std::set<std::string>& addresses);
    void GetAddedAddresses(std::set<std::string>& addresses);
    void GetRemovedAddresses(std::set<std::string>& addresses);
    unsigned int GetNumberOfCurrentAddresses();
    unsigned int GetNumberOfAddedAddresses();
    unsigned int GetNumberOfRemovedAddresses();
    // Forgets the current addresses as well, so the next refresh reports every
    // address as added.
    void ClearAddresses();

    void DebugPrint();

private:
    boost::shared_ptr<NmcAdapterSource> m_source;
    std::vector<NmcAdapterRecord> m_adapters;
    unsigned int m_numberOfAddresses;
    std::set<std::string> m_currentAddresses;
    std::set<std::string> m_addedAddresses;
    std::set<std::string> m_removedAddresses;
};

#endif
