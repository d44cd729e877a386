/*
 * Runs device discovery: Initialize binds the two sockets and starts the engines and worker
 * threads, searches fill NmcRootDeviceTable, and the notification thread calls OnTimer, which
 * turns queued records into calls of the application's callback. m_state ties these together: it
 * says whether a search runs and whether device messages are delivered, and the notification
 * thread changes it as well as the callers. Calls that search, change the callback state or move a
 * port first take m_searchMutex through TakeSearch, which refuses instead of waiting. The query
 * methods need just m_initialized and read the table or the engines. StopAll undoes Initialize,
 * and ShutDown runs the removal of the whole library.
 */
#include "discovery/NmcDeviceManagerImpl.h"

#include <chrono>
#include <functional>
#include <thread>

#include <boost/make_shared.hpp>

#include "NmcDeviceDescription.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcICFSetting.h"
#include "NmcLog.h"
#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "NmcVendorHeaderValues.h"
#include "control/NmcGENAEventDispatcher.h"
#include "control/NmcGENAManager.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcLocalDeviceResponder.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcRootDeviceImpl.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "foundation/NmcAdaptersInfo.h"
#include "foundation/NmcLimits.h"
#include "foundation/NmcSingletonMembers.h"
#include "platform/NmcClock.h"
#include "transport/NmcICFPortThread.h"
#include "vendor/NmcRMAPSession.h"

namespace {

// Set while this thread runs the application's callback.
thread_local int t_inCallback = 0;

}  // namespace

template class NmcSingleton<NmcDeviceManagerImpl>;

// The engine pointers start null and stay so until Initialize. StopAll tests them, so destroying
// an instance that was never initialised, or whose Initialize failed early, skips the engines it
// never had.
NmcDeviceManagerImpl::NmcDeviceManagerImpl()
    : m_state(eIDLE),
      m_deadline(0),
      m_mx(kNmcSSDPDefaultMX),
      m_ssdp(nullptr),
      m_gena(nullptr),
      m_callbackContext(nullptr),
      m_callback(nullptr),
      m_gateway(nullptr),
      m_icf(nullptr),
      m_initialized(0)
{
}

// After RemoveInstance this is the second StopAll. The engine pointers are null by then, so the
// engines are not stopped twice.
NmcDeviceManagerImpl::~NmcDeviceManagerImpl()
{
    StopAll();
}

void NmcDeviceManagerImpl::RemoveInstance()
{
    NmcDeviceManagerImpl* self = GetExistingInstance();
    // The threads being stopped reach the instance through GetInstance (the SSDP
    // processing builds root devices with it), so they are stopped before the lock
    // is taken for the removal.
    if (self != nullptr)
        self->StopAll();
    NmcSingleton<NmcDeviceManagerImpl>::RemoveInstance();
}

void NmcDeviceManagerImpl::ShutDown()
{
    // The shut-down, one step a line, in order. The caller's removal lock is held
    // throughout, so that a second removal waits for this one; each step takes its
    // own singleton's lock, and no other library lock is held between steps.
    //
    // First, under no other singleton lock, the implementation: it stops its
    // threads (StopAll, which says their order; the firewall worker closes the
    // ports it opened when the setting asks) and is then destroyed under its own
    // lock. Its threads reach it through GetInstance, and the notification thread
    // may be running the application's callback, which may call
    // NmcDeviceManager::GetInstance: neither lock may be held while they stop. A
    // later step that stops a thread which may call GetInstance goes here too.
    //
    // Then the device manager's own singleton lock is taken and held to the end,
    // so that a GetInstance made meanwhile waits for the whole removal and then
    // starts afresh. Every thread still running (the engines' own, such as the RMAP
    // session's upkeep, which each removal stops) keeps away from the device
    // manager. Under it the engines go (the firewall worker before NmcICFSetting,
    // which it reads), then the gateway connection manager before the RMAP session,
    // through which it logs out of the gateway, then the device table and the
    // settings that every part reads, and last the device manager's object.
    struct NmcShutDownStep {
        void (*run)();
        // Run under the device manager's singleton lock; the steps without it come
        // first.
        bool underManagerLock;
    };
    static const NmcShutDownStep kSteps[] = {
        {&NmcDeviceManagerImpl::RemoveInstance, false},
        {&NmcLocalDeviceResponder::RemoveInstance, true},
        {&NmcICFPortThread::RemoveInstance, true},
        {&NmcICFSetting::RemoveInstance, true},
        {&NmcSSDPManager::RemoveInstance, true},
        {&NmcGENAManager::RemoveInstance, true},
        {&NmcGatewayConnectionManager::RemoveInstance, true},
        {&NmcRMAPSession::RemoveInstance, true},
        {&NmcRootDeviceTable::RemoveInstance, true},
        {&NmcAVVersion::RemoveInstance, true},
        {&NmcAVPhysicalUnitInfo::RemoveInstance, true},
        {&NmcInnerDevInfo::RemoveInstance, true},
        {&NmcIgnoredLocationList::RemoveInstance, true},
        {&NmcUserAgent::RemoveInstance, true},
        {&NmcDeviceManager::RemoveObject, true},
    };
    NmcCriticalSection& managerLock = NmcDeviceManager::m_syncSingleton;
    bool managerLocked = false;
    // The manager's lock is entered once, before the first step that asks for it, and kept to the
    // end. With the table as it stands, step one runs without it and the fourteen after it run
    // under it. A step marked false but placed after a marked one would still run under the lock,
    // so unlocked steps must stay in front.
    for (const NmcShutDownStep& step : kSteps) {
        if (step.underManagerLock && !managerLocked) {
            managerLock.Enter();
            managerLocked = true;
        }
        step.run();
    }
    // The lock is a static member, so it is still there after the last step has deleted the device
    // manager's object.
    if (managerLocked)
        managerLock.Leave();
}

