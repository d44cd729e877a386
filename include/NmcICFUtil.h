#ifndef NMC_ICF_UTIL_H
#define NMC_ICF_UTIL_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"

// Queries, opens and closes one port rule of the host firewall, on one interface
// (named by its IPv4 address) or on all of them. Keeps no state.
class NMC_EXPORT NmcICFUtil {
public:
    enum eControl {
        eQUERY = 0,
        eOPEN = 1,
        eCLOSE = 2
    };
    enum ePortStatus {
        ePORT_OPEN = 0,     // an enabled rule for the port exists
        ePORT_CLOSED = 1,   // no rule, or a disabled one
        ePORT_UNKNOWN = 2   // the firewall could not be asked
    };

    NmcICFUtil();
    virtual ~NmcICFUtil();

    // Opening leaves an enabled rule in place, closing removes only a rule that
    // carries ruleName, a query describes the rule it finds. changed, description and
    // status may be null. eERR_ICF_NOT_ENABLED when the interface's firewall is off,
    // eERR_CSTUNSA when the firewall fails or refuses the change.
    NmcOpStatus::nmcStatus ControlPort(eControl control, const char* interfaceAddress, unsigned short port, bool tcp,
                                       const char* ruleName, bool* changed, NmcString* description,
                                       ePortStatus* status);
    // The same on every local address but the loopback; the descriptions are joined.
    // Always eSUCCESS.
    NmcOpStatus::nmcStatus ControlPortForAllNIC(eControl control, unsigned short port, bool tcp,
                                                const char* ruleName, NmcString* description);
    // eSUCCESS when the firewall is on for the interface. control is an optional
    // firewall operation object of the library's own (null: a temporary one).
    NmcOpStatus::nmcStatus IsICFEnabled(const char* interfaceAddress, void* control);
};

#endif
