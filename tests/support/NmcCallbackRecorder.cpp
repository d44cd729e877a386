/*
 * Collects callback calls in a list that tests can copy, count or wait on. The static callback
 * finds its recorder through the context pointer, appends under the mutex and wakes the waiters.
 * Counts run over everything since the last Clear, so a test that reuses a recorder clears it
 * before the action it wants to observe.
 */
#include "support/NmcCallbackRecorder.h"

void NmcCallbackRecorder::Callback(void* context, NmcCallbackMessage message, const void* data,
                                   NmcOpStatus::nmcStatus status)
{
    NmcCallbackRecorder* self = static_cast<NmcCallbackRecorder*>(context);
    // The time is taken before the lock, so waiting for the mutex does not shift it.
    Record record = {message, std::wstring(), status, std::chrono::steady_clock::now()};
    // Only for these two messages is data read as wide text; the record keeps its own copy.
    if ((message == eCALLBACK_DEVICE_ADDED || message == eCALLBACK_DEVICE_REMOVED) && data != nullptr)
        record.udn = static_cast<const wchar_t*>(data);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_records.push_back(record);
    self->m_changed.notify_all();
}

void NmcCallbackRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

std::vector<NmcCallbackRecorder::Record> NmcCallbackRecorder::Records()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

unsigned int NmcCallbackRecorder::Count(NmcCallbackMessage message, const std::wstring& udn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return countLocked(message, udn);
}

bool NmcCallbackRecorder::WaitForCount(NmcCallbackMessage message, unsigned int count, unsigned int milliseconds,
                                       const std::wstring& udn)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before the first wait, so records that arrived earlier count too and
    // a late call returns at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return countLocked(message, udn) >= count; });
}

// The caller must hold m_mutex. An empty udn matches records with any UDN.
unsigned int NmcCallbackRecorder::countLocked(NmcCallbackMessage message, const std::wstring& udn) const
{
    unsigned int count = 0;
    for (const Record& record : m_records) {
        if (record.message == message && (udn.empty() || record.udn == udn))
            ++count;
    }
    return count;
}
