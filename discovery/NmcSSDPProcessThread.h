#ifndef NMC_DISCOVERY_SSDP_PROCESS_THREAD_H
#define NMC_DISCOVERY_SSDP_PROCESS_THREAD_H

#include <atomic>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "discovery/NmcSSDPMessageValidator.h"
#include "foundation/NmcThread.h"

class NmcSSDPPacketQueue;
struct NmcSSDPPacket;

// Turns the queued SSDP messages into changes of the root-device table, one packet
// at a time in arrival order: every kNmcSSDPProcessIntervalMilliseconds (by
// NmcClock) it handles every packet queued by then. A packet stays at the front of
// the queue while it is handled and is popped afterwards, so an empty queue means
// that everything queued so far is done.
class NmcSSDPProcessThread : public NmcThread {
public:
    NmcSSDPProcessThread();
    ~NmcSSDPProcessThread() override;

    // Set while the thread is stopped.
    void SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue);

    // Handles one packet; 1 when it was acted on, 0 when it was dropped.
    int HandlePacket(const boost::shared_ptr<NmcSSDPPacket>& packet);
    // Handles packets until the queue is empty (or the thread is told to stop); the
    // number handled.
    unsigned int DrainQueue();
    // One turn of the thread: drains the queue when the interval since the last drain
    // has passed. The milliseconds until the next drain is due.
    unsigned int ProcessStep();

    int Run() override;

private:
    boost::shared_ptr<NmcSSDPPacketQueue> m_queue;
    NmcSSDPMessageValidator m_validator;
    uint64_t m_nextDrain;  // touched only by the thread (or a test in its place)
    std::atomic<bool> m_onThread;  // Run is under way
};

#endif
