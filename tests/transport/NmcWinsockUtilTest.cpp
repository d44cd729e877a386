/*
 * Exercises the socket helper against the real kernel: opening and stepping ports, closing,
 * blocking mode, startup counting and host lookup. PortHolder occupies a port, MakeSocket is asked
 * for the same one, and BoundPort asks the kernel where the new socket really landed. Its last
 * three arguments are the port, in and out, a flag for stepping upward when that port is busy, and
 * a flag for blocking mode. Failure tests compare descriptor counts before and after, so whatever
 * the test itself keeps open must be opened before the first count.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "NmcWinsockUtil.h"
#include "platform/NmcWinsock.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcProcessCounts.h"
#include "support/NmcScopedReplacement.h"

namespace {

// Returns the port in host byte order, or 0 when getsockname fails. A bound IPv4 socket has a
// non-zero port, so 0 cannot be mistaken for a real answer.
unsigned short BoundPort(int fd)
{
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// The value starts at -1, so a failed getsockopt matches neither the 0 nor the 1 the tests expect.
int ReuseAddressOption(int fd)
{
    int value = -1;
    socklen_t length = sizeof(value);
    getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, &length);
    return value;
}

// A socket of the test's own on 127.0.0.1 that holds a port (listening, for TCP).
class PortHolder {
public:
    // Port 0 lets the kernel pick a free port, which Port() then reports. A failure of socket,
    // bind or listen shows up as Bound() being false, which a test must check before relying on
    // the port.
    PortHolder(bool tcp, unsigned short port, bool reuse)
    {
        m_fd = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        const int on = 1;
        // The kernel looks at SO_REUSEADDR during bind, so setting it afterwards would not affect
        // this bind.
        if (reuse)
            setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // TCP must also listen: Linux lets two TCP sockets with SO_REUSEADDR share a port while
        // neither listens, and then the port would not count as busy.
        m_bound = bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                  (!tcp || listen(m_fd, 4) == 0);
    }
    ~PortHolder() { close(m_fd); }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // given to another socket.
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    bool Bound() const { return m_bound; }
    unsigned short Port() const { return BoundPort(m_fd); }

private:
    int m_fd;
    bool m_bound;
};

// Closes what MakeSocket handed out when a test ends.
class MadeSocket {
public:
    // Runs on an early return from a failed ASSERT too, so a failing test does not leak a
    // descriptor into later counts.
    ~MadeSocket()
    {
        if (sock != INVALID_SOCKET)
            close(sock);
    }
    SOCKET sock = INVALID_SOCKET;
};

// The tcp field is passed straight to MakeSocket as its second argument: 1 for a stream socket, 0
// for a datagram socket.
struct SocketKind {
    const char* name;
    int tcp;
};

const SocketKind kKinds[] = {{"tcp", 1}, {"udp", 0}};

// If the holder got port 40000, the call starts there, finds it busy and must end on 40001 or
// higher. A holder with SO_REUSEADDR must count as just as busy as one without it.
TEST(NmcWinsockUtil, BusyPortStepsToAFreePortAboveIt)
{
    NmcWinsockUtil util;
    for (const SocketKind& kind : kKinds) {
        for (const bool holderReuses : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (holderReuses ? " holder with SO_REUSEADDR" : ""));
            PortHolder holder(kind.tcp != 0, 0, holderReuses);
            ASSERT_TRUE(holder.Bound());
            const unsigned short busy = holder.Port();
            MadeSocket made;
            unsigned short port = busy;
            ASSERT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&made.sock, kind.tcp, &port, 1, 1));
            EXPECT_GT(port, busy);
            // The reported port must be the one the kernel has, not merely the last number tried.
            EXPECT_EQ(port, BoundPort(made.sock));
        }
    }
}

// With the step flag at 0 a busy port is final: the caller gets an error, an invalid socket and
// its port value back unchanged.
TEST(NmcWinsockUtil, BusyPortWithoutSteppingFailsWithoutLeavingASocket)
{
    NmcWinsockUtil util;
    for (const SocketKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        PortHolder holder(kind.tcp != 0, 0, false);
        ASSERT_TRUE(holder.Bound());
        // Counted after the holder opened its socket, so that a difference can only come from
        // MakeSocket.
        const int before = NmcCountOpenFiles();
        // An arbitrary value other than INVALID_SOCKET, so the check below proves that MakeSocket
        // wrote the variable on failure.
        SOCKET sock = 12345;
        unsigned short port = holder.Port();
        EXPECT_EQ(NmcOpStatus::eERR_SOCK_BIND_FAILED, util.MakeSocket(&sock, kind.tcp, &port, 0, 1));
        EXPECT_EQ(INVALID_SOCKET, sock);
        EXPECT_EQ(holder.Port(), port);
        EXPECT_EQ(before, NmcCountOpenFiles());
    }
}

// A request for port 0 must come back with the number the kernel assigned, since the caller has no
// other word of it from this call.
TEST(NmcWinsockUtil, PortZeroReportsThePortTheSystemChose)
{
    NmcWinsockUtil util;
    for (const SocketKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        MadeSocket made;
        unsigned short port = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&made.sock, kind.tcp, &port, 0, 1));
        EXPECT_NE(0, port);
        EXPECT_EQ(BoundPort(made.sock), port);
    }
}

// 65535 + 1 does not fit an unsigned short and wraps to 0, which bind takes as a request for a
// free port. The call must then report the port it really got instead of the 0 it asked for.
TEST(NmcWinsockUtil, SteppingPastTheLastPortReportsTheRealPortNotZero)
{
    NmcWinsockUtil util;
    // This test needs one fixed port, which another process may own, so a failed bind here skips
    // the test rather than failing it.
    PortHolder holder(true, 65535, false);
    if (!holder.Bound())
        GTEST_SKIP() << "port 65535 is in use on this machine";
    MadeSocket made;
    unsigned short port = 65535;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&made.sock, 1, &port, 1, 1));
    EXPECT_NE(0, port);
    EXPECT_NE(65535, port);
    EXPECT_EQ(BoundPort(made.sock), port);
}

TEST(NmcWinsockUtil, TcpSocketsReuseTheirAddressUdpSocketsDoNot)
{
    NmcWinsockUtil util;
    MadeSocket tcp;
    MadeSocket udp;
    unsigned short tcpPort = 0;
    unsigned short udpPort = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&tcp.sock, 1, &tcpPort, 0, 1));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&udp.sock, 0, &udpPort, 0, 1));
    EXPECT_EQ(1, ReuseAddressOption(tcp.sock));
    EXPECT_EQ(0, ReuseAddressOption(udp.sock));
    // Close-on-exec keeps the descriptors from leaking into programs the process starts.
    EXPECT_NE(0, fcntl(tcp.sock, F_GETFD) & FD_CLOEXEC);
    EXPECT_NE(0, fcntl(udp.sock, F_GETFD) & FD_CLOEXEC);
}

// On Linux two UDP sockets share a port through SO_REUSEADDR only if both set it. The holder does,
// so the refusal rests on MakeSocket leaving the option off for UDP.
TEST(NmcWinsockUtil, UdpSocketDoesNotShareItsPortWithASocketThatAllowsIt)
{
    NmcWinsockUtil util;
    PortHolder holder(false, 0, true);
    ASSERT_TRUE(holder.Bound());
    MadeSocket made;
    unsigned short port = holder.Port();
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_BIND_FAILED, util.MakeSocket(&made.sock, 0, &port, 0, 1));
    EXPECT_EQ(INVALID_SOCKET, made.sock);
}

// A listener whose previous run closed its connections first leaves them in
// TIME_WAIT on its port; restarting on that exact port must still work.
TEST(NmcWinsockUtil, TcpListenerRestartsOnItsPortWhileConnectionsSitInTimeWait)
{
    NmcWinsockUtil util;
    unsigned short port = 0;
    {
        // The inner scope closes the listener before the restart below; a socket still listening
        // would keep the port busy for a different reason.
        MadeSocket listener;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&listener.sock, 1, &port, 0, 1));
        ASSERT_EQ(0, listen(listener.sock, 1));
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ASSERT_EQ(0, connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
        const int accepted = accept(listener.sock, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        // The server side closes first, so TIME_WAIT lands on the listener's port.
        close(accepted);
        // Readability here means the server's FIN has arrived. The wait is capped at 2000 ms so a
        // lost close fails the test instead of hanging it.
        pollfd wait = {client, POLLIN, 0};
        ASSERT_EQ(1, poll(&wait, 1, 2000));
        char byte;
        // A recv of 0 is the end of the stream: the server side has closed first, and closing the
        // client now completes the shutdown.
        ASSERT_EQ(0, recv(client, &byte, 1, 0));
        close(client);
    }

    // A control bind without SO_REUSEADDR. It must fail, or the port was not held and the restart
    // below would prove nothing.
    const int plain = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    const int plainBind = bind(plain, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
    // Saved at once because the close that follows may overwrite errno.
    const int plainError = errno;
    close(plain);
    ASSERT_EQ(-1, plainBind) << "the fixture left no connection in TIME_WAIT";
    ASSERT_EQ(EADDRINUSE, plainError);

    MadeSocket restarted;
    unsigned short again = port;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&restarted.sock, 1, &again, 0, 1));
    EXPECT_EQ(port, again);
}

TEST(NmcWinsockUtil, SocketFailureLeavesNoDescriptor)
{
    NmcWinsockUtil util;
    // A logged failure first: a sanitizer runtime needs descriptors of its own the
    // first time it checks the logging calls, and finds none under the limit below.
    {
        PortHolder holder(false, 0, false);
        SOCKET sock = INVALID_SOCKET;
        unsigned short port = holder.Port();
        ASSERT_EQ(NmcOpStatus::eERR_SOCK_BIND_FAILED, util.MakeSocket(&sock, 0, &port, 0, 1));
    }
    const int before = NmcCountOpenFiles();
    rlimit saved = {};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    rlimit none = saved;
    // Lowering the soft limit to 0 makes the next socket call fail while open descriptors keep
    // working. The hard limit stays as it was, so the process may raise the soft one again.
    none.rlim_cur = 0;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &none));
    SOCKET sock = 12345;
    unsigned short port = 0;
    const NmcOpStatus::nmcStatus status = util.MakeSocket(&sock, 1, &port, 1, 0);
    // Restored before the checks, because code that needs a new descriptor would fail under the
    // limit.
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_FAILED, status);
    EXPECT_EQ(INVALID_SOCKET, sock);
    EXPECT_EQ(before, NmcCountOpenFiles());
}

// Switches the calling thread's right to bind ports below 1024 off for its lifetime,
// so that a bind there fails with EACCES even for root.
class NoPrivilegedPorts {
public:
    NoPrivilegedPorts()
    {
        // Version 3 of the interface spreads the capability bits over two 32-bit structures, hence
        // the arrays of two. A pid of 0 means the calling thread.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Only the effective bit is cleared. The capability stays in the permitted set, which is
        // what allows the destructor to switch it on again.
        reduced[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~NoPrivilegedPorts()
    {
        // Skipped when capget or capset failed, since m_saved may then hold nothing worth
        // restoring.
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header = {};
    __user_cap_data_struct m_saved[2] = {};
    bool m_changed = false;
};

int UnprivilegedPortStart()
{
    std::ifstream in("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    // The usual Linux default stands if the file cannot be opened, because reading from a failed
    // stream leaves the variable alone.
    int start = 1024;
    in >> start;
    return start;
}

// Port 1 lies below the usual start of 1024, so its bind fails with EACCES. Stepping is meant for
// busy ports only: the port must still read 1, not 2 or a later number.
TEST(NmcWinsockUtil, BindErrorOtherThanAddressInUseEndsAtOnceEvenWhenStepping)
{
    if (UnprivilegedPortStart() <= 1)
        GTEST_SKIP() << "every port is open to every user on this machine";
    NmcWinsockUtil util;
    NoPrivilegedPorts noPrivilege;
    const int before = NmcCountOpenFiles();
    SOCKET sock = 12345;
    unsigned short port = 1;
    const NmcOpStatus::nmcStatus status = util.MakeSocket(&sock, 1, &port, 1, 1);
    // Success means the process still had the right to bind there. No MadeSocket owns this
    // descriptor, so it is closed by hand before skipping.
    if (status == NmcOpStatus::eSUCCESS) {
        close(sock);
        GTEST_SKIP() << "this process may bind privileged ports";
    }
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_BIND_FAILED, status);
    EXPECT_EQ(INVALID_SOCKET, sock);
    EXPECT_EQ(1, port);
    EXPECT_EQ(before, NmcCountOpenFiles());
}

TEST(NmcWinsockUtil, NullArgumentsAreRefused)
{
    NmcWinsockUtil util;
    SOCKET sock = INVALID_SOCKET;
    unsigned short port = 0;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, util.MakeSocket(nullptr, 1, &port, 1, 1));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, util.MakeSocket(&sock, 1, nullptr, 1, 1));
    // CloseSocket and SetBlockingMode return 1 for success and 0 for failure, unlike the status
    // codes of MakeSocket.
    EXPECT_EQ(0, util.CloseSocket(nullptr));
    EXPECT_EQ(0, util.SetBlockingMode(nullptr, 0));
}

// The last argument of MakeSocket and the second of SetBlockingMode agree: 0 sets O_NONBLOCK, 1
// clears it.
TEST(NmcWinsockUtil, BlockingModeSwitchesBothWays)
{
    NmcWinsockUtil util;
    MadeSocket made;
    unsigned short port = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, util.MakeSocket(&made.sock, 0, &port, 0, 0));
    EXPECT_NE(0, fcntl(made.sock, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(1, util.SetBlockingMode(&made.sock, 1));
    EXPECT_EQ(0, fcntl(made.sock, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(1, util.SetBlockingMode(&made.sock, 0));
    EXPECT_NE(0, fcntl(made.sock, F_GETFL) & O_NONBLOCK);

    // Duplicating and closing gives a number that was just valid but now names no descriptor,
    // without disturbing made.sock.
    SOCKET closed = dup(made.sock);
    close(closed);
    EXPECT_EQ(0, util.SetBlockingMode(&closed, 0));
}

TEST(NmcWinsockUtil, CloseSocketClosesOnceAndKeepsAFailedVariable)
{
    NmcWinsockUtil util;
    SOCKET none = INVALID_SOCKET;
    EXPECT_EQ(0, util.CloseSocket(&none));
    EXPECT_EQ(INVALID_SOCKET, none);

    SOCKET sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    // Kept aside because CloseSocket resets the variable, and the number is needed to ask the
    // kernel whether the descriptor is gone.
    const SOCKET number = sock;
    EXPECT_EQ(1, util.CloseSocket(&sock));
    EXPECT_EQ(INVALID_SOCKET, sock);
    EXPECT_EQ(-1, fcntl(number, F_GETFD));

    // Closing the old number again fails, and the variable keeps its value: it is reset to
    // INVALID_SOCKET only by a close that worked.
    SOCKET stale = number;
    EXPECT_EQ(0, util.CloseSocket(&stale));
    EXPECT_EQ(number, stale);
}

TEST(NmcWinsockUtil, EveryHolderAndEveryCopyHoldsOneStartup)
{
    // Counts are compared with this starting value, so startups held elsewhere in the process do
    // not matter.
    const int before = NmcWinsockStartupCount();
    {
        NmcWinsockUtil first;
        EXPECT_EQ(before + 1, NmcWinsockStartupCount());
        NmcWinsockUtil copy(first);
        EXPECT_EQ(before + 2, NmcWinsockStartupCount());
        // Both objects already hold a startup, so assignment must leave the count at before + 2.
        // One more would never be released, and one fewer would be released twice.
        copy = first;
        EXPECT_EQ(before + 2, NmcWinsockStartupCount());
    }
    EXPECT_EQ(before, NmcWinsockStartupCount());
}

TEST(NmcWinsockUtil, ResolveHostnameLooksUpOnlyNames)
{
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> lookup;
    lookup->names["media-server"] = "10.0.0.5";
    lookup->names["\xC3\xA4rger"] = "192.168.200.1";
    NmcWinsockUtil util;

    struct Case {
        const wchar_t* host;
        int result;
        const wchar_t* out;
        int queries;
    };
    // A full dotted address is copied out with 0 queries. "1.2.3" has only three parts, so it is
    // looked up like a name. When a lookup fails, ResolveHostname returns 0 but still writes the
    // host as given.
    const Case cases[] = {
        {L"192.168.0.10", 1, L"192.168.0.10", 0},
        {L"media-server", 1, L"10.0.0.5", 1},
        {L"\u00E4rger", 1, L"192.168.200.1", 1},
        {L"unknown-host", 0, L"unknown-host", 1},
        {L"1.2.3", 0, L"1.2.3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.host);
        // Reset for each row, since the fake counts queries across calls.
        lookup->queries = 0;
        NmcString out(L"previous");
        EXPECT_EQ(c.result, util.ResolveHostname(c.host, out));
        EXPECT_STREQ(c.out, out.c_str());
        EXPECT_EQ(c.queries, lookup->queries);
    }

    // A null host leaves the output alone in both methods. GetHostByName also leaves it alone for
    // an unknown name, where ResolveHostname would have replaced it with the host.
    NmcString out(L"previous");
    EXPECT_EQ(0, util.ResolveHostname(nullptr, out));
    EXPECT_EQ(0, util.GetHostByName(nullptr, out));
    EXPECT_EQ(0, util.GetHostByName(L"unknown-host", out));
    EXPECT_STREQ(L"previous", out.c_str());
    EXPECT_EQ(1, util.GetHostByName(L"media-server", out));
    EXPECT_STREQ(L"10.0.0.5", out.c_str());
}

// The first word of the first line of the file that begins with key.
std::string FirstWordAfter(const char* path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            std::istringstream words(line.substr(key.size()));
            std::string word;
            words >> word;
            return word;
        }
    }
    return std::string();
}

// Only where the hosts file answers before any name server, so no query leaves the
// machine.
TEST(NmcWinsockUtil, SystemNameServiceAnswersFromTheHostsFile)
{
    const std::string hostsLine = FirstWordAfter("/etc/hosts", "127.0.0.1");
    if (FirstWordAfter("/etc/nsswitch.conf", "hosts:") != "files" || hostsLine != "localhost")
        GTEST_SKIP() << "localhost is not answered from /etc/hosts first on this machine";
    NmcWinsockUtil util;
    NmcString out;
    EXPECT_EQ(1, util.ResolveHostname(L"localhost", out));
    EXPECT_STREQ(L"127.0.0.1", out.c_str());
}

}  // namespace