// Answers for the calling thread: the counter is thread-local, and the event callback thread keeps
// its own mark. NmcDeviceManager::RemoveInstance uses it to turn away a callback of either kind.
int NmcDeviceManagerImpl::IsInCallback()
{
    return t_inCallback || NmcGENACallbackThread::IsInCallback();
}

// The clock for every search deadline in this class; deadlines are set and compared through it, so
// they stay comparable.
time_t NmcDeviceManagerImpl::Now() const
{
    return NmcClock::Get()->WallSeconds();
}

// Order matters throughout: sockets first, then the queue and its notification thread, then the
// engines that post to the queue, then the firewall worker, which needs the final port numbers.
// m_initialized is set last, because other methods use the engine pointers without a test once
// they see it set. After a failure the object is back in its stopped state and Initialize may be
// called again.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::Initialize(unsigned short msearchSourcePort,
                                                       unsigned short genaServerPort,
                                                       NmcDeviceManagerCallback callback, void* context)
{
    // Two threads may call at once. The second waits here for the first to finish and then gets
    // eERR_DM_INITIALIZED, or makes its own attempt if the first one failed.
    std::lock_guard<std::mutex> starting(m_initializeMutex);
    if (m_initialized.load())
        return NmcOpStatus::eERR_DM_INITIALIZED;
    // A port of the caller's is taken exactly; only the default steps upwards.
    const int stepGENA = genaServerPort == 0;
    // These flags are taken from the caller's value before the default replaces 0, since
    // afterwards a default port could not be told from a chosen one.
    const int stepSearch = msearchSourcePort == 0;
    unsigned short genaPort = stepGENA ? kNmcHTTPServerDefaultPort : genaServerPort;
    unsigned short searchPort = stepSearch ? kNmcSSDPDefaultSearchPort : msearchSourcePort;
    SOCKET genaSocket = INVALID_SOCKET;
    SOCKET searchSocket = INVALID_SOCKET;
    // Both sockets are bound before any thread starts, so a port that is taken costs no more than
    // closing them. The ports go in by address because stepping can change them.
    NmcOpStatus::nmcStatus status = m_winsock.MakeSocket(&genaSocket, 1, &genaPort, stepGENA, 1);
    if (status == NmcOpStatus::eSUCCESS)
        status = m_winsock.MakeSocket(&searchSocket, 0, &searchPort, stepSearch, 1);
    if (status != NmcOpStatus::eSUCCESS) {
        m_winsock.CloseSocket(&genaSocket);
        m_winsock.CloseSocket(&searchSocket);
        return status;
    }

    // An earlier run may have left its state and deadline behind. The queue is new too, so records
    // from that run cannot reach the new callback.
    m_state.store(eIDLE);
    m_deadline.store(0);
    m_queue.reset(new NmcNotificationQueue());
    // Set before the notification thread starts, so its first record already finds the callback.
    // The table, the address watcher, the firewall worker and the remote search share this one
    // queue with the thread.
    SetCallback(callback, context);
    NmcRootDeviceTable::GetInstance()->SetNotificationQueue(m_queue);
    m_notificationThread.SetQueue(m_queue);
    // The object itself is the context, which OnTimerTick casts back. Queue and tick function are
    // in place before Start, so the thread never runs without them.
    m_notificationThread.SetTickFunction(this, &NmcDeviceManagerImpl::OnTimerTick);
    m_notificationThread.Start();
    m_notificationThread.WaitForStarted(INFINITE);
    m_mx.store(kNmcSSDPDefaultMX);

    // From here on the engines own the sockets.
    m_ssdp = NmcSSDPManager::GetInstance();
    // The search socket has gone to the SSDP engine with this call, while the GENA socket has no
    // owner yet and is closed by hand on failure. StopAll copes with a start that got this far, as
    // m_gena and m_icf are still null.
    if (!m_ssdp->Start(searchSocket, searchPort)) {
        m_winsock.CloseSocket(&genaSocket);
        m_gLog.Log(0, 0, "NmcDeviceManager::Initialize: the M-SEARCH socket cannot be set up\n");
        StopAll();
        return NmcOpStatus::eERR_SOCK_INIT;
    }
    m_gena = NmcGENAManager::GetInstance();
    // Two TCP sockets may bind one port until one of them listens, so a port found
    // free can still be taken by another process's listener first; the default port
    // then steps on.
    unsigned int attempts = 1;
    // Each round stops the engine and binds the next port. attempts starts at 1 and is compared
    // before it grows, so Start is called at most kNmcGENAListenAttempts times: with a limit of 3,
    // the failed starts compare 1, 2 and 3, and the third gives up.
    while (!m_gena->Start(genaSocket, genaPort)) {
        m_gena->Stop();
        // Past 65535 the unsigned short wraps to 0, which the test below takes as having run out
        // of ports. A port chosen by the caller gives up at the first failure, before the counter
        // is looked at.
        ++genaPort;
        if (!stepGENA || attempts++ == kNmcGENAListenAttempts || genaPort == 0 ||
            m_winsock.MakeSocket(&genaSocket, 1, &genaPort, 1, 1) != NmcOpStatus::eSUCCESS) {
            m_gLog.Log(0, 0, "NmcDeviceManager::Initialize: the GENA event server cannot listen\n");
            StopAll();
            // The stopped SSDP engine still holds the M-SEARCH socket, which only its
            // removal closes; a later Initialize must find both ports free.
            NmcSSDPManager::RemoveInstance();
            NmcGENAManager::RemoveInstance();
            return NmcOpStatus::eERR_SOCK_FAILED;
        }
    }

    // A firewall that cannot be changed is reported through message 6 and does not
    // keep the library from running.
    m_icf = NmcICFPortThread::GetInstance();
    // The ports really in use, genaPort possibly stepped, so this has to follow the loop above.
    m_icf->SetSSDPUnicastPort(searchPort);
    m_icf->SetGENAPort(genaPort);
    m_icf->SetNotificationQueue(m_queue);
    m_icf->Start();

    m_addressWatcher.SetNotificationQueue(m_queue);
    m_addressWatcher.Start();
    m_addressWatcher.WaitForStarted(INFINITE);

    m_gateway = NmcGatewayConnectionManager::GetInstance();
    (void)m_gateway->SetMode(NmcGatewayConnectionManager::eNORMAL);  // always eSUCCESS
    // Called to have the session exist before the login that uses it is installed; the pointer is
    // not needed.
    NmcRMAPSession::GetInstance();
    NmcGatewayLogin::Replace(boost::make_shared<NmcRMAPGatewayLogin>());
    // Opens the public methods. Until now they have answered eERR_DM_NOT_INITIALIZED, so none
    // could meet a null m_ssdp, m_gena or m_gateway.
    m_initialized.store(1);
    return NmcOpStatus::eSUCCESS;
}

