/*
 * Holds the shared state of GENA eventing: the subscription records and their table, the table of
 * registered callbacks and the queue of events waiting for delivery. A record gets its callback
 * path when the table adds it, its host, port and event URL from ResolveURLs, and its values from
 * MergeValues; callbacks point to their record, and events carry a callback's key. The records,
 * the tables and the queue have locks of their own, and tables take record locks while holding
 * theirs, so a record must not call into a table. Lookups return shared pointers, which stay valid
 * after a removal from the table.
 */
#include "control/NmcGENATables.h"

#include <algorithm>
#include <chrono>

#include <boost/make_shared.hpp>

#include "NmcDeviceDescription.h"
#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "control/NmcControlLimits.h"
#include "control/NmcGENADeviceDirectory.h"
#include "platform/NmcWideText.h"

namespace {

// A code point's rank in UTF-16 order: the surrogates that encode a supplementary
// character (D800 to DFFF) sort below E000 to FFFF.
uint32_t UTF16Rank(wchar_t c)
{
    const uint32_t point = static_cast<uint32_t>(c);
    // U+1F600 gives D800 + (F600 >> 10) = D83D, its high surrogate, and so sorts before U+FF01,
    // although its code point is higher.
    if (point >= 0x10000)
        return 0xD800 + ((point - 0x10000) >> 10);
    return point;
}

}  // namespace

bool NmcUTF16Less::operator()(const std::wstring& left, const std::wstring& right) const
{
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](wchar_t a, wchar_t b) {
                                            const uint32_t rankA = UTF16Rank(a);
                                            const uint32_t rankB = UTF16Rank(b);
                                            // Characters with the same high surrogate have equal
                                            // ranks; within such a block of 1024 the code point
                                            // order is also the order of the low surrogates. The
                                            // tie-break also means that only equal strings count
                                            // as equivalent.
                                            return rankA != rankB ? rankA < rankB : a < b;
                                        });
}

// A new record is active but has no SID and no callback path yet; NmcGENASubscribeInfoTable::Add
// assigns the path. The value map is created here because the other methods use it without a null
// check.
NmcGENASubscribeInfo::NmcGENASubscribeInfo(const wchar_t* udn, const wchar_t* serviceId)
    : m_uuid(udn),
      m_serviceID(serviceId),
      m_renewTime(0),
      m_state(eGENA_NEW),
      m_values(boost::make_shared<NmcGENAPropertyMap>()),
      m_active(1),
      m_inFlight(false)
{
}

NmcGENASubscribeInfo::~NmcGENASubscribeInfo() {}

void NmcGENASubscribeInfo::SetCallbackPath(const wchar_t* path)
{
    NmcScopedLock guard(&m_sync);
    // Gives the URL a complete form before the path goes in; ResolveURLs sets host and port later
    // and leaves the path as it is.
    m_callbackURL.Set(L"http://127.0.0.1/", 0);
    m_callbackURL.SetPath(path);
    m_callbackURL.FormalizeValue();
}

// Looks the device up afresh at each call, so a changed address or port reaches the next request.
// Every failure returns before a member is written, so the URLs of the last success remain.
NmcOpStatus::nmcStatus NmcGENASubscribeInfo::ResolveURLs()
{
    NmcScopedLock guard(&m_sync);
    const boost::shared_ptr<NmcGENADeviceDirectory> directory = NmcGENADeviceDirectory::Get();
    NmcDeviceDescription device;
    if (directory->GetDeviceDescriptionByID(m_uuid.c_str(), &device) != NmcOpStatus::eSUCCESS)
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    NmcDeviceLocationType locationType = eLOCATION_LOCAL;
    (void)device.GetLocationType(&locationType);  // always eSUCCESS
    if (locationType != eLOCATION_LOCAL)
        return NmcOpStatus::eERR_INVALID_LOCATION_TYPE;
    NmcURL eventSubURL;
    if (device.GetEventSubURLByServiceId(m_serviceID.c_str(), &eventSubURL) != NmcOpStatus::eSUCCESS)
        return NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND;
    m_eventSubURL = eventSubURL;

    NmcString address;
    (void)device.GetGENAServerIPAddress(address);  // always eSUCCESS
    unsigned short port = 0;
    if (directory->GetGENAServerPort(&port) != NmcOpStatus::eSUCCESS)
        port = 0;
    std::wstring portText;
    NmcFormat(portText, L"%u", static_cast<unsigned int>(port));
    m_callbackURL.SetHostname(address.c_str(), 0);
    // Port 0 (no event server) is refused by the URL and the old port stays; no
    // NOTIFY can reach us then anyway.
    m_callbackURL.SetPort(portText.c_str());
    m_callbackURL.FormalizeValue();
    return NmcOpStatus::eSUCCESS;
}

