/*
 * Drives one TCP connection at a time from the client side. Received bytes pass through readSome
 * into m_pending, from which ReceiveFor takes everything and ReceiveResponse one whole response,
 * so bytes left by one are seen by the other. The receiving and waiting methods fix a deadline
 * when they start, so data that trickles in does not extend it. Connecting again drops the old
 * socket and its buffered bytes.
 */
#include "NmcLoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/NmcWideText.h"

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopbackAddress(unsigned short port)
{
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A passed deadline gives 0 rather than a negative number, which poll would take as a wait without
// end.
unsigned int remainingMilliseconds(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<unsigned int>(left) : 0;
}

// The Content-Length of a response head, 0 without one.
size_t contentLength(const std::string& head)
{
    const std::string upper = NmcAsciiUpper(head);
    const size_t position = upper.find("\r\nCONTENT-LENGTH:");
    if (position == std::string::npos)
        return 0;
    // 17 is the length of the text searched for: the line break (2) and the name with its colon
    // (15). strtoul skips the spaces before the number. The leading line break keeps a longer name
    // that merely ends in Content-Length from matching.
    return static_cast<size_t>(strtoul(head.c_str() + position + 17, nullptr, 10));
}

}  // namespace

NmcLoopbackClient::NmcLoopbackClient() : m_socket(-1) {}

NmcLoopbackClient::~NmcLoopbackClient()
{
    Close();
}

// Takes numeric IPv4 only. A malformed address fails before connectFrom runs, so an existing
// connection stays open.
bool NmcLoopbackClient::ConnectTo(const char* address, unsigned short port)
{
    sockaddr_in target = loopbackAddress(port);
    if (inet_pton(AF_INET, address, &target.sin_addr) != 1)
        return false;
    return connectFrom(target, nullptr);
}

bool NmcLoopbackClient::Connect(unsigned short port, const char* sourceAddress)
{
    return connectFrom(loopbackAddress(port), sourceAddress);
}

bool NmcLoopbackClient::connectFrom(const sockaddr_in& target, const char* sourceAddress)
{
    Close();
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    if (sourceAddress != nullptr) {
        // Port 0 lets the system choose the source port; only the address is fixed.
        sockaddr_in source = loopbackAddress(0);
        if (inet_pton(AF_INET, sourceAddress, &source.sin_addr) != 1 ||
            bind(m_socket, reinterpret_cast<const sockaddr*>(&source), sizeof(source)) != 0) {
            Close();
            return false;
        }
    }
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
        Close();
        return false;
    }
    return true;
}

bool NmcLoopbackClient::Send(const std::string& data)
{
    return m_socket >= 0 && NmcSendAll(m_socket, data);
}

// A reset counts as closed, like an orderly end, so WaitClosed accepts both.
int NmcLoopbackClient::readSome(unsigned int milliseconds)
{
    if (m_socket < 0)
        return 0;
    pollfd entry = {m_socket, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(milliseconds)) <= 0)
        return -1;
    char buffer[16384];
    const ssize_t count = recv(m_socket, buffer, sizeof(buffer), 0);
    if (count < 0)
        return errno == ECONNRESET ? 0 : -1;
    m_pending.append(buffer, static_cast<size_t>(count));
    return static_cast<int>(count);
}

// Bytes already in m_pending are returned too, even when the time is 0.
std::string NmcLoopbackClient::ReceiveFor(unsigned int milliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (remainingMilliseconds(deadline) > 0 && readSome(remainingMilliseconds(deadline)) > 0) {
    }
    std::string text;
    text.swap(m_pending);
    return text;
}

std::string NmcLoopbackClient::ReceiveResponse(unsigned int milliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const size_t headEnd = m_pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            // The head is passed with its last line break. With headEnd 34 and a Content-Length of
            // 5, total is 34 + 4 + 5 = 43. Without that header the response ends at its empty
            // line.
            const size_t total = headEnd + 4 + contentLength(m_pending.substr(0, headEnd + 2));
            if (m_pending.size() >= total) {
                std::string response = m_pending.substr(0, total);
                m_pending.erase(0, total);
                return response;
            }
        }
        const unsigned int left = remainingMilliseconds(deadline);
        // On failure the partial response stays in m_pending, where a later call can complete it.
        if (left == 0 || readSome(left) <= 0)
            return std::string();
    }
}

bool NmcLoopbackClient::WaitClosed(unsigned int milliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        m_pending.clear();
        const unsigned int left = remainingMilliseconds(deadline);
        if (left == 0)
            return false;
        const int count = readSome(left);
        if (count == 0)
            return true;
        if (count < 0)
            return false;
    }
}

void NmcLoopbackClient::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
    m_pending.clear();
}

// A stream socket may take only part of the data, so the loop continues from what was sent. An
// interrupted call is repeated; empty input succeeds without a send.
bool NmcSendAll(int sock, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += static_cast<size_t>(count);
    }
    return true;
}

// The caller owns the socket, which is bound but not yet listening. *port is written only on
// success.
int NmcMakeLoopbackSocket(unsigned short* port)
{
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof(address);
    if (bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(sock);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return sock;
}