// Stops the producers first and the notification thread, which handles their records, after them.
// It serves three callers: a failed Initialize, RemoveInstance and the destructor. It must not run
// on one of the threads it stops, since it waits for them, nor under a singleton lock those
// threads may need. Setting the pointers to null at the end makes a repeated call harmless for the
// engines.
void NmcDeviceManagerImpl::StopAll()
{
    m_addressWatcher.Stop();
    if (m_icf != nullptr) {
        m_icf->Stop();
        int closeAtShutdown = 0;
        // The ports are closed here after the worker has stopped, so it cannot open them again.
        // They stay open when the setting cannot be read or does not ask for closing.
        if (NmcICFSetting::GetInstance()->IsEnabled(&closeAtShutdown) == NmcOpStatus::eSUCCESS && closeAtShutdown)
            m_icf->ClosePorts();
    }
    if (m_gena != nullptr) {
        m_gena->Stop();
        m_gena->UnregisterAll();
    }
    // The remote search feeds the SSDP queue and waits on it; it ends before the
    // engine does.
    m_remoteSearch.Stop();
    if (m_ssdp != nullptr)
        m_ssdp->Stop();
    // Stopped before the table is cleared, because a tick reads the table and removes devices from
    // it.
    m_notificationThread.Stop();
    NmcRootDeviceTable::GetInstance()->Clear();
    m_icf = nullptr;
    m_gena = nullptr;
    m_ssdp = nullptr;
    m_gateway = nullptr;
    m_initialized.store(0);
}

