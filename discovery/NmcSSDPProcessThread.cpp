/*
 * Filters each queued SSDP packet by gateway mode, kind, target and header rules, then applies it
 * to the shared root-device table. Run calls ProcessStep, which calls DrainQueue when the interval
 * is over, which hands the packets one by one to HandlePacket. A byebye ends there with a removal;
 * anything else goes to HandleAlive, which refreshes a known device or fetches the description of
 * a new one. Before either, a packet of a sibling application on this PC gets its UDN and location
 * rewritten. The remembered rewrites have their own lock, while the UDN bases and the drain time
 * rely on being used by one thread.
 */
#include "discovery/NmcSSDPProcessThread.h"

#include <algorithm>

#include "NmcDeviceDescription.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcRootDevice.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcLocalDeviceResponder.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "foundation/NmcAdaptersInfo.h"
#include "platform/NmcClock.h"
#include "platform/NmcRegistry.h"
#include "platform/NmcWinsock.h"

namespace {

// What follows the UDN in the USN of a root-device message.
const wchar_t kRootDeviceSuffix[] = L"::upnp:rootdevice";
// The node part of a UDN: 12 hexadecimal digits at its end.
const size_t kNodeLength = 12;

// Drain times are compared and subtracted, which needs a clock that does not jump when the system
// time is set.
uint64_t Now()
{
    return NmcClock::Get()->MonotonicMilliseconds();
}

}  // namespace

// The first drain is due one full interval after construction. The UDN bases are read here because
// HandlePacket rereads them only for packets sent from this PC; a synthesized packet relies on the
// list read last.
NmcSSDPProcessThread::NmcSSDPProcessThread()
    : m_nextDrain(Now() + kNmcSSDPProcessIntervalMilliseconds), m_onThread(false)
{
    // Without a readable registry no application is registered on this PC, and the
    // list of their UDNs stays empty.
    (void)LoadLocalUDNBases();
}

NmcSSDPProcessThread::~NmcSSDPProcessThread()
{
    // The thread has to end here, while the queue, the loader and the lock that Run uses still
    // exist; by the time the base destructor runs they are gone.
    Stop();
}

void NmcSSDPProcessThread::SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue)
{
    m_queue = queue;
}

int NmcSSDPProcessThread::HandlePacket(const boost::shared_ptr<NmcSSDPPacket>& packet)
{
    if (!packet || !packet->text)
        return 0;
    // Tested before the parsing, as a packet of the wrong gateway mode needs no further work.
    // HandleAlive tests it once more after its fetch.
    if (!NmcGatewayConnectionManager::GetInstance()->IsConsistent(packet->locationType))
        return 0;
    NmcSSDPHeaderMap headers;
    if (!m_gStringUtil.ParseHTTPResponseHeader(packet->text->c_str(), nullptr, nullptr, nullptr, &headers))
        return 0;
    // Discovery keeps root-device announcements and root-device replies only.
    const bool notify = packet->kind == eSSDP_NOTIFY || packet->kind == eSSDP_SEARCH_NOTIFY;
    if (!notify && packet->kind != eSSDP_SEARCH_RESPONSE)
        return 0;
    // Announcements carry their target in NT, search replies in ST, so the header to compare
    // depends on the packet's kind.
    if (NmcSSDPMessageValidator::ValueOf(headers, notify ? "NT" : "ST") != kNmcSSDPRootDeviceTarget)
        return 0;
    if (!m_validator.IsValidMessage(headers, *packet))
        return 0;

    std::wstring UDN;
    if (m_gStringUtil.ConvertToUNICODE(0, UDN, NmcSSDPMessageValidator::ValueOf(headers, "USN").c_str()) < 0)
        return 0;
    // A USN of "uuid:1234::upnp:rootdevice" leaves "uuid:1234", the key used for the table and
    // both location lists. A USN without the suffix is kept whole.
    const size_t suffix = UDN.find(kRootDeviceSuffix);
    if (suffix != std::wstring::npos)
        UDN.erase(suffix);
    NmcURL location;
    location.Set(NmcSSDPMessageValidator::ValueOf(headers, "LOCATION").c_str(), 1);
    unsigned int maxAge = 0;
    m_gStringUtil.GetMaxAge(NmcSSDPMessageValidator::ValueOf(headers, "CACHE-CONTROL"), &maxAge);
    // Synthesized and remote-list answers have no sender; their devices stay until
    // they are removed.
    const bool synthesized = packet->sender.sin_addr.s_addr == 0;
    // This replaces whatever CACHE-CONTROL gave, so it has to come after GetMaxAge.
    if (synthesized)
        maxAge = kNmcRootDeviceNeverExpires;
    const bool byebye = NmcSSDPMessageValidator::ValueOf(headers, "NTS") == kNmcSSDPByebye;

    const std::string sender = NmcDottedAddress(packet->sender.sin_addr);
    // The addresses are read anew for each packet that gets this far, so an adapter that came up
    // or changed its address since the last packet is recognised.
    NmcAdaptersInfo adapters;
    adapters.Refresh();
    const bool fromThisPC = !synthesized && adapters.IsLocalAddress(sender.c_str());
    // A registry that cannot be read now keeps the list read last.
    if (fromThisPC)
        (void)LoadLocalUDNBases();
    // Only this PC can speak for the applications registered on it: a packet from
    // another host (the remote list included) that claims one of their UDNs is an
    // ordinary device, and can never send a fetch to a loopback port of its choosing.
    if ((fromThisPC || synthesized) && packet->locationType == eLOCATION_LOCAL)
        RedirectLocalDevice(packet, byebye, UDN, location);

    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    if (byebye) {
        // This comes before the early return because a device whose fetch timed out is on the
        // ignored list but not in the table. Its byebye clears the entry, so that its next
        // announcement is fetched again.
        NmcIgnoredLocationList::GetInstance()->RemoveByUDN(UDN.c_str());
        NmcString removed;
        if (!table->Remove(UDN.c_str(), &removed))
            return 0;
        // The remembered loopback location goes together with the device; the next announcement
        // then looks the description up afresh.
        RemoveLocalLocation(removed.c_str());
        return 1;
    }
    return HandleAlive(packet, headers, UDN, location, maxAge);
}

