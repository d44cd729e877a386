#ifndef NMC_TEST_CALLBACK_RECORDER_H
#define NMC_TEST_CALLBACK_RECORDER_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "NmcCallbackMessage.h"
#include "NmcOpStatus.h"

// Records every call of a device-manager callback, with its arrival time, for
// tests and benchmarks that drive the library as an application would. Pass
// &NmcCallbackRecorder::Callback with the recorder as context.
class NmcCallbackRecorder {
public:
    struct Record {
        NmcCallbackMessage message;
        std::wstring udn;  // the UDN of messages 0 and 1, else empty
        NmcOpStatus::nmcStatus status;
        std::chrono::steady_clock::time_point at;
    };

    static void Callback(void* context, NmcCallbackMessage message, const void* data,
                         NmcOpStatus::nmcStatus status);

    void Clear();
    std::vector<Record> Records();
    // Records of the message; with a UDN only those for it.
    unsigned int Count(NmcCallbackMessage message, const std::wstring& udn = std::wstring());
    // Waits until Count(message, udn) reaches count; false when the time ran out.
    bool WaitForCount(NmcCallbackMessage message, unsigned int count, unsigned int milliseconds,
                      const std::wstring& udn = std::wstring());

private:
    unsigned int countLocked(NmcCallbackMessage message, const std::wstring& udn) const;

    std::mutex m_mutex;  // guards m_records
    std::condition_variable m_changed;
    std::vector<Record> m_records;
};

#endif
