#ifndef NMC_DISCOVERY_SPEC_VERSION_ELEMENT_H
#define NMC_DISCOVERY_SPEC_VERSION_ELEMENT_H

#include "foundation/NmcElementHolder.h"

// The specVersion element of a device or service description. The numbers are
// read like _wtoi reads them and kept signed, so that a validator can refuse a
// negative major.
struct NmcSpecVersionElement {
    NmcElementField<int> major;
    NmcElementField<int> minor;
};

#endif
