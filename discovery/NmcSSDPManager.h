#ifndef NMC_DISCOVERY_SSDP_MANAGER_H
#define NMC_DISCOVERY_SSDP_MANAGER_H

#include <atomic>

#include <boost/shared_ptr.hpp>

#include "NmcSingleton.h"
#include "NmcTypes.h"
#include "foundation/NmcAdaptersInfo.h"

class NmcSSDPNotifyListener;
class NmcSSDPPacketQueue;
class NmcSSDPProcessThread;
class NmcSSDPSearchThread;
struct NmcSSDPPacket;

// The SSDP engine of the process: the packet queue and its processing thread, the
// multicast NOTIFY listener and the M-SEARCH sender. The device manager starts it
// with the socket it bound for M-SEARCH, searches through it and stops it; the
// address watcher restarts its listener; the root-device table puts packets back
// into its queue. Every search looks for root devices only.
//
// The device manager serialises Start, Stop and Search; the address watcher calls
// RestartListener on its own thread, so Start, Stop and RestartListener take the
// engine's thread lock: a stop and a start of the listener from two threads at once
// could begin a new run while the old one is still ending, which the start then
// keeps from ending at all.
class NmcSSDPManager : public NmcSingleton<NmcSSDPManager> {
public:
    using NmcSingleton<NmcSSDPManager>::RemoveInstance;

    // Starts the processing thread and the listener, then sets up the search socket
    // (INVALID_SOCKET: one of its own) and starts the search thread. 1, or 0 when
    // the search socket cannot be set up (the other two threads run on).
    int Start(SOCKET searchSocket, unsigned short port);
    // Stops the listener, the search thread and the processing thread; 1.
    int Stop();
    // Queues the answers of the local devices and sends one series of M-SEARCH; with
    // wait set it returns only when the queue has been handled. 1.
    int Search(unsigned int mx, int wait);
    // Lets the replies of a search come in for kNmcSSDPSearchSettleMilliseconds,
    // then waits until every packet queued by then has been handled (not for those
    // that come meanwhile, which a busy network never stops sending) or the
    // processing thread has stopped.
    void WaitUntilQueueEmpty();
    boost::shared_ptr<NmcSSDPPacketQueue>* GetPacketQueue();
    NmcSSDPProcessThread* GetProcessThread();
    NmcSSDPNotifyListener* GetListener();
    // Starts the listener anew on the current interfaces; it stays stopped while
    // there is no usable address. 1.
    int RestartListener();
    // Applied to the search socket at the next Start.
    void SetTTL(int ttl);
    unsigned short GetSSDPMSearchSourcePort();
    int RequeuePacket(const boost::shared_ptr<NmcSSDPPacket>& packet);
    int GetQueueLength();

private:
    friend class NmcSingleton<NmcSSDPManager>;

    NmcSSDPManager();
    virtual ~NmcSSDPManager();
    NmcSSDPManager(const NmcSSDPManager&) = delete;
    NmcSSDPManager& operator=(const NmcSSDPManager&) = delete;

    boost::shared_ptr<NmcSSDPPacketQueue> m_packetQueue;
    boost::shared_ptr<NmcSSDPNotifyListener> m_listener;
    boost::shared_ptr<NmcSSDPSearchThread> m_searchThread;
    boost::shared_ptr<NmcSSDPProcessThread> m_processThread;
    NmcAdaptersInfo m_adapters;  // guarded by m_threadsLock
    std::atomic<int> m_TTL;
    // Held while the threads are started or stopped; the threads never take it.
    NmcCriticalSection m_threadsLock;
};

#endif
