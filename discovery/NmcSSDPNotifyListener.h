#ifndef NMC_DISCOVERY_SSDP_NOTIFY_LISTENER_H
#define NMC_DISCOVERY_SSDP_NOTIFY_LISTENER_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "NmcTypes.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "foundation/NmcThread.h"
#include "platform/NmcPollEvent.h"

class NmcDatagramLayer;
class NmcSSDPPacketQueue;

// The receiver of the NOTIFY messages that devices multicast to the SSDP group when
// they appear, renew their announcement or leave. Each run opens one socket per
// usable interface (not for the loopback), joined to the group on that interface,
// and queues every NOTIFY it receives with its sender; it never sends and does not
// look into the messages. A change of the local addresses needs a new run.
//
// The sockets belong to the run: the thread opens, uses and closes them (a test may
// do the same through the operations below while no thread runs).
class NmcSSDPNotifyListener : public NmcThread {
public:
    NmcSSDPNotifyListener();
    ~NmcSSDPNotifyListener() override;

    // Set while the thread is stopped.
    void SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue);

    // Opens the sockets for the first kNmcSSDPMaxInterfaces usable addresses; an
    // interface whose socket fails is logged and left out. 1 when every interface
    // got its socket (also when there is none), else 0.
    int OpenSockets();
    void CloseSockets();
    // The number of open sockets.
    unsigned int GetNumberOfSockets() const;
    // The interface of socket slot i ("" for a slot without socket).
    std::string GetSocketInterface(unsigned int index) const;

    // One pass: waits up to the time for datagrams and takes one from each socket
    // that has one. 1 to go on, 0 when waiting failed and the run has to end.
    int ListenStep(unsigned int milliseconds);

    int Run() override;
    int Stop() override;

private:
    struct Slot {
        SOCKET sock;
        std::string interfaceAddress;
        Slot() : sock(INVALID_SOCKET) {}
    };

    void ReceiveOne(Slot& slot, bool* endPass);

    boost::shared_ptr<NmcSSDPPacketQueue> m_queue;
    boost::shared_ptr<NmcDatagramLayer> m_layer;
    NmcPollEvent m_wake;  // set by Stop
    Slot m_slots[kNmcSSDPMaxInterfaces];
};

#endif
