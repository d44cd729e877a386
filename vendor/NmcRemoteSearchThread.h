#ifndef NMC_VENDOR_REMOTE_SEARCH_THREAD_H
#define NMC_VENDOR_REMOTE_SEARCH_THREAD_H

#include <boost/shared_ptr.hpp>

#include "foundation/NmcThread.h"

class NmcNotificationQueue;

// Finds the devices behind the remote-access gateway: one run asks the RMAP
// session for the gateway's device list, feeds its search responses into the SSDP
// packet queue as responses of devices reached through the gateway, waits until
// the SSDP processing has handled them, and reports the end with the request's
// status (notification type 5). The device manager owns one and runs it for each
// remote search, stopping the previous run first.
class NmcRemoteSearchThread : public NmcThread {
public:
    NmcRemoteSearchThread();
    ~NmcRemoteSearchThread() override;

    // Set between runs only.
    void SetNotificationQueue(boost::shared_ptr<NmcNotificationQueue> queue);

    // One search; its result is the thread's exit code.
    int Run() override;
    // 1 when the gateway answered with its device list, else 0.
    int SearchRemoteDevices();

private:
    boost::shared_ptr<NmcNotificationQueue> m_queue;
};

#endif