void NmcGENASubscribeInfo::SetSID(const wchar_t* sid)
{
    NmcScopedLock guard(&m_sync);
    // Null stands for no subscription; readers recognise it by the empty string.
    if (sid == nullptr)
        m_sid.erase();
    else
        m_sid = sid;
}

NmcString NmcGENASubscribeInfo::GetSID()
{
    NmcScopedLock guard(&m_sync);
    return m_sid;
}

void NmcGENASubscribeInfo::SetRenewTime(int64_t seconds)
{
    NmcScopedLock guard(&m_sync);
    m_renewTime = seconds;
}

int64_t NmcGENASubscribeInfo::GetRenewTime()
{
    NmcScopedLock guard(&m_sync);
    return m_renewTime;
}

NmcURL NmcGENASubscribeInfo::GetCallbackURL()
{
    NmcScopedLock guard(&m_sync);
    return m_callbackURL;
}

NmcURL NmcGENASubscribeInfo::GetEventSubURL()
{
    NmcScopedLock guard(&m_sync);
    return m_eventSubURL;
}

void NmcGENASubscribeInfo::SetState(int state)
{
    NmcScopedLock guard(&m_sync);
    m_state = state;
}

int NmcGENASubscribeInfo::GetState()
{
    NmcScopedLock guard(&m_sync);
    return m_state;
}

// Never hands out a null map: a null or unknown name gives an empty one. With Volume and Mute
// stored, "*" gives both and "Volume" just the one. The result is a copy, independent of later
// merges.
int NmcGENASubscribeInfo::GetValues(const wchar_t* name, boost::shared_ptr<NmcGENAPropertyMap>* out)
{
    NmcScopedLock guard(&m_sync);
    boost::shared_ptr<NmcGENAPropertyMap> values = boost::make_shared<NmcGENAPropertyMap>();
    if (name != nullptr && std::wstring(name) == L"*") {
        *values = *m_values;
    } else if (name != nullptr) {
        const NmcGENAPropertyMap::const_iterator found = m_values->find(name);
        if (found != m_values->end())
            values->insert(*found);
    }
    if (out != nullptr)
        *out = values;
    return 1;
}

// Stores the newer values and erases the outdated ones from incoming, so the caller is left with
// just those that were accepted. Names are judged one by one: with Volume stored at 7 and Mute at
// 3, an incoming 5 for both drops Volume and stores Mute.
int NmcGENASubscribeInfo::MergeValues(NmcGENAPropertyMap* incoming)
{
    NmcScopedLock guard(&m_sync);
    for (NmcGENAPropertyMap::iterator entry = incoming->begin(); entry != incoming->end();) {
        const uint32_t seq = entry->second.m_seq;
        const NmcGENAPropertyMap::iterator stored = m_values->find(entry->first);
        // 0 marks the initial event and 1 follows the largest number when the 32-bit counter
        // wraps, so both are taken whatever is stored. An equal number is a repeat and is dropped.
        if (stored != m_values->end() && seq != 0 && seq != 1 && stored->second.m_seq >= seq) {
            entry = incoming->erase(entry);
            continue;
        }
        (*m_values)[entry->first] = entry->second;
        ++entry;
    }
    return 1;
}

// Keeps the values but lets the events of a new subscription win: a value stored at 40 would
// otherwise reject event 2, as 40 >= 2.
void NmcGENASubscribeInfo::ResetSequenceNumbers()
{
    NmcScopedLock guard(&m_sync);
    for (NmcGENAPropertyMap::value_type& entry : *m_values)
        entry.second.m_seq = 0;
}