// UDN and location are both input and output. The order of the tests matters: the remembered pair
// is looked up even for a byebye, so that the byebye names the UDN the table holds, but a byebye
// never leads to a fetch.
void NmcSSDPProcessThread::RedirectLocalDevice(const boost::shared_ptr<NmcSSDPPacket>& packet, bool byebye,
                                               std::wstring& UDN, NmcURL& location)
{
    if (!IsLocalDeviceUDN(UDN) || FindLocalLocation(UDN, location) || byebye)
        return;
    // The application's own description on the loopback address: the first device
    // description of its HTTP server, whatever the announcing interface's path said.
    location.SetHostname(kNmcLoopbackAddress, 0);
    std::wstring path = location.GetPath().c_str();
    // Whatever follows the last dash is replaced: "/device-3.xml" becomes "/device-0.xml". A path
    // without a dash stays as announced.
    const size_t dash = path.rfind(L'-');
    if (dash != std::wstring::npos) {
        path.erase(dash + 1);
        path += L"0.xml";
        location.SetPath(path.c_str());
    }
    location.FormalizeValue();
    // Remembered only after a successful load, with the UDN that the description itself gives.
    // After a failed load the location still points at the loopback address, and the next
    // announcement tries the load again.
    if (LoadLocalDescription(location, UDN, packet->locationType))
        AddLocalLocation(UDN, location.GetValue().c_str());
}

// The cheap answers come first: a refresh of a known device, then the refusals for a full table or
// an ignored location. What is left costs a description fetch, during which this thread handles no
// other packet.
int NmcSSDPProcessThread::HandleAlive(const boost::shared_ptr<NmcSSDPPacket>& packet, const NmcSSDPHeaderMap& headers,
                                      const std::wstring& UDN, const NmcURL& location, uint32_t maxAge)
{
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    const NmcString locationText = location.GetValue();
    // Only an announcement on the search socket moves a device to its new location.
    const wchar_t* moved = packet->kind == eSSDP_SEARCH_NOTIFY ? locationText.c_str() : nullptr;
    NmcString known;
    if (table->Find(UDN.c_str(), moved, &known))
        return table->Refresh(known.c_str(), UDN.c_str(), maxAge, locationText.c_str(), packet);

    // A full table would refuse the device after its fetch.
    if (table->IsFull())
        return 0;
    NmcIgnoredLocationList* ignored = NmcIgnoredLocationList::GetInstance();
    // Looked up after the table, so a device already known is still refreshed when its location is
    // on the ignored list.
    if (ignored->Contains(locationText.c_str()))
        return 0;
    boost::shared_ptr<NmcRootDevice> root(new NmcRootDevice());
    const NmcOpStatus::nmcStatus status = NmcDeviceManagerImpl::GetInstance()->MakeRootDevice(
        location, packet->locationType, UDN.c_str(), packet->responseTime, root);
    // Only a connect timeout puts the location on the ignored list. Any other failure just drops
    // the packet, and the next announcement fetches again.
    if (status != NmcOpStatus::eSUCCESS) {
        // An unreachable host would cost a connect timeout at every announcement.
        if (status == NmcOpStatus::eERR_SOCK_CONNECT_TIMEOUT)
            ignored->Add(locationText.c_str(), UDN.c_str(),
                         NmcSSDPMessageValidator::ValueOf(headers, "X-AV-SERVER-INFO").c_str(), packet->text->c_str());
        return 0;
    }
    // The gateway mode may have changed during the fetch.
    if (!NmcGatewayConnectionManager::GetInstance()->IsConsistent(packet->locationType))
        return 0;
    table->AddRootDevice(maxAge, &location, UDN.c_str(), root, packet);
    return 1;
}

