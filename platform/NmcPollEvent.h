#ifndef NMC_PLATFORM_POLL_EVENT_H
#define NMC_PLATFORM_POLL_EVENT_H

// An auto-reset event that poll() can wait on beside sockets: an eventfd. Set wakes
// whoever polls the descriptor; Consume resets it. Any thread may call any method.
class NmcPollEvent {
public:
    NmcPollEvent();
    ~NmcPollEvent();
    NmcPollEvent(const NmcPollEvent&) = delete;
    NmcPollEvent& operator=(const NmcPollEvent&) = delete;

    void Set();
    // 1 when the event was set, which resets it; else 0.
    int Consume();
    // The descriptor to poll for POLLIN; -1 when the system had none to give.
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

#endif