void NmcGENASubscribeInfo::SetSubscribeInFlight(int inFlight)
{
    {
        std::lock_guard<std::mutex> lock(m_flightMutex);
        m_inFlight = inFlight != 0;
    }
    m_flightSettled.notify_all();
}

int NmcGENASubscribeInfo::IsSubscribeInFlight()
{
    std::lock_guard<std::mutex> lock(m_flightMutex);
    return m_inFlight ? 1 : 0;
}

// Returns 1 at once when no SUBSCRIBE is under way, else 1 when it ends or 0 when the time is up.
// 1 does not mean success; that shows in the SID.
int NmcGENASubscribeInfo::WaitSubscribeSettled(unsigned int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_flightMutex);
    return m_flightSettled.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_inFlight; }) ? 1
                                                                                                                   : 0;
}

NmcGENASubscribeInfoTable::NmcGENASubscribeInfoTable() : m_pathCounter(0) {}

NmcGENASubscribeInfoTable::~NmcGENASubscribeInfoTable()
{
    Clear();
}

namespace {

bool Passes(const NmcGENASubscribeInfo& record, int filter)
{
    const int active = record.IsActive();
    return filter == NmcGENASubscribeInfoTable::eALL || (filter == NmcGENASubscribeInfoTable::eACTIVE && active) ||
           (filter == NmcGENASubscribeInfoTable::eINACTIVE && !active);
}

}  // namespace

unsigned int NmcGENASubscribeInfoTable::GetCount(int filter)
{
    NmcScopedLock guard(&m_sync);
    unsigned int count = 0;
    for (const boost::shared_ptr<NmcGENASubscribeInfo>& record : m_records) {
        if (record && Passes(*record, filter))
            ++count;
    }
    return count;
}

// index counts only records that pass the filter: with an active, an inactive and an active
// record, index 1 under eACTIVE gives the third. A record that changes state between two calls
// therefore shifts those behind it. The result 0 ends a caller's loop.
int NmcGENASubscribeInfoTable::GetAt(unsigned int index, boost::shared_ptr<NmcGENASubscribeInfo>* out, int filter)
{
    NmcScopedLock guard(&m_sync);
    unsigned int seen = 0;
    for (const boost::shared_ptr<NmcGENASubscribeInfo>& record : m_records) {
        if (!record || !Passes(*record, filter))
            continue;
        if (seen++ == index) {
            *out = record;
            return 1;
        }
    }
    return 0;
}

// Inactive records are passed over, so a service whose subscription is about to be cancelled
// counts as unknown and may be added again.
int NmcGENASubscribeInfoTable::Find(const wchar_t* udn, const wchar_t* serviceId,
                                    boost::shared_ptr<NmcGENASubscribeInfo>* out)
{
    if (udn == nullptr || serviceId == nullptr)
        return 0;
    NmcScopedLock guard(&m_sync);
    for (const boost::shared_ptr<NmcGENASubscribeInfo>& record : m_records) {
        if (record && record->IsActive() && record->m_uuid.compare(udn) == 0 &&
            record->m_serviceID.compare(serviceId) == 0) {
            if (out != nullptr)
                *out = record;
            return 1;
        }
    }
    return 0;
}

int NmcGENASubscribeInfoTable::Exists(const wchar_t* udn, const wchar_t* serviceId)
{
    return Find(udn, serviceId, nullptr);
}

// Deactivated records are not found, even while the table still holds them.
int NmcGENASubscribeInfoTable::FindByPath(const wchar_t* path, boost::shared_ptr<NmcGENASubscribeInfo>* out)
{
    if (path == nullptr)
        return 0;
    NmcScopedLock guard(&m_sync);
    for (const boost::shared_ptr<NmcGENASubscribeInfo>& record : m_records) {
        if (record && record->IsActive() && record->GetCallbackURL().GetPath().compare(path) == 0) {
            *out = record;
            return 1;
        }
    }
    return 0;
}

int NmcGENASubscribeInfoTable::FindByPath(const char* path, boost::shared_ptr<NmcGENASubscribeInfo>* out)
{
    std::wstring wide;
    if (path == nullptr || m_gStringUtil.ConvertToUNICODE(0, wide, path) < 0)
        return 0;
    return FindByPath(wide.c_str(), out);
}

