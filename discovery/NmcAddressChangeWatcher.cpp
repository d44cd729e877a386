/*
 * Runs a loop that waits on an address monitor and reacts only when the usable addresses differ
 * from the last read. Run opens the monitor, takes the baseline and repeats WatchStep; a notice
 * leads to CheckAddresses, which passes a real change on to the SSDP manager, the firewall worker
 * and the queue. Stop ends the wait through m_wake.
 */
#include "discovery/NmcAddressChangeWatcher.h"

#include "NmcICFSetting.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcSSDPManager.h"
#include "transport/NmcICFPortThread.h"

NmcAddressChangeWatcher::NmcAddressChangeWatcher() : m_monitor(new NmcNetlinkAddressMonitor()) {}

NmcAddressChangeWatcher::~NmcAddressChangeWatcher()
{
    // Stopped here because the running loop still uses m_monitor and m_wake, which are gone by the
    // time the base destructor runs.
    Stop();
}

void NmcAddressChangeWatcher::SetNotificationQueue(const boost::shared_ptr<NmcNotificationQueue>& queue)
{
    m_queue = queue;
}

void NmcAddressChangeWatcher::SetAddressMonitor(const boost::shared_ptr<NmcAddressMonitor>& monitor)
{
    m_monitor = monitor;
}

void NmcAddressChangeWatcher::TakeBaseline()
{
    m_adapters.Refresh();
}

int NmcAddressChangeWatcher::CheckAddresses()
{
    // A failed read keeps the differences of the read before, which were acted on.
    if (m_adapters.Refresh() != 0 || !m_adapters.HasAddressChanges())
        return 0;
    NmcSSDPManager::GetInstance()->RestartListener();
    if (NmcICFSetting::GetInstance()->IsEnabled(nullptr) == NmcOpStatus::eSUCCESS)
        NmcICFPortThread::GetInstance()->Wake();
    if (m_queue)
        m_queue->PushAddressChanged();
    return 1;
}

int NmcAddressChangeWatcher::WatchStep(unsigned int milliseconds)
{
    if (!m_monitor->IsOpen()) {
        const int error = m_monitor->Open();
        if (error != 0) {
            m_gStringUtil.PrintErrorString(error);
            SleepSlice(kNmcAddressWatchRetryMilliseconds);
            return 0;
        }
        // Changes while no notice could come are found by looking.
        return CheckAddresses();
    }
    int error = 0;
    switch (m_monitor->Wait(m_wake.Fd(), milliseconds, &error)) {
    case NmcAddressMonitor::eWAIT_CHANGED:
        return CheckAddresses();
    case NmcAddressMonitor::eWAIT_FAILED:
        m_gStringUtil.PrintErrorString(error);
        // Closed so that the next turn opens it again and compares the addresses, which catches
        // changes missed in between.
        m_monitor->Close();
        return 0;
    case NmcAddressMonitor::eWAIT_TIMEOUT:
        break;
    }
    m_wake.Consume();
    return 0;
}

int NmcAddressChangeWatcher::Run()
{
    // Subscribed before the baseline is read, so that no change falls between them.
    const int error = m_monitor->Open();
    if (error != 0)
        m_gStringUtil.PrintErrorString(error);
    TakeBaseline();
    SetStarted();
    // Without a wake descriptor Stop cannot end a wait, so the wait is cut into slices with
    // IsRunning tested between them.
    while (IsRunning())
        WatchStep(m_wake.Fd() >= 0 ? INFINITE : kNmcSSDPWaitSliceMilliseconds);
    m_monitor->Close();
    return 1;
}

int NmcAddressChangeWatcher::Stop()
{
    // Cleared before the wake, or the loop could use up the signal, still find itself running and
    // wait again.
    SetRunning(0);
    m_wake.Set();
    return NmcThread::Stop();
}
