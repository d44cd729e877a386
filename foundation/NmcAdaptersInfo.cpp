/*
 * Takes a snapshot of the machine's network adapters from an adapter source and answers questions
 * about it: which addresses and hardware addresses are local, and what changed since the snapshot
 * before. Refresh drives everything; until it has succeeded once, the adapter list and the address
 * sets are empty. It fills two kinds of state: the adapter list with its address count, read by
 * index, and three sets holding current, added and removed addresses. Public methods that read or
 * change this state hold one lock, and several call each other while holding it, so that lock must
 * stay recursive.
 */
#include "foundation/NmcAdaptersInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "platform/NmcWideText.h"

namespace {

// A dotted IPv4 address is at most 15 characters long.
const size_t kAddressTextLength = 15;
const size_t kMacAddressLength = 6;

// Returns what is in a but not in b. set_difference needs sorted input, which std::set iteration
// provides.
std::set<std::string> Difference(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
}

}  // namespace

NmcAdaptersInfo::NmcAdaptersInfo() : NmcAdaptersInfo(NmcAdapterSource::Get()) {}

// A null source falls back to the shared default, so m_source is not left null by a missing
// argument.
NmcAdaptersInfo::NmcAdaptersInfo(const boost::shared_ptr<NmcAdapterSource>& source)
    : m_source(source ? source : NmcAdapterSource::Get()), m_numberOfAddresses(0)
{
}

NmcAdaptersInfo::~NmcAdaptersInfo() {}

// Returns 0 on success, otherwise the source's error code. Finding no adapters is logged but still
// counts as success, so every earlier address is then reported as removed.
unsigned int NmcAdaptersInfo::Refresh()
{
    NmcScopedLock lock(&m_sync);
    FreeAdapterInfo();
    std::vector<NmcAdapterRecord> adapters;
    const int result = m_source->GetAdapters(adapters);
    // On failure the adapter list and count are already empty, but the three address sets keep
    // their old contents, so the next successful call compares against the last good snapshot.
    if (result != 0) {
        m_gStringUtil.PrintErrorString(result);
        return static_cast<unsigned int>(result);
    }
    if (adapters.empty())
        m_gStringUtil.PrintErrorString(ENODATA);
    m_adapters.swap(adapters);

    const std::set<std::string> previous = m_currentAddresses;
    m_currentAddresses.clear();
    for (const NmcAdapterRecord& adapter : m_adapters) {
        if (IsUsableAdapter(&adapter)) {
            m_currentAddresses.insert(adapter.ipAddresses.front());
            // The count goes up per adapter while the set drops duplicates, so two adapters
            // sharing an address make the two totals differ.
            ++m_numberOfAddresses;
        }
    }
    // Loopback is added only alongside a usable adapter; with none, the count stays 0.
    if (m_numberOfAddresses != 0) {
        m_currentAddresses.insert(kNmcLoopbackAddress);
        ++m_numberOfAddresses;
    }
    // If the addresses go from {A, B} to {B, C}, added becomes {C} and removed becomes {A}.
    m_addedAddresses = Difference(m_currentAddresses, previous);
    m_removedAddresses = Difference(previous, m_currentAddresses);
    return 0;
}

void NmcAdaptersInfo::FreeAdapterInfo()
{
    NmcScopedLock lock(&m_sync);
    m_adapters.clear();
    m_numberOfAddresses = 0;
}

unsigned int NmcAdaptersInfo::GetNumberOfAddresses()
{
    NmcScopedLock lock(&m_sync);
    return m_numberOfAddresses;
}

// Indexes run over the usable adapters in list order, then loopback. With two usable adapters the
// count is 3: 0 and 1 are adapters, 2 is loopback. An adapter's text points into m_adapters, so it
// lasts only until the next Refresh or FreeAdapterInfo.
int NmcAdaptersInfo::GetAddressPointer(unsigned int index, const char** address, unsigned int* type)
{
    NmcScopedLock lock(&m_sync);
    if (address == nullptr || type == nullptr || index >= m_numberOfAddresses)
        return 0;
    // The range check above has already rejected a count of 0, so this subtraction can't wrap.
    if (index == m_numberOfAddresses - 1) {
        *address = kNmcLoopbackAddress;
        *type = 0;
        return 1;
    }
    unsigned int usable = 0;
    for (const NmcAdapterRecord& adapter : m_adapters) {
        if (!IsUsableAdapter(&adapter))
            continue;
        if (usable == index) {
            *address = adapter.ipAddresses.front().c_str();
            *type = adapter.type;
            return 1;
        }
        ++usable;
    }
    return 0;
}

int NmcAdaptersInfo::GetAddress(unsigned int index, std::string& address, unsigned int* type)
{
    NmcScopedLock lock(&m_sync);
    const char* text = nullptr;
    if (GetAddressPointer(index, &text, type) == 0)
        return 0;
    // Copied while the lock is still held, so the caller's string outlives a later Refresh.
    address = text;
    return 1;
}

