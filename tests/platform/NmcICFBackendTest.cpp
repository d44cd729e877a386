/*
 * Checks the firewall backend that stands for no firewall, and the NmcICFControl that passes calls
 * on to the current backend. The control tests put a memory backend in place, which holds rules
 * and counts calls, so they can tell whether a call got through. A control must be bound to an
 * interface with Init before its other calls succeed.
 */
#include <gtest/gtest.h>

#include "platform/NmcICFBackend.h"
#include "support/NmcMemoryICFBackend.h"
#include "support/NmcScopedReplacement.h"

namespace {

TEST(NmcICFBackend, WithoutAFirewallEveryInterfaceIsOffAndNothingChanges)
{
    NmcICFNoFirewall none;
    // The outputs start with the opposite of the expected values, which proves that the calls
    // write them.
    bool on = true;
    bool exists = true;
    bool enabled = true;
    std::string name = "x";
    EXPECT_EQ(0, none.Init("192.168.0.2"));
    EXPECT_EQ(0, none.IsFirewallOn("192.168.0.2", &on));
    EXPECT_FALSE(on);
    EXPECT_EQ(0, none.FindPortRule("192.168.0.2", 1900, false, &exists, &enabled, &name));
    EXPECT_FALSE(exists);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(name.empty());
    // Queries succeed without a firewall, but changes are reported as failed.
    EXPECT_NE(0, none.OpenPort("192.168.0.2", 1900, false, "rule"));
    EXPECT_NE(0, none.ClosePort("192.168.0.2", 1900, false));
}

TEST(NmcICFBackend, AControlWorksOnlyOnceBoundToAnInterface)
{
    boost::shared_ptr<NmcMemoryICFBackend> backend(new NmcMemoryICFBackend());
    NmcScopedReplacement<NmcICFBackend> scoped(backend);
    NmcICFControl control;
    bool on = false;
    EXPECT_NE(0, control.IsFirewallOn(&on));
    EXPECT_NE(0, control.OpenPort(1900, "rule", false));
    EXPECT_NE(0, control.Init(nullptr));
    // The unbound control refused by itself, without asking the backend. After Init the count is
    // exactly 1, so Init does not query the state either.
    EXPECT_EQ(0, backend->Calls(NmcMemoryICFBackend::eIS_ON));
    EXPECT_EQ(0, control.Init("192.168.0.2"));
    EXPECT_EQ(0, control.IsFirewallOn(&on));
    EXPECT_EQ(1, backend->Calls(NmcMemoryICFBackend::eIS_ON));
}

TEST(NmcICFBackend, ALongRuleNameIsCutToTheNameBuffer)
{
    boost::shared_ptr<NmcMemoryICFBackend> backend(new NmcMemoryICFBackend());
    NmcScopedReplacement<NmcICFBackend> scoped(backend);
    backend->AddRule("192.168.0.2", 1900, false, std::string(2000, 'n'), true);
    NmcICFControl control;
    ASSERT_EQ(0, control.Init("192.168.0.2"));
    bool exists = false;
    bool enabled = false;
    std::string name;
    ASSERT_EQ(0, control.FindPortRule(1900, false, &exists, &enabled, &name));
    // Of the 2000 characters, 511 are left, and the lookup still succeeds.
    EXPECT_EQ(511u, name.size());
}

TEST(NmcICFBackend, AControlKeepsTheBackendItWasMadeWith)
{
    boost::shared_ptr<NmcMemoryICFBackend> first(new NmcMemoryICFBackend());
    NmcScopedReplacement<NmcICFBackend> scoped(first);
    NmcICFControl control;
    ASSERT_EQ(0, control.Init("192.168.0.2"));
    // Swapped after Init: the control holds on to its backend and does not look up the current one
    // for each call.
    NmcICFBackend::Replace(boost::shared_ptr<NmcICFBackend>());
    bool on = true;
    EXPECT_EQ(0, control.IsFirewallOn(&on));
    EXPECT_EQ(1, first->Calls(NmcMemoryICFBackend::eIS_ON));
}

}  // namespace
