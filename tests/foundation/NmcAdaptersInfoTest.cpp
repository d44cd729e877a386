/*
 * Drives the adapter table through a fake adapter source: a test installs adapters or an error
 * code, calls Refresh, and then compares the two views the table keeps. One view is an index of
 * addresses by position, the other a group of sets with the current, added and removed addresses.
 * The sets are relative to the previous successful Refresh, so the order of SetAdapters and
 * Refresh calls is what a test is really about. Loopback follows rules of its own and appears in
 * the listings only beside a usable adapter.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cwchar>

#include "foundation/NmcAdaptersInfo.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcLogCapture.h"
#include "support/NmcScopedReplacement.h"

namespace {

typedef std::set<std::string> Addresses;

class NmcAdaptersInfoTest : public ::testing::Test {
protected:
    NmcAdaptersInfoTest() : source(new NmcFakeAdapterSource()), table(source) {}

    // Starts from a fresh set on each call, so two results can be compared without one call's
    // entries reaching the other.
    Addresses Current()
    {
        Addresses addresses;
        table.GetCurrentAddresses(addresses);
        return addresses;
    }
    Addresses Added()
    {
        Addresses addresses;
        table.GetAddedAddresses(addresses);
        return addresses;
    }
    Addresses Removed()
    {
        Addresses addresses;
        table.GetRemovedAddresses(addresses);
        return addresses;
    }

    // Must stay declared before table: members are initialised in declaration order, and table is
    // constructed from this pointer. Holding it here as well lets a test change the adapters after
    // the table exists.
    boost::shared_ptr<NmcFakeAdapterSource> source;
    NmcAdaptersInfo table;
};

TEST_F(NmcAdaptersInfoTest, ListsTheFirstAddressOfEachUsableAdapterThenTheLoopback)
{
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10"),
                         NmcFakeAdapterSource::PPP("ppp0", "10.64.0.1"),
                         NmcFakeAdapterSource::Disconnected("eth1")});
    ASSERT_EQ(0u, table.Refresh());

    EXPECT_EQ(2u, table.GetNumberOfAddresses());
    std::string address;
    // 99 is neither of the types expected below, so a call that forgot to write the type would be
    // noticed.
    unsigned int type = 99;
    ASSERT_EQ(1, table.GetAddress(0, address, &type));
    EXPECT_EQ("192.168.1.10", address);
    EXPECT_EQ(kNmcAdapterTypeEthernet, type);
    const char* pointer = nullptr;
    ASSERT_EQ(1, table.GetAddressPointer(1, &pointer, &type));
    EXPECT_STREQ("127.0.0.1", pointer);
    EXPECT_EQ(0u, type);

    // Index 2 is one past the end. The call must return 0 and leave both outputs as the caller set
    // them.
    address = "unchanged";
    type = 99;
    EXPECT_EQ(0, table.GetAddress(2, address, &type));
    EXPECT_EQ("unchanged", address);
    EXPECT_EQ(99u, type);

    EXPECT_EQ(Addresses({"127.0.0.1", "192.168.1.10"}), Current());
    // The first Refresh compares against an empty set, so whatever is current is also added.
    EXPECT_EQ(Current(), Added());
    EXPECT_TRUE(Removed().empty());
}

TEST_F(NmcAdaptersInfoTest, WithoutUsableAdaptersOnlyTheLoopbackCountsAsLocal)
{
    source->SetAdapters({NmcFakeAdapterSource::PPP("ppp0", "10.64.0.1"), NmcFakeAdapterSource::Disconnected("eth0")});
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_EQ(0u, table.GetNumberOfAddresses());
    std::string address;
    unsigned int type = 0;
    EXPECT_EQ(0, table.GetAddress(0, address, &type));
    EXPECT_TRUE(Current().empty());
    EXPECT_EQ(1, table.IsLocalAddress("127.0.0.1"));
    EXPECT_EQ(0, table.IsLocalAddress("10.64.0.1"));
}

TEST_F(NmcAdaptersInfoTest, ReportsAddressesAddedAndRemovedSinceThePreviousRefresh)
{
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")});
    ASSERT_EQ(0u, table.Refresh());
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "10.0.0.5")});
    ASSERT_EQ(0u, table.Refresh());
    // The loopback is present after both refreshes and therefore shows up in neither difference,
    // though it does count among the 2 current addresses.
    EXPECT_EQ(Addresses({"10.0.0.5"}), Added());
    EXPECT_EQ(Addresses({"192.168.1.10"}), Removed());
    EXPECT_EQ(1u, table.GetNumberOfAddedAddresses());
    EXPECT_EQ(1u, table.GetNumberOfRemovedAddresses());
    EXPECT_EQ(2u, table.GetNumberOfCurrentAddresses());
    EXPECT_EQ(1, table.HasAddressChanges());

    // The adapters are unchanged here. Differences belong to the latest Refresh and do not
    // accumulate, so both sets become empty.
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_TRUE(Added().empty());
    EXPECT_TRUE(Removed().empty());
    EXPECT_EQ(0, table.HasAddressChanges());
}

TEST_F(NmcAdaptersInfoTest, TheLoopbackComesWithTheFirstUsableAdapterAndGoesWithTheLast)
{
    // No adapters have been set yet. An empty list is a successful read, not an error.
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_TRUE(Current().empty());
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")});
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_EQ(Addresses({"127.0.0.1", "192.168.1.10"}), Added());
    source->SetAdapters({});
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_EQ(Addresses({"127.0.0.1", "192.168.1.10"}), Removed());
    EXPECT_TRUE(Current().empty());
}

TEST_F(NmcAdaptersInfoTest, AnAdapterWithSeveralAddressesCountsOnceByItsFirst)
{
    source->SetAdapters({NmcFakeAdapterSource::Adapter("eth0", kNmcAdapterTypeEthernet, {"192.168.1.10", "192.168.1.11"})});
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_EQ(2u, table.GetNumberOfAddresses());
    EXPECT_EQ(Addresses({"127.0.0.1", "192.168.1.10"}), Current());
    EXPECT_EQ(1, table.IsLocalAddress("192.168.1.10"));
    EXPECT_EQ(0, table.IsLocalAddress("192.168.1.11"));
    EXPECT_EQ(1, table.IsLocalAddress(L"192.168.1.10"));
    // The cast selects the narrow overload; a bare nullptr would not tell it from the wide one.
    EXPECT_EQ(0, table.IsLocalAddress(static_cast<const char*>(nullptr)));
}

TEST_F(NmcAdaptersInfoTest, TwoAdaptersWithOneAddressGiveTwoIndicesAndOneEntry)
{
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "10.0.0.5"),
                         NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5")});
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_EQ(3u, table.GetNumberOfAddresses());
    EXPECT_EQ(2u, table.GetNumberOfCurrentAddresses());
}

// Hardware addresses follow a different rule from IP addresses: the disconnected eth1 still counts
// as own. Before the first Refresh nothing is known, so nothing matches.
TEST_F(NmcAdaptersInfoTest, RecognisesTheHostsHardwareAddressesOnly)
{
    EXPECT_EQ(0, table.IsOwnMacAddress(L"00163e0a0b0c"));
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10", "00163e0a0b0c"),
                         NmcFakeAdapterSource::Disconnected("eth1", "a4bb6d112233"),
                         NmcFakeAdapterSource::Adapter("fw0", kNmcAdapterTypeOther, {"10.1.1.1"}, "0011223344556677")});
    ASSERT_EQ(0u, table.Refresh());

    struct Case {
        const wchar_t* text;
        int own;
    };
    // Letter case is ignored, but separators are not accepted. The eight-byte address of fw0
    // matches neither in full nor by its first six bytes.
    const Case cases[] = {
        {L"00163e0a0b0c", 1},       {L"00163E0A0B0C", 1}, {L"A4BB6D112233", 1},
        {L"00:16:3e:0a:0b:0c", 0},  {L"00163e0a0b0d", 0}, {L"0011223344556677", 0},
        {L"001122334455", 0},       {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.own, table.IsOwnMacAddress(c.text)) << static_cast<int>(std::wcslen(c.text));
    EXPECT_EQ(0, table.IsOwnMacAddress(nullptr));
}

// After a failed read the index and the hardware addresses are gone while the sets stand as they
// were, so the two views disagree until the next good Refresh.
TEST_F(NmcAdaptersInfoTest, AFailedReadKeepsTheAddressSetsAndEmptiesTheIndex)
{
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10", "00163e0a0b0c")});
    ASSERT_EQ(0u, table.Refresh());
    source->SetError(EIO);
    EXPECT_EQ(static_cast<unsigned int>(EIO), table.Refresh());
    EXPECT_EQ(0u, table.GetNumberOfAddresses());
    EXPECT_EQ(Addresses({"127.0.0.1", "192.168.1.10"}), Current());
    EXPECT_EQ(Current(), Added());
    EXPECT_EQ(1, table.IsLocalAddress("127.0.0.1"));
    // The address is still in the current set, yet it is no longer local: the lookup does not go
    // by the sets.
    EXPECT_EQ(0, table.IsLocalAddress("192.168.1.10"));
    EXPECT_EQ(0, table.IsOwnMacAddress(L"00163e0a0b0c"));

    // The kept sets are the baseline for this Refresh. Had the failure emptied them, both
    // addresses would be reported as added again.
    source->SetError(0);
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_TRUE(Added().empty());
}

// ClearAddresses empties the sets but not the index, hence 0 current addresses beside 2 indexed
// ones. The next Refresh then has an empty baseline.
TEST_F(NmcAdaptersInfoTest, AfterClearingEveryAddressCountsAsAddedAgain)
{
    source->SetAdapters({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")});
    ASSERT_EQ(0u, table.Refresh());
    table.ClearAddresses();
    EXPECT_EQ(0u, table.GetNumberOfCurrentAddresses());
    EXPECT_EQ(2u, table.GetNumberOfAddresses());
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_EQ(Addresses({"127.0.0.1", "192.168.1.10"}), Added());
}

// Printing covers what was read, not what is usable: ppp0 and the second address of eth0 appear
// too. Each hardware byte is followed by a colon, including the last, and an adapter without a
// hardware address gets an empty field. Before any Refresh nothing is printed.
TEST_F(NmcAdaptersInfoTest, PrintsEveryAdapterItRead)
{
    NmcLogCapture log;
    table.DebugPrint();
    EXPECT_EQ("", log.Text());
    source->SetAdapters({NmcFakeAdapterSource::Adapter("eth0", kNmcAdapterTypeEthernet, {"192.168.1.10", "192.168.1.11"},
                                                       "00163e0a0b0c"),
                         NmcFakeAdapterSource::PPP("ppp0", "10.64.0.1")});
    ASSERT_EQ(0u, table.Refresh());
    table.DebugPrint();
    EXPECT_EQ("--------\nAdapterName = eth0\nDescription = eth0\nType = 6\n"
              "Address = 00:16:3e:0a:0b:0c:\nip address = 192.168.1.10\nip address = 192.168.1.11\n"
              "--------\nAdapterName = ppp0\nDescription = ppp0\nType = 23\nAddress = \nip address = 10.64.0.1\n",
              log.Text());
}

TEST_F(NmcAdaptersInfoTest, AFailedReadIsLoggedWithItsSystemText)
{
    NmcLogCapture log;
    source->SetError(EACCES);
    EXPECT_EQ(static_cast<unsigned int>(EACCES), table.Refresh());
    EXPECT_NE(std::string::npos, log.Text().find("Permission denied")) << log.Text();
}

TEST(NmcAdaptersInfo, UsableAdapterRule)
{
    struct Case {
        unsigned int type;
        const char* address;
        int usable;
    };
    const Case cases[] = {
        {kNmcAdapterTypeEthernet, "192.168.1.10", 1},
        {kNmcAdapterTypeOther, "10.0.0.1", 1},
        {kNmcAdapterTypePPP, "10.64.0.1", 0},
        {kNmcAdapterTypeEthernet, "0.0.0.0", 0},
        {kNmcAdapterTypeEthernet, "0.0.0.01", 0},
        {kNmcAdapterTypeEthernet, "10.0.0", 0},
        {kNmcAdapterTypeEthernet, "10.0.0.1.5", 0},
        {kNmcAdapterTypeEthernet, "", 0},
        // Only the first 15 characters are looked at.
        {kNmcAdapterTypeEthernet, "123.123.123.1234.5", 1},
    };
    for (const Case& c : cases) {
        const NmcAdapterRecord adapter = NmcFakeAdapterSource::Adapter("eth0", c.type, {c.address});
        EXPECT_EQ(c.usable, NmcAdaptersInfo::IsUsableAdapter(&adapter)) << c.address;
    }
    EXPECT_EQ(0, NmcAdaptersInfo::IsUsableAdapter(nullptr));
}

TEST(NmcAdaptersInfo, ANewTableReadsTheProcessDefaultSource)
{
    boost::shared_ptr<NmcFakeAdapterSource> source(
        new NmcFakeAdapterSource({NmcFakeAdapterSource::Ethernet("eth0", "172.16.0.3")}));
    // The replacement has to be in place before the table is constructed without a source, and it
    // outlives the table because locals are destroyed in reverse order.
    NmcScopedReplacement<NmcAdapterSource> scoped(source);
    NmcAdaptersInfo table;
    ASSERT_EQ(0u, table.Refresh());
    EXPECT_EQ(1, table.IsLocalAddress("172.16.0.3"));
    // One read in total: neither the construction nor the lookup adds one to that of Refresh.
    EXPECT_EQ(1, source->Reads());
}

}  // namespace
