/*
 * Keeps the known root devices in one vector of shared entries, reachable by UDN and by the other
 * keys they were heard under. AddRootDevice appends an entry for a new device and leaves expiry,
 * keys and packets to Refresh, which also renews known ones. Remove, RemoveExpired and
 * DeleteDevice end in RemoveAt, which posts the removal to the queue, while Clear bypasses it.
 * Public methods call one another with m_sync already held, so that lock has to be recursive;
 * IndexOf and RemoveAt take no lock and rely on the caller's.
 */
#include "discovery/NmcRootDeviceTable.h"

#include <algorithm>
#include <string>

#include "NmcLog.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcSSDPManager.h"
#include "foundation/NmcSingletonMembers.h"
#include "platform/NmcClock.h"

namespace {

// The part of a UDN that sets the maker's devices apart from their candidates.
const wchar_t kCandidateMark[] = L"-1010-8000-";

bool Equals(const NmcString& text, const wchar_t* other)
{
    return text.compare(other) == 0;
}

}  // namespace

template class NmcSingleton<NmcRootDeviceTable>;

NmcRootDeviceTable::NmcRootDeviceTable() {}

NmcRootDeviceTable::~NmcRootDeviceTable()
{
    NmcScopedLock lock(&m_sync);
    m_entries.clear();
    m_queue.reset();
}

// Until a queue is set, additions and removals go unposted, because both places that post test
// m_queue first.
void NmcRootDeviceTable::SetNotificationQueue(const boost::shared_ptr<NmcNotificationQueue>& queue)
{
    NmcScopedLock lock(&m_sync);
    m_queue = queue;
}

// The result 0 covers a known device that was refreshed as well as a refusal, so it cannot be read
// as a failure alone.
int NmcRootDeviceTable::AddRootDevice(uint32_t maxAge, const NmcURL* location, const wchar_t* USN,
                                      const boost::shared_ptr<NmcRootDevice>& rootDevice,
                                      const boost::shared_ptr<NmcSSDPPacket>& packet)
{
    if (!rootDevice || location == nullptr)
        return 0;
    NmcDeviceDescription root;
    NmcString UDN;
    if (rootDevice->GetRootDeviceDescription(&root) != NmcOpStatus::eSUCCESS ||
        root.GetUDN(&UDN) != NmcOpStatus::eSUCCESS)
        return 0;
    // One lock spans lookup, append and refresh, so two threads adding the same UDN cannot both
    // find it missing.
    NmcScopedLock lock(&m_sync);
    const bool added = !Find(UDN.c_str(), nullptr, nullptr);
    // A full table turns away only new devices; a known one still goes on to have its expiry
    // renewed.
    if (added && IsFull())
        return 0;
    if (added) {
        boost::shared_ptr<NmcRootDeviceEntry> entry(new NmcRootDeviceEntry());
        entry->UDN = UDN;
        if (USN != nullptr)
            entry->USN = USN;
        entry->location = *location;
        entry->rootDevice = rootDevice;
        // The entry goes in with expiry 0, which means never; Refresh sets the real value before
        // the lock is released.
        m_entries.push_back(entry);
    }
    Refresh(UDN.c_str(), USN, maxAge, location->GetValue().c_str(), packet);
    if (added && m_queue)
        m_queue->PushDeviceAdded(UDN.c_str());
    return added ? 1 : 0;
}

