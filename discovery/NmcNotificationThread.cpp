/*
 * Sleeps for the interval, runs a burst of ticks, and repeats until SleepSlice returns 0.
 */
#include "discovery/NmcNotificationThread.h"

#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcNotificationQueue.h"

NmcNotificationThread::NmcNotificationThread()
    : m_tickContext(nullptr), m_tick(nullptr), m_interval(kNmcNotificationInterval)
{
}

NmcNotificationThread::~NmcNotificationThread()
{
    // Stopping here ends the loop while the queue pointer and tick members it uses still exist.
    Stop();
}

void NmcNotificationThread::SetQueue(const boost::shared_ptr<NmcNotificationQueue>& queue)
{
    m_queue = queue;
}

void NmcNotificationThread::SetTickFunction(void* context, TickFunction tick)
{
    m_tickContext = context;
    m_tick = tick;
}

int NmcNotificationThread::Run()
{
    RunLoop();
    SetStarted();
    return 1;
}

int NmcNotificationThread::RunLoop()
{
    SetStarted();
    // The interval is loaded again on each round, so a changed one counts from the next sleep.
    while (SleepSlice(m_interval.load()))
        RunBurst();
    return 1;
}

unsigned int NmcNotificationThread::RunBurst()
{
    unsigned int handled = 0;
    while (IsRunning() && m_tick != nullptr && m_tick(m_tickContext)) {
        // Only the record the tick handled leaves the queue; producers append
        // behind it meanwhile.
        if (m_queue)
            m_queue->PopFront();
        ++handled;
    }
    return handled;
}
