#ifndef NMC_DISCOVERY_DEVICE_MANAGER_IMPL_H
#define NMC_DISCOVERY_DEVICE_MANAGER_IMPL_H

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

#include <boost/shared_ptr.hpp>

#include "NmcDeviceManager.h"
#include "NmcRootDevice.h"
#include "NmcSingleton.h"
#include "NmcURL.h"
#include "NmcWinsockUtil.h"
#include "discovery/NmcAddressChangeWatcher.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcNotificationThread.h"
#include "vendor/NmcRemoteSearchThread.h"

class NmcGatewayConnectionManager;
class NmcGENAManager;
class NmcICFPortThread;
class NmcNotificationQueue;
struct NmcNotification;
class NmcSSDPManager;

// The device manager's process-wide implementation: it owns the sockets, starts and
// stops the SSDP engine, the GENA core, the firewall worker, the address watcher and
// the notification thread, runs searches and delivers notifications.
//
// Search state: changed by the API calls while they hold the search mutex, and by
// the notification thread, which ends an asynchronous search at its deadline by
// compare-and-set, so that it never overwrites a state set meanwhile. Lock order:
// the search mutex, then the callback lock, then the root-device table's lock, then
// the notification queue's lock.
class NmcDeviceManagerImpl : public NmcSingleton<NmcDeviceManagerImpl> {
public:
    enum nmcSearchState {
        eIDLE = 0,
        eSYNC_SEARCHING = 1,
        eASYNC_SEARCHING = 2,
        eDELIVERING = 3,
        eSUSPENDED = 4
    };

    // Stops everything the instance started, then destroys it.
    static void RemoveInstance();
    // The whole shut-down of the library, the device manager's object included; for
    // NmcDeviceManager::RemoveInstance, which holds its removal lock around it.
    static void ShutDown();
    // 1 when the calling thread is running the application's callback, the device
    // manager's or a GENA event callback.
    static int IsInCallback();

    NmcDeviceManagerImpl(const NmcDeviceManagerImpl&) = delete;
    NmcDeviceManagerImpl& operator=(const NmcDeviceManagerImpl&) = delete;

    NmcOpStatus::nmcStatus Initialize(unsigned short msearchSourcePort, unsigned short genaServerPort,
                                      NmcDeviceManagerCallback callback, void* context);
    int IsInitialized() const { return m_initialized.load(); }

    NmcOpStatus::nmcStatus SyncGetDeviceList(unsigned int* count, int flags);
    NmcOpStatus::nmcStatus AsyncGetDeviceList(NmcDeviceManagerCallback callback, void* context, int flags);
    NmcOpStatus::nmcStatus CancelAsyncGetDeviceList();
    NmcOpStatus::nmcStatus SuspendCallback();
    NmcOpStatus::nmcStatus ResumeCallback();
    NmcOpStatus::nmcStatus SetCallbackFunc(NmcDeviceManagerCallback callback, void* context);
    NmcOpStatus::nmcStatus AsyncGetNewLocalDeviceList();