int NmcGENASubscribeInfoTable::Add(const boost::shared_ptr<NmcGENASubscribeInfo>& record)
{
    if (!record)
        return 0;
    NmcScopedLock guard(&m_sync);
    // Exists takes m_sync again while it is held here, so the lock has to be re-entrant.
    if (Exists(record->m_uuid.c_str(), record->m_serviceID.c_str()))
        return 0;
    std::wstring path;
    // Removals and Clear do not turn the counter back: after /callback0 and /callback1 the next
    // path is /callback2 even if both records are gone, so a late NOTIFY for an old path does not
    // reach a new subscription.
    NmcFormat(path, L"/callback%u", static_cast<unsigned int>(m_pathCounter++));
    record->SetCallbackPath(path.c_str());
    m_records.push_back(record);
    return 1;
}

void NmcGENASubscribeInfoTable::RemoveInactive()
{
    NmcScopedLock guard(&m_sync);
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [](const boost::shared_ptr<NmcGENASubscribeInfo>& record) {
                                       return !record || !record->IsActive();
                                   }),
                    m_records.end());
}

void NmcGENASubscribeInfoTable::MarkResubscribe()
{
    NmcScopedLock guard(&m_sync);
    for (const boost::shared_ptr<NmcGENASubscribeInfo>& record : m_records) {
        // Records in eGENA_NEW are left out, since the next pass subscribes them afresh anyway.
        if (record && record->IsActive() && record->GetState() == NmcGENASubscribeInfo::eGENA_SUBSCRIBED)
            record->SetState(NmcGENASubscribeInfo::eGENA_RESUBSCRIBE);
    }
}

// Sends no UNSUBSCRIBE; the table just lets go of its records.
void NmcGENASubscribeInfoTable::Clear()
{
    NmcScopedLock guard(&m_sync);
    m_records.clear();
}

void NmcGENASubscribeInfoTable::Dump()
{
    NmcScopedLock guard(&m_sync);
    for (size_t i = 0; i < m_records.size(); ++i)
        m_gLog.wLog(0, 0, L"--------\n");
}

NmcGENACallbackInfoTable::NmcGENACallbackInfoTable() {}

NmcGENACallbackInfoTable::~NmcGENACallbackInfoTable()
{
    Clear();
}

unsigned int NmcGENACallbackInfoTable::GetCount()
{
    NmcScopedLock guard(&m_sync);
    return static_cast<unsigned int>(m_records.size());
}

// A removal moves later records down by one, which UnregisterAll relies on when it keeps asking
// for index 0.
int NmcGENACallbackInfoTable::GetAt(unsigned int index, boost::shared_ptr<NmcGENACallbackInfo>* out)
{
    NmcScopedLock guard(&m_sync);
    if (index >= m_records.size())
        return 0;
    *out = m_records[index];
    return 1;
}

// index counts all callbacks, not just those of the path, so 0 does not mean the end. With three
// callbacks and the second on another path, index 1 gives 0 and index 2 still gives 1; a caller
// has to walk up to GetCount.
int NmcGENACallbackInfoTable::GetAtForPath(unsigned int index, const wchar_t* path,
                                           boost::shared_ptr<NmcGENACallbackInfo>* out)
{
    NmcScopedLock guard(&m_sync);
    if (path == nullptr || index >= m_records.size() || !m_records[index]->m_subscription)
        return 0;
    if (m_records[index]->m_subscription->GetCallbackURL().GetPath().compare(path) != 0)
        return 0;
    *out = m_records[index];
    return 1;
}

int NmcGENACallbackInfoTable::Find(const NmcGENACallbackKey& key, boost::shared_ptr<NmcGENACallbackInfo>* out)
{
    NmcScopedLock guard(&m_sync);
    for (const boost::shared_ptr<NmcGENACallbackInfo>& record : m_records) {
        if (record->m_key == key) {
            if (out != nullptr)
                *out = record;
            return 1;
        }
    }
    return 0;
}

int NmcGENACallbackInfoTable::Exists(const NmcGENACallbackKey& key)
{
    return Find(key, nullptr);
}

int NmcGENACallbackInfoTable::Add(const boost::shared_ptr<NmcGENACallbackInfo>& record)
{
    if (!record)
        return 0;
    NmcScopedLock guard(&m_sync);
    if (Exists(record->m_key))
        return 0;
    m_records.push_back(record);
    return 1;
}