// Looks the entry up by its own UDN and ignores the seen keys, unlike IndexOf. Each call replaces
// the previous lifetime, so a shorter maxAge can bring the expiry forward.
int NmcRootDeviceTable::Refresh(const wchar_t* UDN, const wchar_t* USN, uint32_t maxAge, const wchar_t* location,
                                const boost::shared_ptr<NmcSSDPPacket>& packet)
{
    if (UDN == nullptr)
        return 0;
    NmcScopedLock lock(&m_sync);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [UDN](const boost::shared_ptr<NmcRootDeviceEntry>& entry) { return Equals(entry->UDN, UDN); });
    if (found == m_entries.end())
        return 0;
    NmcRootDeviceEntry& entry = **found;
    entry.lastSeen = NmcClock::Get()->WallSeconds();
    entry.maxAge = maxAge;
    // Heard at second 1000 with a maxAge of 1800, an entry expires at 2800 plus the grace seconds.
    // The never value is caught first and stored as 0, which RemoveExpired and ResetExpiry pass
    // over.
    entry.expiry = maxAge != kNmcRootDeviceNeverExpires
                       ? entry.lastSeen + static_cast<time_t>(maxAge) + kNmcRootDeviceExpiryGraceSeconds
                       : 0;
    entry.seenKeys.insert(NmcString(UDN));
    if (USN != nullptr)
        entry.seenKeys.insert(NmcString(USN));
    if (location != nullptr && packet) {
        auto& locations = entry.locations;
        const auto known = std::find_if(locations.begin(), locations.end(),
                                        [location](const std::pair<NmcString, boost::shared_ptr<NmcSSDPPacket> >& heard) {
                                            return Equals(heard.first, location);
                                        });
        // Erasing and appending again keeps the list in order of hearing: with A, B, C stored, a
        // new packet from A gives B, C, A. A known location leaves the size as it was, so only a
        // new one can push out the front entry of a full list.
        if (known != locations.end())
            locations.erase(known);
        else if (locations.size() >= kNmcRootDeviceMaxLocations)
            locations.erase(locations.begin());
        locations.push_back(std::make_pair(NmcString(location), packet));
    }
    return 1;
}

// The caller must hold m_sync and use the index before releasing it, since a removal shifts the
// later entries down.
int NmcRootDeviceTable::IndexOf(const wchar_t* key) const
{
    if (key == nullptr)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const NmcRootDeviceEntry& entry = *m_entries[i];
        if (Equals(entry.UDN, key) || entry.seenKeys.count(NmcString(key)) != 0)
            return static_cast<int>(i);
    }
    return -1;
}

int NmcRootDeviceTable::Find(const wchar_t* key, const wchar_t* location, NmcString* UDN)
{
    NmcScopedLock lock(&m_sync);
    const int index = IndexOf(key);
    if (index < 0)
        return 0;
    const NmcRootDeviceEntry& entry = *m_entries[static_cast<size_t>(index)];
    // Only the USN the entry was added under triggers the location test. An entry added under U
    // from L1 is removed by a search for U at L2, whereas a search by a different key of the entry
    // still finds it.
    if (location != nullptr && Equals(entry.USN, key) && !Equals(entry.location.GetValue(), location)) {
        // The device announces itself somewhere else now: its description is fetched
        // again from there.
        Remove(key, nullptr);
        return 0;
    }
    if (UDN != nullptr)
        *UDN = entry.UDN;
    return 1;
}

int NmcRootDeviceTable::RemoveAt(size_t index, NmcString* UDN)
{
    // Copied before the erase, which may destroy the entry, because the output and the
    // notification still need it.
    const NmcString removed = m_entries[index]->UDN;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (UDN != nullptr)
        *UDN = removed;
    if (m_queue)
        m_queue->PushDeviceRemoved(removed.c_str());
    return 1;
}

int NmcRootDeviceTable::Remove(const wchar_t* key, NmcString* UDN)
{
    NmcScopedLock lock(&m_sync);
    const int index = IndexOf(key);
    return index >= 0 ? RemoveAt(static_cast<size_t>(index), UDN) : 0;
}

