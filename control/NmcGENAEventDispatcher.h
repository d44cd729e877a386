#ifndef NMC_CONTROL_GENA_EVENT_DISPATCHER_H
#define NMC_CONTROL_GENA_EVENT_DISPATCHER_H

#include <vector>

#include <boost/shared_ptr.hpp>

#include "control/NmcGENANotifyChecker.h"
#include "control/NmcGENATables.h"
#include "foundation/NmcThread.h"

// Delivers one event: counts the call of its callback record and calls the
// application's callback on this thread, holding no lock.
class NmcGENACallbackThread : public NmcThread {
public:
    NmcGENACallbackThread();
    ~NmcGENACallbackThread() override;

    void SetEvent(const boost::shared_ptr<NmcGENAEvent>& event);
    void SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table);
    // Marks itself started once the call is counted (or when nothing is to be
    // called), then calls.
    int Run() override;

    // 1 while the calling thread runs an application's event callback.
    static int IsInCallback();

private:
    boost::shared_ptr<NmcGENAEvent> m_event;
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbackInfoTable;
    NmcGENANotifyChecker m_checker;
};

// Takes the queued events out every kNmcGENADispatchInterval and starts one
// short-lived worker per event, in queue order. It waits for each worker only
// until the worker has counted its call, so the calls of one callback are numbered
// in order while a slow callback may run beside the next. At most
// kNmcGENAMaxCallbackWorkers run at once. Stop returns once every callback has
// returned.
class NmcGENAEventDispatcher : public NmcThread {
public:
    NmcGENAEventDispatcher();
    ~NmcGENAEventDispatcher() override;

    int SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table);
    int SetEventQueue(const boost::shared_ptr<NmcGENAEventQueue>& queue);

    int Run() override;
    // Hands every queued event to a worker, then reaps the finished workers.
    void DispatchPass();
    // Joins and releases each worker that ends within the wait (0 only looks).
    void ReapWorkers(unsigned int milliseconds);
    unsigned int GetWorkerCount() const { return static_cast<unsigned int>(m_workers.size()); }

private:
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbackInfoTable;
    boost::shared_ptr<NmcGENAEventQueue> m_eventQueue;
    // Touched only by the dispatching thread.
    std::vector<boost::shared_ptr<NmcGENACallbackThread> > m_workers;
};

#endif
