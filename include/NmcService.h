#ifndef NMC_SERVICE_H
#define NMC_SERVICE_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcSync.h"

// One changed state variable of a GENA event, as a callback receives it.
struct NMC_EXPORT nmcNotifiedVariable {
    NmcString name;
    NmcString value;
};

// The application's event callback: the context given at registration, the changed
// variables sorted by name (valid only during the call; copy what you keep), their
// number, and the number of this call for this registration, counting from 1.
//
// It runs on a thread of its own with no library lock held, so it may register or
// unregister callbacks and invoke actions. It must not remove the device manager
// or stop the GENA core: those wait for every running callback, this one included,
// and from inside a callback they only log and return.
extern "C" {
typedef void (*NmcServiceEventCallback)(void* context, const nmcNotifiedVariable* variables, unsigned int count,
                                        unsigned long counter);
}

struct NmcGENAKeyList;

// The base of the service proxies: the identity of one service on one device (its
// UDN and serviceId) and its event registrations. RegisterEvent subscribes to the
// device's events (within about 100 ms for a local device; devices reached
// through the remote-access gateway are never subscribed); the first values and
// every change reach the callback on its own thread. A second callback on the same
// service gets the current values at once. Subscriptions are renewed before they
// lapse and cancelled when their last callback goes.
//
// The destructor and an assignment unregister every registration the object made.
// Copies carry the IDs, never the registrations. A callback may still be running
// when UnregisterEvent returns.
class NMC_EXPORT NmcService : public NmcSync {
public:
    NmcService();
    // A null text leaves that ID empty.
    NmcService(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcService(const NmcService& other);
    NmcService& operator=(const NmcService& other);
    ~NmcService() override;

    // Always eSUCCESS.
    virtual NmcOpStatus::nmcStatus GetDeviceID(NmcString* out);
    virtual NmcOpStatus::nmcStatus GetServiceID(NmcString* out);

    // Registers the callback for the state variable of that name, "*" for every
    // variable of the service. The pair (callback, context) identifies the
    // registration: eERR_GENA_CALLBACKFUNC_EXISTS when it is registered already,
    // eERR_GENA_SERVICE_DELETED before the device manager's initialisation or after
    // its removal; a device not found yet is not an error (eSUCCESS): it is
    // subscribed once found.
    NmcOpStatus::nmcStatus RegisterEvent(const wchar_t* name, NmcServiceEventCallback callback, void* context);
    // eERR_GENA_CALLBACKFUNC_DOES_NOT_EXIST when the pair is not registered.
    NmcOpStatus::nmcStatus UnregisterEvent(NmcServiceEventCallback callback, void* context);

private:
    void unregisterAll();

    NmcString m_deviceID;
    NmcString m_serviceID;
    NmcGENAKeyList* m_registrations;  // guarded by m_sync
};

#endif