int NmcRootDeviceTable::DeleteDevice(const wchar_t* UDN, const wchar_t* address)
{
    if (UDN == nullptr)
        return 0;
    // The address is parsed and its name looked up before the lock is taken: a slow
    // name service must not hold up every user of the table.
    NmcURL failed;
    if (address != nullptr)
        failed.Set(address, 1);
    bool removed = false;
    std::vector<boost::shared_ptr<NmcSSDPPacket> > elsewhere;
    {
        // The inner block releases this lock before the packets are requeued, so DeleteDevice does
        // not hold it while calling the SSDP manager.
        NmcScopedLock lock(&m_sync);
        for (size_t i = 0; i < m_entries.size() && !removed; ++i) {
            const NmcRootDeviceEntry& entry = *m_entries[i];
            if (!entry.rootDevice)
                continue;
            in_addr known = {};
            // Only an address known to differ rules an entry out. When the device's own address
            // cannot be obtained, the UDN alone decides.
            if (address != nullptr && entry.rootDevice->GetIPAddress(&known) == NmcOpStatus::eSUCCESS &&
                !failed.CompareIPAddress(known))
                continue;
            NmcDeviceDescription device;
            if (entry.rootDevice->GetDeviceDescriptionByID(UDN, &device) != NmcOpStatus::eSUCCESS)
                continue;
            // Gathered before RemoveAt, since entry refers into the table and is not usable after
            // it. A device fetched from L1 and heard at L1 and L2 gives back just the packet of
            // L2.
            for (const auto& heard : entry.locations) {
                if (!Equals(heard.first, entry.location.GetValue().c_str()))
                    elsewhere.push_back(heard.second);
            }
            RemoveAt(i, nullptr);
            removed = true;
        }
    }
    // The device may still answer at a location other than the one that failed.
    for (const boost::shared_ptr<NmcSSDPPacket>& packet : elsewhere)
        NmcSSDPManager::GetInstance()->RequeuePacket(packet);
    return removed ? 1 : 0;
}

int NmcRootDeviceTable::Clear()
{
    NmcScopedLock lock(&m_sync);
    m_entries.clear();
    return 1;
}

unsigned int NmcRootDeviceTable::GetCount()
{
    NmcScopedLock lock(&m_sync);
    return static_cast<unsigned int>(m_entries.size());
}

int NmcRootDeviceTable::IsFull()
{
    NmcScopedLock lock(&m_sync);
    return m_entries.size() >= kNmcRootDeviceMaxEntries ? 1 : 0;
}

// Indices shift when an earlier entry goes, so a caller stepping through the table must be ready
// for 0 even below a count it read before. out is untouched in that case.
int NmcRootDeviceTable::GetRootDeviceByIndex(unsigned int index, boost::shared_ptr<NmcRootDevice>& out)
{
    NmcScopedLock lock(&m_sync);
    if (index >= m_entries.size())
        return 0;
    out = m_entries[index]->rootDevice;
    return 1;
}

int NmcRootDeviceTable::GetRootDeviceByUDN(const wchar_t* UDN, boost::shared_ptr<NmcRootDevice>& out)
{
    if (UDN == nullptr)
        return 0;
    NmcScopedLock lock(&m_sync);
    for (const boost::shared_ptr<NmcRootDeviceEntry>& entry : m_entries) {
        if (Equals(entry->UDN, UDN)) {
            out = entry->rootDevice;
            return 1;
        }
    }
    return 0;
}

// If the first and third of three entries match, a null out yields 2. With out given, *number 0
// copies the first entry, 1 copies the third, and 2 returns 0 with *number unchanged.
int NmcRootDeviceTable::GetRootDeviceIncludingSpecifiedDeviceType(unsigned int* number, const wchar_t* deviceType,
                                                                  NmcRootDevice* out)
{
    if (number == nullptr)
        return 0;
    NmcScopedLock lock(&m_sync);
    unsigned int matching = 0;
    for (const boost::shared_ptr<NmcRootDeviceEntry>& entry : m_entries) {
        unsigned int devices = 0;
        if (!entry->rootDevice ||
            entry->rootDevice->GetDeviceDescriptionIncludingSpecifiedDeviceType(&devices, deviceType, nullptr) !=
                NmcOpStatus::eSUCCESS ||
            devices == 0)
            continue;
        if (out != nullptr && matching == *number) {
            *out = *entry->rootDevice;
            return 1;
        }
        ++matching;
    }
    if (out != nullptr)
        return 0;
    *number = matching;
    return 1;
}

