#include <gtest/gtest.h>

#include <sstream>

#include "foundation/NmcAdaptersInfo.h"
#include "platform/NmcAdapterSource.h"
#include "support/NmcNetNamespace.h"

namespace {

// The host's view through getifaddrs, in a namespace whose interfaces the test made:
// a point-to-point tunnel, an Ethernet link with two addresses, one that is up with
// no address and one that is down.
TEST(NmcAdapterSource, ReadsTheInterfacesOfTheNamespace)
{
    if (!NmcNetNamespace::IsRoot())
        GTEST_SKIP() << "needs root to create a network namespace";
    NmcNetNamespace ns("nmc-adapters");
    ASSERT_TRUE(ns.Exists());
    ASSERT_TRUE(ns.Ip("tuntap add dev t0 mode tun"));
    ASSERT_TRUE(ns.Ip("link set t0 up"));
    ASSERT_TRUE(ns.Ip("addr add 10.64.0.1 peer 10.64.0.2 dev t0"));
    ASSERT_TRUE(ns.Ip("link add v0 address 02:00:00:0a:09:01 type veth peer name v1 address 02:00:00:0a:09:02"));
    ASSERT_TRUE(ns.Ip("link set v0 up"));
    ASSERT_TRUE(ns.Ip("link set v1 up"));
    ASSERT_TRUE(ns.Ip("addr add 10.9.0.1/24 dev v0"));
    ASSERT_TRUE(ns.Ip("addr add 10.9.0.7/24 dev v0"));
    ASSERT_TRUE(ns.Ip("link add w0 address 02:00:00:0a:08:01 type veth peer name w1"));
    ASSERT_TRUE(ns.Ip("addr add 10.8.0.1/24 dev w0"));

    const std::string report = ns.RunInside([] {
        std::ostringstream out;
        std::vector<NmcAdapterRecord> adapters;
        out << "result " << NmcIfAddrsAdapterSource().GetAdapters(adapters) << "\n";
        for (const NmcAdapterRecord& adapter : adapters) {
            out << adapter.name << " type " << adapter.type << " mac " << adapter.hardwareAddress.size();
            for (const std::string& address : adapter.ipAddresses)
                out << " " << address;
            out << "\n";
        }
        NmcAdaptersInfo table;
        table.Refresh();
        std::string address;
        unsigned int type = 0;
        for (unsigned int i = 0; table.GetAddress(i, address, &type); ++i)
            out << "index " << i << " " << address << " " << type << "\n";
        // v0 and v1 are up; w0 is down and so not one of the host's adapters.
        out << "own " << table.IsOwnMacAddress(L"0200000A0901") << table.IsOwnMacAddress(L"0200000a0902")
            << table.IsOwnMacAddress(L"0200000a0801") << table.IsOwnMacAddress(L"02:00:00:0a:09:01") << "\n";
        return out.str();
    });
    EXPECT_EQ("result 0\n"
              "t0 type 23 mac 0 10.64.0.1\n"
              "v1 type 6 mac 6 0.0.0.0\n"
              "v0 type 6 mac 6 10.9.0.1 10.9.0.7\n"
              "index 0 10.9.0.1 6\n"
              "index 1 127.0.0.1 0\n"
              "own 1100\n",
              report);
}

}  // namespace
