/*
 * Runs a background loop that opens the library's firewall ports on newly appeared interface
 * addresses. Run keeps one address table for its whole life and hands it to RunPass, which filters
 * the new addresses, opens each port on them through OpenPort and sets that port's latch. Results
 * go out through NotifyPortResult, called directly by the worker and through the static variant by
 * NmcICFUtil. Other threads supply ports, queue and interval under m_sync, and that lock is
 * released before firewall or sink calls begin.
 */
#include "transport/NmcICFPortThread.h"

#include <set>

#include "NmcICFSetting.h"
#include "foundation/NmcAdaptersInfo.h"
#include "foundation/NmcLimits.h"
#include "foundation/NmcSingletonMembers.h"
#include "transport/NmcICFPortEventSink.h"

template class NmcSingleton<NmcICFPortThread>;

// Port 0 stands for a port not set yet. The multicast port is const and is therefore read without
// m_sync.
NmcICFPortThread::NmcICFPortThread()
    : m_multicastPort(kNmcICFMulticastPort), m_ssdpUnicastPort(0), m_genaPort(0), m_passInterval(kNmcICFPassInterval)
{
}

NmcICFPortThread::~NmcICFPortThread()
{
    // The thread uses the latches, m_util and m_queue, so it has to end before they are destroyed.
    // The base destructor would be too late, because the members of this class go first.
    Stop();
    NmcScopedLock lock(&m_sync);
    m_queue.reset();
}

int NmcICFPortThread::NotifyPortResultIfExists(NmcOpStatus::nmcStatus status, NmcICFUtil::eControl control,
                                               const char* interfaceAddress, unsigned short port, bool tcp)
{
    // Held across the report so that RemoveInstance cannot destroy the worker under it.
    NmcScopedLock lock(&m_syncSingleton);
    if (m_pSelf == nullptr)
        return 0;
    return m_pSelf->NotifyPortResult(status, control, interfaceAddress, port, tcp);
}

// With 0 both RunPass and ClosePorts skip the rule, yet the latch is still set.
void NmcICFPortThread::SetSSDPUnicastPort(unsigned short port)
{
    NmcScopedLock lock(&m_sync);
    m_ssdpUnicastPort = port;
}

void NmcICFPortThread::SetGENAPort(unsigned short port)
{
    NmcScopedLock lock(&m_sync);
    m_genaPort = port;
}

void NmcICFPortThread::SetNotificationQueue(const boost::shared_ptr<NmcICFPortEventSink>& queue)
{
    NmcScopedLock lock(&m_sync);
    m_queue = queue;
}

// Run reads the interval again after each pass, so a change does not shorten a wait already in
// progress.
void NmcICFPortThread::SetPassInterval(unsigned int milliseconds)
{
    NmcScopedLock lock(&m_sync);
    m_passInterval = milliseconds;
}

// A result of 1 means the worker has finished trying, not that the port is open: the latch is also
// set after a failed open, with port 0 or with the setting disabled.
int NmcICFPortThread::WaitSSDPUnicastPortReady(unsigned int milliseconds)
{
    return m_ssdpUnicastReady.Wait(milliseconds);
}

int NmcICFPortThread::WaitSSDPMulticastPortReady(unsigned int milliseconds)
{
    return m_ssdpMulticastReady.Wait(milliseconds);
}

int NmcICFPortThread::WaitGENAPortReady(unsigned int milliseconds)
{
    return m_genaReady.Wait(milliseconds);
}

// Shortens only the wait after an idle pass; after a disabled pass Run sleeps in SleepSlice and
// does not wait on this event.
int NmcICFPortThread::Wake()
{
    m_wake.Set();
    return 1;
}

void NmcICFPortThread::GetPorts(unsigned short& ssdpUnicastPort, unsigned short& genaPort)
{
    NmcScopedLock lock(&m_sync);
    ssdpUnicastPort = m_ssdpUnicastPort;
    genaPort = m_genaPort;
}

int NmcICFPortThread::ClosePorts()
{
    unsigned short ssdpUnicastPort;
    unsigned short genaPort;
    // Works on copies, because the reports made during the closing come back to NotifyPortResult,
    // which takes m_sync itself.
    GetPorts(ssdpUnicastPort, genaPort);
    // Each interface's result goes to the application as a firewall notification;
    // the call itself always answers eSUCCESS.
    if (ssdpUnicastPort != 0)
        (void)m_util.ControlPortForAllNIC(NmcICFUtil::eCLOSE, ssdpUnicastPort, false, kNmcICFRuleSSDPUnicast,
                                          nullptr);
    if (genaPort != 0)
        (void)m_util.ControlPortForAllNIC(NmcICFUtil::eCLOSE, genaPort, true, kNmcICFRuleGENA, nullptr);
    return 1;
}

