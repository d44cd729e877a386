#ifndef NMC_DISCOVERY_DEVICE_MANAGER_IMPL_H
#define NMC_DISCOVERY_DEVICE_MANAGER_IMPL_H

#include <atomic>

#include <boost/shared_ptr.hpp>

#include "NmcDeviceLocationType.h"
#include "NmcOpStatus.h"
#include "NmcRootDevice.h"
#include "NmcSync.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"

// The implementation behind NmcDeviceManager, one per process.
class NmcDeviceManagerImpl {
public:
    // The implementation, made on first use; RemoveInstance destroys it.
    static NmcDeviceManagerImpl* GetInstance();
    static void RemoveInstance();

    // Fetches the description at the location and builds the caller's empty root
    // device from it, then records how long the device took to answer the search.
    // With an expected UDN a description whose root UDN differs is refused
    // (eERR_INVALID_UUID). eERR_DM_NOT_INITIALIZED before Initialize, the loader's
    // status when the load fails. The root-device table is not touched.
    NmcOpStatus::nmcStatus MakeRootDevice(const NmcURL& location, NmcDeviceLocationType locationType,
                                          const wchar_t* expectedUDN, double responseTime,
                                          const boost::shared_ptr<NmcRootDevice>& rootDevice);

private:
    friend class NmcDeviceManagerImplTest;

    NmcDeviceManagerImpl();
    virtual ~NmcDeviceManagerImpl();
    NmcDeviceManagerImpl(const NmcDeviceManagerImpl&) = delete;
    NmcDeviceManagerImpl& operator=(const NmcDeviceManagerImpl&) = delete;

    static NmcCriticalSection m_syncSingleton;  // guards m_pSelf
    static NmcDeviceManagerImpl* m_pSelf;

    NmcDescriptionLoader m_descriptionLoader;
    // Set once by a successful Initialize; read by the SSDP processing thread.
    std::atomic<int> m_initialized;
};

#endif
