/*
 * Sends multicast searches on a schedule and collects the answers from the same socket.
 * TriggerSearch sets a flag and wakes the thread; SearchStep sends what is due, sleeps until a
 * datagram, a wake-up or the next repeat, and passes an arriving datagram to ReceiveOne, which
 * queues replies and announcements. SetupSocket has to succeed before Run, which otherwise ends at
 * once. Settings that other threads change are atomic, while the send count and the time of the
 * last send belong to the running thread.
 */
#include "discovery/NmcSSDPSearchThread.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <vector>

#include "NmcICFSetting.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "foundation/NmcAdaptersInfo.h"
#include "platform/NmcClock.h"
#include "platform/NmcDatagramLayer.h"
#include "platform/NmcWideText.h"
#include "transport/NmcICFPortThread.h"

namespace {

uint64_t Now()
{
    return NmcClock::Get()->MonotonicMilliseconds();
}

}  // namespace

// The send count starts one above the sends per search, which means that no series is under way;
// nothing is sent before the first trigger.
NmcSSDPSearchThread::NmcSSDPSearchThread()
    : m_MX(kNmcSSDPDefaultMX),
      m_TTL(kNmcSSDPDefaultTTL),
      m_searchTarget(nullptr),
      m_socket(INVALID_SOCKET),
      m_port(0),
      m_layer(NmcDatagramLayer::Get()),
      m_searchRequested(false),
      m_sendCount(kNmcSSDPSendsPerSearch + 1),
      m_lastSend(Now())
{
}

NmcSSDPSearchThread::~NmcSSDPSearchThread()
{
    // The thread has to end before its socket is closed, as it may be waiting on it.
    Stop();
    m_winsock.CloseSocket(&m_socket);
}

int NmcSSDPSearchThread::SetupSocket(SOCKET sock, unsigned short port)
{
    // The old socket and port go first, so a failure below leaves no socket and port 0.
    m_winsock.CloseSocket(&m_socket);
    m_port = 0;
    if (sock == INVALID_SOCKET) {
        port = kNmcSSDPDefaultSearchPort;
        if (m_winsock.MakeSocket(&sock, 0, &port, 1, 1) != NmcOpStatus::eSUCCESS)
            return 0;
    }
    const int error = m_layer->SetMulticastTTL(sock, m_TTL.load());
    if (error != 0) {
        m_gStringUtil.PrintErrorString(error);
        // A socket passed in is closed here too: ownership passes to this object even when the
        // call fails.
        m_winsock.CloseSocket(&sock);
        return 0;
    }
    m_socket = sock;
    m_port = port;
    return 1;
}

void NmcSSDPSearchThread::SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue)
{
    m_queue = queue;
}

void NmcSSDPSearchThread::SetMX(unsigned int mx)
{
    m_MX = mx;
}

void NmcSSDPSearchThread::SetTTL(int ttl)
{
    m_TTL = ttl;
}

void NmcSSDPSearchThread::SetSearchTarget(const char* target)
{
    m_searchTarget = target;
}

int NmcSSDPSearchThread::TriggerSearch()
{
    // The flag is set before the wake-up. In the other order the thread could wake, find no
    // request and go back to an endless wait.
    m_searchRequested = true;
    m_wake.Set();
    return 1;
}

std::string NmcSSDPSearchThread::BuildSearchMessage() const
{
    // Loaded once, so the null test and the use see the same pointer even if another thread sets a
    // new target in between.
    const char* target = m_searchTarget.load();
    // UPnP Device Architecture 1.0, 1.3.2: the request line, HOST, MAN, ST and MX.
    std::string message = "M-SEARCH * HTTP/1.1\r\n"
                          "Host:239.255.255.250:1900\r\n"
                          "Man:\"ssdp:discover\"\r\n";
    message += "ST:";
    message += target != nullptr ? target : "";
    message += "\r\n";
    std::string mx;
    NmcFormat(mx, "%u", m_MX.load());
    message += "MX:" + mx + "\r\n";
    m_gStringUtil.AddAVVersionHeader(message);
    m_gStringUtil.AddAVPhysicalUnitInfoHeader(message);
    m_gStringUtil.AddInnerDevInfoHeader(message);
    message += "\r\n";
    return message;
}

int NmcSSDPSearchThread::SendToAllInterfaces(const std::string& datagram)
{
    NmcAdaptersInfo adapters;
    adapters.Refresh();
    const unsigned int count = std::min(adapters.GetNumberOfAddresses(), kNmcSSDPMaxInterfaces);
    sockaddr_in destination = {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kNmcSSDPPort);
    inet_pton(AF_INET, kNmcSSDPMulticastAddress, &destination.sin_addr);
    int everyInterface = 1;
    for (unsigned int i = 0; i < count; ++i) {
        std::string address;
        unsigned int type = 0;
        if (!adapters.GetAddress(i, address, &type))
            continue;
        // A failing interface (loopback often has no multicast route) costs only its
        // own copy of the search.
        int error = m_layer->SetMulticastInterface(m_socket, address.c_str());
        if (error == 0)
            error = m_layer->SendTo(m_socket, datagram, destination);
        if (error != 0) {
            m_gStringUtil.PrintErrorString(error);
            everyInterface = 0;
        }
    }
    return everyInterface;
}

