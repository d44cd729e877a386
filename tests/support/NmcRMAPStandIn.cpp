/*
 * Takes the place of the library's RMAP session while it lives and answers from results the test
 * has set. The constructor keeps the session it displaced and the destructor puts it back, so
 * nested objects must go in reverse order of creation. Calls update their counts and read the
 * script under one lock.
 */
#include "NmcRMAPStandIn.h"

NmcRMAPStandIn::NmcRMAPStandIn()
{
    m_replaced = ReplaceInstance(this);
}

NmcRMAPStandIn::~NmcRMAPStandIn()
{
    ReplaceInstance(m_replaced);
}

int NmcRMAPStandIn::HasKeys()
{
    std::lock_guard<std::mutex> guard(m_callLock);
    return hasKeys;
}

NmcOpStatus::nmcStatus NmcRMAPStandIn::RequestMachineID(NmcTCPConnection*, unsigned int* statistics)
{
    std::lock_guard<std::mutex> guard(m_callLock);
    ++machineIDRequests;
    lastMachineIDStatistics = statistics;
    return machineIDResult;
}

NmcOpStatus::nmcStatus NmcRMAPStandIn::Login(NmcTCPConnection* connection, unsigned int* statistics)
{
    std::function<void(NmcTCPConnection*)> hook;
    NmcOpStatus::nmcStatus result = NmcOpStatus::eSUCCESS;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        ++logins;
        lastLoginStatistics = statistics;
        // The hook is copied under the lock and called after its release, so it may call this
        // object's methods without a deadlock.
        hook = onLogin;
        if (!loginResults.empty()) {
            result = loginResults.front();
            loginResults.pop_front();
        }
    }
    if (hook)
        hook(connection);
    return result;
}

NmcOpStatus::nmcStatus NmcRMAPStandIn::Logout()
{
    std::lock_guard<std::mutex> guard(m_callLock);
    ++logouts;
    return logoutResult;
}

NmcOpStatus::nmcStatus NmcRMAPStandIn::GetDeviceList(std::string* list)
{
    std::lock_guard<std::mutex> guard(m_callLock);
    ++deviceListRequests;
    // The caller's string is left untouched when the scripted result is a failure.
    if (deviceListResult == NmcOpStatus::eSUCCESS && list != nullptr)
        *list = deviceList;
    return deviceListResult;
}
