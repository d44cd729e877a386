/*
 * Wraps the system calls on one stream socket, giving NmcSocket its plain-text behaviour. Receive
 * and SendAll are built on Recv and SendLoop, which repeat calls interrupted by signals, and
 * WaitFor supplies the poll() that other classes use too. Each operation checks or passes on
 * m_handle, which is INVALID_SOCKET while nothing is attached. Destroying the object leaves the
 * handle open, so Close has to come first unless another object has taken it over.
 */
#include "transport/NmcSocket.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

NmcSocket::NmcSocket() : m_shutdownMode(SHUT_RDWR), m_handle(INVALID_SOCKET) {}

NmcSocket::NmcSocket(SOCKET handle) : m_shutdownMode(SHUT_RDWR), m_handle(handle) {}

NmcSocket::~NmcSocket() {}

bool NmcSocket::Close()
{
    if (m_handle == INVALID_SOCKET)
        return true;
    // The result is ignored, since shutdown fails on a stream that is already disconnected and the
    // handle must be closed anyway.
    Shutdown();
    const int result = close(m_handle);
    // The descriptor is released even when close reports an error, so it is
    // never closed twice.
    m_handle = INVALID_SOCKET;
    return result == 0;
}

int NmcSocket::Receive(char* buffer, int length)
{
    return Recv(buffer, length, 0);
}

bool NmcSocket::SendAll(const char* data, int length)
{
    return SendLoop(data, length) != -1;
}

int NmcSocket::WaitReadable(int timeoutMilliseconds)
{
    return WaitFor(m_handle, POLLIN, timeoutMilliseconds);
}

int NmcSocket::Peek()
{
    char byte;
    // MSG_DONTWAIT keeps this from blocking on a blocking handle, and MSG_PEEK leaves the byte for
    // the next read.
    const ssize_t result = recv(m_handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (result > 0)
        return 1;
    if (result == 0)
        return 0;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 1 : -1;
}

void NmcSocket::Attach(SOCKET handle)
{
    // Close is virtual, so a derived class ends its own session first.
    if (m_handle != INVALID_SOCKET)
        Close();
    m_handle = handle;
}

bool NmcSocket::Shutdown()
{
    if (m_handle == INVALID_SOCKET)
        return false;
    return shutdown(m_handle, m_shutdownMode) == 0;
}

int NmcSocket::Recv(char* buffer, int length, int flags)
{
    if (m_handle == INVALID_SOCKET || length < 0)
        return -1;
    ssize_t result;
    do {
        result = recv(m_handle, buffer, static_cast<size_t>(length), flags);
    } while (result < 0 && errno == EINTR);
    return static_cast<int>(result);
}

int NmcSocket::Send(const char* data, int length, int flags)
{
    if (m_handle == INVALID_SOCKET || length < 0)
        return -1;
    ssize_t result;
    do {
        result = send(m_handle, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    } while (result < 0 && errno == EINTR);
    return static_cast<int>(result);
}

int NmcSocket::SendLoop(const char* data, int length)
{
    if (length < 1)
        return length;
    int sent = 0;
    while (sent < length) {
        const int result = Send(data + sent, length - sent, 0);
        // A result of 0 counts as failure too, or the loop could spin without progress. Part of
        // the data may already have gone out by then.
        if (result <= 0)
            return -1;
        sent += result;
    }
    return length;
}

int NmcSocket::WaitFor(SOCKET handle, short events, int timeoutMilliseconds)
{
    if (handle == INVALID_SOCKET)
        return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    int wait = timeoutMilliseconds;
    for (;;) {
        // A signal does not restart the full time: with 5000 ms given and a signal after 1200 ms,
        // the next poll gets at most 3800 ms.
        pollfd entry = {handle, events, 0};
        const int result = poll(&entry, 1, wait < 0 ? -1 : wait);
        // POLLERR and POLLHUP count as ready, and the caller's next socket call reveals the cause;
        // only an invalid descriptor is an error here.
        if (result > 0)
            return (entry.revents & POLLNVAL) ? -1 : result;
        if (result == 0)
            return 0;
        if (errno != EINTR)
            return -1;
        if (timeoutMilliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}
