#ifndef NMC_CALLBACK_MESSAGE_H
#define NMC_CALLBACK_MESSAGE_H

#include <cstdint>

#include "NmcExport.h"
#include "NmcString.h"

// The kind of a device-manager notification, the second argument of the
// application's callback. The data pointer handed with it is valid only during the
// call.
enum NmcCallbackMessage {
    eCALLBACK_DEVICE_ADDED = 0,            // data: the root device's UDN (const wchar_t*)
    eCALLBACK_DEVICE_REMOVED = 1,          // data: its UDN (const wchar_t*)
    eCALLBACK_SEARCH_COMPLETE = 2,         // data: null
    eCALLBACK_NETWORK_CHANGED = 4,         // data: null
    eCALLBACK_REMOTE_SEARCH_COMPLETE = 5,  // data: an empty text; status: the request's
    eCALLBACK_FIREWALL_PORT_RESULT = 6     // data: const nmcICFPortInfo*; status: the operation's
};

// The data of eCALLBACK_FIREWALL_PORT_RESULT: one port operation of the library's
// firewall worker.
struct NMC_EXPORT nmcICFPortInfo {
    int32_t portState;           // 1 opened, 0 closed, -1 any other operation
    NmcString interfaceAddress;  // dotted IPv4 address
    unsigned short port;
    int32_t tcp;                 // 1 TCP, 0 UDP
};

#endif
