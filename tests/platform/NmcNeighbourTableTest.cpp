/*
 * Checks how the hardware address of an IPv4 neighbour is found, first in the kernel's own table
 * and then through NmcResolveHardwareAddress on a fake one. NmcScopedReplacement puts the fake in
 * place for the length of a test. The fake counts lookups, provokes and waits, so a test can prove
 * which steps were left out as well as what was returned.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <string>

#include "platform/NmcNeighbourTable.h"
#include "support/NmcFakeNeighbourTable.h"
#include "support/NmcScopedReplacement.h"

namespace {

in_addr Loopback()
{
    in_addr address = {};
    // s_addr is kept in network byte order while INADDR_LOOPBACK is in host order. In Host below,
    // inet_pton already writes network order.
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

in_addr Host(const char* dotted)
{
    in_addr address = {};
    inet_pton(AF_INET, dotted, &address);
    return address;
}

}  // namespace

TEST(NmcNeighbourTableTest, TheKernelTableHoldsNoEntryForLoopback)
{
    const boost::shared_ptr<NmcNeighbourTable> table = NmcNeighbourTable::Get();
    unsigned char address[6] = {};
    unsigned int length = sizeof(address);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(table->Lookup(Loopback(), address, &length), 0);
    EXPECT_EQ(length, 6u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // A null buffer must give 0 too, not a crash.
    EXPECT_EQ(table->Lookup(Loopback(), nullptr, &length), 0);
    EXPECT_EQ(table->Provoke(Loopback()), 1);
}

TEST(NmcNeighbourTableTest, AnEntryAtHandIsUsedWithoutADatagram)
{
    NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable> table;
    // The explicit length of 6 is needed because the address contains zero bytes; without it the
    // string would end after its first byte.
    table->SetEntry("10.0.0.7", std::string("\x02\x00\x00\x00\x00\x07", 6));
    const in_addr host = Host("10.0.0.7");
    unsigned char address[6] = {};
    unsigned int length = sizeof(address);
    ASSERT_EQ(NmcResolveHardwareAddress(host, address, &length), 1);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(address[5], 7);
    EXPECT_EQ(table->Provokes(), 0);
    EXPECT_EQ(NmcResolveHardwareAddress(host, nullptr, &length), 0);
    EXPECT_EQ(NmcResolveHardwareAddress(host, address, nullptr), 0);
    // Only the first call reached the table: the two with a null argument were refused before a
    // lookup.
    EXPECT_EQ(table->Lookups(), 1);
}

TEST(NmcNeighbourTableTest, AnEntryThatDoesNotFitIsNotProvoked)
{
    NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable> table;
    // An IPoIB neighbour: 20 bytes of link-layer address.
    table->SetEntry("10.0.0.8", std::string(20, '\x01'));
    unsigned char address[6] = {};
    unsigned int length = sizeof(address);
    // The entry is there but its 20 bytes exceed the 6 on offer, so sending a datagram and waiting
    // could not help. The length stays at 6 and is not raised to the size needed.
    EXPECT_EQ(NmcResolveHardwareAddress(Host("10.0.0.8"), address, &length), 0);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(table->Provokes(), 0);
    EXPECT_EQ(table->Waits(), 0);
}