int NmcAdaptersInfo::IsLocalAddress(const char* address)
{
    NmcScopedLock lock(&m_sync);
    if (address == nullptr)
        return 0;
    // Loopback is local even before the first Refresh or when no adapter is usable.
    if (std::strcmp(address, kNmcLoopbackAddress) == 0)
        return 1;
    for (const NmcAdapterRecord& adapter : m_adapters) {
        if (IsUsableAdapter(&adapter) && adapter.ipAddresses.front() == address)
            return 1;
    }
    return 0;
}

int NmcAdaptersInfo::IsLocalAddress(const wchar_t* address)
{
    NmcScopedLock lock(&m_sync);
    std::string text;
    if (address == nullptr || m_gStringUtil.ConvertFromUNICODE(0, text, address) < 0)
        return 0;
    return IsLocalAddress(text.c_str());
}

// Judges an adapter by its first address alone; PPP adapters are left out.
int NmcAdaptersInfo::IsUsableAdapter(const NmcAdapterRecord* adapter)
{
    if (adapter == nullptr || adapter->type == kNmcAdapterTypePPP || adapter->ipAddresses.empty())
        return 0;
    const std::string& address = adapter->ipAddresses.front();
    if (address.compare(0, std::strlen(kNmcNoAddress), kNmcNoAddress) == 0)
        return 0;
    const std::string head = address.substr(0, kAddressTextLength);
    return std::count(head.begin(), head.end(), '.') == 3 ? 1 : 0;
}

// Expects twelve hex digits without separators, in either case. Adapters that IsUsableAdapter
// rejects are searched too.
int NmcAdaptersInfo::IsOwnMacAddress(const wchar_t* macAddress)
{
    NmcScopedLock lock(&m_sync);
    std::string text;
    std::string lowered;
    if (macAddress == nullptr || m_gStringUtil.ConvertFromUNICODE(0, text, macAddress) < 0)
        return 0;
    m_gStringUtil.MakeLower(lowered, text.c_str());
    for (const NmcAdapterRecord& adapter : m_adapters) {
        // Guards the six fixed indexes below.
        if (adapter.hardwareAddress.size() != kMacAddressLength)
            continue;
        const std::vector<uint8_t>& a = adapter.hardwareAddress;
        std::string formatted;
        // Bytes 00 1A 2B 3C 4D 5E become "001a2b3c4d5e"; the zero padding keeps each byte two
        // digits wide.
        NmcFormat(formatted, "%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
        if (formatted == lowered)
            return 1;
    }
    return 0;
}

// Reports on the last successful Refresh, so the answer stays the same until another one succeeds
// or ClearAddresses runs.
int NmcAdaptersInfo::HasAddressChanges()
{
    NmcScopedLock lock(&m_sync);
    return !m_addedAddresses.empty() || !m_removedAddresses.empty() ? 1 : 0;
}

void NmcAdaptersInfo::GetCurrentAddresses(std::set<std::string>& addresses)
{
    NmcScopedLock lock(&m_sync);
    addresses = m_currentAddresses;
}

void NmcAdaptersInfo::GetAddedAddresses(std::set<std::string>& addresses)
{
    NmcScopedLock lock(&m_sync);
    addresses = m_addedAddresses;
}

void NmcAdaptersInfo::GetRemovedAddresses(std::set<std::string>& addresses)
{
    NmcScopedLock lock(&m_sync);
    addresses = m_removedAddresses;
}

unsigned int NmcAdaptersInfo::GetNumberOfCurrentAddresses()
{
    NmcScopedLock lock(&m_sync);
    return static_cast<unsigned int>(m_currentAddresses.size());
}

unsigned int NmcAdaptersInfo::GetNumberOfAddedAddresses()
{
    NmcScopedLock lock(&m_sync);
    return static_cast<unsigned int>(m_addedAddresses.size());
}

unsigned int NmcAdaptersInfo::GetNumberOfRemovedAddresses()
{
    NmcScopedLock lock(&m_sync);
    return static_cast<unsigned int>(m_removedAddresses.size());
}

// Forgets the comparison baseline, so the next successful Refresh reports every address as added.
// The adapter list and its count stay, and lookups by index keep working.
void NmcAdaptersInfo::ClearAddresses()
{
    NmcScopedLock lock(&m_sync);
    m_currentAddresses.clear();
    m_addedAddresses.clear();
    m_removedAddresses.clear();
}

void NmcAdaptersInfo::DebugPrint()
{
    NmcScopedLock lock(&m_sync);
    for (const NmcAdapterRecord& adapter : m_adapters) {
        m_gLog.Log(0, 0, "--------\n");
        m_gLog.Log(0, 0, "AdapterName = %s\n", adapter.name.c_str());
        m_gLog.Log(0, 0, "Description = %s\n", adapter.description.c_str());
        m_gLog.Log(0, 0, "Type = %d\n", static_cast<int>(adapter.type));
        m_gLog.Log(0, 0, "Address = ");
        for (uint8_t byte : adapter.hardwareAddress)
            m_gLog.Log(0, 0, "%02x:", byte);
        m_gLog.Log(0, 0, "\n");
        for (const std::string& address : adapter.ipAddresses)
            m_gLog.Log(0, 0, "ip address = %s\n", address.c_str());
    }
}
