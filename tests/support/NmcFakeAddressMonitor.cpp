/*
 * Plays an address monitor whose notices come from Notify. Notify counts a change and sets an
 * event; Wait takes one counted change per call, sleeping on the event when there is none.
 */
#include "support/NmcFakeAddressMonitor.h"

#include <poll.h>

int NmcFakeAddressMonitor::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_opens;
    m_open = m_openError == 0;
    return m_openError;
}

void NmcFakeAddressMonitor::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
}

bool NmcFakeAddressMonitor::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

NmcAddressMonitor::eWaitResult NmcFakeAddressMonitor::Wait(int wakeFd, unsigned int milliseconds, int* error)
{
    *error = 0;
    // The first round looks for something pending and then sleeps; the second looks once more and
    // does not sleep.
    for (int round = 0; round < 2; ++round) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A scripted failure comes before pending changes and is cleared once reported; the
            // changes stay for later waits.
            if (m_waitError != 0) {
                *error = m_waitError;
                m_waitError = 0;
                return eWAIT_FAILED;
            }
            if (m_changes > 0) {
                --m_changes;
                return eWAIT_CHANGED;
            }
        }
        if (round == 0) {
            // The mutex is free during the poll, since Notify needs it to count a change.
            pollfd entries[2] = {{m_notified.Fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            poll(entries, wakeFd >= 0 ? 2 : 1, static_cast<int>(milliseconds));
            m_notified.Consume();
        }
    }
    // A wake through wakeFd with no change pending also ends here.
    return eWAIT_TIMEOUT;
}

void NmcFakeAddressMonitor::Notify()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_changes;
    }
    m_notified.Set();
}

void NmcFakeAddressMonitor::SetOpenError(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openError = error;
}

void NmcFakeAddressMonitor::FailNextWait(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waitError = error;
}

int NmcFakeAddressMonitor::Opens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opens;
}
