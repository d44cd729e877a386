#ifndef NMC_DISCOVERY_ADDRESS_CHANGE_WATCHER_H
#define NMC_DISCOVERY_ADDRESS_CHANGE_WATCHER_H

#include <boost/shared_ptr.hpp>

#include "foundation/NmcAdaptersInfo.h"
#include "foundation/NmcThread.h"
#include "platform/NmcAddressMonitor.h"
#include "platform/NmcPollEvent.h"

class NmcNotificationQueue;

// Waits for the host to report a change of its addresses and, when the set of
// usable IPv4 addresses really changed, makes the SSDP engine listen on the new set
// of interfaces, wakes the firewall worker for the new interfaces and tells the
// application (an address-change notification). Its adapter table is its own: the
// addresses it saw last are the baseline of the next comparison.
class NmcAddressChangeWatcher : public NmcThread {
public:
    NmcAddressChangeWatcher();
    ~NmcAddressChangeWatcher() override;

    // The queue and the source of change notices (rtnetlink unless a test gives
    // one) are set while the thread is stopped.
    void SetNotificationQueue(const boost::shared_ptr<NmcNotificationQueue>& queue);
    void SetAddressMonitor(const boost::shared_ptr<NmcAddressMonitor>& monitor);

    // Takes the current addresses as the baseline.
    void TakeBaseline();
    // Reads the addresses and, when the usable set differs from the baseline, acts
    // on it and makes it the new baseline; 1 when it acted.
    int CheckAddresses();
    // One turn: waits up to the time for a change notice and checks the addresses
    // on one. A monitor that cannot be opened is logged and tried again after
    // kNmcAddressWatchRetryMilliseconds. 1 when the addresses changed.
    int WatchStep(unsigned int milliseconds);

    int Run() override;
    int Stop() override;

private:
    NmcAdaptersInfo m_adapters;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
    boost::shared_ptr<NmcAddressMonitor> m_monitor;
    NmcPollEvent m_wake;  // set by Stop
};

#endif
