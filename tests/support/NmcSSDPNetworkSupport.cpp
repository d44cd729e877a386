/*
 * Puts UPnP peers into network namespaces so that discovery and description fetches run over real
 * sockets. Two linked namespaces carry the traffic: a scripted device answers searches and serves
 * its description, or a real minidlna does, while a watcher records the NOTIFY datagrams sent to
 * the group. A namespace applies to a thread and to the sockets it makes, so threads here enter it
 * before they open any. The device, the watcher and the server refer to the caller's namespace
 * object, which must outlive them, and their destructors end the threads or processes they
 * started.
 */
#include "support/NmcSSDPNetworkSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/NmcLoopbackClient.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcTestSupport.h"

namespace {

const char kGroup[] = "239.255.255.250";
const unsigned short kSSDPPort = 1900;
// Requests, datagrams and the records of a watcher are bounded like everything else.
const size_t kMaxRequestBytes = 65536;
const size_t kMaxDatagramBytes = 65536;
const size_t kMaxHeard = 100000;
const unsigned short kMiniDLNAPort = 8200;

std::string TextOf(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return text;
}

bool Join(int sock, const std::string& interfaceAddress)
{
    // The interface is picked by its address, since the index in the structure stays 0.
    ip_mreqn membership = {};
    inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
    inet_pton(AF_INET, interfaceAddress.c_str(), &membership.imr_address);
    return setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0;
}

int GroupSocket(const std::string& interfaceAddress, bool bindGroup)
{
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    const int zero = 0;
    // Lets several sockets in one namespace share the SSDP port, such as a device's and a
    // watcher's. It has to be set before bind.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    const sockaddr_in bound = NmcSenderAddress(bindGroup ? kGroup : "0.0.0.0", kSSDPPort);
    if (bind(sock, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0 || !Join(sock, interfaceAddress)) {
        close(sock);
        return -1;
    }
    // Linux would otherwise also deliver datagrams of groups that other sockets have joined, not
    // just those of this socket's own membership.
    setsockopt(sock, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof(zero));
    ip_mreqn choice = {};
    inet_pton(AF_INET, interfaceAddress.c_str(), &choice.imr_address);
    // Multicast sent from this socket leaves through the same interface, whatever the routes say.
    setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &choice, sizeof(choice));
    return sock;
}

// Waits for the socket or the wake pipe; true when the socket is readable.
bool WaitReadable(int sock, int wake, int milliseconds)
{
    pollfd entries[2] = {{sock, POLLIN, 0}, {wake, POLLIN, 0}};
    // The wake byte is not read, so it stays in the pipe and wakes the other thread that polls it
    // too. poll ignores a negative descriptor, so without a pipe the timeout alone ends the wait.
    return poll(entries, 2, milliseconds) > 0 && (entries[0].revents & POLLIN) != 0;
}

// The status code of a GET, or 0 when there is no answer within about a second.
int StatusOf(const std::string& address, unsigned short port, const std::string& path)
{
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout = {1, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    const sockaddr_in peer = NmcSenderAddress(address, port);
    int code = 0;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0) {
        NmcSendAll(sock, "GET " + path + " HTTP/1.0\r\nHost: " + address + "\r\n\r\n");
        char head[64] = "";
        const ssize_t n = recv(sock, head, sizeof(head) - 1, 0);
        // In "HTTP/1.1 200 OK" the code starts at offset 9 and atoi stops at the blank after it,
        // giving 200. More than 12 bytes means that all three digits and the character after them
        // have arrived.
        if (n > 12)
            code = std::atoi(head + 9);
    }
    close(sock);
    return code;
}

}  // namespace

bool NmcRunInNamespace(const NmcNetNamespace& ns, const std::function<void()>& body)
{
    bool entered = false;
    // Entering changes the namespace of the calling thread, so a thread of its own does it and the
    // caller stays where it was. If entering fails, the body does not run.
    std::thread worker([&] {
        entered = ns.Enter();
        if (entered)
            body();
    });
    worker.join();
    return entered;
}

bool NmcLinkNamespaces(const NmcNetNamespace& a, const std::string& aInterface, const std::string& aAddress,
                       const NmcNetNamespace& b, const std::string& bInterface, const std::string& bAddress)
{
    return a.Ip("link add " + aInterface + " type veth peer name " + bInterface + " netns " + b.Name()) &&
           a.Ip("addr add " + aAddress + "/24 dev " + aInterface) && a.Ip("link set " + aInterface + " up") &&
           a.Ip("route append 224.0.0.0/4 dev " + aInterface) && b.Ip("addr add " + bAddress + "/24 dev " + bInterface) &&
           b.Ip("link set " + bInterface + " up") && b.Ip("route append 224.0.0.0/4 dev " + bInterface);
}

