#ifndef NMC_CONTROL_GENA_NOTIFY_CHECKER_H
#define NMC_CONTROL_GENA_NOTIFY_CHECKER_H

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"
#include "NmcService.h"
#include "control/NmcGENATables.h"

class NmcHTTPServerConnection;

// The header checks of a NOTIFY request, and the array a callback receives.
class NmcGENANotifyChecker {
public:
    NmcGENANotifyChecker();
    virtual ~NmcGENANotifyChecker();

    // eSUCCESS when the request comes from the subscribed device and is a NOTIFY of
    // this subscription; eERR_GENA_412_PRECONDITION_FAILED when NT, NTS or SID do
    // not match (answered 412), eERR_GENA_400_BAD_REQUEST for every other fault
    // (answered 400). Blocks up to kNmcGENASubscribeInFlightWait when the SID
    // differs while the record's SUBSCRIBE is on its way.
    NmcOpStatus::nmcStatus ValidateNotify(const NmcHTTPServerConnection* connection,
                                          const boost::shared_ptr<NmcGENASubscribeInfo>& record);
    // *count := the number of entries; *array := a new array of them in name order
    // (delete[] frees it), null for none.
    void MakeNotifiedVariables(const NmcGENAPropertyMap& values, nmcNotifiedVariable** array, unsigned int* count);
};

#endif