// On eSUCCESS the caller holds m_searchMutex and must call ReleaseSearch on every path; on an
// error it holds nothing. The lock is only tried, so a rival call returns eERR_EXCLUDED at once
// instead of blocking the application. A synchronous search holds the mutex to its end, so calls
// made during it are refused this way.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::TakeSearch(bool reportSearches)
{
    if (!m_searchMutex.try_lock())
        return NmcOpStatus::eERR_EXCLUDED;
    // An asynchronous search gives the mutex back as soon as it is started, so m_state alone shows
    // that it still runs. Callers that may act during a search, such as cancelling it, pass false.
    if (reportSearches) {
        const uint32_t state = m_state.load();
        if (state == eSYNC_SEARCHING || state == eASYNC_SEARCHING) {
            m_searchMutex.unlock();
            return state == eSYNC_SEARCHING ? NmcOpStatus::eERR_SYNCSEARCHING : NmcOpStatus::eERR_ASYNCSEARCHING;
        }
    }
    return NmcOpStatus::eSUCCESS;
}

// Stop ends a former run before the thread object is used again, and the queue is set before Start
// so that the new run has somewhere to report. The caller holds m_searchMutex, so two restarts
// cannot overlap.
void NmcDeviceManagerImpl::StartRemoteSearch()
{
    m_remoteSearch.Stop();
    m_remoteSearch.SetNotificationQueue(m_queue);
    m_remoteSearch.Start();
}

// Clears the table, searches remotely and then locally as the flags ask, and counts what the table
// holds afterwards. m_searchMutex is held for the whole time.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::SyncGetDeviceList(unsigned int* count, int flags)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus busy = TakeSearch(true);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    table->Clear();
    // While this state is set, HandleNotification passes over added and removed devices, so the
    // caller learns of them from the count and the table. The former state is idle, delivering or
    // suspended, since TakeSearch refused the searching ones, and it is put back at the end.
    const uint32_t saved = m_state.exchange(eSYNC_SEARCHING);
    if (flags & NmcDeviceManager::eSEARCH_REMOTE) {
        StartRemoteSearch();
        // The end of the remote search is not enough: its finds go through the SSDP queue. Without
        // the second wait, devices still in that queue would be missing from the count.
        m_remoteSearch.Wait(INFINITE);
        m_ssdp->WaitUntilQueueEmpty();
    }
    if (flags & NmcDeviceManager::eSEARCH_LOCAL)
        m_ssdp->Search(m_mx.load(), 1);
    *count = table->GetCount();
    m_state.store(saved);
    ReleaseSearch();
    return NmcOpStatus::eSUCCESS;
}

// Starts the search and returns; the end is found by OnTimer, which compares m_deadline with the
// clock, switches to delivering and sends eCALLBACK_SEARCH_COMPLETE.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::AsyncGetDeviceList(NmcDeviceManagerCallback callback, void* context,
                                                               int flags)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    const NmcOpStatus::nmcStatus busy = TakeSearch(true);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    NmcRootDeviceTable::GetInstance()->Clear();
    // Cleared before the state changes. OnTimer reads 0 as "no deadline yet"; a past deadline left
    // by the last search would otherwise end this one at its next tick.
    m_deadline.store(0);
    m_state.store(eASYNC_SEARCHING);
    SetCallback(callback, context);
    if (flags & NmcDeviceManager::eSEARCH_REMOTE) {
        unsigned int timeout = 0;
        (void)m_gateway->GetGatewayConnectTimeout(&timeout);  // fails only for a null pointer
        // The gateway's connect timeout plus one second: a timeout of 30 gives now + 31. It is set
        // before the remote search starts, so that search never runs without a limit.
        m_deadline.store(Now() + static_cast<time_t>(timeout) + 1);
        StartRemoteSearch();
        m_remoteSearch.WaitForStarted(INFINITE);
    }
    if (flags & NmcDeviceManager::eSEARCH_LOCAL) {
        // Read once, so the search and its deadline use the same value even if m_mx changes in
        // between. The margin leaves time for answers sent at the last moment: with an mx of 3 the
        // search ends at now + 3 + kNmcSearchEndMarginSeconds. When both kinds are asked for, this
        // deadline replaces the remote one.
        const unsigned int mx = m_mx.load();
        m_ssdp->Search(mx, 0);
        m_deadline.store(Now() + static_cast<time_t>(mx) + kNmcSearchEndMarginSeconds);
    }
    ReleaseSearch();
    return NmcOpStatus::eSUCCESS;
}