int NmcGENACallbackInfoTable::Remove(const NmcGENACallbackKey& key)
{
    NmcScopedLock guard(&m_sync);
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i]->m_key == key) {
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
            return 1;
        }
    }
    return 0;
}

// Result and count are separate: 1 with a count of 0 means nobody listens, while 0 means a null
// argument. IDs are compared rather than records, so a callback holding a different record for the
// same service still counts.
int NmcGENACallbackInfoTable::CountForService(const wchar_t* udn, const wchar_t* serviceId, unsigned int* count)
{
    if (udn == nullptr || serviceId == nullptr || count == nullptr)
        return 0;
    NmcScopedLock guard(&m_sync);
    *count = 0;
    for (const boost::shared_ptr<NmcGENACallbackInfo>& record : m_records) {
        if (record->m_subscription && record->m_subscription->m_uuid.compare(udn) == 0 &&
            record->m_subscription->m_serviceID.compare(serviceId) == 0)
            ++*count;
    }
    return 1;
}

void NmcGENACallbackInfoTable::Clear()
{
    NmcScopedLock guard(&m_sync);
    m_records.clear();
}

void NmcGENACallbackInfoTable::Dump()
{
    NmcScopedLock guard(&m_sync);
    for (const boost::shared_ptr<NmcGENACallbackInfo>& record : m_records) {
        const boost::shared_ptr<NmcGENASubscribeInfo>& subscription = record->m_subscription;
        const NmcString path = subscription ? subscription->GetCallbackURL().GetPath() : NmcString();
        m_gLog.wLog(0, 0, L"--------\n");
        m_gLog.wLog(0, 0, L"UUID            = %ls\n", subscription ? subscription->m_uuid.c_str() : L"");
        m_gLog.wLog(0, 0, L"serviceID       = %ls\n", subscription ? subscription->m_serviceID.c_str() : L"");
        m_gLog.wLog(0, 0, L"callbackURLPath = %ls\n", path.c_str());
        m_gLog.wLog(0, 0, L"propertyName    = %ls\n", record->m_name.c_str());
        m_gLog.wLog(0, 0, L"callbackFunc    = %p\n", reinterpret_cast<void*>(record->m_key.m_function));
        m_gLog.wLog(0, 0, L"context         = %p\n", record->m_key.m_context);
    }
}

NmcGENAEventQueue::NmcGENAEventQueue() {}

NmcGENAEventQueue::~NmcGENAEventQueue()
{
    Clear();
}

// The map is shared, not copied: one map can be queued for several callbacks, and a change after
// the push shows in each of those events.
int NmcGENAEventQueue::Push(const boost::shared_ptr<NmcGENAPropertyMap>& values, const NmcGENACallbackKey& key)
{
    boost::shared_ptr<NmcGENAEvent> event = boost::make_shared<NmcGENAEvent>();
    event->m_values = values;
    event->m_key = key;
    NmcScopedLock guard(&m_sync);
    m_events.push_back(event);
    return 1;
}

unsigned int NmcGENAEventQueue::GetCount()
{
    NmcScopedLock guard(&m_sync);
    return static_cast<unsigned int>(m_events.size());
}

// Leaves the event queued; taking it out is a separate call to PopFront or PopFrontN.
int NmcGENAEventQueue::GetAt(unsigned int index, boost::shared_ptr<NmcGENAEvent>* out)
{
    NmcScopedLock guard(&m_sync);
    if (index >= m_events.size())
        return 0;
    *out = m_events[index];
    return 1;
}

void NmcGENAEventQueue::PopFront()
{
    NmcScopedLock guard(&m_sync);
    if (!m_events.empty())
        m_events.erase(m_events.begin());
}

// Holds the lock throughout, so no other thread sees a partial removal. PopFront ignores an empty
// queue, so a count above the size just empties it.
void NmcGENAEventQueue::PopFrontN(unsigned int count)
{
    NmcScopedLock guard(&m_sync);
    for (unsigned int i = 0; i < count; ++i)
        PopFront();
}

// Events still queued are dropped undelivered.
void NmcGENAEventQueue::Clear()
{
    NmcScopedLock guard(&m_sync);
    m_events.clear();
}
