/*
 * Drives NmcICFUtil against an in-memory firewall and a fake list of network adapters, so no real
 * firewall is touched. The fixture installs both replacements first, and a test then plants rules
 * or failures in the backend, sends a request through Control or ControlPortForAllNIC, and
 * compares the outcome with the rules left behind. Failures are injected per backend call, which
 * pins down the port status reported at each stage. The last test also follows results into the
 * notification queue of the port worker.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcICFUtil.h"
#include "discovery/NmcNotificationQueue.h"
#include "foundation/NmcLimits.h"
#include "platform/NmcICFBackend.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcMemoryICFBackend.h"
#include "support/NmcScopedReplacement.h"
#include "transport/NmcICFPortThread.h"

namespace {

// The fixture turns the firewall on for kOn and leaves it off for kOff, so a request to kOff is
// answered with eERR_ICF_NOT_ENABLED.
const char* const kOn = "192.168.0.2";
const char* const kOff = "10.0.0.5";
const char* const kRule = "[PELA Media] SSDP (Multicast)";

class NmcICFUtilTest : public ::testing::Test {
protected:
    NmcICFUtilTest()
        : backend(new NmcMemoryICFBackend()),
          scopedBackend(backend),
          source(new NmcFakeAdapterSource({NmcFakeAdapterSource::Ethernet("eth1", kOff),
                                           NmcFakeAdapterSource::Ethernet("eth0", kOn),
                                           NmcFakeAdapterSource::Ethernet("eth2", "172.16.0.1")})),
          scopedSource(source)
    {
        backend->SetFirewallOn(kOn, true);
        backend->SetFirewallOn("172.16.0.1", true);
    }
    // A worker made by a test is removed here, before the members are destroyed, so it is gone
    // while the replaced backend and adapter source are still in place.
    ~NmcICFUtilTest() override { NmcICFPortThread::RemoveInstance(); }

    struct Outcome {
        NmcOpStatus::nmcStatus result;
        bool changed;
        NmcICFUtil::ePortStatus status;
        std::wstring description;
    };
    // Runs one ControlPort call and gathers its outputs. They are preset to changed, ePORT_OPEN
    // and "untouched", so a test that expects false, another status or an unchanged description
    // can tell what the call wrote from what it left alone.
    Outcome Control(NmcICFUtil::eControl control, const char* ruleName, const char* address = kOn,
                    unsigned short port = 1900, bool tcp = false)
    {
        Outcome outcome;
        outcome.changed = true;
        outcome.status = NmcICFUtil::ePORT_OPEN;
        NmcString description(L"untouched");
        outcome.result = util.ControlPort(control, address, port, tcp, ruleName, &outcome.changed, &description,
                                          &outcome.status);
        outcome.description = description.c_str();
        return outcome;
    }

    boost::shared_ptr<NmcMemoryICFBackend> backend;
    NmcScopedReplacement<NmcICFBackend> scopedBackend;
    boost::shared_ptr<NmcFakeAdapterSource> source;
    NmcScopedReplacement<NmcAdapterSource> scopedSource;
    NmcICFUtil util;
};

TEST_F(NmcICFUtilTest, TellsWhetherTheFirewallIsOnForAnInterface)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.IsICFEnabled(kOn, nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_ICF_NOT_ENABLED, util.IsICFEnabled(kOff, nullptr));
    NmcICFControl control;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.IsICFEnabled(kOn, &control));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, util.IsICFEnabled(nullptr, nullptr));

    // A backend failure must stay distinct from a firewall that is off: a failing eIS_ON or eINIT
    // gives eERR_CSTUNSA, not eERR_ICF_NOT_ENABLED. The first failure is lifted before the second
    // is set, so each is seen alone.
    backend->SetFailing(NmcMemoryICFBackend::eIS_ON, true);
    EXPECT_EQ(NmcOpStatus::eERR_CSTUNSA, util.IsICFEnabled(kOn, nullptr));
    backend->SetFailing(NmcMemoryICFBackend::eIS_ON, false);
    backend->SetFailing(NmcMemoryICFBackend::eINIT, true);
    EXPECT_EQ(NmcOpStatus::eERR_CSTUNSA, util.IsICFEnabled(kOn, nullptr));
}

TEST_F(NmcICFUtilTest, OpeningAddsAnEnabledRuleWithTheName)
{
    const Outcome outcome = Control(NmcICFUtil::eOPEN, kRule);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, outcome.result);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(NmcICFUtil::ePORT_OPEN, outcome.status);
    EXPECT_EQ(L"untouched", outcome.description);
    const std::vector<NmcMemoryICFBackend::Rule> rules = backend->Rules(kOn, 1900, false);
    ASSERT_EQ(1u, rules.size());
    EXPECT_EQ(kRule, rules[0].name);
    EXPECT_TRUE(rules[0].enabled);
    // The same port number over TCP stays without a rule, so protocol is part of what identifies a
    // rule.
    EXPECT_TRUE(backend->Rules(kOn, 1900, true).empty());
}

TEST_F(NmcICFUtilTest, APortAlreadyAsAskedIsLeftAlone)
{
    struct Case {
        NmcICFUtil::eControl control;
        bool ruleFirst;
        NmcICFUtil::ePortStatus status;
    };
    // The close case finds no rule and the open case finds an enabled one under a foreign name.
    // Both succeed with changed false, so for opening it does not matter whose rule holds the port
    // open.
    const Case cases[] = {
        {NmcICFUtil::eCLOSE, false, NmcICFUtil::ePORT_CLOSED},
        {NmcICFUtil::eOPEN, true, NmcICFUtil::ePORT_OPEN},
    };
    for (const Case& c : cases) {
        if (c.ruleFirst)
            backend->AddRule(kOn, 1900, false, "someone else's", true);
        const Outcome outcome = Control(c.control, kRule);
        EXPECT_EQ(NmcOpStatus::eSUCCESS, outcome.result) << c.control;
        EXPECT_FALSE(outcome.changed) << c.control;
        EXPECT_EQ(c.status, outcome.status) << c.control;
        // The backend counts calls over both passes, so the sum of 0 shows that neither request
        // went as far as changing the firewall. Planting a rule with AddRule does not count as an
        // open call.
        EXPECT_EQ(0, backend->Calls(NmcMemoryICFBackend::eOPEN) + backend->Calls(NmcMemoryICFBackend::eCLOSE));
    }
}

TEST_F(NmcICFUtilTest, ADisabledRuleIsAnsweredByANewOne)
{
    // A disabled rule leaves the port closed even though its name matches. Opening does not switch
    // that rule on but adds another, so two rules stand on the port afterwards and the enabled one
    // decides the status.
    backend->AddRule(kOn, 1900, false, kRule, false);
    EXPECT_EQ(NmcICFUtil::ePORT_CLOSED, Control(NmcICFUtil::eQUERY, kRule).status);
    const Outcome outcome = Control(NmcICFUtil::eOPEN, kRule);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, outcome.result);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(NmcICFUtil::ePORT_OPEN, outcome.status);
    EXPECT_EQ(2u, backend->Rules(kOn, 1900, false).size());
    EXPECT_EQ(NmcICFUtil::ePORT_OPEN, Control(NmcICFUtil::eQUERY, kRule).status);
}

TEST_F(NmcICFUtilTest, ClosingRemovesOnlyARuleWithTheCallersName)
{
    backend->AddRule(kOn, 1900, false, "other program", true);
    // The port is held open by another program's rule, so the close fails, reports ePORT_OPEN and
    // leaves the rule in place. A null name matches no rule either and ends the same way.
    Outcome outcome = Control(NmcICFUtil::eCLOSE, kRule);
    EXPECT_EQ(NmcOpStatus::eERR_CSTUNSA, outcome.result);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(NmcICFUtil::ePORT_OPEN, outcome.status);
    EXPECT_EQ(NmcOpStatus::eERR_CSTUNSA, Control(NmcICFUtil::eCLOSE, nullptr).result);
    EXPECT_EQ(1u, backend->Rules(kOn, 1900, false).size());

    backend->AddRule(kOn, 51493, true, "[PELA Media] GENA (Notification)", true);
    outcome = Control(NmcICFUtil::eCLOSE, "[PELA Media] GENA (Notification)", kOn, 51493, true);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, outcome.result);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(NmcICFUtil::ePORT_CLOSED, outcome.status);
    EXPECT_TRUE(backend->Rules(kOn, 51493, true).empty());
}

TEST_F(NmcICFUtilTest, AQueryDescribesTheRuleItFinds)
{
    backend->AddRule(kOn, 1900, false, kRule, true);
    Outcome outcome = Control(NmcICFUtil::eQUERY, nullptr);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, outcome.result);
    // For a query, changed tells whether a rule was found, not that anything was altered. It is
    // true here and false in the test of a query without a rule.
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(NmcICFUtil::ePORT_OPEN, outcome.status);
    EXPECT_EQ(L"1900/UDP, [192.168.0.2], enable, [[PELA Media] SSDP (Multicast)]\n", outcome.description);

    backend->AddRule(kOn, 8080, true, "web", false);
    outcome = Control(NmcICFUtil::eQUERY, nullptr, kOn, 8080, true);
    // A disabled rule is still described in full, but the port counts as closed.
    EXPECT_EQ(NmcICFUtil::ePORT_CLOSED, outcome.status);
    EXPECT_EQ(L"8080/TCP, [192.168.0.2], disable, [web]\n", outcome.description);
}

TEST_F(NmcICFUtilTest, AQueryWithoutARuleGivesNoDescription)
{
    const Outcome outcome = Control(NmcICFUtil::eQUERY, kRule);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, outcome.result);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(NmcICFUtil::ePORT_CLOSED, outcome.status);
    EXPECT_EQ(L"untouched", outcome.description);
}

TEST_F(NmcICFUtilTest, ARuleWithoutANameCountsAsNoRule)
{
    // The nameless rule is enabled, yet the query reports the port closed, and an open request
    // then makes a real backend call where an enabled named rule would have spared it.
    backend->AddRule(kOn, 1900, false, "", true);
    EXPECT_EQ(NmcICFUtil::ePORT_CLOSED, Control(NmcICFUtil::eQUERY, nullptr).status);
    EXPECT_EQ(NmcICFUtil::ePORT_OPEN, Control(NmcICFUtil::eOPEN, kRule).status);
    EXPECT_EQ(1, backend->Calls(NmcMemoryICFBackend::eOPEN));
}

TEST_F(NmcICFUtilTest, TheDescriptionStaysWithinItsBuffer)
{
    // Address and rule name are 3000 characters each, so the full text cannot fit. The result is
    // cut to kNmcICFDescriptionLength - 1 characters, which leaves room for the terminator, and
    // the call still succeeds. The 14 characters compared below are "1900/UDP, [" plus the first
    // three sevens.
    const std::string longAddress(3000, '7');
    backend->SetFirewallOn(longAddress, true);
    backend->AddRule(longAddress, 1900, false, std::string(3000, 'n'), true);
    const Outcome outcome = Control(NmcICFUtil::eQUERY, nullptr, longAddress.c_str());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, outcome.result);
    EXPECT_EQ(kNmcICFDescriptionLength - 1, outcome.description.size());
    EXPECT_EQ(L"1900/UDP, [777", outcome.description.substr(0, 14));
}

TEST_F(NmcICFUtilTest, FirewallFailuresGiveItsStatus)
{
    struct Case {
        NmcMemoryICFBackend::eCall failing;
        NmcICFUtil::eControl control;
        bool ruleFirst;
        NmcICFUtil::ePortStatus status;
    };
    // The status tells how far the request got. A failure up to and including the search leaves
    // ePORT_UNKNOWN, while a failed open or close reports the state the search had found: closed
    // with no rule, open with the planted one.
    const Case cases[] = {
        {NmcMemoryICFBackend::eINIT, NmcICFUtil::eQUERY, false, NmcICFUtil::ePORT_UNKNOWN},
        {NmcMemoryICFBackend::eIS_ON, NmcICFUtil::eOPEN, false, NmcICFUtil::ePORT_UNKNOWN},
        {NmcMemoryICFBackend::eFIND, NmcICFUtil::eOPEN, false, NmcICFUtil::ePORT_UNKNOWN},
        {NmcMemoryICFBackend::eOPEN, NmcICFUtil::eOPEN, false, NmcICFUtil::ePORT_CLOSED},
        {NmcMemoryICFBackend::eCLOSE, NmcICFUtil::eCLOSE, true, NmcICFUtil::ePORT_OPEN},
    };
    for (const Case& c : cases) {
        // Each case gets its own backend, so rules and failure flags from one case cannot reach
        // the next.
        boost::shared_ptr<NmcMemoryICFBackend> failing(new NmcMemoryICFBackend());
        NmcScopedReplacement<NmcICFBackend> scoped(failing);
        failing->SetFirewallOn(kOn, true);
        if (c.ruleFirst)
            failing->AddRule(kOn, 1900, false, kRule, true);
        failing->SetFailing(c.failing, true);
        const Outcome outcome = Control(c.control, kRule);
        EXPECT_EQ(NmcOpStatus::eERR_CSTUNSA, outcome.result) << c.failing;
        EXPECT_FALSE(outcome.changed) << c.failing;
        EXPECT_EQ(c.status, outcome.status) << c.failing;
    }
}

TEST_F(NmcICFUtilTest, BadRequestsAreRefused)
{
    // Opening needs a rule name, a control value of 7 is not accepted, and a null address is
    // caught even when the three outputs are null too. The rule count at the end proves that none
    // of these requests added a rule.
    EXPECT_EQ(NmcOpStatus::eERR_CSTUNSA, Control(NmcICFUtil::eOPEN, nullptr).result);
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, Control(static_cast<NmcICFUtil::eControl>(7), kRule).result);
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, util.ControlPort(NmcICFUtil::eOPEN, nullptr, 1900, false, kRule,
                                                                  nullptr, nullptr, nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_ICF_NOT_ENABLED, Control(NmcICFUtil::eOPEN, kRule, kOff).result);
    EXPECT_EQ(0u, backend->RuleCount());
}

TEST_F(NmcICFUtilTest, WithoutAFirewallBackendEveryInterfaceIsOff)
{
    // An empty pointer takes the memory backend out, and the request is then answered as for an
    // interface whose firewall is off.
    NmcICFBackend::Replace(boost::shared_ptr<NmcICFBackend>());
    const Outcome outcome = Control(NmcICFUtil::eOPEN, kRule);
    EXPECT_EQ(NmcOpStatus::eERR_ICF_NOT_ENABLED, outcome.result);
    EXPECT_EQ(NmcICFUtil::ePORT_UNKNOWN, outcome.status);
}

TEST_F(NmcICFUtilTest, AllInterfacesButTheLoopbackAreHandledInAddressOrder)
{
    backend->AddRule(kOn, 1900, false, kRule, true);
    backend->AddRule("172.16.0.1", 1900, false, kRule, false);
    NmcString description;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.ControlPortForAllNIC(NmcICFUtil::eQUERY, 1900, false, kRule, &description));
    EXPECT_STREQ(L"1900/UDP, [172.16.0.1], disable, [[PELA Media] SSDP (Multicast)]\n"
                 L"1900/UDP, [192.168.0.2], enable, [[PELA Media] SSDP (Multicast)]\n",
                 description.c_str());
    // kOff has its firewall off and is passed over without spoiling the overall success. Only the
    // other two interfaces receive a rule.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.ControlPortForAllNIC(NmcICFUtil::eOPEN, 50000, false, kRule, nullptr));
    EXPECT_EQ(1u, backend->Rules(kOn, 50000, false).size());
    EXPECT_EQ(1u, backend->Rules("172.16.0.1", 50000, false).size());
    EXPECT_TRUE(backend->Rules(kOff, 50000, false).empty());
    EXPECT_TRUE(backend->Rules("127.0.0.1", 50000, false).empty());
}

TEST_F(NmcICFUtilTest, ResultsReachTheWorkersQueueOnlyWhileAWorkerExists)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.ControlPortForAllNIC(NmcICFUtil::eOPEN, 50000, false, kRule, nullptr));
    // The utility did not make a worker to report to.
    EXPECT_EQ(0, NmcICFPortThread::NotifyPortResultIfExists(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, kOn, 1, false));

    boost::shared_ptr<NmcNotificationQueue> queue(new NmcNotificationQueue());
    NmcICFPortThread::GetInstance()->SetNotificationQueue(queue);
    backend->SetFailing(NmcMemoryICFBackend::eCLOSE, true);
    backend->AddRule(kOn, 50001, false, kRule, true);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.ControlPortForAllNIC(NmcICFUtil::eCLOSE, 50001, false, kRule, nullptr));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.ControlPortForAllNIC(NmcICFUtil::eQUERY, 50001, false, kRule, nullptr));
    // One record per interface whose firewall is on; none for the query.
    ASSERT_EQ(2u, queue->GetCount());
    boost::shared_ptr<NmcNotification> record;
    ASSERT_EQ(1, queue->GetAt(0, record));
    EXPECT_STREQ(L"172.16.0.1", record->portInfo->interfaceAddress.c_str());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, record->status);
    ASSERT_EQ(1, queue->GetAt(1, record));
    EXPECT_STREQ(L"192.168.0.2", record->portInfo->interfaceAddress.c_str());
    EXPECT_EQ(NmcOpStatus::eERR_CSTUNSA, record->status);
    EXPECT_EQ(0, record->portInfo->portState);

    // The test still holds the queue after the worker is gone, so the unchanged count of 2 shows
    // that the later open request was reported to nobody.
    NmcICFPortThread::RemoveInstance();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, util.ControlPortForAllNIC(NmcICFUtil::eOPEN, 50002, false, kRule, nullptr));
    EXPECT_EQ(0, NmcICFPortThread::NotifyPortResultIfExists(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, kOn, 1, false));
    EXPECT_EQ(2u, queue->GetCount());
}

}  // namespace
