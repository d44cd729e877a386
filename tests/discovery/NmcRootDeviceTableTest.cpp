/*
 * Exercises the table of known root devices through its singleton, with a fake clock for expiry
 * and a real notification queue to show what is announced. A device comes in through
 * AddRootDevice, is kept alive by Refresh, and leaves by expiry, by Remove or DeleteDevice, or by
 * a Find that names another location. Departures by these routes are checked against the queued
 * notifications in several tests, while Clear is silent. Deleting a device also hands packets to
 * the SSDP manager, so the fixture removes both singletons after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "NmcCallbackMessage.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcLogCapture.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

const char kLocation[] = "http://127.0.0.1:1/desc.xml";

// The table with a notification queue, on the fake clock.
class NmcRootDeviceTableTest : public ::testing::Test {
protected:
    NmcRootDeviceTableTest() : m_queue(new NmcNotificationQueue()), m_table(NmcRootDeviceTable::GetInstance())
    {
        m_table->SetNotificationQueue(m_queue);
        m_location.Set(kLocation, 0);
    }
    ~NmcRootDeviceTableTest() override
    {
        // Both objects are singletons, so entries or packets left here would show up in the next
        // test. The body of the destructor runs before the members go, so the table is removed
        // while the fake clock is still installed.
        NmcRootDeviceTable::RemoveInstance();
        NmcSSDPManager::RemoveInstance();
    }

    int Add(const std::string& udn, uint32_t maxAge = 1800, const wchar_t* usn = nullptr,
            const std::string& embedded = "", const char* location = kLocation)
    {
        NmcURL url;
        url.Set(location, 0);
        const boost::shared_ptr<NmcRootDevice> root = NmcMakeRootDevice(udn, location, embedded);
        EXPECT_TRUE(root) << udn;
        const std::wstring wide = NmcWide(udn);
        return m_table->AddRootDevice(maxAge, &url, usn != nullptr ? usn : wide.c_str(), root,
                                      NmcMakePacket(eSSDP_NOTIFY, "NOTIFY * HTTP/1.1\r\n\r\n", "127.0.0.1"));
    }

    // The queued notifications as "added uuid:x" and "removed uuid:x".
    std::vector<std::string> Notifications()
    {
        std::vector<std::string> texts;
        for (unsigned int i = 0; i < m_queue->GetCount(); ++i) {
            boost::shared_ptr<NmcNotification> record;
            m_queue->GetAt(i, record);
            std::string udn;
            m_gStringUtil.ConvertFromUNICODE(0, udn, record->text.c_str());
            texts.push_back((record->type == eCALLBACK_DEVICE_ADDED ? "added " : "removed ") + udn);
        }
        return texts;
    }

    // First member on purpose: members are initialised in this order, so the fake clock is in
    // place before the constructor asks for the table.
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
    NmcRootDeviceTable* m_table;
    NmcURL m_location;
};

TEST_F(NmcRootDeviceTableTest, ADeviceExpiresSixtySecondsAfterItsMaxAge)
{
    ASSERT_EQ(1, Add("uuid:a", 1800));
    NmcString removed;
    // The fake clock counts in milliseconds. With a max age of 1800 s the limit is 1800 + 60 =
    // 1860 s: at 1859 s nothing is removed, at 1860 s the device goes.
    m_clock->Advance((1860 - 1) * 1000);
    EXPECT_EQ(0, m_table->RemoveExpired(&removed));
    m_clock->Advance(1000);
    EXPECT_EQ(1, m_table->RemoveExpired(&removed));
    EXPECT_EQ(0, removed.compare(L"uuid:a"));
    EXPECT_EQ(0u, m_table->GetCount());
    EXPECT_EQ(std::vector<std::string>({"added uuid:a", "removed uuid:a"}), Notifications());
}

TEST_F(NmcRootDeviceTableTest, ARefreshPushesTheExpiryOn)
{
    ASSERT_EQ(1, Add("uuid:a", 100));
    m_clock->Advance(150 * 1000);
    // The first expiry would fall at 100 + 60 = 160 s. This refresh at 150 s moves it to 150 + 100
    // + 60 = 310 s, so the device survives the check at 300 s and leaves at 310 s.
    EXPECT_EQ(1, m_table->Refresh(L"uuid:a", L"uuid:a", 100, nullptr, boost::shared_ptr<NmcSSDPPacket>()));
    m_clock->Advance(150 * 1000);
    NmcString removed;
    EXPECT_EQ(0, m_table->RemoveExpired(&removed));
    m_clock->Advance(10 * 1000);
    EXPECT_EQ(1, m_table->RemoveExpired(&removed));
    // A refresh cannot bring back an entry that has expired; it returns 0 and the device must be
    // added again.
    EXPECT_EQ(0, m_table->Refresh(L"uuid:a", nullptr, 100, nullptr, boost::shared_ptr<NmcSSDPPacket>()));
}

TEST_F(NmcRootDeviceTableTest, ADeviceWithoutSenderNeverExpiresNorHasItsExpiryReset)
{
    ASSERT_EQ(1, Add("uuid:local", kNmcRootDeviceNeverExpires));
    ASSERT_EQ(1, Add("uuid:b", 10));
    // The reset counts 30 s from now without the extra 60 s: uuid:b is kept at 29 s and gone at 30
    // s, where its own max age would have let it stay until 10 + 60 = 70 s. The entry that never
    // expires is passed over.
    EXPECT_EQ(1, m_table->ResetExpiry(30));
    m_clock->Advance(29 * 1000);
    NmcString removed;
    EXPECT_EQ(0, m_table->RemoveExpired(&removed));
    m_clock->Advance(1000);
    EXPECT_EQ(1, m_table->RemoveExpired(&removed));
    EXPECT_EQ(0, removed.compare(L"uuid:b"));
    // A further million seconds leave uuid:local in place, so neither time nor the earlier reset
    // gave it an expiry.
    m_clock->Advance(1000000ull * 1000);
    EXPECT_EQ(0, m_table->RemoveExpired(&removed));
    EXPECT_EQ(1u, m_table->GetCount());
}

TEST_F(NmcRootDeviceTableTest, AKnownUDNOnlyRefreshesTheEntryItHas)
{
    ASSERT_EQ(1, Add("uuid:a"));
    boost::shared_ptr<NmcRootDevice> first;
    ASSERT_EQ(1, m_table->GetRootDeviceByUDN(L"uuid:a", first));
    // The UDN decides whether a device is known, not the key. The newly built root device is
    // dropped in favour of the first one, as the equal pointers below show, and no second "added"
    // is queued.
    EXPECT_EQ(0, Add("uuid:a", 1800, L"uuid:alias"));
    EXPECT_EQ(1u, m_table->GetCount());
    boost::shared_ptr<NmcRootDevice> kept;
    ASSERT_EQ(1, m_table->GetRootDeviceByIndex(0, kept));
    EXPECT_EQ(first.get(), kept.get());
    EXPECT_EQ(std::vector<std::string>({"added uuid:a"}), Notifications());
    NmcString udn;
    // The refresh leaves the entry reachable under the new key, and Find reports the UDN behind
    // it. GetRootDeviceByUDN does not look at keys, so it fails for the alias.
    EXPECT_EQ(1, m_table->Find(L"uuid:alias", nullptr, &udn));
    EXPECT_EQ(0, udn.compare(L"uuid:a"));
    boost::shared_ptr<NmcRootDevice> none;
    EXPECT_EQ(0, m_table->GetRootDeviceByUDN(L"uuid:alias", none));
    EXPECT_EQ(0, m_table->GetRootDeviceByIndex(1, none));
}

TEST_F(NmcRootDeviceTableTest, ANewDeviceBeyondTheBoundIsRefusedUntilAnotherLeaves)
{
    for (size_t i = 0; i < kNmcRootDeviceMaxEntries; ++i)
        ASSERT_EQ(1, Add("uuid:d" + std::to_string(i)));
    EXPECT_EQ(1, m_table->IsFull());
    // The notifications of the filling are thrown away, so the check below sees just what the
    // refused device would have queued.
    m_queue->Clear();
    EXPECT_EQ(0, Add("uuid:extra"));
    EXPECT_EQ(kNmcRootDeviceMaxEntries, m_table->GetCount());
    EXPECT_TRUE(Notifications().empty());
    // A known device is still refreshed.
    m_clock->Advance(1000 * 1000);
    // The result 0 looks like a refusal, so the expiry has to prove the refresh. uuid:d0 now lasts
    // until 1000 + 1860 = 2860 s, while uuid:d1 still ends at 1860 s. At 2000 s it is therefore
    // uuid:d1 that is reported as removed, and its place lets uuid:extra in.
    EXPECT_EQ(0, Add("uuid:d0", 1800));
    NmcString removed;
    m_clock->Advance(1000 * 1000);
    EXPECT_EQ(1, m_table->RemoveExpired(&removed));
    EXPECT_EQ(0, removed.compare(L"uuid:d1"));
    EXPECT_EQ(0, m_table->IsFull());
    EXPECT_EQ(1, Add("uuid:extra"));
}

TEST_F(NmcRootDeviceTableTest, FindingTheKeyAtAnotherLocationRemovesTheEntry)
{
    ASSERT_EQ(1, Add("uuid:a", 1800, L"uuid:a"));
    EXPECT_EQ(1, m_table->Find(L"uuid:a", NmcWide(kLocation).c_str(), nullptr));
    // Given a location, Find is not a plain read: a known key at a different location yields 0,
    // drops the entry and queues a "removed". Callers must not rely on pointers or indexes they
    // took from the table before such a call.
    EXPECT_EQ(0, m_table->Find(L"uuid:a", L"http://127.0.0.1:2/moved.xml", nullptr));
    EXPECT_EQ(0u, m_table->GetCount());
    EXPECT_EQ(std::vector<std::string>({"added uuid:a", "removed uuid:a"}), Notifications());
}

TEST_F(NmcRootDeviceTableTest, ClearingPostsNothing)
{
    ASSERT_EQ(1, Add("uuid:a"));
    ASSERT_EQ(1, Add("uuid:b"));
    EXPECT_EQ(1, m_table->Clear());
    EXPECT_EQ(0u, m_table->GetCount());
    // The two records are the "added" ones from above. Somebody who follows the queue is not told
    // that the devices went with Clear.
    EXPECT_EQ(2u, m_queue->GetCount());
    EXPECT_EQ(0, m_table->Remove(L"uuid:a", nullptr));
    EXPECT_EQ(0, m_table->Find(L"uuid:a", nullptr, nullptr));
}

TEST_F(NmcRootDeviceTableTest, CandidateUDNsAreThoseThatBeginWithTheUDNLessItsMark)
{
    // Less "-1010-8000-" the UDN reads uuid:12345678-12345E0C3A000000.
    ASSERT_EQ(1, Add("uuid:12345678-12345E0C3A000000", 1800, nullptr,
                     NmcDeviceXML("uuid:12345678-12345E0C3A000000-embedded", "")));
    // This one differs in its last digit and so does not begin with the shortened UDN. The next
    // one is the searched UDN itself, which still has its mark and therefore does not match
    // either. That leaves the first root device and its embedded device.
    ASSERT_EQ(1, Add("uuid:12345678-12345E0C3A000001"));
    ASSERT_EQ(1, Add("uuid:12345678-1234-1010-8000-5E0C3A000000"));
    // Without an output array the number is purely a result: the count of matches, whatever it
    // held before.
    unsigned int number = 0;
    ASSERT_EQ(1, m_table->GetMatchingCandidateUDN(L"uuid:12345678-1234-1010-8000-5E0C3A000000", &number, nullptr));
    EXPECT_EQ(2u, number);
    NmcString out[3];
    // With an array the number goes in as the room available and comes out as the entries written.
    // Room for 1 cuts the two matches to the first; room for 3 gives both, the root device ahead
    // of its embedded device.
    number = 1;
    ASSERT_EQ(1, m_table->GetMatchingCandidateUDN(L"uuid:12345678-1234-1010-8000-5E0C3A000000", &number, out));
    EXPECT_EQ(1u, number);
    EXPECT_EQ(0, out[0].compare(L"uuid:12345678-12345E0C3A000000"));
    number = 3;
    ASSERT_EQ(1, m_table->GetMatchingCandidateUDN(L"uuid:12345678-1234-1010-8000-5E0C3A000000", &number, out));
    EXPECT_EQ(2u, number);
    EXPECT_EQ(0, out[1].compare(L"uuid:12345678-12345E0C3A000000-embedded"));
    // A UDN without the mark has no candidates, even though an entry with exactly this UDN exists.
    // The call still succeeds, so the caller has to look at the number and not just at the result.
    number = 5;
    ASSERT_EQ(1, m_table->GetMatchingCandidateUDN(L"uuid:12345678-12345E0C3A000000", &number, out));
    EXPECT_EQ(0u, number);
    EXPECT_EQ(0, m_table->GetMatchingCandidateUDN(nullptr, &number, out));
    EXPECT_EQ(0, m_table->GetMatchingCandidateUDN(L"uuid:x", nullptr, out));
}

TEST_F(NmcRootDeviceTableTest, DeletingAnEmbeddedDeviceRemovesItsRootDevice)
{
    ASSERT_EQ(1, Add("uuid:a"));
    ASSERT_EQ(1, Add("uuid:b", 1800, nullptr, NmcDeviceXML("uuid:b-child", "")));
    // The second argument is the address at which the device failed. An address on another host,
    // or text that is no URL, leaves the table as it was.
    EXPECT_EQ(0, m_table->DeleteDevice(L"uuid:b-child", L"http://127.0.0.2/"));
    EXPECT_EQ(0, m_table->DeleteDevice(L"uuid:b-child", L"not a url"));
    EXPECT_EQ(2u, m_table->GetCount());
    // Just the host has to agree: port 9 and the path differ from the entry's location. The
    // child's UDN takes the whole of uuid:b away, and the notification names the root device, not
    // the child.
    EXPECT_EQ(1, m_table->DeleteDevice(L"uuid:b-child", L"http://127.0.0.1:9/control"));
    EXPECT_EQ(1u, m_table->GetCount());
    // A null address skips the comparison of hosts. The second call returns 0 because the entry
    // has already gone.
    EXPECT_EQ(1, m_table->DeleteDevice(L"uuid:a", nullptr));
    EXPECT_EQ(0, m_table->DeleteDevice(L"uuid:a", nullptr));
    EXPECT_EQ(std::vector<std::string>({"added uuid:a", "added uuid:b", "removed uuid:b", "removed uuid:a"}),
              Notifications());
}

// A name service that, while it answers, sees whether another thread can use the
// table: a slow look-up must not hold every user of the table up. The other thread
// is joined only after the deletion, when the table is free in any case.
class NmcTableCheckingLookup : public NmcFakeHostLookup {
public:
    ~NmcTableCheckingLookup() override
    {
        // The thread uses m_counted, and destroying a std::thread that is still joinable ends the
        // program, so the join has to come before the members are destroyed.
        if (m_other.joinable())
            m_other.join();
    }
    int LookupIPv4(const char* name, in_addr* address) override
    {
        // The check is made on the first query; a later one goes straight to the fake answer,
        // since the promise can be fulfilled just once.
        if (m_other.joinable())
            return NmcFakeHostLookup::LookupIPv4(name, address);
        std::future<void> done = m_counted.get_future();
        m_other = std::thread([this] {
            NmcRootDeviceTable::GetInstance()->GetCount();
            m_counted.set_value();
        });
        // The wait is bounded. If the caller held the table, the other thread would block in
        // GetCount, the two seconds would run out and tableFree would stay false, so the test
        // fails instead of hanging.
        tableFree = done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        return NmcFakeHostLookup::LookupIPv4(name, address);
    }
    bool tableFree = false;

private:
    std::promise<void> m_counted;
    std::thread m_other;
};

TEST_F(NmcRootDeviceTableTest, TheFailedAddressIsLookedUpWithoutHoldingTheTable)
{
    ASSERT_EQ(1, Add("uuid:a"));
    // Being local, the look-up is destroyed before the fixture removes the table, so its thread
    // has finished with the table by then.
    NmcScopedReplacement<NmcHostLookup, NmcTableCheckingLookup> lookup;
    // The name must resolve to the host of the entry's location, or DeleteDevice would turn the
    // request down.
    lookup->names["device.example"] = "127.0.0.1";
    EXPECT_EQ(1, m_table->DeleteDevice(L"uuid:a", L"http://device.example:9/control"));
    EXPECT_EQ(1, lookup->queries);
    EXPECT_TRUE(lookup->tableFree);
}

TEST_F(NmcRootDeviceTableTest, ADeletedDeviceIsLookedForAgainAtItsOtherLocations)
{
    ASSERT_EQ(1, Add("uuid:a"));
    for (int i = 0; i < 20; ++i) {
        const std::wstring location = L"http://127.0.0.1:" + std::to_wstring(1000 + i) + L"/desc.xml";
        // Each pass reports a new port, 1000 to 1019, with a packet whose X-I value tells which
        // pass it came from.
        m_table->Refresh(L"uuid:a", nullptr, 1800, location.c_str(),
                         NmcMakePacket(eSSDP_SEARCH_RESPONSE, "HTTP/1.1 200 OK\r\nX-I: " + std::to_string(i) + "\r\n\r\n",
                                       "127.0.0.1"));
    }
    // The entry's own location was heard first and has been pushed out by the newer
    // ones: 16 locations are kept, all of them other than its own.
    EXPECT_EQ(1, m_table->DeleteDevice(L"uuid:a", nullptr));
    // The deletion puts the stored packets of the other locations into the manager's queue. Of the
    // passes 0 to 19 the newest 16 remain, 4 to 19, so the packet at the front carries X-I: 4.
    boost::shared_ptr<NmcSSDPPacketQueue> queue = *NmcSSDPManager::GetInstance()->GetPacketQueue();
    ASSERT_EQ(static_cast<int>(kNmcRootDeviceMaxLocations), queue->GetSize());
    boost::shared_ptr<NmcSSDPPacket> packet;
    ASSERT_EQ(1, queue->GetFront(0, packet));
    EXPECT_EQ("HTTP/1.1 200 OK\r\nX-I: 4\r\n\r\n", *packet->text);
}

TEST_F(NmcRootDeviceTableTest, DevicesAreCountedAndPickedByTheirDeviceType)
{
    ASSERT_EQ(1, Add("uuid:a"));
    ASSERT_EQ(1, Add("uuid:b"));
    unsigned int number = 0;
    // With no output device the number receives the count. The type is given without its version,
    // so a device of version 1 still matches. A type nobody has gives a count of 0 and is not a
    // failure.
    EXPECT_EQ(1, m_table->GetRootDeviceIncludingSpecifiedDeviceType(&number, L"urn:schemas-upnp-org:device:Basic:",
                                                                     nullptr));
    EXPECT_EQ(2u, number);
    EXPECT_EQ(1, m_table->GetRootDeviceIncludingSpecifiedDeviceType(&number, L"urn:other", nullptr));
    EXPECT_EQ(0u, number);
    NmcRootDevice out;
    // With an output device the same argument is read as an index among the matches, counted from
    // 0. Index 1 is uuid:b, and index 2 is past the end of two matches and returns 0.
    number = 1;
    EXPECT_EQ(1, m_table->GetRootDeviceIncludingSpecifiedDeviceType(&number, L"urn:schemas-upnp-org:", &out));
    NmcDeviceDescription root;
    NmcString udn;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, out.GetRootDeviceDescription(&root));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root.GetUDN(&udn));
    EXPECT_EQ(0, udn.compare(L"uuid:b"));
    number = 2;
    EXPECT_EQ(0, m_table->GetRootDeviceIncludingSpecifiedDeviceType(&number, L"urn:schemas-upnp-org:", &out));
    EXPECT_EQ(0, m_table->GetRootDeviceIncludingSpecifiedDeviceType(nullptr, L"urn:", nullptr));

    NmcDeviceDescription device;
    // Unlike the calls that return 0 or 1, this one tells an unknown UDN apart from a null
    // argument.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_table->GetDeviceDescriptionByID(L"uuid:b", &device));
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, m_table->GetDeviceDescriptionByID(L"uuid:c", &device));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_table->GetDeviceDescriptionByID(nullptr, &device));
}

TEST_F(NmcRootDeviceTableTest, TheDebugPrintListsEveryEntry)
{
    // The age printed is the 70 s as announced, without the 60 s the table allows on top.
    ASSERT_EQ(1, Add("uuid:a", 70));
    NmcLogCapture log;
    m_table->DebugPrint();
    EXPECT_NE(std::string::npos, log.Text().find("---------------------------\n"
                                                 "Friendly Name = Device uuid:a\n"
                                                 "UUID          = uuid:a\n"
                                                 "max_age       = 70\n"
                                                 "Location      = http://127.0.0.1:1/desc.xml\n"
                                                 "---------------------------\n"))
        << log.Text();
}

// Uses no fixture, so no notification queue is ever set: adding and removing must work without one
// to post to.
TEST(NmcRootDeviceTable, WithoutAQueueDevicesStillComeAndGo)
{
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    NmcURL location;
    location.Set(kLocation, 0);
    // With a null key the device can still be removed by its UDN below. The next call is refused
    // because a root device without any description has no UDN to be entered under.
    EXPECT_EQ(1, table->AddRootDevice(10, &location, nullptr, NmcMakeRootDevice("uuid:a", kLocation),
                                      boost::shared_ptr<NmcSSDPPacket>()));
    EXPECT_EQ(0, table->AddRootDevice(10, &location, nullptr, boost::shared_ptr<NmcRootDevice>(new NmcRootDevice()),
                                      boost::shared_ptr<NmcSSDPPacket>()));
    EXPECT_EQ(1, table->Remove(L"uuid:a", nullptr));
    // There is no fixture here to remove the singleton, so the test does it itself.
    NmcRootDeviceTable::RemoveInstance();
}

}  // namespace
