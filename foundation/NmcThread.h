#ifndef NMC_FOUNDATION_THREAD_H
#define NMC_FOUNDATION_THREAD_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "NmcTypes.h"

// The base of every worker thread. A derived Run calls SetStarted first, then loops
// while IsRunning, sleeping in short slices (SleepSlice) so that Stop ends it
// promptly. The owner calls Start, then WaitForStarted, and Stop before it destroys
// what the thread uses. The thread runs with COM initialised.
//
// Suspend and Resume are cooperative: they set a flag that SleepSlice honours, so
// a thread is only ever held between two slices of its loop.
class NmcThread {
public:
    NmcThread();
    // Stops and joins a thread that a derived destructor left running, so that no
    // thread outlives its object.
    virtual ~NmcThread();

    NmcThread(const NmcThread&) = delete;
    NmcThread& operator=(const NmcThread&) = delete;

    // The thread's body; its value is the thread's exit code.
    virtual int Run();
    // 1 when a thread runs afterwards (a thread whose body returned is joined and a
    // new one made); 0 when none could be made, with the reason in the log.
    virtual int Start();
    // Clears the running flag, wakes the thread and joins it; 1. Called on the
    // thread itself it only clears the flag, and the owner joins later.
    virtual int Stop();
    virtual int Suspend();
    virtual int Resume();

    // 1 when no thread exists or it ends within the time, else 0.
    int Wait(unsigned int milliseconds);
    // 1 while a thread exists whose body has not returned.
    int IsAlive();
    int SetStarted();
    // 1 when the thread has called SetStarted within the time (INFINITE allowed),
    // or when there is no thread; else 0, at once when the body has returned
    // without calling it.
    int WaitForStarted(unsigned int milliseconds);
    int IsRunning() const { return m_running.load(); }
    void SetRunning(int running);
    int IsSuspended() const { return m_suspended.load(); }

protected:
    // Sleeps up to the given time, cut short by Stop; while the thread is suspended
    // it goes on waiting until Resume or Stop. Returns IsRunning().
    int SleepSlice(unsigned int milliseconds);

private:
    static int ThreadProc(NmcThread* thread);
    bool HasThread();
    // Waits on m_stateChanged up to the time (INFINITE allowed) for settled to hold;
    // its value at the end.
    template <class Predicate>
    bool WaitForState(unsigned int milliseconds, Predicate settled);

    std::atomic<int> m_running;
    std::atomic<int> m_started;
    std::atomic<int> m_suspended;
    std::thread m_thread;
    // Serialises Start and Stop called from outside the body, so that a Start can
    // never revive the run that a Stop on another thread is joining.
    std::mutex m_lifecycleMutex;
    std::mutex m_threadMutex;  // guards m_thread against concurrent Start, Stop and Wait
    // The id of the thread while its body runs, so that the body's own Stop needs no
    // lock: an owner's Start holds m_threadMutex while it joins that very body.
    std::atomic<std::thread::id> m_bodyId;

    std::mutex m_stateMutex;  // guards m_finished; with m_stateChanged wakes waiters
    std::condition_variable m_stateChanged;
    bool m_finished;
};

#endif
