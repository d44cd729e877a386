#ifndef NMC_DEVICE_MANAGER_H
#define NMC_DEVICE_MANAGER_H

#include "NmcCallbackMessage.h"
#include "NmcDeviceTypes.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcSingleton.h"
#include "NmcString.h"

class NmcURL;
class NmcRootDevice;
class NmcDeviceDescription;
class NmcServiceProperty;

// The application's callback for device-manager notifications. It runs on the
// library's notification thread; data is valid only during the call (see
// NmcCallbackMessage). It must not call NmcDeviceManager::RemoveInstance.
typedef void (*NmcDeviceManagerCallback)(void* context, NmcCallbackMessage message, const void* data,
                                         NmcOpStatus::nmcStatus status);

// The application's entry into the library: a process-wide singleton that starts
// and ends every other process-wide object, searches for UPnP root devices on the
// local network (M-SEARCH) or through the remote-access gateway, answers from the
// table of root devices found, and hands notifications to the application.
//
// Every operation but GetInstance, RemoveInstance, Initialize and the two debug
// printers answers eERR_DM_NOT_INITIALIZED until Initialize has succeeded. A null
// out-pointer gives eERR_POINTER_IS_NULL. Searches and search-state changes are
// serialised: an operation that finds another one running answers at once with
// eERR_EXCLUDED, eERR_SYNCSEARCHING or eERR_ASYNCSEARCHING.
class NMC_EXPORT NmcDeviceManager : public NmcSingleton<NmcDeviceManager> {
public:
    // The flags of a search.
    static const int eSEARCH_LOCAL = 1;   // M-SEARCH on the local network
    static const int eSEARCH_REMOTE = 2;  // the remote-access gateway's device list

    using NmcSingleton<NmcDeviceManager>::GetInstance;
    // Stops every thread of the library, closes its sockets and removes its
    // singletons; a later GetInstance and Initialize start afresh. Called from the
    // application's callback it only logs and returns.
    static void RemoveInstance();

    // Port 0 means 51493, stepping upwards while a port is in use; a port given is
    // taken exactly. A failure undoes what was started, so Initialize may be
    // called again.
    NmcOpStatus::nmcStatus Initialize(unsigned short msearchSourcePort, unsigned short genaServerPort,
                                      NmcDeviceManagerCallback callback, void* context);

    // Empties the table of root devices, searches and returns once the answers that
    // came in the first second are handled; *count is the number of root devices
    // then. No device-added message is sent for them.
    NmcOpStatus::nmcStatus SyncGetDeviceList(unsigned int* count, int flags);
    // Empties the table and searches; returns at once. Each root device found is
    // reported with eCALLBACK_DEVICE_ADDED, the end of the search (MX + 2 seconds
    // later) with eCALLBACK_SEARCH_COMPLETE; a new search may start from inside
    // that callback.
    NmcOpStatus::nmcStatus AsyncGetDeviceList(NmcDeviceManagerCallback callback, void* context, int flags);
    NmcOpStatus::nmcStatus CancelAsyncGetDeviceList();
    NmcOpStatus::nmcStatus SuspendCallback();
    NmcOpStatus::nmcStatus ResumeCallback();
    // Stores the callback and delivers device messages from now on.
    NmcOpStatus::nmcStatus SetCallbackFunc(NmcDeviceManagerCallback callback, void* context);
    // Searches again without emptying the table; devices that stay silent for 30
    // seconds are removed.
    NmcOpStatus::nmcStatus AsyncGetNewLocalDeviceList();

    NmcOpStatus::nmcStatus GetNumberOfRootDevices(unsigned int* count);
    NmcOpStatus::nmcStatus GetRootDeviceByID(const wchar_t* udn, NmcRootDevice* rootDevice);
    NmcOpStatus::nmcStatus GetRootDeviceByIndex(unsigned int index, NmcRootDevice* rootDevice);
    // With rootDevice null, *number becomes the count of root devices holding a
    // device whose type begins with deviceType; otherwise the *number-th of them
    // (from 0) is copied.
    NmcOpStatus::nmcStatus GetRootDeviceIncludingSpecifiedDeviceType(unsigned int* number, const wchar_t* deviceType,
                                                                     NmcRootDevice* rootDevice);
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device);
    NmcOpStatus::nmcStatus GetServicePropertyByID(const wchar_t* udn, const wchar_t* serviceId,
                                                  NmcServiceProperty* property);
    NmcOpStatus::nmcStatus GetServiceTypeByID(const wchar_t* udn, const wchar_t* serviceId, nmcServiceType* type);
    // Fetches and builds a root device from a description location without adding
    // it to the table.
    NmcOpStatus::nmcStatus MakeRootDevice(const NmcURL* location, NmcDeviceLocationType locationType,
                                          NmcRootDevice* rootDevice);
    // *number: in, the room of candidates; out, the count written.
    NmcOpStatus::nmcStatus GetMatchingCandidateUDN(const wchar_t* udn, unsigned int* number, NmcString* candidates);

    NmcOpStatus::nmcStatus GetNumberOfGENASubscribeInfo(unsigned int& count);
    NmcOpStatus::nmcStatus GetNumberOfGENACallbackInfo(unsigned int& count);
    NmcOpStatus::nmcStatus GetSSDPMSearchSourcePort(unsigned short* port);
    NmcOpStatus::nmcStatus GetGENAServerPort(unsigned short* port);
    // Moves the search socket or the event server to exactly that port; on failure
    // the running one is left as it was. The current port gives eSUCCESS at once,
    // also during a search. Another port is refused at once, without waiting, while
    // a search runs: eERR_ASYNCSEARCHING (167) during an asynchronous search,
    // eERR_EXCLUDED (168) while another thread's synchronous search runs.
    NmcOpStatus::nmcStatus ChangeSSDPMSearchSourcePort(unsigned short port);
    NmcOpStatus::nmcStatus ChangeGENAServerPort(unsigned short port);
    // Removes the root device holding the UDN and reports it as removed.
    NmcOpStatus::nmcStatus DeleteDevice(const wchar_t* udn);

    // Write the table of root devices, or the host's adapters, to the log.
    void DebugPrintCurrentDevice() const;
    void DebugPrintAdaptersInfo() const;

private:
    friend class NmcSingleton<NmcDeviceManager>;
    // Its shut-down removes this object last (RemoveObject), under m_syncSingleton.
    friend class NmcDeviceManagerImpl;

    NmcDeviceManager();
    ~NmcDeviceManager();
    // Deletes the object alone, everything it started having been removed.
    static void RemoveObject();
    NmcDeviceManager(const NmcDeviceManager&);
    NmcDeviceManager& operator=(const NmcDeviceManager&);
};

extern template class NmcSingleton<NmcDeviceManager>;

#endif