int NmcICFPortThread::NotifyPortResult(NmcOpStatus::nmcStatus status, NmcICFUtil::eControl control,
                                       const char* interfaceAddress, unsigned short port, bool tcp)
{
    // The copy keeps the sink alive if SetNotificationQueue replaces it meanwhile, and lets the
    // push run without m_sync held.
    boost::shared_ptr<NmcICFPortEventSink> queue;
    {
        NmcScopedLock lock(&m_sync);
        queue = m_queue;
    }
    if (!queue)
        return 0;
    return queue->PushICFPortEvent(status, control, interfaceAddress, port, tcp);
}

int NmcICFPortThread::Stop()
{
    // The flag has to be cleared before the event is set, since the woken loop tests IsRunning
    // next.
    SetRunning(0);
    m_wake.Set();
    return NmcThread::Stop();
}

int NmcICFPortThread::Run()
{
    SetStarted();
    NmcAdaptersInfo table;
    bool firstPass = true;
    while (IsRunning()) {
        const ePassResult result = RunPass(table);
        // The first pass has done what it can for the addresses present at start;
        // the SSDP search and the subscriptions need not wait any longer.
        if (firstPass) {
            SetAllPortsReady();
            firstPass = false;
        }
        unsigned int interval;
        {
            NmcScopedLock lock(&m_sync);
            interval = m_passInterval;
        }
        // After ePASS_WORKED there is no wait: the next refresh picks up addresses that appeared
        // while ports were being opened, and the loop rests once a pass finds none.
        if (result == ePASS_DISABLED)
            SleepSlice(interval);
        else if (result == ePASS_IDLE && IsRunning())
            m_wake.Wait(interval);
    }
    // Releases the waiters also when the worker was stopped before its first pass.
    SetAllPortsReady();
    return 1;
}

NmcICFPortThread::ePassResult NmcICFPortThread::RunPass(NmcAdaptersInfo& table)
{
    if (NmcICFSetting::GetInstance()->IsEnabled(nullptr) != NmcOpStatus::eSUCCESS) {
        // Every address counts as new once the setting is enabled again.
        table.ClearAddresses();
        return ePASS_DISABLED;
    }
    // A failed refresh keeps the added addresses of the last good one, which were
    // handled already.
    if (table.Refresh() != 0 || table.GetNumberOfAddedAddresses() == 0)
        return ePASS_IDLE;
    std::set<std::string> added;
    table.GetAddedAddresses(added);
    std::vector<std::string> addresses;
    for (const std::string& address : added) {
        // Only a firewall known to be off excludes an address. One whose state could not be read
        // stays in, so that OpenPort reports the failure.
        if (address != kNmcLoopbackAddress &&
            m_util.IsICFEnabled(address.c_str(), nullptr) != NmcOpStatus::eERR_ICF_NOT_ENABLED)
            addresses.push_back(address);
    }
    unsigned short ssdpUnicastPort;
    unsigned short genaPort;
    GetPorts(ssdpUnicastPort, genaPort);
    if (ssdpUnicastPort != 0)
        OpenPort(addresses, ssdpUnicastPort, false, kNmcICFRuleSSDPUnicast);
    // Set after the attempts whatever their outcome, even with no address left after the filter,
    // so that a firewall problem cannot hold up the waiters.
    m_ssdpUnicastReady.Set();
    OpenPort(addresses, m_multicastPort, false, kNmcICFRuleSSDPMulticast);
    m_ssdpMulticastReady.Set();
    if (genaPort != 0)
        OpenPort(addresses, genaPort, true, kNmcICFRuleGENA);
    m_genaReady.Set();
    return ePASS_WORKED;
}

void NmcICFPortThread::OpenPort(const std::vector<std::string>& addresses, unsigned short port, bool tcp,
                                const char* ruleName)
{
    for (const std::string& address : addresses) {
        bool changed = false;
        NmcICFUtil::ePortStatus status = NmcICFUtil::ePORT_UNKNOWN;
        const NmcOpStatus::nmcStatus result =
            m_util.ControlPort(NmcICFUtil::eOPEN, address.c_str(), port, tcp, ruleName, &changed, nullptr, &status);
        // The firewall may have been switched off since RunPass filtered the addresses; that is no
        // result worth reporting. A port that was already open is reported as a success.
        if (result != NmcOpStatus::eERR_ICF_NOT_ENABLED)
            NotifyPortResult(result, NmcICFUtil::eOPEN, address.c_str(), port, tcp);
    }
}

void NmcICFPortThread::SetAllPortsReady()
{
    m_ssdpUnicastReady.Set();
    m_ssdpMulticastReady.Set();
    m_genaReady.Set();
}