NmcOpStatus::nmcStatus NmcRootDeviceTable::GetDeviceDescriptionByID(const wchar_t* UDN, NmcDeviceDescription* out)
{
    if (UDN == nullptr || out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcScopedLock lock(&m_sync);
    for (const boost::shared_ptr<NmcRootDeviceEntry>& entry : m_entries) {
        if (entry->rootDevice && entry->rootDevice->GetDeviceDescriptionByID(UDN, out) == NmcOpStatus::eSUCCESS)
            return NmcOpStatus::eSUCCESS;
    }
    return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
}

// Takes out one entry per call so that its UDN can be handed back; repeating until 0 clears all
// that are due. An entry is already due in the very second of its expiry.
int NmcRootDeviceTable::RemoveExpired(NmcString* UDN)
{
    NmcScopedLock lock(&m_sync);
    const time_t now = NmcClock::Get()->WallSeconds();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const time_t expiry = m_entries[i]->expiry;
        if (expiry != 0 && expiry <= now)
            return RemoveAt(i, UDN);
    }
    return 0;
}

// The new time stands only until the next Refresh, which computes the expiry from the announced
// age again.
int NmcRootDeviceTable::ResetExpiry(unsigned int seconds)
{
    NmcScopedLock lock(&m_sync);
    const time_t now = NmcClock::Get()->WallSeconds();
    for (const boost::shared_ptr<NmcRootDeviceEntry>& entry : m_entries) {
        if (entry->expiry != 0)
            entry->expiry = now + static_cast<time_t>(seconds);
    }
    return 1;
}

int NmcRootDeviceTable::GetMatchingCandidateUDN(const wchar_t* UDN, unsigned int* number, NmcString* out)
{
    if (UDN == nullptr || number == nullptr)
        return 0;
    std::wstring candidate(UDN);
    const size_t mark = candidate.find(kCandidateMark);
    if (mark == std::wstring::npos) {
        *number = 0;
        return 1;
    }
    // The mark includes its outer hyphens, so the parts on either side close up:
    // uuid:12-1010-8000-34 becomes uuid:1234, the prefix sought below.
    candidate.erase(mark, std::wcslen(kCandidateMark));
    NmcScopedLock lock(&m_sync);
    std::vector<NmcString> matches;
    for (const boost::shared_ptr<NmcRootDeviceEntry>& entry : m_entries) {
        unsigned int devices = 0;
        if (!entry->rootDevice || entry->rootDevice->GetNumberOfDeviceDescriptions(&devices) != NmcOpStatus::eSUCCESS)
            continue;
        for (unsigned int i = 0; i < devices; ++i) {
            NmcDeviceDescription device;
            NmcString udn;
            if (entry->rootDevice->GetDeviceDescriptionByIndex(i, &device) == NmcOpStatus::eSUCCESS &&
                device.GetUDN(&udn) == NmcOpStatus::eSUCCESS &&
                udn.compare(0, static_cast<int>(candidate.size()), candidate.c_str()) == 0)
                matches.push_back(udn);
        }
    }
    // Counting ignores the incoming *number. When filling, it is the room in out: with room for 3
    // and 5 matches, the first 3 are written and *number stays 3; with room for 8 it drops to 5.
    if (out == nullptr) {
        *number = static_cast<unsigned int>(matches.size());
        return 1;
    }
    *number = std::min(*number, static_cast<unsigned int>(matches.size()));
    for (unsigned int i = 0; i < *number; ++i)
        out[i] = matches[i];
    return 1;
}

void NmcRootDeviceTable::DebugPrint()
{
    NmcScopedLock lock(&m_sync);
    for (const boost::shared_ptr<NmcRootDeviceEntry>& entry : m_entries) {
        NmcDeviceDescription root;
        NmcString friendlyName;
        if (entry->rootDevice && entry->rootDevice->GetRootDeviceDescription(&root) == NmcOpStatus::eSUCCESS)
            (void)root.GetFriendlyName(&friendlyName);  // fails only for a null pointer
        m_gLog.Log(0, 0, "---------------------------\n");
        m_gLog.wLog(0, 0, L"Friendly Name = %ls\n", friendlyName.c_str());
        m_gLog.wLog(0, 0, L"UUID          = %ls\n", entry->UDN.c_str());
        m_gLog.Log(0, 0, "max_age       = %d\n", static_cast<int>(entry->maxAge));
        m_gLog.wLog(0, 0, L"Location      = %ls\n", entry->location.GetValue().c_str());
    }
    m_gLog.Log(0, 0, "---------------------------\n");
}
