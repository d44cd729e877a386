#ifndef NMC_CONTROL_GENA_TABLES_H
#define NMC_CONTROL_GENA_TABLES_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"
#include "NmcService.h"
#include "NmcString.h"
#include "NmcSync.h"
#include "NmcURL.h"

// The tables every GENA thread works on: one subscription record per device and
// service that a callback listens to, one callback record per registered
// application callback, and the queue of events waiting for their callbacks.
//
// Lock order, where several are held at once: the subscription manager's own lock
// or the event server's lock, then the subscription table, then the callback
// table, then the event queue. A subscription record's lock is a leaf: no other
// GENA lock is taken while it is held.

// State variable names ordered by their UTF-16 code units, as devices and callers
// of other platforms see them ordered.
struct NmcUTF16Less {
    bool operator()(const std::wstring& left, const std::wstring& right) const;
};

// The last accepted value of one variable and the SEQ of the NOTIFY that brought it.
struct NmcGENAPropertyValue {
    uint32_t m_seq;
    std::wstring m_value;
};

typedef std::map<std::wstring, NmcGENAPropertyValue, NmcUTF16Less> NmcGENAPropertyMap;

// One subscription. UUID and serviceID are set by the constructor only and read
// directly by the tables; every other field is read and written under the
// record's lock, except the active flag.
class NmcGENASubscribeInfo : public NmcSync {
public:
    enum nmcGENAState { eGENA_NEW = 0, eGENA_SUBSCRIBED = 1, eGENA_RESUBSCRIBE = 2 };

    NmcGENASubscribeInfo(const wchar_t* udn, const wchar_t* serviceId);
    ~NmcGENASubscribeInfo() override;

    // Callback URL := http://127.0.0.1 with this path; ResolveURLs sets its host and port.
    void SetCallbackPath(const wchar_t* path);
    // Takes the event subscription URL from the device's description and points the
    // callback URL at the local address that faces the device and the GENA port:
    // eSUCCESS; eERR_DEVICE_NOT_FOUND when the device manager does not know the
    // device, eERR_INVALID_LOCATION_TYPE for a device behind the remote-access
    // gateway (never subscribed), eERR_SERVICE_ID_NOT_FOUND. On failure the URLs
    // stay as they were.
    NmcOpStatus::nmcStatus ResolveURLs();

    // Null empties the SID.
    void SetSID(const wchar_t* sid);
    NmcString GetSID();
    // Seconds of the monotonic clock at which the next SUBSCRIBE or renewal is due;
    // 0 never.
    void SetRenewTime(int64_t seconds);
    int64_t GetRenewTime();
    NmcURL GetCallbackURL();
    NmcURL GetEventSubURL();
    void SetState(int state);
    int GetState();

    // *out := a new map with a copy of every stored value for "*", else of the one
    // value of that name when stored. 1.
    int GetValues(const wchar_t* name, boost::shared_ptr<NmcGENAPropertyMap>* out);
    // Stores the incoming values that are not stale and erases the stale ones from
    // incoming: a value is stale when the stored one of its name has an equal or
    // higher SEQ, unless its SEQ is 0 or 1 (a fresh subscription's initial event, a
    // counter that wrapped). 1.
    int MergeValues(NmcGENAPropertyMap* incoming);
    // A fresh subscription counts its SEQ from 0 again: the stored values stay, with
    // SEQ 0.
    void ResetSequenceNumbers();

    // While a fresh SUBSCRIBE is on its way, its initial NOTIFY may come before the
    // answer that tells us the SID. SetSubscribeInFlight(0) wakes the NOTIFYs that
    // wait for the SID.
    void SetSubscribeInFlight(int inFlight);
    int IsSubscribeInFlight();
    // Waits up to the time for the in-flight mark to clear; 1 when it is clear.
    int WaitSubscribeSettled(unsigned int milliseconds);

    // An inactive record is invisible to every lookup; it never becomes active again.
    int IsActive() const { return m_active.load(); }
    void Deactivate() { m_active.store(0); }

    const NmcString m_uuid;
    const NmcString m_serviceID;

private:
    NmcURL m_callbackURL;
    NmcURL m_eventSubURL;
    NmcString m_sid;
    int64_t m_renewTime;
    int m_state;
    boost::shared_ptr<NmcGENAPropertyMap> m_values;
    std::atomic<int> m_active;
    std::mutex m_flightMutex;  // guards m_inFlight; with m_flightSettled wakes the NOTIFYs that wait
    std::condition_variable m_flightSettled;
    bool m_inFlight;
};

class NmcGENASubscribeInfoTable : public NmcSync {
public:
    enum nmcFilter { eALL = 0, eACTIVE = 1, eINACTIVE = 2 };