// Stops nothing by itself; it moves the deadline to now. OnTimer accepts a deadline equal to the
// clock, so the application still gets eCALLBACK_SEARCH_COMPLETE with eSUCCESS, just as for a
// search that ran its time.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::CancelAsyncGetDeviceList()
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    const NmcOpStatus::nmcStatus busy = TakeSearch(false);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_NOT_ASYNCSEARCHING;
    if (m_state.load() == eASYNC_SEARCHING) {
        // The search ends at the next tick of the notification thread.
        m_deadline.store(Now());
        status = NmcOpStatus::eSUCCESS;
    }
    ReleaseSearch();
    return status;
}

// Works from the delivering state alone; idle or searching gives eERR_NOT_NOTIFYING. While
// suspended, added and removed devices are not reported, but network changes, remote search
// results and firewall results still are, since HandleNotification sends those in any state.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::SuspendCallback()
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    const NmcOpStatus::nmcStatus busy = TakeSearch(false);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    uint32_t expected = eDELIVERING;
    // Compared and changed in one step because the notification thread moves m_state from
    // searching to delivering without taking m_searchMutex. A separate test and store could
    // overwrite that change.
    const bool changed = m_state.compare_exchange_strong(expected, eSUSPENDED);
    ReleaseSearch();
    return changed ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_NOT_NOTIFYING;
}

// The reverse of SuspendCallback, and valid from the suspended state alone. Devices that came or
// went meanwhile are not reported afterwards; the application can read them from the table.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::ResumeCallback()
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    const NmcOpStatus::nmcStatus busy = TakeSearch(false);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    uint32_t expected = eSUSPENDED;
    const bool changed = m_state.compare_exchange_strong(expected, eDELIVERING);
    ReleaseSearch();
    return changed ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_NOT_SUSPENDED;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::SetCallbackFunc(NmcDeviceManagerCallback callback, void* context)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    const NmcOpStatus::nmcStatus busy = TakeSearch(false);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    // Starts delivery from any state, so it also lifts a suspension. It is allowed during an
    // asynchronous search, which then no longer counts as running: OnTimer sends no
    // eCALLBACK_SEARCH_COMPLETE for it.
    m_state.store(eDELIVERING);
    SetCallback(callback, context);
    ReleaseSearch();
    return NmcOpStatus::eSUCCESS;
}

// Refreshes the local devices without clearing the table, so known ones stay available meanwhile.
// It takes no callback of its own and therefore requires that one is already set. Both refusals
// fall through to ReleaseSearch at the end.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::AsyncGetNewLocalDeviceList()
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    const NmcOpStatus::nmcStatus busy = TakeSearch(true);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    NmcGatewayConnectionManager::nmcMode mode = NmcGatewayConnectionManager::eNORMAL;
    if (!HasCallback()) {
        status = NmcOpStatus::eERR_GETDEVICELIST_CALLBACKFUNC_DOES_NOT_EXIST;
    } else if (m_gateway->GetMode(&mode) == NmcOpStatus::eSUCCESS && mode == NmcGatewayConnectionManager::eMOBILE) {
        status = NmcOpStatus::eERR_MODE_IS_MOBILE;
    } else {
        // Gives the devices already known this long to be renewed; those that are not are dropped
        // by RemoveExpired in OnTimer.
        NmcRootDeviceTable::GetInstance()->ResetExpiry(kNmcRefreshExpirySeconds);
        m_deadline.store(0);
        m_state.store(eASYNC_SEARCHING);
        const unsigned int mx = m_mx.load();
        m_ssdp->Search(mx, 0);
        m_deadline.store(Now() + static_cast<time_t>(mx) + kNmcSearchEndMarginSeconds);
    }
    ReleaseSearch();
    return status;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetNumberOfRootDevices(unsigned int* count)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = NmcRootDeviceTable::GetInstance()->GetCount();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetRootDeviceByID(const wchar_t* udn, NmcRootDevice* rootDevice)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (udn == nullptr || rootDevice == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The shared pointer keeps the device alive while it is copied, even if the notification
    // thread removes it from the table at that moment. The caller gets a copy that later changes
    // to the table do not replace.
    boost::shared_ptr<NmcRootDevice> found;
    if (!NmcRootDeviceTable::GetInstance()->GetRootDeviceByUDN(udn, found) || !found)
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    *rootDevice = *found;
    return NmcOpStatus::eSUCCESS;
}

