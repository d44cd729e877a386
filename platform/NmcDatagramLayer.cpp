/*
 * Carries out UDP multicast work on the host's IPv4 sockets and turns each failure into an errno
 * value. OpenGroupReceiver makes a socket ready to receive; Wait then tells which sockets have
 * something to read, and Receive takes one datagram without blocking. The object holds no state of
 * its own: sockets belong to the caller, who hands them back to Close.
 */
#include "platform/NmcDatagramLayer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/NmcReplaceable.h"

namespace {

// A failure must not come back as 0, which callers take for success, so the fallback stands in
// when errno is not set.
int ErrnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

int ParseAddress(const char* text, in_addr* address)
{
    return text != nullptr && inet_pton(AF_INET, text, address) == 1 ? 0 : EINVAL;
}

int SetInt(SOCKET sock, int level, int option, int value)
{
    return setsockopt(sock, level, option, &value, sizeof(value)) == 0 ? 0 : ErrnoOr(EINVAL);
}

int ChangeMembership(SOCKET sock, int option, const char* group, const char* interfaceAddress)
{
    // The interface index stays 0, so the kernel finds the interface by its address. Leaving a
    // group therefore needs the same group and interface address as joining it.
    ip_mreqn membership = {};
    if (ParseAddress(group, &membership.imr_multiaddr) != 0 ||
        ParseAddress(interfaceAddress, &membership.imr_address) != 0)
        return EINVAL;
    return setsockopt(sock, IPPROTO_IP, option, &membership, sizeof(membership)) == 0 ? 0 : ErrnoOr(EINVAL);
}

}  // namespace

NMC_DEFINE_REPLACEABLE(NmcDatagramLayer, NmcSocketDatagramLayer)

int NmcSocketDatagramLayer::OpenGroupReceiver(const char* group, unsigned short port, const char* interfaceAddress,
                                              SOCKET* sock)
{
    *sock = INVALID_SOCKET;
    // The address is parsed before a socket is made, so a bad group needs no cleanup.
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(port);
    if (ParseAddress(group, &bound.sin_addr) != 0)
        return EINVAL;
    SOCKET made = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (made == INVALID_SOCKET)
        return ErrnoOr(EMFILE);
    // Bound to the group rather than to the interface's address: Linux delivers a
    // multicast datagram to the sockets bound to its destination (or to any address),
    // never to one bound to a unicast address.
    int result = SetInt(made, SOL_SOCKET, SO_REUSEADDR, 1);
    // Address reuse has to be set before bind to have an effect on it. Each later step runs only
    // while result is 0, so the first error is the one returned.
    if (result == 0 && bind(made, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0)
        result = ErrnoOr(EADDRINUSE);
    // Linux has this option on by default, which would also deliver datagrams of groups joined by
    // other sockets.
    if (result == 0)
        result = SetInt(made, IPPROTO_IP, IP_MULTICAST_ALL, 0);
    if (result == 0)
        result = ChangeMembership(made, IP_ADD_MEMBERSHIP, group, interfaceAddress);
    if (result != 0) {
        // The error is already saved in result, so close cannot overwrite it through errno.
        close(made);
        return result;
    }
    *sock = made;
    return 0;
}

int NmcSocketDatagramLayer::LeaveGroup(SOCKET sock, const char* group, const char* interfaceAddress)
{
    return ChangeMembership(sock, IP_DROP_MEMBERSHIP, group, interfaceAddress);
}

int NmcSocketDatagramLayer::SetMulticastTTL(SOCKET sock, int ttl)
{
    return SetInt(sock, IPPROTO_IP, IP_MULTICAST_TTL, ttl);
}

int NmcSocketDatagramLayer::SetMulticastInterface(SOCKET sock, const char* interfaceAddress)
{
    ip_mreqn choice = {};
    if (ParseAddress(interfaceAddress, &choice.imr_address) != 0)
        return EINVAL;
    return setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &choice, sizeof(choice)) == 0 ? 0 : ErrnoOr(EINVAL);
}

int NmcSocketDatagramLayer::SendTo(SOCKET sock, const std::string& bytes, const sockaddr_in& destination)
{
    const ssize_t sent = sendto(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
    if (sent < 0)
        return ErrnoOr(EIO);
    // A send that took only part of the bytes is reported as a failure.
    return static_cast<size_t>(sent) == bytes.size() ? 0 : EMSGSIZE;
}

int NmcSocketDatagramLayer::Wait(const std::vector<SOCKET>& sockets, int wakeFd, unsigned int milliseconds,
                                 std::vector<char>& readable)
{
    // All flags start at 0, so a timeout or an interrupted wait returns 0 with nothing marked
    // readable.
    readable.assign(sockets.size(), 0);
    std::vector<pollfd> entries;
    for (SOCKET sock : sockets)
        entries.push_back(pollfd{sock, POLLIN, 0});
    // The wake descriptor goes last, so that entry i still belongs to socket i. Its own state is
    // not reported: the caller sees 0 and no flags.
    if (wakeFd >= 0)
        entries.push_back(pollfd{wakeFd, POLLIN, 0});
    // poll takes a signed timeout and waits without limit on -1. INFINITE and any other value
    // above INT32_MAX end up there.
    const int timeout = milliseconds > static_cast<unsigned int>(INT32_MAX) ? -1 : static_cast<int>(milliseconds);
    const int result = poll(entries.data(), entries.size(), timeout);
    if (result < 0)
        return errno == EINTR ? 0 : ErrnoOr(EINVAL);
    for (size_t i = 0; i < sockets.size(); ++i) {
        if ((entries[i].revents & POLLNVAL) != 0)
            return EBADF;
        // An error or hang-up counts as readable too, so the caller goes on to Receive and
        // collects the error there instead of waiting again.
        readable[i] = (entries[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? 1 : 0;
    }
    return 0;
}

int NmcSocketDatagramLayer::Receive(SOCKET sock, size_t capacity, NmcDatagram& datagram)
{
    // The buffer is given its full size for the read and cut to the received length afterwards.
    datagram.bytes.resize(capacity);
    datagram.sender = sockaddr_in();
    datagram.truncated = false;
    iovec part = {&datagram.bytes[0], capacity};
    msghdr message = {};
    message.msg_name = &datagram.sender;
    message.msg_namelen = sizeof(datagram.sender);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t n = recvmsg(sock, &message, MSG_DONTWAIT);
    if (n < 0) {
        datagram.bytes.clear();
        return ErrnoOr(EIO);
    }
    // An empty datagram is valid in UDP: n is 0, the bytes end up empty and the call still
    // succeeds.
    datagram.bytes.resize(static_cast<size_t>(n));
    // Linux cuts a datagram that does not fit without a word; MSG_TRUNC says so.
    datagram.truncated = (message.msg_flags & MSG_TRUNC) != 0;
    return 0;
}

void NmcSocketDatagramLayer::Close(SOCKET* sock)
{
    if (sock == nullptr || *sock == INVALID_SOCKET)
        return;
    close(*sock);
    *sock = INVALID_SOCKET;
}