    NmcGENASubscribeInfoTable();
    ~NmcGENASubscribeInfoTable() override;

    unsigned int GetCount(int filter);
    // 1 and the index-th record among those the filter passes; 0 past the end.
    int GetAt(unsigned int index, boost::shared_ptr<NmcGENASubscribeInfo>* out, int filter);
    // The first active record of the device and service (exact compare); 0 when none.
    int Find(const wchar_t* udn, const wchar_t* serviceId, boost::shared_ptr<NmcGENASubscribeInfo>* out);
    int Exists(const wchar_t* udn, const wchar_t* serviceId);
    // The first active record whose callback path is exactly this one.
    int FindByPath(const wchar_t* path, boost::shared_ptr<NmcGENASubscribeInfo>* out);
    // The request path as the HTTP server gives it, in UTF-8.
    int FindByPath(const char* path, boost::shared_ptr<NmcGENASubscribeInfo>* out);
    // Gives the record the next path "/callback<n>" and appends it: 1; 0 for a null
    // record or when an active record of the same device and service exists. A
    // path is never used twice in the life of the process.
    int Add(const boost::shared_ptr<NmcGENASubscribeInfo>& record);
    void RemoveInactive();
    // Every active subscribed record is to be cancelled and made afresh.
    void MarkResubscribe();
    void Clear();
    // Writes a separator line per record to the log.
    void Dump();

    using NmcSync::Lock;
    using NmcSync::Unlock;

private:
    std::vector<boost::shared_ptr<NmcGENASubscribeInfo> > m_records;  // guarded by m_sync
    // The next path number, never reset; guarded by m_sync.
    uint32_t m_pathCounter;
};

// The identity of one registration: the application's function and its context.
struct NmcGENACallbackKey {
    NmcServiceEventCallback m_function;
    void* m_context;

    bool operator==(const NmcGENACallbackKey& other) const
    {
        return m_function == other.m_function && m_context == other.m_context;
    }
};

// One registered callback: the variable it wants ("*" for all) of one
// subscription. The call counter is counted by the dispatcher only.
struct NmcGENACallbackInfo {
    NmcString m_name;
    boost::shared_ptr<NmcGENASubscribeInfo> m_subscription;
    NmcGENACallbackKey m_key;
    std::atomic<uint32_t> m_callCounter{0};
};

class NmcGENACallbackInfoTable : public NmcSync {
public:
    NmcGENACallbackInfoTable();
    ~NmcGENACallbackInfoTable() override;

    unsigned int GetCount();
    int GetAt(unsigned int index, boost::shared_ptr<NmcGENACallbackInfo>* out);
    // Like GetAt, but 1 only when the record's subscription has this callback path.
    int GetAtForPath(unsigned int index, const wchar_t* path, boost::shared_ptr<NmcGENACallbackInfo>* out);
    int Find(const NmcGENACallbackKey& key, boost::shared_ptr<NmcGENACallbackInfo>* out);
    int Exists(const NmcGENACallbackKey& key);
    // 0 for a null record or a key already held; else appends, 1.
    int Add(const boost::shared_ptr<NmcGENACallbackInfo>& record);
    // 1 when a record of the key was erased.
    int Remove(const NmcGENACallbackKey& key);
    // *count := the records whose subscription has this UUID and serviceID (texts
    // compared, not records); 0 for a null argument, else 1.
    int CountForService(const wchar_t* udn, const wchar_t* serviceId, unsigned int* count);
    void Clear();
    // Writes every record to the log.
    void Dump();

    using NmcSync::Lock;
    using NmcSync::Unlock;

private:
    std::vector<boost::shared_ptr<NmcGENACallbackInfo> > m_records;  // guarded by m_sync
};

// The values one callback is to receive.
struct NmcGENAEvent {
    boost::shared_ptr<NmcGENAPropertyMap> m_values;
    NmcGENACallbackKey m_key;
};

class NmcGENAEventQueue : public NmcSync {
public:
    NmcGENAEventQueue();
    ~NmcGENAEventQueue() override;

    int Push(const boost::shared_ptr<NmcGENAPropertyMap>& values, const NmcGENACallbackKey& key);
    unsigned int GetCount();
    // 1 and the event at the index (0 the oldest); 0 past the end.
    int GetAt(unsigned int index, boost::shared_ptr<NmcGENAEvent>* out);
    void PopFront();
    void PopFrontN(unsigned int count);
    void Clear();

private:
    std::vector<boost::shared_ptr<NmcGENAEvent> > m_events;  // guarded by m_sync
};

#endif
