/*
 * Checks the queue that carries discovery events to the application. Producers push one record per
 * event; the reader looks at a record with GetAt, which shares ownership of it, and takes it off
 * with a separate pop. Device records are refused once the queue is full, while address, search
 * and firewall records are still accepted. The last test runs four producers against one reader
 * and counts what arrives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcNotificationQueue.h"

namespace {

// Uses EXPECT because a fatal gtest assertion needs a function returning void. After a failed
// lookup it therefore still returns, with a null record, which some callers check with
// ASSERT_TRUE.
boost::shared_ptr<NmcNotification> At(NmcNotificationQueue& queue, unsigned int index)
{
    boost::shared_ptr<NmcNotification> record;
    EXPECT_EQ(1, queue.GetAt(index, record));
    return record;
}

TEST(NmcNotificationQueue, KeepsEachKindOfRecordInOrder)
{
    NmcNotificationQueue queue;
    EXPECT_EQ(1, queue.PushDeviceAdded(L"uuid:a"));
    EXPECT_EQ(1, queue.PushDeviceRemoved(L"uuid:b"));
    EXPECT_EQ(1, queue.PushAddressChanged());
    EXPECT_EQ(1, queue.PushRemoteSearchResult(NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704));
    ASSERT_EQ(4u, queue.GetCount());

    struct Expected {
        uint32_t type;
        const wchar_t* text;
        NmcOpStatus::nmcStatus status;
    };
    // Fields that a kind of record does not use have fixed values: empty text, a success status
    // and no port information.
    const Expected expected[] = {
        {eCALLBACK_DEVICE_ADDED, L"uuid:a", NmcOpStatus::eSUCCESS},
        {eCALLBACK_DEVICE_REMOVED, L"uuid:b", NmcOpStatus::eSUCCESS},
        {eCALLBACK_NETWORK_CHANGED, L"", NmcOpStatus::eSUCCESS},
        {eCALLBACK_REMOTE_SEARCH_COMPLETE, L"", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704},
    };
    for (unsigned int i = 0; i < 4; ++i) {
        const boost::shared_ptr<NmcNotification> record = At(queue, i);
        ASSERT_TRUE(record);
        EXPECT_EQ(expected[i].type, record->type) << i;
        EXPECT_STREQ(expected[i].text, record->text.c_str()) << i;
        EXPECT_EQ(expected[i].status, record->status) << i;
        EXPECT_FALSE(record->portInfo) << i;
    }
}

TEST(NmcNotificationQueue, AFirewallRecordCarriesThePortOperation)
{
    NmcNotificationQueue queue;
    queue.PushICFPortEvent(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, "192.168.0.2", 1900, false);
    queue.PushICFPortEvent(NmcOpStatus::eERR_CSTUNSA, NmcICFUtil::eCLOSE, "10.0.0.5", 51493, true);
    // The address may be null here, unlike a UDN, and is stored as an empty string.
    queue.PushICFPortEvent(NmcOpStatus::eSUCCESS, NmcICFUtil::eQUERY, nullptr, 80, true);

    struct Expected {
        NmcOpStatus::nmcStatus status;
        int32_t state;
        const wchar_t* address;
        unsigned short port;
        int32_t tcp;
    };
    // The port states are stored as 1 for open, 0 for close and -1 for query. A failed operation
    // still records the state it was asked for.
    const Expected expected[] = {
        {NmcOpStatus::eSUCCESS, 1, L"192.168.0.2", 1900, 0},
        {NmcOpStatus::eERR_CSTUNSA, 0, L"10.0.0.5", 51493, 1},
        {NmcOpStatus::eSUCCESS, -1, L"", 80, 1},
    };
    for (unsigned int i = 0; i < 3; ++i) {
        const boost::shared_ptr<NmcNotification> record = At(queue, i);
        // Stops the test before portInfo is used below if either pointer is null.
        ASSERT_TRUE(record && record->portInfo);
        EXPECT_EQ(static_cast<uint32_t>(eCALLBACK_FIREWALL_PORT_RESULT), record->type);
        EXPECT_EQ(expected[i].status, record->status);
        EXPECT_EQ(expected[i].state, record->portInfo->portState);
        EXPECT_STREQ(expected[i].address, record->portInfo->interfaceAddress.c_str());
        EXPECT_EQ(expected[i].port, record->portInfo->port);
        EXPECT_EQ(expected[i].tcp, record->portInfo->tcp);
        EXPECT_STREQ(L"", record->text.c_str());
    }
}

TEST(NmcNotificationQueue, ANullUdnIsRefused)
{
    NmcNotificationQueue queue;
    // A refused push adds no record, so the count below stays at zero.
    EXPECT_EQ(0, queue.PushDeviceAdded(nullptr));
    EXPECT_EQ(0, queue.PushDeviceRemoved(nullptr));
    EXPECT_EQ(0u, queue.GetCount());
}

TEST(NmcNotificationQueue, PopsOldestFirstAndToleratesAnEmptyQueue)
{
    NmcNotificationQueue queue;
    // Both pops on an empty queue must do nothing.
    queue.PopFront();
    queue.PopFrontN(3);
    for (const wchar_t* udn : {L"uuid:1", L"uuid:2", L"uuid:3", L"uuid:4"})
        queue.PushDeviceAdded(udn);
    boost::shared_ptr<NmcNotification> held = At(queue, 0);

    queue.PopFront();
    EXPECT_STREQ(L"uuid:2", At(queue, 0)->text.c_str());
    // One of the four records is already gone; two more leave uuid:4 alone.
    queue.PopFrontN(2);
    ASSERT_EQ(1u, queue.GetCount());
    EXPECT_STREQ(L"uuid:4", At(queue, 0)->text.c_str());
    // Asking for more than the queue holds empties it.
    queue.PopFrontN(5);
    EXPECT_EQ(0u, queue.GetCount());

    // Starts as a valid record to show that a failed GetAt leaves the caller's pointer alone.
    boost::shared_ptr<NmcNotification> out = held;
    EXPECT_EQ(0, queue.GetAt(0, out));
    EXPECT_EQ(held, out);
    // A record being delivered outlives its place in the queue.
    EXPECT_STREQ(L"uuid:1", held->text.c_str());

    queue.PushAddressChanged();
    queue.Clear();
    EXPECT_EQ(0u, queue.GetCount());
}

TEST(NmcNotificationQueue, AFullQueueDropsDeviceRecordsAndKeepsTheOthers)
{
    NmcNotificationQueue queue;
    for (size_t i = 0; i < kNmcNotificationQueueMaxRecords; ++i)
        ASSERT_EQ(1, queue.PushDeviceAdded(L"uuid:a"));
    EXPECT_EQ(0, queue.PushDeviceAdded(L"uuid:late"));
    EXPECT_EQ(0, queue.PushDeviceRemoved(L"uuid:late"));
    // These three kinds ignore the limit, so the count passes the maximum by 3 and the firewall
    // record lands at index maximum + 2.
    EXPECT_EQ(1, queue.PushAddressChanged());
    EXPECT_EQ(1, queue.PushRemoteSearchResult(NmcOpStatus::eSUCCESS));
    EXPECT_EQ(1, queue.PushICFPortEvent(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, "10.0.0.1", 1900, false));
    ASSERT_EQ(kNmcNotificationQueueMaxRecords + 3, queue.GetCount());
    EXPECT_EQ(static_cast<uint32_t>(eCALLBACK_FIREWALL_PORT_RESULT),
              At(queue, static_cast<unsigned int>(kNmcNotificationQueueMaxRecords + 2))->type);

    // Room again once the application has caught up.
    queue.PopFrontN(4);
    // Popping 4 of maximum + 3 leaves maximum - 1, just room for one device record. Popping 3
    // would have left the queue full.
    EXPECT_EQ(1, queue.PushDeviceRemoved(L"uuid:later"));
    EXPECT_STREQ(L"uuid:later", At(queue, queue.GetCount() - 1)->text.c_str());
}

TEST(NmcNotificationQueue, ProducersOnSeveralThreadsLoseNothing)
{
    NmcNotificationQueue queue;
    const int kThreads = 4;
    const int kEach = 500;
    std::atomic<int> popped{0};
    std::atomic<bool> producing{true};
    std::thread consumer([&] {
        // Both conditions are needed: the queue may be empty while producers still run, and may
        // hold records after they stop.
        while (producing.load() || queue.GetCount() != 0) {
            boost::shared_ptr<NmcNotification> record;
            if (queue.GetAt(0, record)) {
                // Reading and popping are two calls, which works because this is the sole reader.
                // A second one could read the same record and then pop a different one.
                queue.PopFront();
                ++popped;
            }
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // Firewall records are used because the limit does not apply to them; the 4 * 500 = 2000
        // pushes must all be counted however slowly the reader runs.
        producers.emplace_back([&queue] {
            for (int i = 0; i < kEach; ++i)
                queue.PushICFPortEvent(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, "10.0.0.1", 1900, false);
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    // Cleared after the producers are joined, so the reader cannot leave while a push is still to
    // come.
    producing = false;
    consumer.join();
    EXPECT_EQ(kThreads * kEach, popped.load());
}

}  // namespace
