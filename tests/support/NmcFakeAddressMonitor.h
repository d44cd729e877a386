#ifndef NMC_TEST_FAKE_ADDRESS_MONITOR_H
#define NMC_TEST_FAKE_ADDRESS_MONITOR_H

#include <mutex>

#include "platform/NmcAddressMonitor.h"
#include "platform/NmcPollEvent.h"

// Change notices that a test sends. Thread-safe: a test may notify while the
// watcher waits.
class NmcFakeAddressMonitor : public NmcAddressMonitor {
public:
    NmcFakeAddressMonitor() : m_open(false), m_openError(0), m_waitError(0), m_changes(0), m_opens(0) {}

    int Open() override;
    void Close() override;
    bool IsOpen() const override;
    eWaitResult Wait(int wakeFd, unsigned int milliseconds, int* error) override;

    // One notice; a waiting watcher wakes at once.
    void Notify();
    // Opens fail with the error until it is set back to 0.
    void SetOpenError(int error);
    // The next wait fails with the error.
    void FailNextWait(int error);
    int Opens();

private:
    mutable std::mutex m_mutex;  // guards every field but m_notified
    bool m_open;
    int m_openError;
    int m_waitError;
    int m_changes;
    int m_opens;
    NmcPollEvent m_notified;
};

#endif
