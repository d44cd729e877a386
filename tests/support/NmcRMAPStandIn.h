#ifndef NMC_RMAP_STAND_IN_H
#define NMC_RMAP_STAND_IN_H

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "vendor/NmcRMAPSession.h"

// An RMAP session that answers from a script and counts its calls. While the object
// lives it is the library's RMAP session; the session it replaced comes back after.
class NmcRMAPStandIn : public NmcRMAPSession {
public:
    NmcRMAPStandIn();
    ~NmcRMAPStandIn() override;

    int HasKeys() override;
    NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics) override;
    NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics) override;
    NmcOpStatus::nmcStatus Logout() override;
    NmcOpStatus::nmcStatus GetDeviceList(std::string* deviceList) override;

    // The script. Logins take their results from loginResults in turn and answer
    // eSUCCESS once it is empty; onLogin runs first on each login, with the
    // connection being opened.
    int hasKeys = 0;
    NmcOpStatus::nmcStatus machineIDResult = NmcOpStatus::eSUCCESS;
    std::deque<NmcOpStatus::nmcStatus> loginResults;
    std::function<void(NmcTCPConnection*)> onLogin;
    NmcOpStatus::nmcStatus logoutResult = NmcOpStatus::eSUCCESS;
    NmcOpStatus::nmcStatus deviceListResult = NmcOpStatus::eSUCCESS;
    std::string deviceList;

    // What happened.
    int machineIDRequests = 0;
    int logins = 0;
    int logouts = 0;
    int deviceListRequests = 0;
    unsigned int* lastMachineIDStatistics = nullptr;
    unsigned int* lastLoginStatistics = nullptr;

private:
    std::mutex m_callLock;  // guards the script and the counts
    NmcRMAPSession* m_replaced;
};

#endif
