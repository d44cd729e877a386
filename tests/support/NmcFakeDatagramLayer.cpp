/*
 * Simulates multicast sockets in memory. Outgoing datagrams end up in a list with their interface
 * and time, and incoming ones wait in a queue per socket until Receive takes them. Deliver and
 * DeliverError fill a queue and then set an event that ends a sleeping Wait. One mutex guards the
 * records and queues and is not held while Wait sleeps. Descriptors are real, so their numbers can
 * come back after a close, which is why closed memberships are marked.
 */
#include "support/NmcFakeDatagramLayer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/NmcClock.h"

NmcFakeDatagramLayer::NmcFakeDatagramLayer() : m_waits(0) {}

NmcFakeDatagramLayer::~NmcFakeDatagramLayer() {}

int NmcFakeDatagramLayer::OpenGroupReceiver(const char* group, unsigned short port, const char* interfaceAddress,
                                            SOCKET* sock)
{
    *sock = INVALID_SOCKET;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A scripted failure returns before a socket is made, so there is no descriptor to close and
    // no membership on record.
    const auto failure = m_failures.find(interfaceAddress);
    if (failure != m_failures.end())
        return failure->second;
    const SOCKET made = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (made == INVALID_SOCKET)
        return errno;
    m_memberships.push_back(Membership{made, group, port, interfaceAddress, true, false});
    *sock = made;
    return 0;
}

int NmcFakeDatagramLayer::LeaveGroup(SOCKET sock, const char* group, const char* interfaceAddress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Membership& membership : m_memberships) {
        // The system may give a closed descriptor's number to a new socket, so closed records must
        // not match.
        if (membership.sock == sock && !membership.closed && membership.group == group &&
            membership.interfaceAddress == interfaceAddress && membership.joined) {
            membership.joined = false;
            return 0;
        }
    }
    // Also the result of leaving the same group twice, since the first call cleared joined.
    return EADDRNOTAVAIL;
}

int NmcFakeDatagramLayer::SetMulticastTTL(SOCKET sock, int ttl)
{
    // As the host's sockets do, a descriptor that is not open is refused.
    if (fcntl(sock, F_GETFD) < 0)
        return EBADF;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ttl[sock] = ttl;
    return 0;
}

int NmcFakeDatagramLayer::SetMulticastInterface(SOCKET sock, const char* interfaceAddress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failing interface shows up here, and the socket keeps the interface it had before.
    const auto failure = m_failures.find(interfaceAddress);
    if (failure != m_failures.end())
        return failure->second;
    m_interfaceOf[sock] = interfaceAddress;
    return 0;
}

int NmcFakeDatagramLayer::SendTo(SOCKET sock, const std::string& bytes, const sockaddr_in& destination)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A socket with no interface chosen is recorded with an empty interface address.
    m_sends.push_back(Send{sock, m_interfaceOf[sock], bytes, destination, NmcClock::Get()->MonotonicMilliseconds()});
    return 0;
}

int NmcFakeDatagramLayer::Wait(const std::vector<SOCKET>& sockets, int wakeFd, unsigned int milliseconds,
                               std::vector<char>& readable)
{
    // Must run with m_mutex held. It resizes readable to match sockets, index for index, and
    // clears old marks.
    auto ready = [&]() {
        bool any = false;
        readable.assign(sockets.size(), 0);
        for (size_t i = 0; i < sockets.size(); ++i) {
            const auto queue = m_incoming.find(sockets[i]);
            if (queue != m_incoming.end() && !queue->second.empty())
                readable[i] = any = true;
        }
        return any;
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_waits;
        // Queues are checked before sleeping because an earlier Wait may have consumed the event
        // while datagrams were left unread.
        if (ready())
            return 0;
    }
    // No lock is held here, or Deliver could not queue anything during the sleep. A negative
    // wakeFd is left out of the poll.
    pollfd entries[2] = {{m_delivered.Fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    poll(entries, wakeFd >= 0 ? 2 : 1, static_cast<int>(milliseconds));
    // The event is cleared before the queues are read. A delivery after this point sets it again
    // and ends the next sleep.
    m_delivered.Consume();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A timeout or a wake through wakeFd also returns 0, with no socket marked unless something
    // was queued meanwhile.
    ready();
    return 0;
}

int NmcFakeDatagramLayer::Receive(SOCKET sock, size_t capacity, NmcDatagram& datagram)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::deque<Incoming>& queue = m_incoming[sock];
    if (queue.empty())
        return EAGAIN;
    // Copied, because pop_front destroys the element.
    const Incoming incoming = queue.front();
    queue.pop_front();
    // The entry is already off the queue, so an error is reported once and datagrams behind it can
    // still be read.
    if (incoming.error != 0)
        return incoming.error;
    // With capacity 4, a datagram of 6 bytes gives its first 4 and sets truncated; the other 2 are
    // lost, as with a real datagram socket.
    datagram.bytes = incoming.bytes.substr(0, capacity);
    datagram.sender = incoming.sender;
    datagram.truncated = incoming.bytes.size() > capacity;
    return 0;
}

void NmcFakeDatagramLayer::Close(SOCKET* sock)
{
    if (sock == nullptr || *sock == INVALID_SOCKET)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Records are marked, not removed, so Memberships still shows closed receivers and whether
    // they left their group first.
    for (Membership& membership : m_memberships) {
        if (membership.sock == *sock)
            membership.closed = true;
    }
    // Without this, a new socket with the same number would receive the old one's datagrams.
    m_incoming.erase(*sock);
    close(*sock);
    *sock = INVALID_SOCKET;
}

void NmcFakeDatagramLayer::FailInterface(const std::string& interfaceAddress, int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures[interfaceAddress] = error;
}

void NmcFakeDatagramLayer::DeliverError(SOCKET sock, int error)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Errors share the queue with datagrams, so they are received in the order the test gave
        // them.
        m_incoming[sock].push_back(Incoming{std::string(), sockaddr_in(), error});
    }
    m_delivered.Set();
}

void NmcFakeDatagramLayer::Deliver(SOCKET sock, const std::string& bytes, const std::string& sender,
                                   unsigned short port)
{
    Incoming incoming{bytes, sockaddr_in(), 0};
    incoming.sender.sin_family = AF_INET;
    incoming.sender.sin_port = htons(port);
    inet_pton(AF_INET, sender.c_str(), &incoming.sender.sin_addr);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_incoming[sock].push_back(incoming);
    }
    // Set after the datagram is queued, so a woken Wait finds it.
    m_delivered.Set();
}

SOCKET NmcFakeDatagramLayer::ReceiverOn(const std::string& interfaceAddress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Membership& membership : m_memberships) {
        if (membership.interfaceAddress == interfaceAddress && !membership.closed)
            return membership.sock;
    }
    return INVALID_SOCKET;
}

std::vector<NmcFakeDatagramLayer::Send> NmcFakeDatagramLayer::Sends()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sends;
}

std::vector<NmcFakeDatagramLayer::Membership> NmcFakeDatagramLayer::Memberships()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memberships;
}

int NmcFakeDatagramLayer::TTLOf(SOCKET sock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_ttl.find(sock);
    // -1 stands for a socket whose TTL was not set.
    return found != m_ttl.end() ? found->second : -1;
}

int NmcFakeDatagramLayer::Waits()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waits;
}
