#ifndef NMC_DISCOVERY_SSDP_PROCESS_THREAD_H
#define NMC_DISCOVERY_SSDP_PROCESS_THREAD_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcDeviceLocationType.h"
#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcSSDPMessageValidator.h"
#include "foundation/NmcThread.h"

class NmcSSDPPacketQueue;
struct NmcSSDPPacket;

// Turns the queued SSDP messages into changes of the root-device table, one packet
// at a time in arrival order: every kNmcSSDPProcessIntervalMilliseconds (by
// NmcClock) it handles every packet queued by then. A packet stays at the front of
// the queue while it is handled and is popped afterwards, so an empty queue means
// that everything queued so far is done. A root-device announcement or reply that
// meets the header rules adds a device (after its description is fetched) or
// refreshes a known one; a byebye removes one.
//
// Devices of sibling applications on this PC are reached over the loopback address:
// an announcement from this PC whose UDN belongs to a registered application is
// redirected to that application's description on 127.0.0.1, and the pair is
// remembered so that every interface's announcement maps to one UDN.
class NmcSSDPProcessThread : public NmcThread {
public:
    NmcSSDPProcessThread();
    ~NmcSSDPProcessThread() override;

    // Set while the thread is stopped.
    void SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue);

    // Handles one packet; 1 when it changed or refreshed the table, 0 when it was
    // dropped.
    int HandlePacket(const boost::shared_ptr<NmcSSDPPacket>& packet);
    // Handles packets until the queue is empty (or the thread is told to stop); the
    // number handled.
    unsigned int DrainQueue();
    // One turn of the thread: drains the queue when the interval since the last drain
    // has passed. The milliseconds until the next drain is due.
    unsigned int ProcessStep();

    // Rereads the UDN bases of the registered applications: eSUCCESS,
    // eERR_REGISTRY_OPEN (the bases stay as they were) or eERR_REGISTRY.
    NmcOpStatus::nmcStatus LoadLocalUDNBases();
    // 1 when the UDN is one of a registered base followed by the maker's node or a
    // hardware address of this PC.
    int IsLocalDeviceUDN(const std::wstring& UDN);
    // 1 when a remembered device's UDN shares all but the node of the UDN; the UDN
    // and the location then become the remembered ones.
    int FindLocalLocation(std::wstring& UDN, NmcURL& location);
    // 1 with the UDN of the description at the location, else 0 (UDN unchanged).
    int LoadLocalDescription(const NmcURL& location, std::wstring& UDN, NmcDeviceLocationType locationType);
    // 1 when appended, 0 when the UDN is remembered already.
    int AddLocalLocation(const std::wstring& UDN, const std::wstring& location);
    int RemoveLocalLocation(const std::wstring& UDN);
    // Forgets every remembered device; any thread may call it.
    void ClearLocalLocations();
    unsigned int GetNumberOfLocalLocations();

    int Run() override;

private:
    struct LocalLocation {
        std::wstring UDN;
        NmcString location;
    };

    // Points an announcement of a sibling application's device on this PC at that
    // application's description on the loopback address (looked up once, then
    // remembered).
    void RedirectLocalDevice(const boost::shared_ptr<NmcSSDPPacket>& packet, bool byebye, std::wstring& UDN,
                             NmcURL& location);
    int HandleAlive(const boost::shared_ptr<NmcSSDPPacket>& packet, const NmcSSDPHeaderMap& headers,
                    const std::wstring& UDN, const NmcURL& location, uint32_t maxAge);

    boost::shared_ptr<NmcSSDPPacketQueue> m_queue;
    NmcSSDPMessageValidator m_validator;
    NmcDescriptionLoader m_descriptionLoader;
    // The remembered local devices, in the order they were found.
    std::vector<LocalLocation> m_localLocations;  // guarded by m_localLocationsLock
    std::mutex m_localLocationsLock;
    // Touched only by the thread (or a test in its place).
    std::vector<std::wstring> m_localUDNBases;
    uint64_t m_nextDrain;
    std::atomic<bool> m_onThread;  // Run is under way
};

#endif
