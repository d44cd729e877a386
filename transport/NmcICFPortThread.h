#ifndef NMC_TRANSPORT_ICF_PORT_THREAD_H
#define NMC_TRANSPORT_ICF_PORT_THREAD_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcICFUtil.h"
#include "NmcOpStatus.h"
#include "NmcSingleton.h"
#include "NmcSync.h"
#include "foundation/NmcThread.h"
#include "platform/NmcEvent.h"

class NmcAdaptersInfo;
class NmcICFPortEventSink;

// The names of the library's rules in the host firewall.
const char* const kNmcICFRuleSSDPUnicast = "[PELA Media] SSDP (Unicast)";
const char* const kNmcICFRuleSSDPMulticast = "[PELA Media] SSDP (Multicast)";
const char* const kNmcICFRuleGENA = "[PELA Media] GENA (Notification)";
// SSDP's multicast port (UDA 1.0, 1.1).
const unsigned short kNmcICFMulticastPort = 1900;

// The firewall port worker: opens the SSDP unicast, SSDP multicast and event ports
// on every interface that comes up and whose firewall is on, reports each result as
// a firewall notification, and releases the waiters of each port once the ports of
// its first pass are open. Between passes it waits for a wake-up from the address
// watcher.
class NmcICFPortThread : public NmcThread, public NmcSync, public NmcSingleton<NmcICFPortThread> {
public:
    // Destroys the worker (its thread stops first); a later GetInstance makes a new one.
    using NmcSingleton<NmcICFPortThread>::RemoveInstance;
    // Reports through the worker when one exists, never making one; 0 without a
    // worker or a queue.
    static int NotifyPortResultIfExists(NmcOpStatus::nmcStatus status, NmcICFUtil::eControl control,
                                         const char* interfaceAddress, unsigned short port, bool tcp);

    void SetSSDPUnicastPort(unsigned short port);
    void SetGENAPort(unsigned short port);
    void SetNotificationQueue(const boost::shared_ptr<NmcICFPortEventSink>& queue);
    // How long the worker waits between passes (kNmcICFPassInterval unless changed).
    void SetPassInterval(unsigned int milliseconds);

    // 1 once the port is ready (at once and for every caller after that), 0 when the
    // time runs out first.
    int WaitSSDPUnicastPortReady(unsigned int milliseconds);
    int WaitSSDPMulticastPortReady(unsigned int milliseconds);
    int WaitGENAPortReady(unsigned int milliseconds);

    // Cuts the worker's wait short; 1.
    int Wake();
    // Removes the SSDP unicast and event rules on every interface; the multicast rule
    // stays. 1.
    int ClosePorts();
    // Posts a firewall notification; 0 without a queue.
    int NotifyPortResult(NmcOpStatus::nmcStatus status, NmcICFUtil::eControl control, const char* interfaceAddress,
                         unsigned short port, bool tcp);

    int Run() override;
    int Stop() override;

    enum ePassResult {
        ePASS_DISABLED,   // the firewall setting is off: sleep a full interval
        ePASS_IDLE,       // no new address: wait for a wake-up
        ePASS_WORKED      // ports were handled: look again at once
    };
    // One pass over the addresses that appeared since the table's last refresh.
    ePassResult RunPass(NmcAdaptersInfo& table);

private:
    friend class NmcSingleton<NmcICFPortThread>;

    NmcICFPortThread();
    ~NmcICFPortThread() override;

    void OpenPort(const std::vector<std::string>& addresses, unsigned short port, bool tcp, const char* ruleName);
    void SetAllPortsReady();
    void GetPorts(unsigned short& ssdpUnicastPort, unsigned short& genaPort);

    // m_sync guards the two settable ports, the queue and the pass interval.
    const unsigned short m_multicastPort;
    unsigned short m_ssdpUnicastPort;
    unsigned short m_genaPort;
    NmcLatch m_ssdpUnicastReady;
    NmcLatch m_ssdpMulticastReady;
    NmcLatch m_genaReady;
    NmcICFUtil m_util;
    boost::shared_ptr<NmcICFPortEventSink> m_queue;
    NmcEvent m_wake;
    unsigned int m_passInterval;
};

#endif
