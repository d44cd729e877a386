/*
 * Runs a body on its own std::thread and lets an owner start, pause, wait for and join it.
 * ThreadProc wraps Run and records its end in m_finished, which Wait, WaitForStarted and a later
 * Start read. Where locks nest, the order is m_lifecycleMutex, then m_threadMutex, then
 * m_stateMutex; new code must keep it to avoid a deadlock.
 */
#include "foundation/NmcThread.h"

#include <chrono>
#include <system_error>

#include "NmcStringUtil.h"
#include "platform/NmcCom.h"

NmcThread::NmcThread()
    : m_running(0), m_started(0), m_suspended(0), m_bodyId(std::thread::id()), m_finished(false)
{
}

NmcThread::~NmcThread()
{
    // During base destruction the call resolves to NmcThread::Stop, and the derived members are
    // already gone. A derived class whose Run uses its own members must therefore stop the thread
    // in its own destructor.
    Stop();
}

int NmcThread::Run()
{
    return 1;
}

int NmcThread::ThreadProc(NmcThread* thread)
{
    // Set before Run, so that a Stop made inside the body recognises its own thread and does not
    // try to join itself.
    thread->m_bodyId = std::this_thread::get_id();
    CoInitialize(nullptr);
    const int result = thread->Run();
    CoUninitialize();
    thread->m_bodyId = std::thread::id();
    {
        std::lock_guard<std::mutex> lock(thread->m_stateMutex);
        thread->m_finished = true;
    }
    thread->m_stateChanged.notify_all();
    return result;
}

int NmcThread::Start()
{
    std::lock_guard<std::mutex> lifecycleLock(m_lifecycleMutex);
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    if (m_thread.joinable()) {
        bool finished;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            finished = m_finished;
        }
        // Only a body that is both unfinished and still meant to run is kept. One told to stop but
        // still leaving its loop is joined below first, so two bodies never overlap.
        if (!finished && m_running.load())
            return 1;
        // The body returned (or is returning after Stop from its own thread): a
        // fresh thread replaces it.
        m_thread.join();
    }
    // The flags are reset before the thread exists; resetting them afterwards could wipe out a
    // SetStarted the new body had already made.
    m_running = 1;
    m_started = 0;
    m_suspended = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_finished = false;
    }
    try {
        m_thread = std::thread(&NmcThread::ThreadProc, this);
    } catch (const std::system_error& error) {
        m_running = 0;
        m_started = 0;
        m_gStringUtil.PrintErrorString(error.code().value());
        return 0;
    }
    return 1;
}

int NmcThread::Stop()
{
    auto clearRunning = [this] {
        {
            // The flags are atomic, yet the lock is needed: without it a waiter could test its
            // condition, miss the notification and then block.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_running = 0;
            // A suspended thread could not end; stopping resumes it.
            m_suspended = 0;
        }
        m_stateChanged.notify_all();
    };
    // The body stopping itself only ends its loop; the owner joins it later.
    if (m_bodyId.load() == std::this_thread::get_id()) {
        clearRunning();
        return 1;
    }
    std::lock_guard<std::mutex> lifecycleLock(m_lifecycleMutex);
    clearRunning();
    std::thread finishing;
    {
        std::lock_guard<std::mutex> threadLock(m_threadMutex);
        if (!m_thread.joinable())
            return 1;
        finishing = std::move(m_thread);
    }
    // Joined outside m_threadMutex, which the body's own calls (Wait, Suspend) take.
    finishing.join();
    return 1;
}

int NmcThread::Suspend()
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    if (!m_thread.joinable())
        return 0;
    // Nothing is notified, because no waiter waits for this flag to rise; SleepSlice reads it once
    // its timed wait is over.
    m_suspended = 1;
    return 1;
}

int NmcThread::Resume()
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    if (!m_thread.joinable())
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_suspended = 0;
    }
    m_stateChanged.notify_all();
    return 1;
}

bool NmcThread::HasThread()
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    return m_thread.joinable();
}

template <class Predicate>
bool NmcThread::WaitForState(unsigned int milliseconds, Predicate settled)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    if (milliseconds == INFINITE) {
        m_stateChanged.wait(lock, settled);
        return true;
    }
    return m_stateChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), settled);
}

int NmcThread::Wait(unsigned int milliseconds)
{
    if (!HasThread())
        return 1;
    // This watches m_finished and does not join, so the thread stays joinable until Stop or Start
    // collects it.
    return WaitForState(milliseconds, [this] { return m_finished; }) ? 1 : 0;
}

int NmcThread::IsAlive()
{
    return Wait(0) == 0 ? 1 : 0;
}

int NmcThread::SetStarted()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_started = 1;
    }
    m_stateChanged.notify_all();
    return 1;
}

int NmcThread::WaitForStarted(unsigned int milliseconds)
{
    if (!HasThread())
        return 1;
    // A body that returned without SetStarted (it failed before its loop) will never
    // set the flag: the wait ends with 0 rather than holding the owner for ever.
    WaitForState(milliseconds, [this] { return m_started.load() != 0 || m_finished; });
    // The flag is read again because the wait also ends on a finished body or a timeout; a body
    // that set it and then returned still gives 1.
    return m_started.load() != 0 ? 1 : 0;
}

void NmcThread::SetRunning(int running)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_running = running;
    }
    m_stateChanged.notify_all();
}

int NmcThread::SleepSlice(unsigned int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    // In a slice of 500 ms, a Stop after 20 ms ends the wait at once, while a Suspend lets it run
    // its time and then holds the thread in the second, unlimited wait.
    m_stateChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_running.load() == 0; });
    m_stateChanged.wait(lock, [this] { return m_suspended.load() == 0 || m_running.load() == 0; });
    return m_running.load();
}
