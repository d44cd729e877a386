#ifndef NMC_SERVICE_H
#define NMC_SERVICE_H

#include "NmcExport.h"
#include "NmcString.h"

// One changed state variable of a GENA event, as a callback receives it.
struct NMC_EXPORT nmcNotifiedVariable {
    NmcString name;
    NmcString value;
};

// The application's event callback: the context given at registration, the changed
// variables sorted by name (valid only during the call), their number, and the
// number of this call for this registration, counting from 1.
extern "C" {
typedef void (*NmcServiceEventCallback)(void* context, const nmcNotifiedVariable* variables, unsigned int count,
                                        unsigned long counter);
}

#endif