unsigned int NmcSSDPProcessThread::DrainQueue()
{
    unsigned int handled = 0;
    if (!m_queue)
        return 0;
    // A stop ends the thread's drain between two packets; a test calling this in the
    // thread's place drains the whole queue.
    while (!m_onThread.load() || IsRunning()) {
        // The size is read anew on each pass, so packets that arrive while others are handled
        // belong to the same drain.
        if (m_queue->GetSize() == 0)
            break;
        boost::shared_ptr<NmcSSDPPacket> packet;
        if (m_queue->GetFront(0, packet))
            HandlePacket(packet);
        // Popped whatever HandlePacket returned, and also when GetFront gave nothing, so the loop
        // always moves on. The count therefore includes dropped packets.
        m_queue->PopFront(1);
        ++handled;
    }
    return handled;
}

// With the next drain due at 5000 and the clock at 4800 it returns 200 and handles nothing.
unsigned int NmcSSDPProcessThread::ProcessStep()
{
    const uint64_t now = Now();
    if (now < m_nextDrain)
        return static_cast<unsigned int>(m_nextDrain - now);
    DrainQueue();
    // The clock is read again because a drain with fetches can take long; the interval runs from
    // the end of the drain, not from its start.
    m_nextDrain = Now() + kNmcSSDPProcessIntervalMilliseconds;
    return kNmcSSDPProcessIntervalMilliseconds;
}

int NmcSSDPProcessThread::Run()
{
    // From here on DrainQueue obeys a stop request; it has to be set before the first ProcessStep.
    m_onThread = true;
    SetStarted();
    m_nextDrain = Now() + kNmcSSDPProcessIntervalMilliseconds;
    while (IsRunning()) {
        const unsigned int wait = ProcessStep();
        // A stop may have arrived during the drain; testing again avoids one more sleep before the
        // loop ends.
        if (IsRunning())
            SleepSlice(wait);
    }
    m_onThread = false;
    return 1;
}

NmcOpStatus::nmcStatus NmcSSDPProcessThread::LoadLocalUDNBases()
{
    NmcRegistryKey applications;
    std::string applicationsPath;
    if (!NmcOpenLocalApplicationsKey(applications, &applicationsPath))
        return NmcOpStatus::eERR_REGISTRY_OPEN;
    // Cleared only once the key is open, which is what keeps the old bases when the open fails. A
    // failed enumeration after this point leaves the list empty.
    m_localUDNBases.clear();
    std::vector<std::string> names;
    if (!applications.EnumSubkeys(names))
        return NmcOpStatus::eERR_REGISTRY;
    for (const std::string& name : names) {
        NmcRegistryKey upnp;
        std::string base;
        std::wstring wide;
        // An application whose key, value or text conversion fails is passed over, and the others
        // are still listed. The "uuid:" in front makes a base comparable with the UDN taken from a
        // USN.
        if (upnp.Open(NmcLocalUPnPKeyPath(applicationsPath, name)) &&
            upnp.QueryString(kNmcLocalUDNBaseValue, kNmcLocalUDNBaseBytes, base) &&
            m_gStringUtil.ConvertToUNICODE(0, wide, base.c_str()) >= 0)
            m_localUDNBases.push_back(L"uuid:" + wide);
    }
    return NmcOpStatus::eSUCCESS;
}

