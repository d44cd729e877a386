/*
 * Keeps the application's event callbacks attached to GENA subscriptions. RegisterEvent and
 * UnregisterEvent edit the callback and subscription tables and send no request; requests go out
 * from Maintain, which the thread's loop repeats and UnregisterAll runs once on its caller's
 * thread. A pass deactivates records without callbacks, cancels and removes these, then takes the
 * active ones through maintainActive. The SID, renew time and state on each record carry its
 * progress from one pass to the next. Until all four Set methods have supplied their objects,
 * registrations are refused and a pass does nothing.
 */
#include "control/NmcGENASubscribeThread.h"

#include <algorithm>
#include <chrono>

#include <boost/make_shared.hpp>

#include "NmcURL.h"
#include "control/NmcControlLimits.h"
#include "control/NmcGENAEventServer.h"

NmcGENASubscribeThread::NmcGENASubscribeThread() : m_woken(false) {}

NmcGENASubscribeThread::~NmcGENASubscribeThread()
{
    Stop();
}

// The shared pointers are set before the thread starts and while it does not run.
int NmcGENASubscribeThread::SetEventServer(const boost::shared_ptr<NmcGENAEventServer>& server)
{
    m_eventServer = server;
    return 1;
}

int NmcGENASubscribeThread::SetSubscribeInfoTable(const boost::shared_ptr<NmcGENASubscribeInfoTable>& table)
{
    m_subscribeInfoTable = table;
    return 1;
}

int NmcGENASubscribeThread::SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table)
{
    m_callbackInfoTable = table;
    return 1;
}

int NmcGENASubscribeThread::SetEventQueue(const boost::shared_ptr<NmcGENAEventQueue>& queue)
{
    m_eventQueue = queue;
    return 1;
}

bool NmcGENASubscribeThread::isWired() const
{
    return m_eventServer && m_subscribeInfoTable && m_callbackInfoTable && m_eventQueue;
}

NmcOpStatus::nmcStatus NmcGENASubscribeThread::RegisterEvent(const wchar_t* udn, const wchar_t* serviceId,
                                                             const wchar_t* name, const NmcGENACallbackKey* key,
                                                             NmcGENAKeyList* keys)
{
    NmcScopedLock guard(&m_sync);
    if (!isWired() || udn == nullptr || serviceId == nullptr || name == nullptr || key == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (m_callbackInfoTable->Exists(*key))
        return NmcOpStatus::eERR_GENA_CALLBACKFUNC_EXISTS;

    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    // Held from the lookup to the addition of both records, so that a pass's
    // deactivation scan sees either both or neither.
    m_subscribeInfoTable->Lock();
    boost::shared_ptr<NmcGENASubscribeInfo> subscription;
    // Find skips deactivated records, so a service whose old subscription still awaits
    // cancellation gets a new record with a callback path of its own.
    const bool fresh = !m_subscribeInfoTable->Find(udn, serviceId, &subscription);
    if (fresh)
        subscription = boost::make_shared<NmcGENASubscribeInfo>(udn, serviceId);
    boost::shared_ptr<NmcGENACallbackInfo> callback = boost::make_shared<NmcGENACallbackInfo>();
    callback->m_name = name;
    callback->m_subscription = subscription;
    callback->m_key = *key;
    // The callback goes in first: if it is refused, no subscription record is left in the table
    // without a listener.
    if (m_callbackInfoTable->Add(callback)) {
        if (keys != nullptr)
            keys->m_keys.push_back(*key);
        if (fresh && !m_subscribeInfoTable->Add(subscription))
            status = NmcOpStatus::eERR_GENA_SUBSCRIBEINFO_EXISTS;
    } else {
        status = NmcOpStatus::eERR_GENA_CALLBACKFUNC_EXISTS;
    }
    m_subscribeInfoTable->Unlock();

    // A callback that joins a running subscription gets the current values at once;
    // a new one gets them from the device's initial NOTIFY.
    if (status == NmcOpStatus::eSUCCESS && subscription->GetState() == NmcGENASubscribeInfo::eGENA_SUBSCRIBED) {
        boost::shared_ptr<NmcGENAPropertyMap> values;
        // GetValues hands out a copy, so values merged later do not alter what is queued here.
        subscription->GetValues(name, &values);
        if (!values->empty())
            (void)m_eventQueue->Push(values, *key);  // always 1
    }
    return status;
}

NmcOpStatus::nmcStatus NmcGENASubscribeThread::UnregisterEvent(const wchar_t* udn, const wchar_t* serviceId,
                                                               const NmcGENACallbackKey* key, NmcGENAKeyList* keys)
{
    NmcScopedLock guard(&m_sync);
    if (!isWired() || udn == nullptr || serviceId == nullptr || key == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The key alone selects the callback, since it can be registered only once across all
    // services. The subscription record stays until a pass counts no callbacks for it.
    if (!m_callbackInfoTable->Remove(*key))
        return NmcOpStatus::eERR_GENA_CALLBACKFUNC_DOES_NOT_EXIST;
    if (keys != nullptr)
        keys->m_keys.erase(std::remove(keys->m_keys.begin(), keys->m_keys.end(), *key), keys->m_keys.end());
    return NmcOpStatus::eSUCCESS;
}

int NmcGENASubscribeThread::UnregisterAll()
{
    if (!isWired())
        return 0;
    boost::shared_ptr<NmcGENACallbackInfo> callback;
    // Each removal moves the next callback to index 0, so the loop ends when the table is empty.
    // callback keeps the removed record alive, as the key passed below points into it.
    while (m_callbackInfoTable->GetAt(0, &callback)) {
        const NmcString udn = callback->m_subscription ? callback->m_subscription->m_uuid : NmcString();
        const NmcString serviceId = callback->m_subscription ? callback->m_subscription->m_serviceID : NmcString();
        // A record that another thread removed meanwhile is gone either way.
        (void)UnregisterEvent(udn.c_str(), serviceId.c_str(), &callback->m_key, nullptr);
    }
    Maintain();
    return 1;
}

int NmcGENASubscribeThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        // Stays set until WaitForWake consumes it, so a Wake during a pass is not lost and several
        // before the next wait count as one.
        m_woken = true;
    }
    m_wakeChanged.notify_all();
    return 1;
}

