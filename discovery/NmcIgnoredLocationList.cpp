/*
 * Keeps a bounded list of locations, each with a wall-clock expiry, and finds them by linear
 * search. No timer runs here: expired entries stay in memory until a later call sweeps them out
 * through RemoveExpired. The methods share m_locations under m_sync and call one another while
 * holding it, so the lock must let its owning thread take it again.
 */
#include "discovery/NmcIgnoredLocationList.h"

#include <algorithm>

#include "NmcLog.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "foundation/NmcSingletonMembers.h"
#include "platform/NmcClock.h"

namespace {

// Erases the matching entries, keeping the order of the others; 1 when any went.
template <typename Match>
int EraseWhere(std::vector<boost::shared_ptr<NmcIgnoredLocation> >& entries, Match match)
{
    // remove_if only moves the kept pointers to the front; the vector shrinks at the erase below,
    // which also invalidates this iterator. The predicate dereferences each pointer, so the list
    // must not hold a null one.
    const auto end = std::remove_if(entries.begin(), entries.end(),
                                    [&match](const boost::shared_ptr<NmcIgnoredLocation>& entry) { return match(*entry); });
    const int erased = end != entries.end() ? 1 : 0;
    entries.erase(end, entries.end());
    return erased;
}

}  // namespace

template class NmcSingleton<NmcIgnoredLocationList>;

NmcIgnoredLocationList::NmcIgnoredLocationList() {}

NmcIgnoredLocationList::~NmcIgnoredLocationList() {}

int NmcIgnoredLocationList::Add(const wchar_t* location, const wchar_t* UDN, const char* XAVServerInfo,
                                const char* packetText)
{
    if (location == nullptr || UDN == nullptr || XAVServerInfo == nullptr || packetText == nullptr)
        return 0;
    NmcScopedLock guard(&m_sync);
    RemoveExpired();
    boost::shared_ptr<NmcIgnoredLocation> entry;
    // The lock is held from this lookup to the last assignment, so the index stays valid and no
    // reader meets a half-filled entry.
    const int index = IndexOf(location);
    if (index >= 0) {
        entry = m_locations[static_cast<size_t>(index)];
    } else {
        // Every entry has the same period, so the first one expires first.
        if (m_locations.size() >= kNmcIgnoredLocationMaxEntries)
            m_locations.erase(m_locations.begin());
        entry.reset(new NmcIgnoredLocation());
        m_locations.push_back(entry);
    }
    // An entry added at second 1000 gets expiry 1030: it still counts at 1029 and is swept at
    // 1030, because RemoveExpired compares with <=.
    entry->m_expiry = NmcClock::Get()->WallSeconds() + kNmcIgnoredLocationSeconds;
    entry->m_location = location;
    entry->m_UDN = UDN;
    entry->m_XAVServerInfo = XAVServerInfo;
    entry->m_packetText = packetText;
    return 1;
}

int NmcIgnoredLocationList::Contains(const wchar_t* location)
{
    return IndexOf(location) >= 0 ? 1 : 0;
}

int NmcIgnoredLocationList::IndexOf(const wchar_t* location)
{
    if (location == nullptr)
        return -1;
    // The index holds only until the list next changes, so a caller using it to reach an entry
    // must hold m_sync across both steps.
    NmcScopedLock guard(&m_sync);
    RemoveExpired();
    for (size_t i = 0; i < m_locations.size(); ++i) {
        if (m_locations[i]->m_location.compare(location) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int NmcIgnoredLocationList::RemoveExpired()
{
    NmcScopedLock guard(&m_sync);
    const time_t now = NmcClock::Get()->WallSeconds();
    return EraseWhere(m_locations, [now](const NmcIgnoredLocation& entry) { return entry.m_expiry <= now; });
}

int NmcIgnoredLocationList::RemoveByUDN(const wchar_t* UDN)
{
    if (UDN == nullptr)
        return 0;
    NmcScopedLock guard(&m_sync);
    // An expired entry of the UDN must not count as erased.
    RemoveExpired();
    // Locations are unique but UDNs are not, so one call may erase several entries.
    return EraseWhere(m_locations, [UDN](const NmcIgnoredLocation& entry) { return entry.m_UDN.compare(UDN) == 0; });
}

void NmcIgnoredLocationList::DebugPrint()
{
    NmcScopedLock guard(&m_sync);
    RemoveExpired();
    const time_t now = NmcClock::Get()->WallSeconds();
    m_gLog.wLog(0, 0, L"Ingnored location list\n");
    for (const boost::shared_ptr<NmcIgnoredLocation>& entry : m_locations) {
        m_gLog.wLog(0, 0, L"----\n");
        m_gLog.wLog(0, 0, L"Location:         [%ls]\n", entry->m_location.c_str());
        m_gLog.wLog(0, 0, L"UDN:              [%ls]\n", entry->m_UDN.c_str());
        m_gLog.Log(0, 0, "X-AV-Server-Info: [%s]\n", entry->m_XAVServerInfo.c_str());
        m_gLog.wLog(0, 0, L"Remaining time:   [%d]\n", static_cast<int>(entry->m_expiry - now));
    }
    m_gLog.wLog(0, 0, L"----\n");
}
