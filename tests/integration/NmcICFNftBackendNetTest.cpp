/*
 * Checks the library's nftables work on a live kernel, using two network namespaces joined by a
 * veth pair. The test drives libnftables directly to build the table, then lets the port thread
 * open its ports, and after each step asks both the firewall API and real UDP traffic whether the
 * state changed. One receiver socket stays bound through the whole run, so the rules alone decide
 * whether a datagram gets in. The steps build on one another: the table, then the dropping chain,
 * then the opened ports, then their closing.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <nftables/libnftables.h>
#include <netinet/in.h>
#include <chrono>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "NmcICFSetting.h"
#include "NmcICFUtil.h"
#include "discovery/NmcNotificationQueue.h"
#include "platform/NmcICFNftBackend.h"
#include "support/NmcNetNamespace.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcICFPortThread.h"

namespace {

// The Ip commands and the expected rule description below repeat these addresses as literals, so a
// change here must be made there too.
const char* const kLibraryAddress = "10.77.0.1";
const char* const kPeerAddress = "10.77.0.2";
// Both ports are handed to the port thread, but only this one gets datagrams; the event port is
// checked through its rule alone.
const unsigned short kUnicastPort = 50000;
const unsigned short kGENAPort = 50001;

// Runs nft commands in the calling thread's network namespace and returns what they print. A
// successful add prints nothing, so callers test for success with empty(); a failure gives a text
// starting with "error: ".
std::string Nft(const std::string& command)
{
    nft_ctx* context = nft_ctx_new(NFT_CTX_DEFAULT);
    nft_ctx_buffer_output(context);
    nft_ctx_buffer_error(context);
    std::string output;
    if (nft_run_cmd_from_buffer(context, command.c_str()) == 0)
        output = nft_ctx_get_output_buffer(context);
    else
        output = std::string("error: ") + nft_ctx_get_error_buffer(context);
    // Freeing the context also frees its buffers, which is why the text was copied into output
    // first.
    nft_ctx_free(context);
    return output;
}

sockaddr_in Address(const char* text, unsigned short port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// A datagram that should get through is awaited this long; one that should be
// dropped, this long. The first datagrams over the new link wait for ARP and can be
// lost while the kernel is still bringing the link up, so the sender repeats.
const int kArrivalMilliseconds = 10000;
// A wait for something that must not come runs to its end, so each drop check costs this full
// time. With a resend every 100 ms, about three datagrams are tried in it.
const int kDropMilliseconds = 300;
const int kResendMilliseconds = 100;

// Sends datagrams from the peer's namespace to the library's address, one every
// kResendMilliseconds, and reports whether one arrived within the time. Each call
// sends a token of its own, so that a late datagram of an earlier call, read here
// and ignored, cannot answer for it.
bool DatagramArrives(const NmcNetNamespace& peer, int receiver, int milliseconds)
{
    static unsigned int calls = 0;
    const std::string token = std::to_string(++calls);
    int sender = -1;
    // A socket stays in the namespace it was created in, while entering a namespace concerns the
    // calling thread. A short-lived thread makes the socket in the peer's namespace, and the
    // test's own thread stays in the library's.
    std::thread maker([&peer, &sender] {
        if (peer.Enter())
            sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    });
    // The join must come before sender is read, since the thread writes it; the value stays -1 if
    // entering or creating the socket failed.
    maker.join();
    if (sender < 0)
        return false;
    const sockaddr_in to = Address(kLibraryAddress, kUnicastPort);
    std::chrono::steady_clock::time_point lastSent;
    bool sent = false;
    const bool arrived = NmcWaitUntil(
        [&] {
            // The sent flag makes the first pass send at once, before lastSent holds a time.
            if (!sent || NmcMillisecondsSince(lastSent) >= kResendMilliseconds) {
                sendto(sender, token.data(), token.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                lastSent = std::chrono::steady_clock::now();
                sent = true;
            }
            char buffer[16];
            ssize_t length;
            // Reads everything queued without blocking; recv returns -1 on an empty queue, which
            // ends the loop and lets the wait go on.
            while ((length = recv(receiver, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0) {
                // Whole texts are compared, so token "1" does not match a datagram "12". The 16
                // bytes are enough for the ten digits of the largest 32-bit counter.
                if (std::string(buffer, static_cast<size_t>(length)) == token)
                    return true;
            }
            return false;
        },
        milliseconds);
    close(sender);
    return arrived;
}

// The library's firewall work against nftables, in a namespace of the test's own: the
// firewall counts as off until the table's input chain drops, the worker then lets
// the peer's datagrams in, and closing takes the unicast and event rules away again.
TEST(NmcICFNftBackend, OpensAndClosesPortsInTheLibrarysOwnTable)
{
    if (!NmcNetNamespace::IsRoot())
        GTEST_SKIP() << "needs root to create network namespaces and change their nftables rules";
    NmcNetNamespace library("nmc-icf-lib");
    NmcNetNamespace peer("nmc-icf-peer");
    ASSERT_TRUE(library.Exists() && peer.Exists());
    // The far end b0 is created directly in the peer's namespace, so it needs no later move.
    ASSERT_TRUE(library.Ip("link add a0 type veth peer name b0 netns " + peer.Name()));
    ASSERT_TRUE(library.Ip("addr add 10.77.0.1/24 dev a0"));
    ASSERT_TRUE(library.Ip("link set a0 up"));
    ASSERT_TRUE(peer.Ip("addr add 10.77.0.2/24 dev b0"));
    ASSERT_TRUE(peer.Ip("link set b0 up"));

    // A failed check adds its line to the returned text and the run goes on, so a single run can
    // name several failures.
    const std::string failures = library.RunInside([&peer] {
        std::ostringstream out;
        auto check = [&out](bool ok, const char* what) {
            if (!ok)
                out << what << "\n";
        };
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->SetBackend(NmcICFSetting::eBACKEND_NFTABLES));
        NmcICFUtil util;
        NmcICFNftBackend backend;
        check(backend.Init(kLibraryAddress) == 0, "init for the interface's address");
        check(backend.Init("10.99.0.1") != 0, "init for an address of no interface");
        check(util.IsICFEnabled(kLibraryAddress, nullptr) == NmcOpStatus::eERR_ICF_NOT_ENABLED, "off without table");

        const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in bound = Address(kLibraryAddress, kUnicastPort);
        check(bind(receiver, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) == 0, "bind");
        // Shows that link, ARP and receiver work while nothing filters. Without this, the later
        // drop checks could pass merely because the link was dead.
        check(DatagramArrives(peer, receiver, kArrivalMilliseconds), "datagram before the firewall is on");

        // An accepting chain comes first, to show that the table's presence alone does not count
        // as an enabled firewall.
        check(Nft("add table inet nmc\n"
                  "add chain inet nmc input { type filter hook input priority filter; policy accept; }\n")
                  .empty(),
              "make the table");
        check(util.IsICFEnabled(kLibraryAddress, nullptr) == NmcOpStatus::eERR_ICF_NOT_ENABLED, "off while accepting");
        // Adding a chain that already exists updates its policy, so the same chain turns from
        // accept to drop.
        check(Nft("add chain inet nmc input { policy drop; }").empty(), "make the chain drop");
        check(util.IsICFEnabled(kLibraryAddress, nullptr) == NmcOpStatus::eSUCCESS, "on with a dropping chain");
        check(!DatagramArrives(peer, receiver, kDropMilliseconds), "datagram dropped before the port is open");

        boost::shared_ptr<NmcNotificationQueue> queue(new NmcNotificationQueue());
        NmcICFPortThread* worker = NmcICFPortThread::GetInstance();
        // The ports and the queue are set before Start, so the thread has them from its first
        // step.
        worker->SetSSDPUnicastPort(kUnicastPort);
        worker->SetGENAPort(kGENAPort);
        worker->SetNotificationQueue(queue);
        worker->Start();
        check(worker->WaitGENAPortReady(5000) == 1, "ports ready");
        worker->Stop();
        // One result for each rule: 50000/UDP for unicast, 50001/TCP for events and 1900/UDP for
        // multicast.
        check(queue->GetCount() == 3, "three port results");
        for (unsigned int i = 0; i < queue->GetCount(); ++i) {
            boost::shared_ptr<NmcNotification> record;
            queue->GetAt(i, record);
            check(record->status == NmcOpStatus::eSUCCESS && record->portInfo->portState == 1, "port opened");
        }
        check(DatagramArrives(peer, receiver, kArrivalMilliseconds), "datagram after the port is open");

        NmcString description;
        // The false argument selects UDP, as the expected text 1900/UDP shows. The comparison
        // covers the whole description, including its line end.
        EXPECT_EQ(NmcOpStatus::eSUCCESS,
                  util.ControlPortForAllNIC(NmcICFUtil::eQUERY, 1900, false, nullptr, &description));
        check(description.compare(L"1900/UDP, [10.77.0.1], enable, [[PELA Media] SSDP (Multicast)]\n") == 0,
              "multicast rule described");
        // Starts as true, so the check passes only if the call itself writes false.
        bool changed = true;
        check(util.ControlPort(NmcICFUtil::eOPEN, kLibraryAddress, kGENAPort, true, "[PELA Media] GENA (Notification)",
                               &changed, nullptr, nullptr) == NmcOpStatus::eSUCCESS &&
                  !changed,
              "opening an open port changes nothing");
        // The quote would end a quoted name inside an nft command and the rest would be read as
        // commands. Had the flush run, the table would be gone and the checks after it would fail.
        check(backend.OpenPort(kLibraryAddress, 40000, false, "x\"; flush ruleset; #") != 0, "unsafe name refused");
        // Closing goes by name as well as by port: the port is open, but under the GENA name, so
        // the call reports an error and leaves the rule.
        check(util.ControlPort(NmcICFUtil::eCLOSE, kLibraryAddress, kGENAPort, true, "another name", nullptr, nullptr,
                               nullptr) == NmcOpStatus::eERR_CSTUNSA,
              "a rule of another name stays");

        worker->ClosePorts();
        NmcICFPortThread::RemoveInstance();
        // The receiver is still bound, so silence here means that the accept rule is gone.
        check(!DatagramArrives(peer, receiver, kDropMilliseconds), "datagram dropped after closing");
        const std::string listing = Nft("list chain inet nmc input");
        check(listing.find("[PELA Media] SSDP (Multicast)") != std::string::npos, "multicast rule stays");
        check(listing.find("[PELA Media] SSDP (Unicast)") == std::string::npos, "unicast rule removed");
        check(listing.find("[PELA Media] GENA (Notification)") == std::string::npos, "event rule removed");
        check(listing.find("iifname \"a0\" udp dport 1900 accept") != std::string::npos, "rule on the interface");
        close(receiver);
        return out.str();
    });
    EXPECT_EQ("", failures);
}

}  // namespace
