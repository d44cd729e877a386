/*
 * Drives the shared list of ignored description locations through its public calls and checks
 * results, positions and printed text. Each test takes the instance in the fixture, ages its
 * entries by moving a fake clock, and removes the instance afterwards, so no entry reaches the
 * next test. Lookups, removal by UDN and printing all depend on that clock, which is why the same
 * call can give different answers before and after an advance. One test uses the list from two
 * threads at once, and another drops the instance midway and fetches a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "support/NmcLogCapture.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

const wchar_t kLocation[] = L"http://192.168.0.20:8200/rootDesc.xml";
const wchar_t kUDN[] = L"uuid:4d696e69-444c-164e-9d41-b827eb000001";

// A fresh list on a clock that moves only when the test says so.
class NmcIgnoredLocationListTest : public ::testing::Test {
protected:
    NmcIgnoredLocationListTest() : m_list(NmcIgnoredLocationList::GetInstance()) {}
    // The body runs before the members are destroyed, so the list goes away while the fake clock
    // is still installed.
    ~NmcIgnoredLocationListTest() override { NmcIgnoredLocationList::RemoveInstance(); }

    // The clock counts milliseconds. The cast comes before the multiplication so that the product
    // is formed in 64 bits.
    void AdvanceSeconds(int seconds) { m_clock->Advance(static_cast<uint64_t>(seconds) * 1000); }

    // Declared ahead of m_list because members are built in this order: the fake clock must be in
    // place before GetInstance can create the list.
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcIgnoredLocationList* m_list;
};

TEST_F(NmcIgnoredLocationListTest, LocationIsIgnoredForThirtySeconds)
{
    ASSERT_EQ(1, m_list->Add(kLocation, kUDN, "", "NOTIFY * HTTP/1.1\r\n\r\n"));
    // At 29 seconds the entry still counts; one second later, at exactly 30, it is gone. The
    // boundary itself belongs to the expired side.
    AdvanceSeconds(kNmcIgnoredLocationSeconds - 1);
    EXPECT_EQ(1, m_list->Contains(kLocation));
    EXPECT_EQ(0, m_list->IndexOf(kLocation));
    AdvanceSeconds(1);
    EXPECT_EQ(0, m_list->Contains(kLocation));
    EXPECT_EQ(-1, m_list->IndexOf(kLocation));
}

TEST_F(NmcIgnoredLocationListTest, AddingAListedLocationRestartsItsPeriodAndReplacesItsFields)
{
    ASSERT_EQ(1, m_list->Add(kLocation, L"uuid:old", "old-info", "old packet"));
    ASSERT_EQ(1, m_list->Add(L"http://other/", L"uuid:other", "", ""));
    AdvanceSeconds(20);
    ASSERT_EQ(1, m_list->Add(kLocation, L"uuid:new", "new-info", "new packet"));
    // Adding a listed location again updates it in place: it keeps index 0 and is not moved behind
    // the other entry.
    EXPECT_EQ(0, m_list->IndexOf(kLocation));
    EXPECT_EQ(1, m_list->IndexOf(L"http://other/"));
    // The old UDN was overwritten by the second Add, so nothing is found under it.
    EXPECT_EQ(0, m_list->RemoveByUDN(L"uuid:old"));
    // The clock now stands at 49 seconds. The location added again at 20 lasts until 50, while the
    // other one, added at 0, ended at 30.
    AdvanceSeconds(29);
    EXPECT_EQ(1, m_list->Contains(kLocation));
    EXPECT_EQ(0, m_list->Contains(L"http://other/"));
    {
        // The printed fields must come from the second Add, and the remaining time is 20 + 30 - 49
        // = 1.
        NmcLogCapture log;
        m_list->DebugPrint();
        EXPECT_NE(std::string::npos, log.Text().find("UDN:              [uuid:new]\n"
                                                     "X-AV-Server-Info: [new-info]\n"
                                                     "Remaining time:   [1]\n"));
    }
    AdvanceSeconds(1);
    EXPECT_EQ(0, m_list->Contains(kLocation));
}

TEST_F(NmcIgnoredLocationListTest, LocationsCompareWithRegardToCase)
{
    ASSERT_EQ(1, m_list->Add(kLocation, kUDN, "", ""));
    // Scheme and path are both compared exactly, even though URL schemes ignore case by standard.
    // The UDN below is treated the same way.
    EXPECT_EQ(0, m_list->Contains(L"HTTP://192.168.0.20:8200/rootDesc.xml"));
    EXPECT_EQ(0, m_list->Contains(L"http://192.168.0.20:8200/rootdesc.xml"));
    EXPECT_EQ(0, m_list->RemoveByUDN(L"UUID:4d696e69-444c-164e-9d41-b827eb000001"));
}

TEST_F(NmcIgnoredLocationListTest, ByebyeRemovesEveryLocationOfItsUDN)
{
    ASSERT_EQ(1, m_list->Add(L"http://a/desc.xml", kUDN, "", ""));
    // The entry to keep sits between the two that match, so a removal that stops at the first
    // match or skips a neighbour after erasing would be noticed.
    ASSERT_EQ(1, m_list->Add(L"http://b/keep.xml", L"uuid:keep", "", ""));
    ASSERT_EQ(1, m_list->Add(L"http://c/desc.xml", kUDN, "", ""));
    // The result is 1 although two entries go, so it tells whether something was removed and not
    // how many.
    EXPECT_EQ(1, m_list->RemoveByUDN(kUDN));
    EXPECT_EQ(0, m_list->RemoveByUDN(kUDN));
    EXPECT_EQ(0, m_list->Contains(L"http://a/desc.xml"));
    EXPECT_EQ(0, m_list->Contains(L"http://c/desc.xml"));
    EXPECT_EQ(0, m_list->IndexOf(L"http://b/keep.xml"));
}

TEST_F(NmcIgnoredLocationListTest, ExpiredEntryOfAUDNDoesNotCountAsRemoved)
{
    ASSERT_EQ(1, m_list->Add(kLocation, kUDN, "", ""));
    AdvanceSeconds(kNmcIgnoredLocationSeconds);
    // No call has touched the list since the entry ran out, so RemoveByUDN itself must disregard
    // expired entries.
    EXPECT_EQ(0, m_list->RemoveByUDN(kUDN));
}

TEST_F(NmcIgnoredLocationListTest, RemoveExpiredKeepsTheOrderOfTheOthers)
{
    ASSERT_EQ(1, m_list->Add(L"http://first/", kUDN, "", ""));
    AdvanceSeconds(10);
    ASSERT_EQ(1, m_list->Add(L"http://second/", kUDN, "", ""));
    ASSERT_EQ(1, m_list->Add(L"http://third/", kUDN, "", ""));
    // At 10 seconds nothing has run out. At 30 the first entry has, while the other two are 20
    // seconds old and move up to indexes 0 and 1.
    EXPECT_EQ(0, m_list->RemoveExpired());
    AdvanceSeconds(20);
    EXPECT_EQ(1, m_list->RemoveExpired());
    EXPECT_EQ(0, m_list->IndexOf(L"http://second/"));
    EXPECT_EQ(1, m_list->IndexOf(L"http://third/"));
}

TEST_F(NmcIgnoredLocationListTest, NullArgumentsLeaveTheListAlone)
{
    ASSERT_EQ(1, m_list->Add(kLocation, kUDN, "", ""));
    struct Case {
        const wchar_t* location;
        const wchar_t* UDN;
        const char* info;
        const char* packet;
    };
    // Each row has exactly one null and is otherwise valid, so every argument's check is tested on
    // its own.
    const Case cases[] = {
        {nullptr, L"uuid:x", "", ""},
        {L"http://x/", nullptr, "", ""},
        {L"http://x/", L"uuid:x", nullptr, ""},
        {L"http://x/", L"uuid:x", "", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, m_list->Add(c.location, c.UDN, c.info, c.packet));
    EXPECT_EQ(0, m_list->Contains(L"http://x/"));
    EXPECT_EQ(0, m_list->Contains(nullptr));
    EXPECT_EQ(-1, m_list->IndexOf(nullptr));
    EXPECT_EQ(0, m_list->RemoveByUDN(nullptr));
    // The entry added before the refused calls is still there, at its old index.
    EXPECT_EQ(0, m_list->IndexOf(kLocation));
}

TEST_F(NmcIgnoredLocationListTest, FullListPushesOutTheEntryThatExpiresFirst)
{
    // The clock stands still, so all entries run out at the same moment, and the one added first
    // has to give way.
    for (size_t i = 0; i < kNmcIgnoredLocationMaxEntries; ++i)
        ASSERT_EQ(1, m_list->Add((L"http://host/" + std::to_wstring(i)).c_str(), kUDN, "", ""));
    ASSERT_EQ(1, m_list->Add(L"http://host/new", kUDN, "", ""));
    EXPECT_EQ(0, m_list->Contains(L"http://host/0"));
    // With entry 0 gone the rest shift down by one, and the new location takes the last index, so
    // the size stays at the maximum.
    EXPECT_EQ(0, m_list->IndexOf(L"http://host/1"));
    EXPECT_EQ(static_cast<int>(kNmcIgnoredLocationMaxEntries) - 1, m_list->IndexOf(L"http://host/new"));
}

TEST_F(NmcIgnoredLocationListTest, DebugPrintWritesEachEntryBetweenRules)
{
    {
        NmcLogCapture log;
        m_list->DebugPrint();
        // An empty list still prints its header and one rule.
        EXPECT_EQ("Ingnored location list\n----\n", log.Text());
    }
    ASSERT_EQ(1, m_list->Add(kLocation, kUDN, "1/0 Info", "packet"));
    AdvanceSeconds(12);
    // The fields hold printf conversions on purpose. They must come out as plain text; used as a
    // format, they would make the printing read arguments that were not passed.
    ASSERT_EQ(1, m_list->Add(L"http://[%s]/%n", L"uuid:%ls", "%s%n", "packet"));
    NmcLogCapture log;
    m_list->DebugPrint();
    // The whole output is compared, header spelling and column padding included. After 12 seconds
    // the first entry has 30 - 12 = 18 left and the second its full 30.
    EXPECT_EQ("Ingnored location list\n"
              "----\n"
              "Location:         [http://192.168.0.20:8200/rootDesc.xml]\n"
              "UDN:              [uuid:4d696e69-444c-164e-9d41-b827eb000001]\n"
              "X-AV-Server-Info: [1/0 Info]\n"
              "Remaining time:   [18]\n"
              "----\n"
              "Location:         [http://[%s]/%n]\n"
              "UDN:              [uuid:%ls]\n"
              "X-AV-Server-Info: [%s%n]\n"
              "Remaining time:   [30]\n"
              "----\n",
              log.Text());
}

TEST_F(NmcIgnoredLocationListTest, ProcessingAndApplicationThreadsShareTheList)
{
    const int kRounds = 300;
    std::thread processing([this] {
        for (int i = 0; i < kRounds; ++i) {
            const std::wstring location = L"http://host/" + std::to_wstring(i % 10);
            // The last digit of the location has the same parity as i, so a given location is
            // always added with the same UDN.
            m_list->Add(location.c_str(), (i % 2) ? L"uuid:odd" : L"uuid:even", "", "");
            m_list->Contains(location.c_str());
            if (i % 7 == 0)
                m_list->RemoveByUDN(L"uuid:odd");
        }
    });
    NmcLogCapture log;
    for (int i = 0; i < kRounds / 10; ++i)
        m_list->DebugPrint();
    // The worker must be finished before the final removals, or it could add an entry again after
    // them.
    processing.join();
    m_list->RemoveByUDN(L"uuid:odd");
    m_list->RemoveByUDN(L"uuid:even");
    EXPECT_EQ(-1, m_list->IndexOf(L"http://host/0"));
    // rfind with position 0 tests for a prefix: the captured text has to begin with a complete
    // header.
    EXPECT_EQ(0u, log.Text().rfind("Ingnored location list\n", 0));
}

TEST_F(NmcIgnoredLocationListTest, RemovedListIsCreatedAgainEmpty)
{
    ASSERT_EQ(1, m_list->Add(kLocation, kUDN, "", ""));
    NmcIgnoredLocationList::RemoveInstance();
    // The pointer is fetched again because the old one belonged to the removed instance.
    m_list = NmcIgnoredLocationList::GetInstance();
    EXPECT_EQ(m_list, NmcIgnoredLocationList::GetInstance());
    EXPECT_EQ(0, m_list->Contains(kLocation));
}

}  // namespace