int NmcGENASubscribeThread::WaitForWake(unsigned int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wakeChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_woken || !IsRunning(); });
    // Only a real signal counts, and it is consumed.
    const bool woken = m_woken && IsRunning();
    if (woken)
        m_woken = false;
    return woken ? 1 : 0;
}

int NmcGENASubscribeThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        // Changed under the mutex of the wait: otherwise the thread could test IsRunning, miss the
        // notification and sleep out the whole interval.
        SetRunning(0);
    }
    m_wakeChanged.notify_all();
    return NmcThread::Stop();
}

int NmcGENASubscribeThread::Run()
{
    SetStarted();
    while (IsRunning()) {
        Maintain();
        // Marking sends nothing; the Maintain of the next turn cancels and remakes the marked
        // subscriptions.
        if (WaitForWake(kNmcGENAMaintainInterval))
            m_subscribeInfoTable->MarkResubscribe();
    }
    return 0;
}

void NmcGENASubscribeThread::unsubscribe(const boost::shared_ptr<NmcGENASubscribeInfo>& record)
{
    const NmcString sid = record->GetSID();
    if (sid.size() == 0)
        return;
    const NmcURL eventSubURL = record->GetEventSubURL();
    // The device lets a subscription it failed to cancel expire by itself.
    (void)m_client.Unsubscribe(&eventSubURL, &sid);
}

// The SID decides the kind of request: with one it renews, without one it subscribes. The state is
// left alone, so a failure shows only in the empty SID and the retry time.
void NmcGENASubscribeThread::subscribeOrRenew(const boost::shared_ptr<NmcGENASubscribeInfo>& record, int64_t now)
{
    const NmcString oldSID = record->GetSID();
    const NmcURL eventSubURL = record->GetEventSubURL();
    NmcString sid = oldSID;
    int64_t renew = 0;
    NmcOpStatus::nmcStatus status;
    if (oldSID.size() != 0) {
        status = m_client.Renew(&eventSubURL, &sid, &renew);
    } else {
        const NmcURL callbackURL = record->GetCallbackURL();
        // The device may send its initial NOTIFY before we have read the answer.
        record->SetSubscribeInFlight(1);
        status = m_client.Subscribe(&eventSubURL, &callbackURL, &sid, &renew);
    }
    if (status != NmcOpStatus::eSUCCESS) {
        record->SetRenewTime(now + kNmcGENARetrySeconds);
        // The empty SID turns the next attempt into a full SUBSCRIBE instead of another renewal.
        record->SetSID(nullptr);
    } else {
        // A fresh subscription counts its events from 0 again.
        if (sid.compare(oldSID.c_str()) != 0)
            record->ResetSequenceNumbers();
        record->SetSID(sid.c_str());
        record->SetRenewTime(renew);
    }
    // Cleared last, so that a thread released from WaitSubscribeSettled finds the new SID and
    // renew time, or the empty SID of a failure.
    record->SetSubscribeInFlight(0);
}

