#ifndef NMC_DEVICE_TYPES_H
#define NMC_DEVICE_TYPES_H

#include "NmcDeviceLocationType.h"
#include "NmcExport.h"
#include "NmcString.h"

// A device or service type URN split into its parts: value is the whole text,
// simpleValue the text between the last two ':' (the type name, such as
// "MediaServer"), version the text after the last ':'.
struct NMC_EXPORT nmcDeviceType {
    NmcString value;
    NmcString simpleValue;
    NmcString version;
};

struct NMC_EXPORT nmcServiceType {
    NmcString value;
    NmcString simpleValue;
    NmcString version;
};

// A service ID: value is the whole text, simpleValue the text after the last ':'.
struct NMC_EXPORT nmcServiceId {
    NmcString value;
    NmcString simpleValue;
};

#endif
