/*
 * Builds the adapter list from getifaddrs, which yields an entry per address or link rather than
 * per interface. GetAdapters merges the entries by interface name into a list of its own and swaps
 * that into the caller's at the end, so a failed call leaves the caller's list as it was.
 */
#include "platform/NmcAdapterSource.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include "platform/NmcReplaceable.h"

namespace {

// The pointer returned points into the vector and holds only until the next push_back, so it is
// used for one entry and then fetched again.
NmcAdapterRecord* FindOrAdd(std::vector<NmcAdapterRecord>& adapters, const ifaddrs* entry)
{
    for (NmcAdapterRecord& adapter : adapters) {
        if (adapter.name == entry->ifa_name)
            return &adapter;
    }
    NmcAdapterRecord adapter;
    adapter.name = entry->ifa_name;
    adapter.description = entry->ifa_name;
    adapter.type = (entry->ifa_flags & IFF_POINTOPOINT) != 0 ? kNmcAdapterTypePPP : kNmcAdapterTypeOther;
    adapters.push_back(adapter);
    return &adapters.back();
}

}  // namespace

NMC_DEFINE_REPLACEABLE(NmcAdapterSource, NmcIfAddrsAdapterSource)

int NmcIfAddrsAdapterSource::GetAdapters(std::vector<NmcAdapterRecord>& adapters)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return errno != 0 ? errno : EIO;
    std::vector<NmcAdapterRecord> found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        NmcAdapterRecord* adapter = FindOrAdd(found, entry);
        // The record exists by now, so an interface whose entries carry no address is still
        // listed.
        if (entry->ifa_addr == nullptr)
            continue;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // A length beyond the sll_addr field is stored as no hardware address, which keeps the
            // copy inside the field.
            const size_t length = link->sll_halen <= sizeof(link->sll_addr) ? link->sll_halen : 0;
            adapter->hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
            // A type of PPP, set from the interface flags, outranks the link's hardware type.
            if (link->sll_hatype == ARPHRD_ETHER && adapter->type != kNmcAdapterTypePPP)
                adapter->type = kNmcAdapterTypeEthernet;
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN];
            const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr)
                adapter->ipAddresses.push_back(text);
        }
    }
    freeifaddrs(list);
    for (NmcAdapterRecord& adapter : found) {
        if (adapter.ipAddresses.empty())
            adapter.ipAddresses.push_back(kNmcNoAddress);
    }
    adapters.swap(found);
    return 0;
}
