#ifndef NMC_TEST_FAKE_DEVICES_H
#define NMC_TEST_FAKE_DEVICES_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NmcNetNamespace;

// Small UPnP root devices for tests and benchmarks: one SSDP responder on UDP 1900
// that answers M-SEARCH for each device and can send their NOTIFY messages, and one
// HTTP listener that serves each device's description and the SCPDs of its two
// services (ConnectionManager and RenderingControl, the least a renderer has).
// The sockets are made inside the namespace given (they stay there whichever
// thread uses them), so the devices send multicast only where the test put them.
// One thread serves everything; every wait blocks on poll with a bound.
class NmcFakeDevices {
public:
    // count devices announcing http://address:port/...; address must be one of the
    // namespace's own. Device i is a MediaRenderer:1 with the UDN Uuid(i).
    NmcFakeDevices(const NmcNetNamespace* ns, const std::string& address, unsigned int count);
    ~NmcFakeDevices();
    NmcFakeDevices(const NmcFakeDevices&) = delete;
    NmcFakeDevices& operator=(const NmcFakeDevices&) = delete;

    // Makes the sockets and starts the thread; false with the reason in Error().
    bool Start();
    void Stop();
    const std::string& Error() const { return m_error; }

    unsigned int Count() const { return static_cast<unsigned int>(m_devices.size()); }
    const std::string& Uuid(unsigned int index) const { return m_devices[index].uuid; }
    std::string Location(unsigned int index) const;
    unsigned short HttpPort() const { return m_httpPort; }

    // A device that does not answer ignores M-SEARCH and its HTTP requests get 404.
    void SetAnswering(unsigned int index, bool answering);
    // Multicasts "ssdp:alive" or "ssdp:byebye" for the root device; true when sent.
    bool SendAlive(unsigned int index);
    bool SendByebye(unsigned int index);

    unsigned int SearchesSeen() const { return m_searches.load(); }
    unsigned int DescriptionsServed() const { return m_descriptions.load(); }

private:
    struct Device {
        std::string uuid;
        std::atomic<bool> answering{true};
        Device() = default;
        Device(const Device& other) : uuid(other.uuid), answering(other.answering.load()) {}
    };

    void serve();
    void answerSearch();
    void answerHttp();
    bool sendNotify(unsigned int index, const char* nts);
    std::string searchResponse(unsigned int index, const std::string& st) const;
    std::string description(unsigned int index) const;
    static std::string service(const std::string& base, const char* type, const char* id, const char* name);

    const NmcNetNamespace* m_ns;
    std::string m_address;
    std::vector<Device> m_devices;
    std::string m_error;
    int m_udp;
    int m_tcp;
    int m_wake[2];
    unsigned short m_httpPort;
    std::mutex m_sendMutex;  // one NOTIFY or response at a time on m_udp
    std::atomic<unsigned int> m_searches;
    std::atomic<unsigned int> m_descriptions;
    std::thread m_thread;
};

#endif
