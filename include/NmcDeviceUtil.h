#ifndef NMC_DEVICE_UTIL_H
#define NMC_DEVICE_UTIL_H

#include "NmcExport.h"

class NmcRootDevice;
class NmcDeviceDescription;
class NmcServiceProperty;

// Debug printers for applications: each writes what the library knows about a
// root device, a device description or a service property into the library log
// (m_gLog), one field per line, whenever the log has a file open. They only read
// the models. A null argument writes at most a start line. SetTTL and SetMX pass
// tuning values to the discovery engine.
class NMC_EXPORT NmcDeviceUtil {
public:
    NmcDeviceUtil();
    virtual ~NmcDeviceUtil();

    void DebugPrintAllInformation(NmcRootDevice* rootDevice, int printEmbedded, int printServices,
                                  int serviceDetail) const;
    void DebugPrintDeviceDescription(NmcDeviceDescription* device, int printEmbedded, int printServices,
                                     int serviceDetail) const;
    void DebugPrintServiceProperty(NmcServiceProperty* property, int serviceDetail) const;
    // 1, or 0 when the root device description cannot be read.
    int DebugPrintRootDevice(const NmcRootDevice* rootDevice) const;
    // 0.
    int DegubPrintSpecVersion(NmcRootDevice* rootDevice) const;
    // The SSDP queue length and the ignored-location list; 1.
    int DegubPrintIgnoredLocation() const;

    // The multicast TTL of M-SEARCH; it reaches the search socket when the SSDP
    // engine next starts.
    void SetTTL(int ttl);
    // The MX of later searches, in seconds.
    void SetMX(unsigned int mx);
};

#endif
