/*
 * Checks hardware address lookup against the kernel's real neighbour table, in a namespace joined
 * to another by a veth pair. The steps run in a fixed order on one table: a plain lookup finds
 * nothing, resolving fills the entry, and the later lookup relies on that entry. Results are
 * gathered as text and compared as a whole.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <sstream>

#include "platform/NmcNeighbourTable.h"
#include "support/NmcNetNamespace.h"

namespace {

in_addr Address(const char* dotted)
{
    in_addr address = {};
    inet_pton(AF_INET, dotted, &address);
    return address;
}

std::string Hex(const unsigned char* bytes, unsigned int length)
{
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // Room for a colon, two hex digits and the closing zero, as in ":4d".
        char part[4];
        std::snprintf(part, sizeof(part), i == 0 ? "%02x" : ":%02x", bytes[i]);
        text += part;
    }
    return text;
}

// Two namespaces joined by a veth pair: the host 10.77.0.1 looks up its neighbour
// 10.77.0.2 in the kernel's table, which holds no entry until the datagram to the
// discard port made the kernel ask by ARP.
TEST(NmcNeighbourTable, ResolvesANeighbourByProvokingARP)
{
    if (!NmcNetNamespace::IsRoot())
        GTEST_SKIP() << "needs root to create network namespaces";
    NmcNetNamespace host("nmc-arp-a");
    NmcNetNamespace peer("nmc-arp-b");
    ASSERT_TRUE(host.Exists() && peer.Exists());
    // Fixed hardware addresses let the expected report name the peer's address literally.
    ASSERT_TRUE(host.Ip("link add va address 02:00:00:4d:00:01 type veth peer name vb address 02:00:00:4d:00:02"));
    // The move comes before vb gets its address, because an interface loses its addresses when it
    // changes namespace.
    ASSERT_TRUE(host.Ip("link set vb netns " + peer.Name()));
    ASSERT_TRUE(host.Ip("addr add 10.77.0.1/24 dev va"));
    ASSERT_TRUE(host.Ip("link set va up"));
    ASSERT_TRUE(peer.Ip("addr add 10.77.0.2/24 dev vb"));
    ASSERT_TRUE(peer.Ip("link set vb up"));

    const std::string report = host.RunInside([] {
        std::ostringstream out;
        const boost::shared_ptr<NmcNeighbourTable> table = NmcNeighbourTable::Get();
        unsigned char address[6] = {};
        unsigned int length = sizeof(address);
        out << "before " << table->Lookup(Address("10.77.0.2"), address, &length) << "\n";
        out << "resolved " << NmcResolveHardwareAddress(Address("10.77.0.2"), address, &length) << " "
            << Hex(address, length) << "\n";
        // The entry exists by now, so -1 can only come from a buffer of 4 bytes for a 6-byte
        // address; the length stays 4.
        unsigned int small = 4;
        out << "too small " << table->Lookup(Address("10.77.0.2"), address, &small) << " " << small << "\n";
        length = sizeof(address);
        out << "absent " << NmcResolveHardwareAddress(Address("10.77.0.9"), address, &length) << "\n";
        return out.str();
    });
    EXPECT_EQ(
        "before 0\n"
        "resolved 1 02:00:00:4d:00:02\n"
        "too small -1 4\n"
        "absent 0\n",
        report);
}

}  // namespace