    NmcOpStatus::nmcStatus GetNumberOfRootDevices(unsigned int* count);
    NmcOpStatus::nmcStatus GetRootDeviceByID(const wchar_t* udn, NmcRootDevice* rootDevice);
    NmcOpStatus::nmcStatus GetRootDeviceByIndex(unsigned int index, NmcRootDevice* rootDevice);
    NmcOpStatus::nmcStatus GetRootDeviceIncludingSpecifiedDeviceType(unsigned int* number, const wchar_t* deviceType,
                                                                     NmcRootDevice* rootDevice);
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device);
    NmcOpStatus::nmcStatus GetServicePropertyByID(const wchar_t* udn, const wchar_t* serviceId,
                                                  NmcServiceProperty* property);
    NmcOpStatus::nmcStatus GetServiceTypeByID(const wchar_t* udn, const wchar_t* serviceId, nmcServiceType* type);
    // Fetches the description at the location and builds the caller's empty root
    // device from it, then records how long the device took to answer the search.
    // With an expected UDN a description whose root UDN differs is refused
    // (eERR_INVALID_UUID). eERR_DM_NOT_INITIALIZED before Initialize, the loader's
    // status when the load fails. The root-device table is not touched.
    NmcOpStatus::nmcStatus MakeRootDevice(const NmcURL& location, NmcDeviceLocationType locationType,
                                          const wchar_t* expectedUDN, double responseTime,
                                          const boost::shared_ptr<NmcRootDevice>& rootDevice);
    NmcOpStatus::nmcStatus GetMatchingCandidateUDN(const wchar_t* udn, unsigned int* number, NmcString* candidates);
    NmcOpStatus::nmcStatus GetNumberOfGENASubscribeInfo(unsigned int& count);
    NmcOpStatus::nmcStatus GetNumberOfGENACallbackInfo(unsigned int& count);
    NmcOpStatus::nmcStatus GetSSDPMSearchSourcePort(unsigned short* port);
    NmcOpStatus::nmcStatus GetGENAServerPort(unsigned short* port);
    NmcOpStatus::nmcStatus ChangeSSDPMSearchSourcePort(unsigned short port);
    NmcOpStatus::nmcStatus ChangeGENAServerPort(unsigned short port);
    NmcOpStatus::nmcStatus DeleteDevice(const wchar_t* udn);
    void DebugPrintCurrentDevice() const;
    void DebugPrintAdaptersInfo() const;

    // Before an action (wait 1) and for every NOTIFY (wait 0): eSUCCESS when the
    // device is known and offers the service. While it is not known: with wait 0 the
    // running search's status; with wait 1 it waits while a synchronous search runs,
    // and for an asynchronous one until its deadline (MX + 2 s from the call when it
    // has none); then, and with no search running, eERR_DEVICE_NOT_FOUND.
    NmcOpStatus::nmcStatus CheckServiceAvailable(const wchar_t* udn, const wchar_t* serviceId,
                                                 const wchar_t* actionName, int wait);

    void SetCallback(NmcDeviceManagerCallback callback, void* context);
    int HasCallback();
    void InvokeCallback(NmcCallbackMessage message, const void* data, NmcOpStatus::nmcStatus status);
    void SetMX(unsigned int mx) { m_mx.store(mx); }
    unsigned int GetMX() const { return m_mx.load(); }
    uint32_t GetSearchState() const { return m_state.load(); }

    // The notification thread's tick: ends an asynchronous search whose deadline has
    // passed, then handles the oldest record (1) or, on an empty queue, sweeps the
    // expired root devices (0).
    int OnTimer();
    static int OnTimerTick(void* context);
    // Delivers or drops one record, by the search state read at the tick's start.
    void HandleNotification(const NmcNotification& record, uint32_t state);

    // The notification thread, for tests that shorten its interval.
    NmcNotificationThread& GetNotificationThread() { return m_notificationThread; }

private:
    friend class NmcSingleton<NmcDeviceManagerImpl>;
    friend class NmcDeviceManagerImplTest;

    NmcDeviceManagerImpl();
    virtual ~NmcDeviceManagerImpl();

    // The busy checks of every search-state change; on eSUCCESS the search mutex
    // is held and the caller releases it.
    NmcOpStatus::nmcStatus TakeSearch(bool reportSearches);
    void ReleaseSearch() { m_searchMutex.unlock(); }
    // Moves the search socket (tcp 0) or the event server (tcp 1) to exactly the
    // port: the busy checks, a socket bound to it, then the restart on it.
    NmcOpStatus::nmcStatus ChangePort(unsigned short port, int tcp, const std::function<unsigned short()>& current,
                                      const std::function<NmcOpStatus::nmcStatus(SOCKET, unsigned short)>& restart);
    // Stops everything Initialize started, in shut-down order.
    void StopAll();
    // Asks the remote search thread for one run with the current queue.
    void StartRemoteSearch();
    time_t Now() const;

    std::atomic<uint32_t> m_state;
    NmcWinsockUtil m_winsock;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
    NmcNotificationThread m_notificationThread;
    NmcDescriptionLoader m_descriptionLoader;
    std::atomic<time_t> m_deadline;
    NmcAddressChangeWatcher m_addressWatcher;
    std::atomic<unsigned int> m_mx;
    NmcSSDPManager* m_ssdp;
    NmcGENAManager* m_gena;
    void* m_callbackContext;                    // guarded by m_callbackLock
    NmcDeviceManagerCallback m_callback;        // guarded by m_callbackLock
    // Serialises searches, search-state changes and port changes; only ever tried.
    // The thread that holds it may take it again.
    std::recursive_mutex m_searchMutex;
    NmcGatewayConnectionManager* m_gateway;
    NmcRemoteSearchThread m_remoteSearch;
    NmcICFPortThread* m_icf;
    // Guards the callback fields and is held for every call of the callback.
    NmcCriticalSection m_callbackLock;
    // Set by a successful Initialize; read by the SSDP processing thread.
    std::atomic<int> m_initialized;
    // Held for the whole of Initialize, so that a second call made meanwhile waits
    // and then finds the library started.
    std::mutex m_initializeMutex;
};

#endif
