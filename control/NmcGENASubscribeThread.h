#ifndef NMC_CONTROL_GENA_SUBSCRIBE_THREAD_H
#define NMC_CONTROL_GENA_SUBSCRIBE_THREAD_H

#include <condition_variable>
#include <mutex>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"
#include "NmcSync.h"
#include "control/NmcGENASubscribeClient.h"
#include "control/NmcGENATables.h"
#include "foundation/NmcThread.h"

class NmcGENAEventServer;

// The registrations one service object made, in the order it made them.
struct NmcGENAKeyList {
    std::vector<NmcGENACallbackKey> m_keys;
};

// The subscription manager: keeps every device service that a callback listens to
// subscribed. It adds and removes the application's callbacks, and every
// kNmcGENAMaintainInterval its thread makes one maintenance pass over the
// subscription table: it subscribes, renews, resubscribes and cancels, registers
// each subscription's callback path with the event server and drops subscriptions
// nobody listens to. A pass sends one request at a time and waits for its answer,
// so one unresponsive device delays the others' requests until its timeout.
//
// Locks: its own lock (m_sync) serialises registrations and removals; the pass
// does not take it. Then the subscription table, the callback table, the event
// queue; records are leaves. Requests go out with no GENA lock held.
class NmcGENASubscribeThread : public NmcThread, public NmcSync {
public:
    NmcGENASubscribeThread();
    ~NmcGENASubscribeThread() override;

    int SetEventServer(const boost::shared_ptr<NmcGENAEventServer>& server);
    int SetSubscribeInfoTable(const boost::shared_ptr<NmcGENASubscribeInfoTable>& table);
    int SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table);
    int SetEventQueue(const boost::shared_ptr<NmcGENAEventQueue>& queue);

    // Registers the key for the variable name ("*" for all) of the device's
    // service and appends it to keys: eSUCCESS; eERR_GENA_CALLBACKFUNC_EXISTS when
    // the key is registered already (for any service); eERR_GENA_SUBSCRIBEINFO_EXISTS
    // when the table refused the new subscription (the callback stays);
    // eERR_POINTER_IS_NULL when not wired or an argument is missing. A key that
    // joins a subscription already made gets its stored values at once.
    NmcOpStatus::nmcStatus RegisterEvent(const wchar_t* udn, const wchar_t* serviceId, const wchar_t* name,
                                         const NmcGENACallbackKey* key, NmcGENAKeyList* keys);
    // Removes the key's callback and every equal key of keys (when given):
    // eSUCCESS; eERR_GENA_CALLBACKFUNC_DOES_NOT_EXIST; eERR_POINTER_IS_NULL. The
    // next pass cancels a subscription left without callbacks.
    NmcOpStatus::nmcStatus UnregisterEvent(const wchar_t* udn, const wchar_t* serviceId, const NmcGENACallbackKey* key,
                                           NmcGENAKeyList* keys);
    // Removes every callback, then makes one pass on the calling thread, which
    // sends UNSUBSCRIBE for every subscription still known; 0 when not wired.
    int UnregisterAll();
    // Every subscription is cancelled and made afresh at the next wake; 1.
    int Wake();

    int Run() override;
    // Also cuts the wait between passes short.
    int Stop() override;
    // One maintenance pass.
    void Maintain();
    // Waits up to the time for Wake: 1 woken, 0 at the time or when stopping.
    int WaitForWake(unsigned int milliseconds);

private:
    bool isWired() const;
    void unsubscribe(const boost::shared_ptr<NmcGENASubscribeInfo>& record);
    void subscribeOrRenew(const boost::shared_ptr<NmcGENASubscribeInfo>& record, int64_t now);
    void maintainActive(const boost::shared_ptr<NmcGENASubscribeInfo>& record);

    boost::shared_ptr<NmcGENAEventServer> m_eventServer;
    boost::shared_ptr<NmcGENASubscribeInfoTable> m_subscribeInfoTable;
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbackInfoTable;
    NmcGENASubscribeClient m_client;
    boost::shared_ptr<NmcGENAEventQueue> m_eventQueue;
    // The auto-reset wake event: guards m_woken; with m_wakeChanged wakes the thread
    // for Wake and for Stop.
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeChanged;
    bool m_woken;
};

#endif