// Moves one record as far as it can go in this pass. The order of the state checks matters:
// eGENA_RESUBSCRIBE becomes eGENA_NEW, which becomes eGENA_SUBSCRIBED and due at once, so a single
// pass both cancels and resubscribes.
void NmcGENASubscribeThread::maintainActive(const boost::shared_ptr<NmcGENASubscribeInfo>& record)
{
    (void)m_eventServer->AddCallbackPath(record->GetCallbackURL().GetPath().c_str());  // always 1
    const int64_t now = NmcGENASubscribeClient::Now();
    const NmcOpStatus::nmcStatus resolved = record->ResolveURLs();
    if (resolved != NmcOpStatus::eSUCCESS) {
        // A search empties the device table while it runs: a subscription still
        // granted is kept, and only dropped once its renewal comes with the device
        // still unknown.
        const int64_t renew = record->GetRenewTime();
        if (resolved == NmcOpStatus::eERR_DEVICE_NOT_FOUND &&
            record->GetState() == NmcGENASubscribeInfo::eGENA_SUBSCRIBED && record->GetSID().size() != 0 &&
            (renew == 0 || now < renew))
            return;
        record->SetState(NmcGENASubscribeInfo::eGENA_NEW);
        return;
    }
    if (record->GetState() == NmcGENASubscribeInfo::eGENA_RESUBSCRIBE) {
        unsubscribe(record);
        record->SetState(NmcGENASubscribeInfo::eGENA_NEW);
    }
    if (record->GetState() == NmcGENASubscribeInfo::eGENA_NEW) {
        // A renew time of now makes the check below true at once, and without a SID it leads to
        // SUBSCRIBE. Now is never 0, so this cannot be read as never renew.
        record->SetRenewTime(now);
        record->SetSID(nullptr);
        record->SetState(NmcGENASubscribeInfo::eGENA_SUBSCRIBED);
    }
    const int64_t renew = record->GetRenewTime();
    // With a renew time of 500, a pass at 499 leaves the record alone and one at 500 or later
    // sends the request.
    if (renew != 0 && now >= renew)
        subscribeOrRenew(record, now);
}

void NmcGENASubscribeThread::Maintain()
{
    if (!isWired())
        return;
    boost::shared_ptr<NmcGENASubscribeInfo> record;
    // A registration holds the table lock across its two additions, so a callback
    // added meanwhile is either counted here or gets a record of its own.
    m_subscribeInfoTable->Lock();
    // eALL keeps the index steady while records turn inactive: with eACTIVE each deactivation
    // would shift the rest down and the next record would be skipped.
    for (unsigned int i = 0; m_subscribeInfoTable->GetAt(i, &record, NmcGENASubscribeInfoTable::eALL); ++i) {
        unsigned int count = 0;
        if (m_callbackInfoTable->CountForService(record->m_uuid.c_str(), record->m_serviceID.c_str(), &count) &&
            count == 0)
            record->Deactivate();
    }
    m_subscribeInfoTable->Unlock();

    for (unsigned int i = 0; m_subscribeInfoTable->GetAt(i, &record, NmcGENASubscribeInfoTable::eINACTIVE); ++i) {
        // A device that cannot be resolved gets no UNSUBSCRIBE, but the callback path is removed
        // either way.
        if (record->ResolveURLs() == NmcOpStatus::eSUCCESS)
            unsubscribe(record);
        (void)m_eventServer->RemoveCallbackPath(record->GetCallbackURL().GetPath().c_str());  // always 1
    }
    // Only after the loop above, which still needs the SID and the callback path of these records.
    m_subscribeInfoTable->RemoveInactive();

    for (unsigned int i = 0; m_subscribeInfoTable->GetAt(i, &record, NmcGENASubscribeInfoTable::eACTIVE); ++i)
        maintainActive(record);
}
