#ifndef NMC_TRANSPORT_ICF_PORT_EVENT_SINK_H
#define NMC_TRANSPORT_ICF_PORT_EVENT_SINK_H

#include "NmcICFUtil.h"
#include "NmcOpStatus.h"

// Where the firewall port worker posts the result of each port operation. The
// worker sits below the layer that tells the application; that layer's notification
// queue implements this and the device manager hands it to the worker.
class NmcICFPortEventSink {
public:
    virtual ~NmcICFPortEventSink() {}

    // The address is 8-bit text of the system code page, or null. 1 when the result
    // was taken.
    virtual int PushICFPortEvent(NmcOpStatus::nmcStatus status, NmcICFUtil::eControl control,
                                 const char* interfaceAddress, unsigned short port, bool tcp) = 0;
};

#endif
