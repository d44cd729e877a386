#include "platform/NmcAddressMonitor.h"

#include <cerrno>
#include <cstdint>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One read of notices (a notice is some tens of bytes), and the most reads one wait
// makes, so that a storm of changes cannot hold it for ever.
const size_t kNoticeBufferBytes = 8192;
const int kMaxReadsPerWait = 64;

}  // namespace

NmcNetlinkAddressMonitor::NmcNetlinkAddressMonitor() : m_socket(-1) {}

NmcNetlinkAddressMonitor::~NmcNetlinkAddressMonitor()
{
    Close();
}

int NmcNetlinkAddressMonitor::Open()
{
    Close();
    const int sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (sock < 0)
        return errno;
    sockaddr_nl local = {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int error = errno;
        close(sock);
        return error;
    }
    m_socket = sock;
    return 0;
}

void NmcNetlinkAddressMonitor::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
}

NmcAddressMonitor::eWaitResult NmcNetlinkAddressMonitor::Wait(int wakeFd, unsigned int milliseconds, int* error)
{
    *error = 0;
    if (m_socket < 0) {
        *error = EBADF;
        return eWAIT_FAILED;
    }
    pollfd entries[2] = {{m_socket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int timeout = milliseconds > static_cast<unsigned int>(INT32_MAX) ? -1 : static_cast<int>(milliseconds);
    const int result = poll(entries, wakeFd >= 0 ? 2 : 1, timeout);
    if (result < 0 && errno != EINTR) {
        *error = errno;
        return eWAIT_FAILED;
    }
    if (result <= 0 || (entries[0].revents & (POLLIN | POLLERR)) == 0)
        return eWAIT_TIMEOUT;
    // Every notice waiting is read: one batch of changes is one answer. The notices
    // themselves are not looked into; the caller reads the addresses afresh.
    char buffer[kNoticeBufferBytes];
    for (int reads = 0; reads < kMaxReadsPerWait; ++reads) {
        const ssize_t n = recv(m_socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        // ENOBUFS: the kernel dropped notices, which may have been changes.
        if (n < 0 && errno != EAGAIN && errno != ENOBUFS) {
            *error = errno;
            return eWAIT_FAILED;
        }
        break;
    }
    return eWAIT_CHANGED;
}