int NmcSSDPProcessThread::IsLocalDeviceUDN(const std::wstring& UDN)
{
    NmcAdaptersInfo adapters;
    bool refreshed = false;
    for (const std::wstring& base : m_localUDNBases) {
        const size_t dash = base.rfind(L'-');
        if (dash == std::wstring::npos)
            continue;
        // The prefix includes the last dash: the base "uuid:aa-bb-00" compares "uuid:aa-bb-", and
        // the UDN "uuid:aa-bb-0123456789ab" leaves the node "0123456789ab".
        const size_t prefix = dash + 1;
        if (UDN.size() < prefix || UDN.compare(0, prefix, base, 0, prefix) != 0)
            continue;
        const std::wstring node = UDN.substr(prefix);
        if (node == kNmcLocalMakerNode)
            return 1;
        // The adapters are read at most once per call, and only when a prefix matched and the
        // maker's node did not.
        if (!refreshed) {
            adapters.Refresh();
            refreshed = true;
        }
        if (adapters.IsOwnMacAddress(node.c_str()))
            return 1;
    }
    return 0;
}

int NmcSSDPProcessThread::FindLocalLocation(std::wstring& UDN, NmcURL& location)
{
    // A UDN of 12 characters or fewer would leave no prefix to compare, and an empty prefix would
    // match every remembered device.
    if (UDN.size() <= kNodeLength)
        return 0;
    // For "uuid:" plus a 36-character UUID, 41 characters in all, the first 29 are compared. The
    // first match in the order of finding wins.
    const size_t shared = UDN.size() - kNodeLength;
    NmcString found;
    {
        std::lock_guard<std::mutex> lock(m_localLocationsLock);
        const auto entry = std::find_if(m_localLocations.begin(), m_localLocations.end(),
                                        [&UDN, shared](const LocalLocation& local) {
                                            return local.UDN.size() >= shared && local.UDN.compare(0, shared, UDN, 0, shared) == 0;
                                        });
        if (entry == m_localLocations.end())
            return 0;
        // Both texts are copied under the lock, as another thread may clear the list and end the
        // entry's life once it is released.
        UDN = entry->UDN;
        found = entry->location;
    }
    location.Set(found.c_str(), 1);
    return 1;
}

int NmcSSDPProcessThread::LoadLocalDescription(const NmcURL& location, std::wstring& UDN,
                                               NmcDeviceLocationType locationType)
{
    boost::shared_ptr<NmcRootDevice> root(new NmcRootDevice());
    NmcDeviceDescription device;
    NmcString found;
    // Each step needs the one before it, and UDN is written only after all three succeed.
    if (m_descriptionLoader.Load(&location, locationType, nullptr, root) != NmcOpStatus::eSUCCESS ||
        root->GetRootDeviceDescription(&device) != NmcOpStatus::eSUCCESS ||
        device.GetUDN(&found) != NmcOpStatus::eSUCCESS)
        return 0;
    UDN = found.c_str();
    return 1;
}

int NmcSSDPProcessThread::AddLocalLocation(const std::wstring& UDN, const std::wstring& location)
{
    std::lock_guard<std::mutex> lock(m_localLocationsLock);
    // The search and the append share one lock, so two callers cannot both add the same UDN. The
    // location remembered first is kept.
    for (const LocalLocation& local : m_localLocations) {
        if (local.UDN == UDN)
            return 0;
    }
    m_localLocations.push_back(LocalLocation{UDN, NmcString(location.c_str())});
    return 1;
}

int NmcSSDPProcessThread::RemoveLocalLocation(const std::wstring& UDN)
{
    std::lock_guard<std::mutex> lock(m_localLocationsLock);
    const auto entry = std::find_if(m_localLocations.begin(), m_localLocations.end(),
                                    [&UDN](const LocalLocation& local) { return local.UDN == UDN; });
    if (entry == m_localLocations.end())
        return 0;
    // One erase is enough, because AddLocalLocation refuses a second entry with the same UDN.
    m_localLocations.erase(entry);
    return 1;
}

void NmcSSDPProcessThread::ClearLocalLocations()
{
    std::lock_guard<std::mutex> lock(m_localLocationsLock);
    m_localLocations.clear();
}

unsigned int NmcSSDPProcessThread::GetNumberOfLocalLocations()
{
    std::lock_guard<std::mutex> lock(m_localLocationsLock);
    return static_cast<unsigned int>(m_localLocations.size());
}