// The table can change between calls, so an index below a count fetched earlier may still give
// eERR_INVALID_INDEX.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetRootDeviceByIndex(unsigned int index, NmcRootDevice* rootDevice)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (rootDevice == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    boost::shared_ptr<NmcRootDevice> found;
    if (!NmcRootDeviceTable::GetInstance()->GetRootDeviceByIndex(index, found) || !found)
        return NmcOpStatus::eERR_INVALID_INDEX;
    *rootDevice = *found;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetRootDeviceIncludingSpecifiedDeviceType(unsigned int* number,
                                                                                     const wchar_t* deviceType,
                                                                                     NmcRootDevice* rootDevice)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (deviceType == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (number == nullptr)
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    if (!NmcRootDeviceTable::GetInstance()->GetRootDeviceIncludingSpecifiedDeviceType(number, deviceType,
                                                                                      rootDevice))
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    return NmcOpStatus::eSUCCESS;
}

// The pointers are handed on unchecked and the table's own status comes back. The service lookups
// below test theirs before calling here.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetDeviceDescriptionByID(const wchar_t* udn,
                                                                     NmcDeviceDescription* device)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    return NmcRootDeviceTable::GetInstance()->GetDeviceDescriptionByID(udn, device);
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetServicePropertyByID(const wchar_t* udn, const wchar_t* serviceId,
                                                                   NmcServiceProperty* property)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (udn == nullptr || serviceId == nullptr || property == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The service is looked up in a local copy, so the table is not involved any more. An unknown
    // device returns the table's status, and an unknown service returns the description's.
    NmcDeviceDescription device;
    const NmcOpStatus::nmcStatus status = GetDeviceDescriptionByID(udn, &device);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return device.GetServicePropertyByServiceId(serviceId, property);
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetServiceTypeByID(const wchar_t* udn, const wchar_t* serviceId,
                                                               nmcServiceType* type)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (udn == nullptr || serviceId == nullptr || type == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcDeviceDescription device;
    const NmcOpStatus::nmcStatus status = GetDeviceDescriptionByID(udn, &device);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return device.GetServiceTypeByServiceId(serviceId, type);
}

// Fills an object the caller made, both for NmcDeviceManager::MakeRootDevice and for the SSDP
// processing. The response time is set after loading has succeeded, so a failed load returns
// without it.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::MakeRootDevice(const NmcURL& location,
                                                            NmcDeviceLocationType locationType,
                                                            const wchar_t* expectedUDN, double responseTime,
                                                            const boost::shared_ptr<NmcRootDevice>& rootDevice)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (!rootDevice)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus status = m_descriptionLoader.Load(&location, locationType, expectedUDN, rootDevice);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcRootDeviceImpl::Of(*rootDevice)->SetSSDPResponseTime(responseTime);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetMatchingCandidateUDN(const wchar_t* udn, unsigned int* number,
                                                                    NmcString* candidates)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (udn == nullptr || number == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // eSUCCESS says that the arguments were valid, not that anything matched; the outcome is in
    // number and candidates.
    NmcRootDeviceTable::GetInstance()->GetMatchingCandidateUDN(udn, number, candidates);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetNumberOfGENASubscribeInfo(unsigned int& count)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    count = m_gena != nullptr ? m_gena->GetNumberOfGENASubscribeInfo() : 0;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetNumberOfGENACallbackInfo(unsigned int& count)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    count = m_gena != nullptr ? m_gena->GetNumberOfGENACallbackInfo() : 0;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetSSDPMSearchSourcePort(unsigned short* port)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (port == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *port = m_ssdp != nullptr ? m_ssdp->GetSSDPMSearchSourcePort() : 0;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::GetGENAServerPort(unsigned short* port)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (port == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *port = m_gena != nullptr ? m_gena->GetGENAServerPort() : 0;
    return NmcOpStatus::eSUCCESS;
}

// The common part of both port changes: current tells the engine's present port, and restart stops
// the engine and starts it on the new socket, which it takes over. Unlike Initialize, 0 is refused
// and no other port is tried. An engine on 50000 that is asked for 50000 answers eSUCCESS without
// taking the mutex, even during a search.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::ChangePort(
    unsigned short port, int tcp, const std::function<unsigned short()>& current,
    const std::function<NmcOpStatus::nmcStatus(SOCKET, unsigned short)>& restart)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (port == 0)
        return NmcOpStatus::eERR_INVALID_PORT;
    // Staying where it is moves nothing, so a running search is no obstacle.
    if (current() == port)
        return NmcOpStatus::eSUCCESS;
    // Searches use both sockets, so a move waits for no search and none starts
    // meanwhile.
    const NmcOpStatus::nmcStatus busy = TakeSearch(true);
    if (busy != NmcOpStatus::eSUCCESS)
        return busy;
    // Exactly that port; when it cannot be had the engine stays where it is.
    SOCKET sock = INVALID_SOCKET;
    // Bound before restart touches the engine, so a port that is taken leaves the engine running
    // on its old one.
    NmcOpStatus::nmcStatus status = m_winsock.MakeSocket(&sock, tcp, &port, 0, 1);
    if (status == NmcOpStatus::eSUCCESS)
        status = restart(sock, port);
    ReleaseSearch();
    return status;
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::ChangeSSDPMSearchSourcePort(unsigned short port)
{
    // Both functions are called before ChangePort returns, so capturing this is enough. They run
    // after its m_initialized test, hence no null test on m_ssdp.
    return ChangePort(
        port, 0, [this] { return m_ssdp->GetSSDPMSearchSourcePort(); },
        [this](SOCKET sock, unsigned short bound) {
            // The remote search feeds the engine's queue; it ends before the engine stops.
            m_remoteSearch.Stop();
            m_ssdp->Stop();
            return m_ssdp->Start(sock, bound) ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_SOCK_INIT;
        });
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::ChangeGENAServerPort(unsigned short port)
{
    return ChangePort(
        port, 1, [this] { return m_gena->GetGENAServerPort(); },
        [this](SOCKET sock, unsigned short bound) {
            m_gena->Stop();
            const int listening = m_gena->Start(sock, bound);
            // Every subscription is made again with the new callback address.
            m_gena->ResubscribeAll();
            return listening ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_SOCK_FAILED;
        });
}

NmcOpStatus::nmcStatus NmcDeviceManagerImpl::DeleteDevice(const wchar_t* udn)
{
    if (!m_initialized.load())
        return NmcOpStatus::eERR_DM_NOT_INITIALIZED;
    if (udn == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The status does not depend on whether the table knew the device.
    NmcRootDeviceTable::GetInstance()->DeleteDevice(udn, nullptr);
    return NmcOpStatus::eSUCCESS;
}

void NmcDeviceManagerImpl::DebugPrintCurrentDevice() const
{
    if (m_initialized.load())
        NmcRootDeviceTable::GetInstance()->DebugPrint();
}

void NmcDeviceManagerImpl::DebugPrintAdaptersInfo() const
{
    if (!m_initialized.load())
        return;
    NmcAdaptersInfo adapters;
    adapters.Refresh();
    adapters.DebugPrint();
}

// Polls the table until the device appears and then answers whether it has the service. Without a
// search under way a missing device is reported at once, as nothing would add it; with wait at 0 a
// running search is reported instead of waited for. A synchronous search is waited for until its
// state changes, an asynchronous one until its deadline.
NmcOpStatus::nmcStatus NmcDeviceManagerImpl::CheckServiceAvailable(const wchar_t* udn, const wchar_t* serviceId,
                                                                  const wchar_t*, int wait)
{
    // Without a deadline an asynchronous search is waited for as long as one
    // normally lasts.
    const time_t fallback = Now() + static_cast<time_t>(m_mx.load()) + kNmcSearchEndMarginSeconds;
    NmcDeviceDescription device;
    while (GetDeviceDescriptionByID(udn, &device) != NmcOpStatus::eSUCCESS) {
        const uint32_t state = m_state.load();
        if (state == eSYNC_SEARCHING) {
            if (!wait)
                return NmcOpStatus::eERR_SYNCSEARCHING;
        } else if (state == eASYNC_SEARCHING) {
            if (!wait)
                return NmcOpStatus::eERR_ASYNCSEARCHING;
            // Read anew in each round, because the deadline may be set after the wait began, and
            // CancelAsyncGetDeviceList moves it to now. The fallback was computed once before the
            // loop; computed here it would move along with the clock and never be reached.
            const time_t deadline = m_deadline.load();
            if (Now() >= (deadline != 0 ? deadline : fallback))
                return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
        } else {
            return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kNmcServiceCheckPollMilliseconds));
    }
    // Only the status matters; the type is thrown away.
    nmcServiceType type;
    return device.GetServiceTypeByServiceId(serviceId, &type);
}

// Function and context change together under the lock, so a callback never gets another one's
// context. InvokeCallback holds the same lock while the application runs, so a change from another
// thread waits for a running callback to return. The lock must allow re-entry by its own thread:
// the application may start a search from inside the callback, and that leads here.
void NmcDeviceManagerImpl::SetCallback(NmcDeviceManagerCallback callback, void* context)
{
    NmcScopedLock guard(&m_callbackLock);
    m_callback = callback;
    m_callbackContext = context;
}

int NmcDeviceManagerImpl::HasCallback()
{
    NmcScopedLock guard(&m_callbackLock);
    return m_callback != nullptr ? 1 : 0;
}

// Runs on the notification thread with m_callbackLock held throughout. data may point into the
// queue record, so the application can rely on it only until the callback returns.
void NmcDeviceManagerImpl::InvokeCallback(NmcCallbackMessage message, const void* data,
                                          NmcOpStatus::nmcStatus status)
{
    NmcScopedLock guard(&m_callbackLock);
    if (m_callback == nullptr)
        return;
    // Marks this thread for IsInCallback, so that a removal asked for from inside the callback is
    // turned away instead of waiting for its own thread.
    ++t_inCallback;
    m_callback(m_callbackContext, message, data, status);
    --t_inCallback;
}

int NmcDeviceManagerImpl::OnTimerTick(void* context)
{
    return static_cast<NmcDeviceManagerImpl*>(context)->OnTimer();
}

// One tick does three things in order: it ends a search whose deadline has come, then handles at
// most one record and returns 1, or, with no record waiting, drops expired devices and returns 0.
// Records still queued when a search ends are therefore handled after eCALLBACK_SEARCH_COMPLETE.
int NmcDeviceManagerImpl::OnTimer()
{
    const uint32_t state = m_state.load();
    if (state == eASYNC_SEARCHING) {
        const time_t deadline = m_deadline.load();
        // The exchange succeeds for one party alone: if SetCallbackFunc has changed the state
        // since it was read above, no completion is sent. With a deadline of 100 the search ends
        // at the first tick where the clock shows 100 or more.
        uint32_t expected = eASYNC_SEARCHING;
        // The state is "delivering" before the application hears of the end, so it
        // may start the next search from inside the callback.
        if (deadline != 0 && deadline <= Now() && m_state.compare_exchange_strong(expected, eDELIVERING))
            InvokeCallback(eCALLBACK_SEARCH_COMPLETE, nullptr, NmcOpStatus::eSUCCESS);
    }
    boost::shared_ptr<NmcNotification> record;
    if (m_queue && m_queue->GetAt(0, record) && record) {
        // Passes the state read at the start of the tick, so a search that ended just now still
        // counts as searching; HandleNotification treats both states alike.
        HandleNotification(*record, state);
        return 1;
    }
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    NmcString removed;
    // Each successful call removes a device, so the loop runs until none is expired. The name
    // written to removed is not used here.
    while (table->RemoveExpired(&removed))
        ;
    return 0;
}

// Turns one record into at most one callback. The first three kinds go out in every state; added
// and removed devices pass only while searching asynchronously or delivering, so idle, synchronous
// search and suspension keep them from the application. Other types are ignored.
void NmcDeviceManagerImpl::HandleNotification(const NmcNotification& record, uint32_t state)
{
    switch (record.type) {
    case eCALLBACK_NETWORK_CHANGED:
        InvokeCallback(eCALLBACK_NETWORK_CHANGED, nullptr, NmcOpStatus::eSUCCESS);
        return;
    case eCALLBACK_REMOTE_SEARCH_COMPLETE:
        InvokeCallback(eCALLBACK_REMOTE_SEARCH_COMPLETE, record.text.c_str(), record.status);
        return;
    case eCALLBACK_FIREWALL_PORT_RESULT:
        InvokeCallback(eCALLBACK_FIREWALL_PORT_RESULT, record.portInfo.get(), record.status);
        return;
    case eCALLBACK_DEVICE_ADDED:
    case eCALLBACK_DEVICE_REMOVED:
        break;
    default:
        return;
    }
    if (state != eASYNC_SEARCHING && state != eDELIVERING)
        return;
    if (record.type == eCALLBACK_DEVICE_REMOVED) {
        InvokeCallback(eCALLBACK_DEVICE_REMOVED, record.text.c_str(), NmcOpStatus::eSUCCESS);
        return;
    }
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    boost::shared_ptr<NmcRootDevice> root;
    // The record carries just the UDN, and the device may have left the table since it was posted.
    // It is then not announced, as the application could not fetch it any more.
    if (!table->GetRootDeviceByUDN(record.text.c_str(), root) || !root)
        return;
    NmcDeviceLocationType location = eLOCATION_LOCAL;
    (void)root->GetLocationType(&location);  // fails only for a null pointer
    NmcGatewayConnectionManager* gateway = NmcGatewayConnectionManager::GetInstance();
    // A device whose location the gateway manager does not accept is taken out of the table
    // instead of being announced, so the queries do not offer it either.
    if (gateway->IsConsistent(location))
        InvokeCallback(eCALLBACK_DEVICE_ADDED, record.text.c_str(), NmcOpStatus::eSUCCESS);
    else
        table->Remove(record.text.c_str(), nullptr);
}
