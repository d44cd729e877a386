#ifndef NMC_DEVICE_LOCATION_TYPE_H
#define NMC_DEVICE_LOCATION_TYPE_H

// Where a device was found.
enum NmcDeviceLocationType {
    eLOCATION_LOCAL = 1,   // on the local network
    eLOCATION_REMOTE = 2   // behind the remote-access gateway
};

#endif
