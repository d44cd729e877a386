#ifndef NMC_DISCOVERY_SSDP_SEARCH_THREAD_H
#define NMC_DISCOVERY_SSDP_SEARCH_THREAD_H

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "NmcTypes.h"
#include "NmcWinsockUtil.h"
#include "foundation/NmcThread.h"
#include "platform/NmcPollEvent.h"

class NmcDatagramLayer;
class NmcSSDPPacketQueue;

// The M-SEARCH sender. Each trigger sends the search at once on every usable
// interface and repeats it twice, each repeat MX seconds after the send before it;
// a trigger during the repeats starts a new series. Between sends the thread takes
// the replies (and NOTIFYs) that arrive on its socket into the packet queue, with
// the time since the latest send as a reply's response time. Time comes from
// NmcClock.
//
// The socket, the port and the queue are set while the thread is stopped; MX and
// the search target may be set at any time and are read at the next send. The TTL
// reaches the socket only in SetupSocket.
class NmcSSDPSearchThread : public NmcThread {
public:
    NmcSSDPSearchThread();
    ~NmcSSDPSearchThread() override;

    // Takes the bound socket and its port, or with INVALID_SOCKET binds one of its
    // own from kNmcSSDPDefaultSearchPort upwards; then applies the TTL. 1, or 0 with
    // the failure logged and no socket.
    int SetupSocket(SOCKET sock, unsigned short port);
    void SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue);
    void SetMX(unsigned int mx);
    void SetTTL(int ttl);
    // The text is not copied: it must outlive the thread (a literal).
    void SetSearchTarget(const char* target);
    int TriggerSearch();
    // Any thread may ask, also while the socket is set up.
    unsigned short GetPort() const { return m_port.load(); }

    // The M-SEARCH datagram for the current target and MX, with the vendor headers.
    std::string BuildSearchMessage() const;
    // Sends the datagram to the SSDP group through each of the first
    // kNmcSSDPMaxInterfaces usable interfaces; an interface whose send fails is
    // logged and skipped. 1 when every interface got it, else 0.
    int SendToAllInterfaces(const std::string& datagram);

    // One turn of the thread: serves a trigger or a repeat that is due, then waits
    // up to the time (less when a repeat falls due sooner) for a datagram and takes
    // it. 1 to go on; 0 when the socket failed and the thread has to end.
    int SearchStep(unsigned int milliseconds);

    int Run() override;
    int Stop() override;

private:
    void Send();
    int ReceiveOne();
    void WaitForFirewall();

    std::atomic<unsigned int> m_MX;
    std::atomic<int> m_TTL;
    std::atomic<const char*> m_searchTarget;
    boost::shared_ptr<NmcSSDPPacketQueue> m_queue;
    NmcWinsockUtil m_winsock;
    SOCKET m_socket;
    std::atomic<unsigned short> m_port;
    boost::shared_ptr<NmcDatagramLayer> m_layer;
    // Set by TriggerSearch and Stop; the flag says which.
    NmcPollEvent m_wake;
    std::atomic<bool> m_searchRequested;
    // The send schedule, touched only by the thread (or a test in its place).
    unsigned int m_sendCount;
    uint64_t m_lastSend;
};

#endif
