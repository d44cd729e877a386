#ifndef NMC_DISCOVERY_NOTIFICATION_THREAD_H
#define NMC_DISCOVERY_NOTIFICATION_THREAD_H

#include <atomic>

#include <boost/shared_ptr.hpp>

#include "foundation/NmcThread.h"

class NmcNotificationQueue;

// The device manager's delivery thread. Every interval it calls the tick function
// again and again: each tick handles the oldest queued record, which the thread then
// pops, until a tick finds the queue empty and does the periodic work instead.
class NmcNotificationThread : public NmcThread {
public:
    // The tick: 1 when it handled the oldest record (the thread pops it), 0 when
    // the queue was empty.
    typedef int (*TickFunction)(void* context);

    NmcNotificationThread();
    ~NmcNotificationThread() override;

    void SetQueue(const boost::shared_ptr<NmcNotificationQueue>& queue);
    // Set before Start.
    void SetTickFunction(void* context, TickFunction tick);
    // Milliseconds between bursts; kNmcNotificationInterval unless a test shortens it.
    void SetInterval(unsigned int milliseconds) { m_interval.store(milliseconds); }

    int Run() override;
    // One burst: ticks until the queue is empty or the thread is stopped; returns
    // the number of records handled.
    unsigned int RunBurst();

private:
    int RunLoop();

    boost::shared_ptr<NmcNotificationQueue> m_queue;
    void* m_tickContext;
    TickFunction m_tick;
    std::atomic<unsigned int> m_interval;
};

#endif
