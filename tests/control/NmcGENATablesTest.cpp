/*
 * Checks the bookkeeping behind GENA event subscriptions: the table of subscriptions, the values
 * stored in each one, the table of callbacks and the queue of waiting events. A subscription gets
 * its callback path when it enters its table, a callback record refers to a subscription and is
 * found by its function and context, and a queued event carries the same kind of key. Additions
 * and lookups answer 1 for done and 0 for refused or not found, whereas ResolveURLs answers with a
 * status code.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <boost/make_shared.hpp>

#include "control/NmcGENATables.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcLogCapture.h"
#include "support/NmcScopedReplacement.h"

namespace {

const wchar_t kUDN[] = L"uuid:device";

// Makes a record that is in no table yet. Two calls with the defaults give two separate objects
// for the same device and service, which the duplicate and counting tests rely on.
boost::shared_ptr<NmcGENASubscribeInfo> Record(const wchar_t* udn = kUDN, const wchar_t* serviceId = kNmcFakeServiceId)
{
    return boost::make_shared<NmcGENASubscribeInfo>(udn, serviceId);
}

// The text is built from the sequence number, so Volume with 2 gets the text v2. If a name is
// listed twice, the later entry replaces the earlier.
NmcGENAPropertyMap Values(std::initializer_list<std::pair<const wchar_t*, uint32_t> > entries)
{
    NmcGENAPropertyMap values;
    for (const auto& entry : entries)
        values[entry.first] = NmcGENAPropertyValue{entry.second, std::wstring(L"v") + std::to_wstring(entry.second)};
    return values;
}

void Callback(void*, const nmcNotifiedVariable*, unsigned int, unsigned long) {}

// Every record made here has the same function in its key, so the context address alone decides
// whether two keys are equal.
boost::shared_ptr<NmcGENACallbackInfo> CallbackRecord(const boost::shared_ptr<NmcGENASubscribeInfo>& subscription,
                                                       void* context, const wchar_t* name = L"*")
{
    boost::shared_ptr<NmcGENACallbackInfo> record = boost::make_shared<NmcGENACallbackInfo>();
    record->m_name = name;
    record->m_subscription = subscription;
    record->m_key = NmcGENACallbackKey{&Callback, context};
    return record;
}

std::wstring PathOf(const boost::shared_ptr<NmcGENASubscribeInfo>& record)
{
    return record->GetCallbackURL().GetPath().c_str();
}

// Path numbers move on only when a record is accepted: the first takes 0, the duplicate and the
// null pointer take none, and the Other service takes 1. Removing the first record frees its
// device and service pair but not its number, so the same pair added again becomes /callback2.
// With a reused path, a late event for the old subscription could reach the new one.
TEST(NmcGENASubscribeInfoTableTest, ASecondRecordForAnActivePairIsRefusedAndPathsAreNeverReused)
{
    NmcGENASubscribeInfoTable table;
    const boost::shared_ptr<NmcGENASubscribeInfo> first = Record();
    EXPECT_EQ(1, table.Add(first));
    EXPECT_EQ(L"/callback0", PathOf(first));
    EXPECT_EQ(L"http://127.0.0.1/callback0", std::wstring(first->GetCallbackURL().GetValue().c_str()));
    EXPECT_EQ(0, table.Add(Record()));
    EXPECT_EQ(0, table.Add(boost::shared_ptr<NmcGENASubscribeInfo>()));
    EXPECT_EQ(1, table.Add(Record(kUDN, L"urn:upnp-org:serviceId:Other")));

    first->Deactivate();
    table.RemoveInactive();
    EXPECT_EQ(1u, table.GetCount(NmcGENASubscribeInfoTable::eALL));
    const boost::shared_ptr<NmcGENASubscribeInfo> again = Record();
    EXPECT_EQ(1, table.Add(again));
    EXPECT_EQ(L"/callback2", PathOf(again));
}

// Each round leaves the table empty, so a number taken from the current record count would give
// /callback0 again. Getting /callback3 needs a counter kept apart from the contents.
TEST(NmcGENASubscribeInfoTableTest, AFourthRecordAfterThreeRemovedGetsNumberThree)
{
    NmcGENASubscribeInfoTable table;
    for (int i = 0; i < 3; ++i) {
        const boost::shared_ptr<NmcGENASubscribeInfo> record = Record();
        ASSERT_EQ(1, table.Add(record));
        record->Deactivate();
        table.RemoveInactive();
    }
    const boost::shared_ptr<NmcGENASubscribeInfo> fourth = Record();
    ASSERT_EQ(1, table.Add(fourth));
    EXPECT_EQ(L"/callback3", PathOf(fourth));
}

// A deactivated record stays in the table until RemoveInactive is called. Meanwhile lookups by
// path or by device and service must miss it, while GetCount and GetAt still reach it through the
// eINACTIVE filter.
TEST(NmcGENASubscribeInfoTableTest, LookupsNeverReturnAnInactiveRecord)
{
    NmcGENASubscribeInfoTable table;
    const boost::shared_ptr<NmcGENASubscribeInfo> record = Record();
    ASSERT_EQ(1, table.Add(record));
    boost::shared_ptr<NmcGENASubscribeInfo> found;
    EXPECT_EQ(1, table.FindByPath("/callback0", &found));
    EXPECT_EQ(record, found);
    EXPECT_EQ(1, table.Find(kUDN, kNmcFakeServiceId, &found));
    // The device name is compared with its case, and a null name is answered with 0.
    EXPECT_EQ(0, table.Find(L"uuid:DEVICE", kNmcFakeServiceId, &found));
    EXPECT_EQ(0, table.Find(nullptr, kNmcFakeServiceId, &found));

    record->Deactivate();
    // The successful lookups above filled this pointer. It is emptied so that the later check can
    // tell whether a failed lookup handed out the record.
    found.reset();
    EXPECT_EQ(0, table.FindByPath("/callback0", &found));
    EXPECT_EQ(0, table.FindByPath(L"/callback0", &found));
    EXPECT_EQ(0, table.Find(kUDN, kNmcFakeServiceId, &found));
    EXPECT_EQ(0, table.Exists(kUDN, kNmcFakeServiceId));
    EXPECT_FALSE(found);
    EXPECT_EQ(0u, table.GetCount(NmcGENASubscribeInfoTable::eACTIVE));
    EXPECT_EQ(1u, table.GetCount(NmcGENASubscribeInfoTable::eINACTIVE));
    EXPECT_EQ(1, table.GetAt(0, &found, NmcGENASubscribeInfoTable::eINACTIVE));
    EXPECT_EQ(0, table.GetAt(0, &found, NmcGENASubscribeInfoTable::eACTIVE));
}

// The records are an active subscribed one, an active new one and an inactive subscribed one. Only
// the first may change state; the third shows that being subscribed is not enough.
TEST(NmcGENASubscribeInfoTableTest, MarkResubscribeMovesOnlyActiveSubscribedRecords)
{
    NmcGENASubscribeInfoTable table;
    boost::shared_ptr<NmcGENASubscribeInfo> records[3] = {Record(L"uuid:a"), Record(L"uuid:b"), Record(L"uuid:c")};
    for (const auto& record : records)
        ASSERT_EQ(1, table.Add(record));
    records[0]->SetState(NmcGENASubscribeInfo::eGENA_SUBSCRIBED);
    records[2]->SetState(NmcGENASubscribeInfo::eGENA_SUBSCRIBED);
    records[2]->Deactivate();
    table.MarkResubscribe();
    EXPECT_EQ(NmcGENASubscribeInfo::eGENA_RESUBSCRIBE, records[0]->GetState());
    EXPECT_EQ(NmcGENASubscribeInfo::eGENA_NEW, records[1]->GetState());
    EXPECT_EQ(NmcGENASubscribeInfo::eGENA_SUBSCRIBED, records[2]->GetState());
}

// A value is accepted when nothing is stored, when its number is higher than the stored one, or
// when it is 0 or 1. So 6 after 5 passes, 5 after 5 and 6 after 7 do not, yet 1 after 9 and 0
// after 7 do.
struct MergeCase {
    const wchar_t* name;
    uint32_t storedSeq;  // 0xFFFFFFFF: nothing stored
    uint32_t incomingSeq;
    bool accepted;
};

// MergeValues also changes the caller's map: accepted entries go into the record, and refused ones
// are erased from the map, which leaves just the accepted changes. It returns 1 even if nothing
// was accepted, so a caller has to look at the map itself.
TEST(NmcGENASubscribeInfoTest, MergeDropsStaleValuesAndAlwaysTakesZeroAndOne)
{
    const uint32_t none = 0xFFFFFFFFu;
    const MergeCase cases[] = {
        {L"equal", 5, 5, false},      {L"older", 7, 6, false},      {L"newer", 5, 6, true},
        {L"wrapped", 9, 1, true},     {L"restart", 7, 0, true},     {L"new name", none, 3, true},
        {L"new name high", none, 4000000000u, true},
    };
    for (const MergeCase& c : cases) {
        NmcGENASubscribeInfo record(kUDN, kNmcFakeServiceId);
        if (c.storedSeq != none) {
            NmcGENAPropertyMap stored = Values({{c.name, c.storedSeq}});
            record.MergeValues(&stored);
        }
        NmcGENAPropertyMap incoming = Values({{c.name, c.incomingSeq}});
        EXPECT_EQ(1, record.MergeValues(&incoming));
        EXPECT_EQ(c.accepted ? 1u : 0u, incoming.size()) << c.name;
        boost::shared_ptr<NmcGENAPropertyMap> values;
        record.GetValues(c.name, &values);
        ASSERT_EQ(1u, values->size()) << c.name;
        EXPECT_EQ(c.accepted ? c.incomingSeq : c.storedSeq, values->begin()->second.m_seq) << c.name;
    }
}

// GetValues hands back a map even if nothing matches, so a caller tests for empty rather than
// null. A call does not add to the previous result: after the one entry for Mute, Absent gives an
// empty map.
TEST(NmcGENASubscribeInfoTest, GetValuesCopiesAllForStarAndOneByName)
{
    NmcGENASubscribeInfo record(kUDN, kNmcFakeServiceId);
    boost::shared_ptr<NmcGENAPropertyMap> values;
    EXPECT_EQ(1, record.GetValues(L"*", &values));
    ASSERT_TRUE(values);
    EXPECT_TRUE(values->empty());

    NmcGENAPropertyMap incoming = Values({{L"Volume", 2}, {L"Mute", 2}});
    record.MergeValues(&incoming);
    record.GetValues(L"*", &values);
    EXPECT_EQ(2u, values->size());
    record.GetValues(L"Mute", &values);
    ASSERT_EQ(1u, values->size());
    EXPECT_EQ(L"Mute", values->begin()->first);
    record.GetValues(L"Absent", &values);
    EXPECT_TRUE(values->empty());
    // The copy is the caller's own.
    record.GetValues(L"*", &values);
    values->clear();
    record.GetValues(L"*", &values);
    EXPECT_EQ(2u, values->size());
}

// The steps pass through an unknown device, a remote location and an unknown service before
// success. After the first two failures the event URL is still empty, and after the first the
// callback URL is seen to have no port.
TEST(NmcGENASubscribeInfoTest, ResolveURLsFollowsTheDeviceManagersAnswers)
{
    NmcScopedReplacement<NmcGENADeviceDirectory, NmcFakeGENADirectory> directory;
    directory->SetGENAPort(50123);
    NmcGENASubscribeInfo record(kUDN, kNmcFakeServiceId);
    record.SetCallbackPath(L"/callback7");

    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, record.ResolveURLs());
    EXPECT_EQ(L"http://127.0.0.1/callback7", std::wstring(record.GetCallbackURL().GetValue().c_str()));
    EXPECT_EQ(L"", std::wstring(record.GetEventSubURL().GetValue().c_str()));

    directory->AddDevice("uuid:device", "http://192.0.2.9:8080/desc.xml", eLOCATION_REMOTE);
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_LOCATION_TYPE, record.ResolveURLs());
    EXPECT_EQ(L"", std::wstring(record.GetEventSubURL().GetValue().c_str()));

    // Adding the same device again without the location argument replaces the remote entry, as the
    // successful resolve below shows.
    directory->AddDevice("uuid:device", "http://192.0.2.9:8080/desc.xml");
    NmcGENASubscribeInfo other(kUDN, L"urn:upnp-org:serviceId:Other");
    EXPECT_EQ(NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND, other.ResolveURLs());

    EXPECT_EQ(NmcOpStatus::eSUCCESS, record.ResolveURLs());
    EXPECT_EQ(L"http://127.0.0.1:50123/callback7", std::wstring(record.GetCallbackURL().GetValue().c_str()));
    EXPECT_EQ(L"http://192.0.2.9:8080/event/urn:upnp-org:serviceId:RenderingControl",
              std::wstring(record.GetEventSubURL().GetValue().c_str()));

    // A new GENA port reaches the callback URL at the next resolve.
    directory->SetGENAPort(50124);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, record.ResolveURLs());
    EXPECT_EQ(L"http://127.0.0.1:50124/callback7", std::wstring(record.GetCallbackURL().GetValue().c_str()));
}

// Without the reset, 2 after 40 would be dropped as stale. The new number has to be above 1 for
// this to prove anything, because 0 and 1 pass in any case.
TEST(NmcGENASubscribeInfoTest, ANewSubscriptionCountsFromZeroAgainAndKeepsItsValues)
{
    NmcGENASubscribeInfo record(kUDN, kNmcFakeServiceId);
    NmcGENAPropertyMap stored = Values({{L"Volume", 40}});
    record.MergeValues(&stored);
    record.ResetSequenceNumbers();
    NmcGENAPropertyMap incoming = Values({{L"Volume", 2}});
    record.MergeValues(&incoming);
    EXPECT_EQ(1u, incoming.size());
    boost::shared_ptr<NmcGENAPropertyMap> values;
    record.GetValues(L"Volume", &values);
    EXPECT_EQ(2u, values->begin()->second.m_seq);
}

// WaitSubscribeSettled answers 1 once no subscribe is in flight and 0 if its time limit runs out
// first. With no mark set, even a limit of 0 succeeds.
TEST(NmcGENASubscribeInfoTest, ClearingTheInFlightMarkWakesAWaiter)
{
    NmcGENASubscribeInfo record(kUDN, kNmcFakeServiceId);
    EXPECT_EQ(1, record.WaitSubscribeSettled(0));
    record.SetSubscribeInFlight(1);
    EXPECT_EQ(1, record.IsSubscribeInFlight());
    EXPECT_EQ(0, record.WaitSubscribeSettled(20));
    std::thread clearer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        record.SetSubscribeInFlight(0);
    });
    EXPECT_EQ(1, record.WaitSubscribeSettled(5000));
    // The thread uses the record by reference, so it must finish before the record goes out of
    // scope, and destroying a joinable std::thread ends the program. The check above therefore has
    // to carry on after a failure, as EXPECT does.
    clearer.join();
}

// The order is that of UTF-16 code units, whatever the width of wchar_t. U+1F600 is the pair D83D
// DE00, so it sorts above D7FF and below E000 although its code point is larger than both. U+1F601
// is D83D DE01 and is decided by the second unit.
TEST(NmcUTF16LessTest, SupplementaryCharactersSortBelowTheTopOfTheBasicPlane)
{
    NmcUTF16Less less;
    EXPECT_TRUE(less(L"A", L"B"));
    EXPECT_TRUE(less(L"\U0001F600", L"\uE000"));
    EXPECT_TRUE(less(L"\uD7FF", L"\U0001F600"));
    EXPECT_FALSE(less(L"\U0001F600", L"\U0001F600"));
    EXPECT_TRUE(less(L"\U0001F600", L"\U0001F601"));
}

// A key can be in the table once, even if the second record is for another subscription. The count
// for a service compares the device and service texts instead, so contexts 0 and 1 give 2 although
// their subscriptions are different objects.
TEST(NmcGENACallbackInfoTableTest, KeysAreUniqueAndCountsGoByTheServicesTexts)
{
    NmcGENACallbackInfoTable table;
    const boost::shared_ptr<NmcGENASubscribeInfo> subscription = Record();
    subscription->SetCallbackPath(L"/callback4");
    int contexts[3];
    EXPECT_EQ(1, table.Add(CallbackRecord(subscription, &contexts[0])));
    EXPECT_EQ(0, table.Add(CallbackRecord(Record(L"uuid:other"), &contexts[0])));
    EXPECT_EQ(0, table.Add(boost::shared_ptr<NmcGENACallbackInfo>()));
    // Another record object for the same device and service counts too.
    EXPECT_EQ(1, table.Add(CallbackRecord(Record(), &contexts[1], L"Volume")));
    EXPECT_EQ(1, table.Add(CallbackRecord(Record(L"uuid:other"), &contexts[2])));

    unsigned int count = 9;
    EXPECT_EQ(1, table.CountForService(kUDN, kNmcFakeServiceId, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0, table.CountForService(nullptr, kNmcFakeServiceId, &count));

    boost::shared_ptr<NmcGENACallbackInfo> found;
    // Only the first record's subscription was given this path. The second has the same device and
    // service but not the path, so it is no match here.
    EXPECT_EQ(1, table.GetAtForPath(0, L"/callback4", &found));
    EXPECT_EQ(0, table.GetAtForPath(1, L"/callback4", &found));
    EXPECT_EQ(0, table.GetAtForPath(3, L"/callback4", &found));
    EXPECT_EQ(1, table.Find(NmcGENACallbackKey{&Callback, &contexts[1]}, &found));
    EXPECT_EQ(L"Volume", std::wstring(found->m_name.c_str()));
    EXPECT_EQ(0u, found->m_callCounter.load());

    EXPECT_EQ(1, table.Remove(NmcGENACallbackKey{&Callback, &contexts[1]}));
    EXPECT_EQ(0, table.Remove(NmcGENACallbackKey{&Callback, &contexts[1]}));
    EXPECT_EQ(0, table.Exists(NmcGENACallbackKey{&Callback, &contexts[1]}));
    EXPECT_EQ(2u, table.GetCount());
    EXPECT_EQ(1, table.GetAt(1, &found));
    EXPECT_EQ(0, table.GetAt(2, &found));
}

// The subscription joins its table first because that gives it /callback0, one of the texts looked
// for. Each table holds one record, hence two separators.
TEST(NmcGENACallbackInfoTableTest, TheDebugPrintersWriteEveryRecord)
{
    NmcLogCapture log;
    NmcGENACallbackInfoTable callbacks;
    NmcGENASubscribeInfoTable subscriptions;
    const boost::shared_ptr<NmcGENASubscribeInfo> subscription = Record();
    subscriptions.Add(subscription);
    int context = 0;
    callbacks.Add(CallbackRecord(subscription, &context, L"Volume"));
    callbacks.Dump();
    subscriptions.Dump();
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("UUID            = uuid:device\n"));
    EXPECT_NE(std::string::npos, text.find("callbackURLPath = /callback0\n"));
    EXPECT_NE(std::string::npos, text.find("propertyName    = Volume\n"));
    size_t separators = 0;
    // The pattern includes the line break, so a separator counts once even if its row of dashes is
    // longer than eight.
    for (size_t at = text.find("--------\n"); at != std::string::npos; at = text.find("--------\n", at + 1))
        ++separators;
    EXPECT_EQ(2u, separators);
}

// Popping more than the queue holds is allowed: PopFront on an empty queue changes nothing, and
// PopFrontN(5) with two events left empties it.
TEST(NmcGENAEventQueueTest, KeepsEventsOldestFirstAndAnEmptyQueueStaysEmpty)
{
    NmcGENAEventQueue queue;
    boost::shared_ptr<NmcGENAEvent> event;
    queue.PopFront();
    EXPECT_EQ(0u, queue.GetCount());
    EXPECT_EQ(0, queue.GetAt(0, &event));

    int contexts[3];
    // The loop variable has to be a reference, because its address becomes the key's context and
    // is compared with the array element below.
    for (int& context : contexts)
        EXPECT_EQ(1, queue.Push(boost::make_shared<NmcGENAPropertyMap>(), NmcGENACallbackKey{&Callback, &context}));
    EXPECT_EQ(3u, queue.GetCount());
    queue.PopFront();
    ASSERT_EQ(1, queue.GetAt(0, &event));
    EXPECT_EQ(&contexts[1], event->m_key.m_context);
    queue.PopFrontN(5);
    EXPECT_EQ(0u, queue.GetCount());
}

}  // namespace