NmcShiftedClock::NmcShiftedClock() : m_shift(0), m_monotonicShift(0) {}

uint64_t NmcShiftedClock::MonotonicMilliseconds()
{
    // The two clocks shift separately: this one by milliseconds, the wall clock by seconds.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count()) + m_monotonicShift.load();
}

time_t NmcShiftedClock::WallSeconds()
{
    return time(nullptr) + m_shift.load();
}

long NmcResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "VmRSS:   1234 kB": atol skips the blanks after the 6 characters of
        // the label and stops before the unit, giving 1234. Without such a line the result is 0.
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

NmcFakeUPnPDevice::NmcFakeUPnPDevice(const NmcNetNamespace& ns, const std::string& address, const std::string& udn,
                                     Content content)
    : m_ns(ns),
      m_address(address),
      m_udn(udn),
      m_content(content),
      m_httpSocket(-1),
      m_ssdpSocket(-1),
      m_httpPort(0),
      m_ready(false),
      m_stopping(false),
      m_searches(0),
      m_fetches(0)
{
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    if (!m_content) {
        const std::string description = NmcRootDescription(udn);
        // The default serves the description at the path that Location names. An empty string
        // stands for "not found" and becomes a 404.
        m_content = [description](const std::string& path) { return path == "/desc.xml" ? description : ""; };
    }
    // The sockets and both threads are made by a thread inside the namespace.
    m_setup = std::thread([this] {
        if (!m_ns.Enter())
            return;
        m_httpSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free port, which getsockname reads back for Location.
        sockaddr_in bound = NmcSenderAddress(m_address, 0);
        socklen_t length = sizeof(bound);
        if (bind(m_httpSocket, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0 ||
            listen(m_httpSocket, 64) != 0 ||
            getsockname(m_httpSocket, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
            return;
        m_httpPort = ntohs(bound.sin_port);
        m_ssdpSocket = GroupSocket(m_address, false);
        if (m_ssdpSocket < 0)
            return;
        // The threads start once both sockets and the port exist, because RunSSDP puts the port
        // into its answers. Threads made here inherit the namespace.
        m_http = std::thread(&NmcFakeUPnPDevice::RunHTTP, this);
        m_ssdp = std::thread(&NmcFakeUPnPDevice::RunSSDP, this);
        // Set last, so it stays false when any step before it failed.
        m_ready = true;
    });
    // After the join the constructor's caller can read the sockets and the port without a lock.
    m_setup.join();
}

NmcFakeUPnPDevice::~NmcFakeUPnPDevice()
{
    // The flag comes before the wake byte: a thread woken by the byte goes back to its loop
    // condition and must find the flag set there. One byte is enough for both threads, as neither
    // reads it.
    m_stopping = true;
    if (m_wake[1] >= 0 && write(m_wake[1], "x", 1) < 0)
        perror("wake");
    if (m_http.joinable())
        m_http.join();
    if (m_ssdp.joinable())
        m_ssdp.join();
    // The descriptors are closed after the joins, so no thread still polls one whose number could
    // be given out again.
    for (int fd : {m_httpSocket, m_ssdpSocket, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

std::string NmcFakeUPnPDevice::Location() const
{
    return "http://" + m_address + ":" + std::to_string(m_httpPort) + "/desc.xml";
}

bool NmcFakeUPnPDevice::Multicast(const std::string& datagram)
{
    const sockaddr_in group = NmcSenderAddress(kGroup, kSSDPPort);
    return sendto(m_ssdpSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                  sizeof(group)) == static_cast<ssize_t>(datagram.size());
}

std::string NmcFakeUPnPDevice::LastSearch()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastSearch;
}

void NmcFakeUPnPDevice::RunHTTP()
{
    while (!m_stopping.load()) {
        if (!WaitReadable(m_httpSocket, m_wake[0], 1000))
            continue;
        const int connection = accept4(m_httpSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        timeval timeout = {2, 0};
        // Connections are served one after another, so a silent client must not hold up the next
        // one for longer than this wait.
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::string head;
        char buffer[4096];
        // A request may arrive in pieces; reading goes on to the blank line that ends the head, up
        // to the size limit.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
            const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<size_t>(n));
        }
        const size_t start = head.find(' ');
        const size_t end = start == std::string::npos ? start : head.find(' ', start + 1);
        // For "GET /desc.xml HTTP/1.1" start is 3 and end is 13, so 9 characters from 4 give
        // "/desc.xml". A head without two blanks gives an empty path.
        const std::string path = end == std::string::npos ? "" : head.substr(start + 1, end - start - 1);
        // Content set by the test runs on this thread, not on the test's, so state it shares with
        // the test needs its own protection.
        const std::string body = m_content(path);
        // Counted before the answer goes out, so a client that has the answer already finds its
        // fetch in the count.
        ++m_fetches;
        if (body.empty())
            NmcSendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            NmcSendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        close(connection);
    }
}

void NmcFakeUPnPDevice::RunSSDP()
{
    std::string datagram(kMaxDatagramBytes, '\0');
    while (!m_stopping.load()) {
        if (!WaitReadable(m_ssdpSocket, m_wake[0], 1000))
            continue;
        sockaddr_in sender = {};
        socklen_t length = sizeof(sender);
        const ssize_t n = recvfrom(m_ssdpSocket, &datagram[0], datagram.size(), 0,
                                   reinterpret_cast<sockaddr*>(&sender), &length);
        if (n <= 0)
            continue;
        const std::string text(datagram.data(), static_cast<size_t>(n));
        // Just searches for root devices or for everything get an answer; the NOTIFY datagrams
        // that also reach this socket are dropped here.
        if (text.compare(0, 9, "M-SEARCH ") != 0 ||
            (text.find("upnp:rootdevice") == std::string::npos && text.find("ssdp:all") == std::string::npos))
            continue;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lastSearch = text;
        }
        // The text and the count are updated before the reply, so both are current once the
        // searcher hears back.
        ++m_searches;
        const std::string response = NmcSSDPResponse(m_udn, Location(), 1800);
        // The answer goes by unicast to the address and port the search came from.
        sendto(m_ssdpSocket, response.data(), response.size(), 0, reinterpret_cast<const sockaddr*>(&sender),
               length);
    }
}

NmcGroupWatcher::NmcGroupWatcher(const NmcNetNamespace& ns, const std::string& interfaceAddress)
    : m_ns(ns), m_interfaceAddress(interfaceAddress), m_ready(false)
{
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread(&NmcGroupWatcher::Run, this);
    // Waits up to 200 times 10 ms, 2 seconds, for the thread to get through its join, so that a
    // NOTIFY sent right after construction is not missed.
    for (int i = 0; i < 200 && !m_ready.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

NmcGroupWatcher::~NmcGroupWatcher()
{
    if (m_wake[1] >= 0 && write(m_wake[1], "x", 1) < 0)
        perror("wake");
    m_thread.join();
    close(m_wake[0]);
    close(m_wake[1]);
}

void NmcGroupWatcher::Run()
{
    if (!m_ns.Enter())
        return;
    const int sock = GroupSocket(m_interfaceAddress, true);
    m_ready = true;
    if (sock < 0)
        return;
    std::string datagram(kMaxDatagramBytes, '\0');
    for (;;) {
        pollfd entries[2] = {{sock, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The wake pipe is looked at before the socket, so datagrams still queued at shut-down are
        // not recorded.
        if (poll(entries, 2, 1000) < 0 || (entries[1].revents & POLLIN) != 0)
            break;
        if ((entries[0].revents & POLLIN) == 0)
            continue;
        sockaddr_in sender = {};
        socklen_t length = sizeof(sender);
        const ssize_t n = recvfrom(sock, &datagram[0], datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                                   &length);
        if (n <= 0)
            continue;
        const std::string text(datagram.data(), static_cast<size_t>(n));
        if (text.compare(0, 7, "NOTIFY ") != 0)
            continue;
        std::lock_guard<std::mutex> lock(m_lock);
        // Records are kept from the first on, and later ones are dropped once the limit is
        // reached. The sender is stored as its address without the port, the form Count compares
        // with.
        if (m_heard.size() < kMaxHeard)
            m_heard.push_back(std::make_pair(TextOf(sender), text));
    }
    close(sock);
}

int NmcGroupWatcher::Count(const std::string& sender, const std::string& piece)
{
    std::lock_guard<std::mutex> lock(m_lock);
    int count = 0;
    // A datagram counts once, however often the piece occurs in it.
    for (const auto& heard : m_heard)
        count += heard.first == sender && heard.second.find(piece) != std::string::npos ? 1 : 0;
    return count;
}

bool NmcGroupWatcher::WaitFor(const std::string& sender, const std::string& piece, int count,
                              unsigned int milliseconds)
{
    // The count covers everything heard since construction, so to wait for a new datagram pass the
    // earlier Count plus one. Count takes the lock on each try, which leaves Run free to record in
    // between.
    return NmcWaitUntil([&] { return Count(sender, piece) >= count; }, static_cast<int>(milliseconds), 20);
}

bool NmcMiniDLNA::IsInstalled()
{
    // The same path that the constructor starts, so a test can skip itself when the program is
    // missing.
    return access("/usr/sbin/minidlnad", X_OK) == 0;
}

NmcMiniDLNA::NmcMiniDLNA(const NmcNetNamespace& ns, const std::string& interfaceName, const std::string& address,
                         const std::string& uuid, unsigned int notifyInterval)
    : m_ns(ns), m_address(address), m_pid(-1)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array. On
    // failure the directory stays empty and the pid -1, and the destructor then has nothing to
    // undo.
    char directory[] = "/tmp/nmc-minidlna-XXXXXX";
    if (mkdtemp(directory) == nullptr)
        return;
    m_directory = directory;
    for (const char* folder : {"/media", "/db", "/log"})
        mkdir((m_directory + folder).c_str(), 0700);
    std::ofstream config(m_directory + "/minidlna.conf");
    config << "port=" << kMiniDLNAPort << "\n"
           << "network_interface=" << interfaceName << "\n"
           << "media_dir=" << m_directory << "/media\n"
           << "friendly_name=NmcTestMiniDLNA\n"
           << "db_dir=" << m_directory << "/db\n"
           << "log_dir=" << m_directory << "/log\n"
           << "inotify=no\n"
           << "notify_interval=" << notifyInterval << "\n"
           << "uuid=" << uuid << "\n"
           << "strict_dlna=no\n";
    // Closing flushes the settings to the file before the server can read it.
    config.close();
    const std::string conf = m_directory + "/minidlna.conf";
    const std::string pidFile = m_directory + "/minidlna.pid";
    const std::string logFile = m_directory + "/log/stdout.log";
    const std::string name = ns.Name();
    // Only through "ip netns exec", which refuses to run anything when the
    // namespace is missing: the server never sees the host's interfaces.
    m_pid = fork();
    if (m_pid == 0) {
        // A session of its own keeps signals meant for the test's terminal group, such as Ctrl-C,
        // away from the server.
        setsid();
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The copies made by dup2 do not carry the close-on-exec flag, so the output stays
        // connected to the log after the exec while the original descriptor closes.
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execlp("ip", "ip", "netns", "exec", name.c_str(), "/usr/sbin/minidlnad", "-d", "-R", "-f", conf.c_str(),
               "-P", pidFile.c_str(), static_cast<char*>(nullptr));
        // Reached when the exec fails; the child must not return into the test's code.
        _exit(127);
    }
}

NmcMiniDLNA::~NmcMiniDLNA()
{
    // The server has to end first, as it could still write below the directory while it is being
    // removed.
    Stop();
    if (!m_directory.empty())
        std::system(("rm -rf '" + m_directory + "'").c_str());
}

bool NmcMiniDLNA::WaitUntilServing(unsigned int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool serving = false;
    // The probes run inside the namespace, where the server's address can be reached. If entering
    // fails, serving keeps its false.
    NmcRunInNamespace(m_ns, [&] {
        while (!serving && std::chrono::steady_clock::now() < deadline) {
            // The deadline is checked between probes, so one that has to wait for its own timeout
            // can end after it.
            serving = StatusOf(m_address, kMiniDLNAPort, "/rootDesc.xml") == 200;
            if (!serving)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    return serving;
}

std::string NmcMiniDLNA::Location() const
{
    return "http://" + m_address + ":" + std::to_string(kMiniDLNAPort) + "/rootDesc.xml";
}

void NmcMiniDLNA::Stop()
{
    // Makes a second call harmless, and keeps kill from getting 0 or -1, which would signal a
    // whole group or every process it may reach.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    bool ended = false;
    // Gives the server 50 times 100 ms, about 5 seconds, to end by itself. The waitpid that sees
    // the end also reaps it.
    for (int i = 0; i < 50 && !ended; ++i) {
        ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    // Once reaped, the number may be given to another process, so it must not be signalled again.
    m_pid = -1;
    // Its scanner child, if any is left, lives in the test's namespace only.
    FILE* pids = popen(("ip netns pids " + m_ns.Name()).c_str(), "r");
    if (pids != nullptr) {
        int pid = 0;
        // Ends every process the tool lists for the namespace, so other programs a test runs there
        // go as well.
        while (fscanf(pids, "%d", &pid) == 1)
            kill(pid, SIGKILL);
        pclose(pids);
    }
}
