#ifndef NMC_PLATFORM_ADDRESS_MONITOR_H
#define NMC_PLATFORM_ADDRESS_MONITOR_H

// Notice of changes to the host's IPv4 addresses, in place of the Windows address
// change notification. Open subscribes; Wait then returns for every batch of
// changes that happened since the subscription or the last Wait.
class NmcAddressMonitor {
public:
    enum eWaitResult {
        eWAIT_CHANGED,   // addresses or interfaces changed (or notices were lost)
        eWAIT_TIMEOUT,   // the time ran out, or the wake descriptor was signalled
        eWAIT_FAILED     // the subscription broke; open it again
    };

    virtual ~NmcAddressMonitor() {}

    // 0, or an errno value with nothing subscribed.
    virtual int Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Waits up to the time (INFINITE: for ever) for a change; the wake descriptor
    // (-1 for none) cuts the wait short. On failure *error holds the errno value.
    virtual eWaitResult Wait(int wakeFd, unsigned int milliseconds, int* error) = 0;
};

// The kernel's rtnetlink notices of IPv4 addresses and of links going up or down
// (which add or take away an interface's addresses for the library).
class NmcNetlinkAddressMonitor : public NmcAddressMonitor {
public:
    NmcNetlinkAddressMonitor();
    ~NmcNetlinkAddressMonitor() override;
    NmcNetlinkAddressMonitor(const NmcNetlinkAddressMonitor&) = delete;
    NmcNetlinkAddressMonitor& operator=(const NmcNetlinkAddressMonitor&) = delete;

    int Open() override;
    void Close() override;
    bool IsOpen() const override { return m_socket >= 0; }
    eWaitResult Wait(int wakeFd, unsigned int milliseconds, int* error) override;

private:
    int m_socket;
};

#endif
