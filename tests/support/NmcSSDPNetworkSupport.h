#ifndef NMC_TEST_SSDP_NETWORK_SUPPORT_H
#define NMC_TEST_SSDP_NETWORK_SUPPORT_H

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/NmcClock.h"
#include "support/NmcNetNamespace.h"

// Helpers of the SSDP tests in network namespaces. Everything here runs inside a
// namespace the test made: no socket of it ever sees the host's interfaces.

// Runs the body on a thread of its own that has entered the namespace; the threads
// the body starts are in the namespace too. False when the namespace cannot be
// entered (the body then does not run).
bool NmcRunInNamespace(const NmcNetNamespace& ns, const std::function<void()>& body);

// A veth pair from one namespace to the other, each end up with its address (/24)
// and a route for multicast, as an SSDP stack without a default route needs.
bool NmcLinkNamespaces(const NmcNetNamespace& a, const std::string& aInterface, const std::string& aAddress,
                       const NmcNetNamespace& b, const std::string& bInterface, const std::string& bAddress);

// The system's clocks, with wall-clock time that the test can move forward: so a
// running engine keeps its real cadences while a test looks at expiry. The
// monotonic clock can be moved forward too, for a due time (a GENA renewal) that a
// test against a real peer makes come at once. A test installs it with
// NmcScopedReplacement<NmcClock, NmcShiftedClock>.
class NmcShiftedClock : public NmcClock {
public:
    NmcShiftedClock();
    uint64_t MonotonicMilliseconds() override;
    time_t WallSeconds() override;
    void ShiftWall(time_t seconds) { m_shift += seconds; }
    void ShiftMonotonic(uint64_t milliseconds) { m_monotonicShift += milliseconds; }

private:
    std::atomic<time_t> m_shift;
    std::atomic<uint64_t> m_monotonicShift;
};

// The resident set of this process, in kB.
long NmcResidentKilobytes();

// A UPnP root device of the test's own inside a namespace: an HTTP server on its
// address that serves descriptions, and an SSDP socket on port 1900 that answers
// root-device searches with its one device and sends NOTIFYs on request.
class NmcFakeUPnPDevice {
public:
    // The body for a request path, or empty for 404.
    using Content = std::function<std::string(const std::string& path)>;

    // Serves NmcRootDescription(udn) at "/desc.xml" unless content is given.
    NmcFakeUPnPDevice(const NmcNetNamespace& ns, const std::string& address, const std::string& udn,
                      Content content = nullptr);
    ~NmcFakeUPnPDevice();
    NmcFakeUPnPDevice(const NmcFakeUPnPDevice&) = delete;
    NmcFakeUPnPDevice& operator=(const NmcFakeUPnPDevice&) = delete;

    bool IsReady() const { return m_ready.load(); }
    std::string Location() const;
    std::string Address() const { return m_address; }
    unsigned short HTTPPort() const { return m_httpPort; }
    // Sends the datagram to the SSDP group from its SSDP socket.
    bool Multicast(const std::string& datagram);
    int Searches() const { return m_searches.load(); }
    std::string LastSearch();
    int Fetches() const { return m_fetches.load(); }

private:
    void RunHTTP();
    void RunSSDP();

    const NmcNetNamespace& m_ns;
    std::string m_address;
    std::string m_udn;
    Content m_content;
    int m_httpSocket;
    int m_ssdpSocket;
    unsigned short m_httpPort;
    int m_wake[2];
    std::atomic<bool> m_ready;
    std::atomic<bool> m_stopping;
    std::atomic<int> m_searches;
    std::atomic<int> m_fetches;
    std::mutex m_lock;  // guards m_lastSearch
    std::string m_lastSearch;
    std::thread m_setup;
    std::thread m_http;
    std::thread m_ssdp;
};

// Counts the NOTIFYs that reach the SSDP group on one interface of a namespace.
class NmcGroupWatcher {
public:
    NmcGroupWatcher(const NmcNetNamespace& ns, const std::string& interfaceAddress);
    ~NmcGroupWatcher();
    NmcGroupWatcher(const NmcGroupWatcher&) = delete;
    NmcGroupWatcher& operator=(const NmcGroupWatcher&) = delete;

    // NOTIFYs from the sender whose text holds the piece (for instance
    // "NTS: ssdp:alive").
    int Count(const std::string& sender, const std::string& piece);
    // Waits up to the time until Count reaches at least the number.
    bool WaitFor(const std::string& sender, const std::string& piece, int count, unsigned int milliseconds);

private:
    void Run();

    const NmcNetNamespace& m_ns;
    std::string m_interfaceAddress;
    int m_wake[2];
    std::atomic<bool> m_ready;
    std::mutex m_lock;  // guards m_heard
    std::vector<std::pair<std::string, std::string> > m_heard;
    std::thread m_thread;
};

// minidlna, the Debian media server, in a namespace of the test's own: started with
// an empty media folder, its SSDP on the namespace's interface, stopped with TERM
// (it then says byebye). Never started anywhere but inside that namespace.
class NmcMiniDLNA {
public:
    static bool IsInstalled();

    NmcMiniDLNA(const NmcNetNamespace& ns, const std::string& interfaceName, const std::string& address,
                const std::string& uuid, unsigned int notifyInterval);
    ~NmcMiniDLNA();
    NmcMiniDLNA(const NmcMiniDLNA&) = delete;
    NmcMiniDLNA& operator=(const NmcMiniDLNA&) = delete;

    // True once its description answers (up to the time).
    bool WaitUntilServing(unsigned int milliseconds);
    std::string Location() const;
    void Stop();

private:
    const NmcNetNamespace& m_ns;
    std::string m_address;
    std::string m_directory;
    int m_pid;
};

#endif
