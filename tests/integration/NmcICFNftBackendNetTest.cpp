#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <nftables/libnftables.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "NmcICFSetting.h"
#include "NmcICFUtil.h"
#include "discovery/NmcNotificationQueue.h"
#include "platform/NmcICFNftBackend.h"
#include "support/NmcNetNamespace.h"
#include "transport/NmcICFPortThread.h"

namespace {

const char* const kLibraryAddress = "10.77.0.1";
const char* const kPeerAddress = "10.77.0.2";
const unsigned short kUnicastPort = 50000;
const unsigned short kGENAPort = 50001;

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

// Sends one datagram from the peer's namespace to the library's address and reports
// whether it arrived within 300 ms.
bool DatagramArrives(const NmcNetNamespace& peer, int receiver)
{
    int sender = -1;
    std::thread maker([&peer, &sender] {
        if (peer.Enter())
            sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    });
    maker.join();
    if (sender < 0)
        return false;
    const sockaddr_in to = Address(kLibraryAddress, kUnicastPort);
    sendto(sender, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    close(sender);
    pollfd entry = {receiver, POLLIN, 0};
    if (poll(&entry, 1, 300) != 1)
        return false;
    char byte;
    return recv(receiver, &byte, 1, 0) == 1;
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
    ASSERT_TRUE(library.Ip("link add a0 type veth peer name b0 netns " + peer.Name()));
    ASSERT_TRUE(library.Ip("addr add 10.77.0.1/24 dev a0"));
    ASSERT_TRUE(library.Ip("link set a0 up"));
    ASSERT_TRUE(peer.Ip("addr add 10.77.0.2/24 dev b0"));
    ASSERT_TRUE(peer.Ip("link set b0 up"));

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
        check(DatagramArrives(peer, receiver), "datagram before the firewall is on");

        check(Nft("add table inet nmc\n"
                  "add chain inet nmc input { type filter hook input priority filter; policy accept; }\n")
                  .empty(),
              "make the table");
        check(util.IsICFEnabled(kLibraryAddress, nullptr) == NmcOpStatus::eERR_ICF_NOT_ENABLED, "off while accepting");
        check(Nft("add chain inet nmc input { policy drop; }").empty(), "make the chain drop");
        check(util.IsICFEnabled(kLibraryAddress, nullptr) == NmcOpStatus::eSUCCESS, "on with a dropping chain");
        check(!DatagramArrives(peer, receiver), "datagram dropped before the port is open");

        boost::shared_ptr<NmcNotificationQueue> queue(new NmcNotificationQueue());
        NmcICFPortThread* worker = NmcICFPortThread::GetInstance();
        worker->SetSSDPUnicastPort(kUnicastPort);
        worker->SetGENAPort(kGENAPort);
        worker->SetNotificationQueue(queue);
        worker->Start();
        check(worker->WaitGENAPortReady(5000) == 1, "ports ready");
        worker->Stop();
        check(queue->GetCount() == 3, "three port results");
        for (unsigned int i = 0; i < queue->GetCount(); ++i) {
            boost::shared_ptr<NmcNotification> record;
            queue->GetAt(i, record);
            check(record->status == NmcOpStatus::eSUCCESS && record->portInfo->portState == 1, "port opened");
        }
        check(DatagramArrives(peer, receiver), "datagram after the port is open");

        NmcString description;
        EXPECT_EQ(NmcOpStatus::eSUCCESS,
                  util.ControlPortForAllNIC(NmcICFUtil::eQUERY, 1900, false, nullptr, &description));
        check(description.compare(L"1900/UDP, [10.77.0.1], enable, [[PELA Media] SSDP (Multicast)]\n") == 0,
              "multicast rule described");
        bool changed = true;
        check(util.ControlPort(NmcICFUtil::eOPEN, kLibraryAddress, kGENAPort, true, "[PELA Media] GENA (Notification)",
                               &changed, nullptr, nullptr) == NmcOpStatus::eSUCCESS &&
                  !changed,
              "opening an open port changes nothing");
        check(backend.OpenPort(kLibraryAddress, 40000, false, "x\"; flush ruleset; #") != 0, "unsafe name refused");
        check(util.ControlPort(NmcICFUtil::eCLOSE, kLibraryAddress, kGENAPort, true, "another name", nullptr, nullptr,
                               nullptr) == NmcOpStatus::eERR_CSTUNSA,
              "a rule of another name stays");

        worker->ClosePorts();
        NmcICFPortThread::RemoveInstance();
        check(!DatagramArrives(peer, receiver), "datagram dropped after closing");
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