void NmcSSDPSearchThread::Send()
{
    // The message is built anew for each send, so a changed MX or target takes effect in the
    // middle of a series. A failed interface does not stop the series.
    SendToAllInterfaces(BuildSearchMessage());
    m_lastSend = Now();
}

int NmcSSDPSearchThread::SearchStep(unsigned int milliseconds)
{
    const uint64_t interval = static_cast<uint64_t>(m_MX.load()) * 1000;
    // Reading and clearing in one step keeps a trigger that arrives during the send for the next
    // turn. Several triggers before this point give one series.
    if (m_searchRequested.exchange(false)) {
        m_sendCount = 1;
        Send();
    } else if (m_sendCount < kNmcSSDPSendsPerSearch && Now() - m_lastSend >= interval) {
        ++m_sendCount;
        Send();
    }
    uint64_t wait = milliseconds;
    if (m_sendCount < kNmcSSDPSendsPerSearch) {
        const uint64_t elapsed = Now() - m_lastSend;
        // With MX 3 the interval is 3000 ms; 1200 ms after the last send the wait is at most 1800
        // ms. An overdue repeat gives 0, so the subtraction cannot wrap.
        wait = std::min(wait, elapsed < interval ? interval - elapsed : 0);
    }
    std::vector<SOCKET> sockets(1, m_socket);
    std::vector<char> readable;
    const int error = m_layer->Wait(sockets, m_wake.Fd(), static_cast<unsigned int>(wait), readable);
    // Consuming a wake-up that came after the wait loses nothing, since the request flag and the
    // running flag are tested again before the next wait.
    m_wake.Consume();
    if (error != 0) {
        m_gStringUtil.PrintErrorString(error);
        return 0;
    }
    // One datagram is taken per turn; more of them make the next wait return at once. A timeout or
    // a mere wake-up also returns 1.
    return readable[0] ? ReceiveOne() : 1;
}

int NmcSSDPSearchThread::ReceiveOne()
{
    NmcDatagram datagram;
    const int error = m_layer->Receive(m_socket, kNmcSSDPMaxDatagramBytes, datagram);
    switch (error) {
    case 0:
        break;
    case EAGAIN:
    case EINTR:
        return 1;
    case EMSGSIZE:
    case ECONNREFUSED:
        // A datagram too long, or the ICMP answer to an earlier send: neither says
        // anything about the socket.
        m_gStringUtil.PrintErrorString(error);
        return 1;
    default:
        m_gStringUtil.PrintErrorString(error);
        return 0;
    }
    if (datagram.truncated || !m_queue)
        return 1;
    // The message is the text up to its first NUL, as every reader of it sees it.
    const char* text = datagram.bytes.c_str();
    // Text that starts as neither a response nor a NOTIFY, such as another host's M-SEARCH, is
    // dropped.
    if (NmcSSDPStartsWith(datagram.bytes, kNmcSSDPResponseStart)) {
        const double responseTime = static_cast<double>(Now() - m_lastSend);
        m_queue->PushSearchResponse(text, &datagram.sender, eLOCATION_LOCAL, responseTime);
    }
    if (NmcSSDPStartsWith(datagram.bytes, kNmcSSDPNotifyStart))
        m_queue->PushSearchNotify(text, &datagram.sender, eLOCATION_LOCAL);
    return 1;
}

void NmcSSDPSearchThread::WaitForFirewall()
{
    if (NmcICFSetting::GetInstance()->IsEnabled(nullptr) != NmcOpStatus::eSUCCESS)
        return;
    // The worker opens the search port in the firewall first, or says that it cannot;
    // a search sent before that would have its replies blocked.
    NmcICFPortThread* worker = NmcICFPortThread::GetInstance();
    const uint64_t deadline = Now() + kNmcSSDPFirewallWaitMilliseconds;
    // The wait is cut into slices so that a stop is noticed between them. After the deadline the
    // search goes ahead without the worker's answer.
    while (IsRunning() && Now() < deadline) {
        const uint64_t left = deadline - Now();
        if (worker->WaitSSDPUnicastPortReady(static_cast<unsigned int>(
                std::min<uint64_t>(left, kNmcSSDPFirewallWaitSliceMilliseconds))))
            return;
    }
}

int NmcSSDPSearchThread::Run()
{
    if (m_socket == INVALID_SOCKET)
        return 0;
    WaitForFirewall();
    SetStarted();
    // A series cut short by an earlier stop is not resumed, but a trigger given before the start
    // is still served on the first turn.
    m_sendCount = kNmcSSDPSendsPerSearch + 1;
    m_lastSend = Now();
    while (IsRunning()) {
        // An endless wait needs a wake-up descriptor to end it; without one the thread looks for
        // triggers and stops after each slice.
        if (!SearchStep(m_wake.Fd() >= 0 ? INFINITE : kNmcSSDPWaitSliceMilliseconds))
            break;
    }
    return 1;
}

int NmcSSDPSearchThread::Stop()
{
    // The running flag is cleared before the wake-up, so the woken loop sees it and ends; without
    // the wake-up an endless wait would hold up the stop.
    SetRunning(0);
    m_wake.Set();
    return NmcThread::Stop();
}
