#include "control/NmcGENAEventDispatcher.h"

#include <chrono>
#include <thread>

#include "NmcLog.h"
#include "control/NmcControlLimits.h"

namespace {

// Set while this thread runs an application's event callback.
thread_local int t_inCallback = 0;

}  // namespace

NmcGENACallbackThread::NmcGENACallbackThread() {}

NmcGENACallbackThread::~NmcGENACallbackThread()
{
    Stop();
}

void NmcGENACallbackThread::SetEvent(const boost::shared_ptr<NmcGENAEvent>& event)
{
    m_event = event;
}

void NmcGENACallbackThread::SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table)
{
    m_callbackInfoTable = table;
}

int NmcGENACallbackThread::IsInCallback()
{
    return t_inCallback;
}

int NmcGENACallbackThread::Run()
{
    if (!m_callbackInfoTable || !m_event || !m_event->m_values) {
        SetStarted();
        return 0;
    }
    nmcNotifiedVariable* variables = nullptr;
    unsigned int count = 0;
    m_checker.MakeNotifiedVariables(*m_event->m_values, &variables, &count);
    boost::shared_ptr<NmcGENACallbackInfo> callback;
    // A callback removed before its event came is not called.
    if (variables != nullptr && m_callbackInfoTable->Find(m_event->m_key, &callback)) {
        const unsigned long counter = static_cast<unsigned long>(++callback->m_callCounter);
        SetStarted();
        t_inCallback = 1;
        callback->m_key.m_function(callback->m_key.m_context, variables, count, counter);
        t_inCallback = 0;
    }
    delete[] variables;
    SetStarted();
    return 1;
}

NmcGENAEventDispatcher::NmcGENAEventDispatcher() {}

NmcGENAEventDispatcher::~NmcGENAEventDispatcher()
{
    Stop();
}

int NmcGENAEventDispatcher::SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table)
{
    m_callbackInfoTable = table;
    return 1;
}

int NmcGENAEventDispatcher::SetEventQueue(const boost::shared_ptr<NmcGENAEventQueue>& queue)
{
    m_eventQueue = queue;
    return 1;
}

int NmcGENAEventDispatcher::Run()
{
    SetStarted();
    if (!m_callbackInfoTable || !m_eventQueue)
        return 0;
    while (SleepSlice(kNmcGENADispatchInterval))
        DispatchPass();
    // Stop returns only when no callback of ours runs any more.
    ReapWorkers(INFINITE);
    return 1;
}

void NmcGENAEventDispatcher::DispatchPass()
{
    boost::shared_ptr<NmcGENAEvent> event;
    while (m_eventQueue->GetAt(0, &event)) {
        // A burst of events with slow callbacks must not use up the process's
        // threads: at the cap the next worker waits for one to end.
        while (m_workers.size() >= kNmcGENAMaxCallbackWorkers) {
            ReapWorkers(0);
            if (m_workers.size() >= kNmcGENAMaxCallbackWorkers)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        boost::shared_ptr<NmcGENACallbackThread> worker(new NmcGENACallbackThread());
        worker->SetEvent(event);
        worker->SetCallbackInfoTable(m_callbackInfoTable);
        if (worker->Start()) {
            // Waits only for the count, so that the counters stay in queue order.
            (void)worker->WaitForStarted(INFINITE);  // returns once counted or ended
            m_workers.push_back(worker);
        } else {
            m_gLog.Log(0, 0, "NmcGENAEventDispatcher: no thread for an event callback; the event is dropped\n");
        }
        m_eventQueue->PopFrontN(1);
    }
    ReapWorkers(0);
}

void NmcGENAEventDispatcher::ReapWorkers(unsigned int milliseconds)
{
    for (size_t i = 0; i < m_workers.size();) {
        if (m_workers[i]->Wait(milliseconds)) {
            (void)m_workers[i]->Stop();  // always 1
            m_workers.erase(m_workers.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}
