/*
 * Checks the search that fetches a device list through the remote session, splits it into HTTP
 * messages and queues the search responses for the SSDP engine. A finished search, good or bad,
 * posts one record to the notification queue if it was given one. The first fixture scripts the
 * session's list and result, and the second runs the real session against a fake gateway. Both
 * remove the SSDP engine after each test, because it is a single shared instance whose queue would
 * carry over into the next one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcFakeGateway.h"
#include "support/NmcRMAPStandIn.h"
#include "support/NmcScopedReplacement.h"
#include "vendor/NmcRemoteSearchThread.h"

namespace {

// The empty line at the end marks where a message stops, so several can be joined into one list
// and split again.
const char kResponseA[] =
    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: http://192.168.1.20:8200/rootDesc.xml\r\n"
    "ST: upnp:rootdevice\r\nUSN: uuid:aaaa::upnp:rootdevice\r\n\r\n";
const char kResponseB[] =
    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: http://192.168.1.21:49595/description.xml\r\n"
    "ST: upnp:rootdevice\r\nUSN: uuid:bbbb::upnp:rootdevice\r\n\r\n";
// Has the form of an HTTP message but starts with a request line, not a status line. The search
// must skip it and still find the response behind it.
const char kNotAResponse[] = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n\r\n";

// The SSDP engine is made but not started: what the search queues stays queued, and
// its wait for the processing ends at once.
class NmcRemoteSearchThreadTest : public ::testing::Test {
protected:
    void SetUp() override { m_queue.reset(new NmcNotificationQueue()); }
    void TearDown() override { NmcSSDPManager::RemoveInstance(); }

    // The one type-5 record the search posted, or null.
    boost::shared_ptr<NmcNotification> OnlyRecord()
    {
        boost::shared_ptr<NmcNotification> record;
        // Any count other than 1 gives null, so this catches a missing record and a duplicate one
        // alike. Tests assert the result before they use it.
        if (m_queue->GetCount() != 1 || !m_queue->GetAt(0, record))
            return boost::shared_ptr<NmcNotification>();
        return record;
    }

    // Declared before m_search, so it is in place before the search is made and outlives it.
    NmcRMAPStandIn m_session;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
    NmcRemoteSearchThread m_search;
};

TEST_F(NmcRemoteSearchThreadTest, AnEmptyDeviceListQueuesNothingAndReportsSuccess)
{
    m_search.SetNotificationQueue(m_queue);
    // The call runs the search on the test's own thread, so the results can be read as soon as it
    // returns. It gives 1 for success and 0 for failure.
    EXPECT_EQ(1, m_search.SearchRemoteDevices());
    EXPECT_EQ(1, m_session.deviceListRequests);
    EXPECT_EQ(0, NmcSSDPManager::GetInstance()->GetQueueLength());
    const boost::shared_ptr<NmcNotification> record = OnlyRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(static_cast<uint32_t>(eCALLBACK_REMOTE_SEARCH_COMPLETE), record->type);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, record->status);
    EXPECT_STREQ(L"", record->text.c_str());
}

TEST_F(NmcRemoteSearchThreadTest, EverySearchResponseOfTheListIsQueuedAndOtherPartsAreSkipped)
{
    m_session.deviceList = std::string(kResponseA) + kNotAResponse + kResponseB;
    m_search.SetNotificationQueue(m_queue);
    EXPECT_EQ(1, m_search.SearchRemoteDevices());
    EXPECT_EQ(2, NmcSSDPManager::GetInstance()->GetQueueLength());
    const boost::shared_ptr<NmcNotification> record = OnlyRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, record->status);
}

TEST_F(NmcRemoteSearchThreadTest, AFailedRequestIsReportedUnchangedAndQueuesNothing)
{
    m_session.deviceListResult = NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG;
    // A usable list is supplied along with the error, to show that the status decides: nothing
    // from it may be queued.
    m_session.deviceList = kResponseA;
    m_search.SetNotificationQueue(m_queue);
    EXPECT_EQ(0, m_search.SearchRemoteDevices());
    EXPECT_EQ(0, NmcSSDPManager::GetInstance()->GetQueueLength());
    const boost::shared_ptr<NmcNotification> record = OnlyRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG, record->status);
}

TEST_F(NmcRemoteSearchThreadTest, WithoutANotificationQueueTheListIsStillQueued)
{
    m_session.deviceList = kResponseB;
    EXPECT_EQ(1, m_search.SearchRemoteDevices());
    EXPECT_EQ(1, NmcSSDPManager::GetInstance()->GetQueueLength());
    // The queue exists but was never handed to the search, so the missing record shows that
    // posting is skipped, not failed.
    EXPECT_EQ(0u, m_queue->GetCount());
}

TEST_F(NmcRemoteSearchThreadTest, EachStartRunsOneSearchOnItsOwnThread)
{
    m_session.deviceList = kResponseA;
    m_search.SetNotificationQueue(m_queue);
    for (int run = 1; run <= 2; ++run) {
        // Stop also comes before the first Start, so it has to cope with a thread that has not
        // run. Before the second it clears away the finished run.
        m_search.Stop();
        ASSERT_EQ(1, m_search.Start());
        ASSERT_EQ(1, m_search.WaitForStarted(5000));
        // The counts below are read only after the thread has ended. Each run adds one request and
        // one record, so both numbers equal the run.
        ASSERT_EQ(1, m_search.Wait(5000));
        EXPECT_FALSE(m_search.IsAlive());
        EXPECT_EQ(run, m_session.deviceListRequests);
        EXPECT_EQ(static_cast<unsigned int>(run), m_queue->GetCount());
    }
}

// The real session against the fake gateway.
class NmcRemoteSearchGatewayTest : public ::testing::Test {
protected:
    void SetUp() override { m_queue.reset(new NmcNotificationQueue()); }
    void TearDown() override { NmcSSDPManager::RemoveInstance(); }

    NmcMobileModeGateway m_mobile;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
    NmcRemoteSearchThread m_search;
};

TEST_F(NmcRemoteSearchGatewayTest, TheGatewaysListIsQueuedAfterTheLogin)
{
    m_mobile.Gateway().SetDeviceList(std::string(kResponseA) + kResponseB);
    m_search.SetNotificationQueue(m_queue);
    EXPECT_EQ(1, m_search.SearchRemoteDevices());
    EXPECT_EQ(2, NmcSSDPManager::GetInstance()->GetQueueLength());
    boost::shared_ptr<NmcNotification> record;
    ASSERT_EQ(1u, m_queue->GetCount());
    ASSERT_TRUE(m_queue->GetAt(0, record));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, record->status);
    // The search logs in by itself; the test never asks for it.
    EXPECT_EQ(1, m_mobile.Gateway().Count("Login2"));
}

TEST_F(NmcRemoteSearchGatewayTest, ARefusedLoginIsReportedOnceAndQueuesNothing)
{
    m_mobile.Gateway().SetDeviceList(kResponseA);
    // The answer has Result 200 and the right method, so the login fails in the client's own check
    // of ServerAuth and not through an error code from the gateway.
    m_mobile.Gateway().Peer().On("RMAP", "Login1", [](const NmcTestCMTPRequest&) {
        return NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1",
                                       {{"ServerAuth", std::string(32, '0')}, {"Nonce", std::string(32, '0')}});
    });
    m_search.SetNotificationQueue(m_queue);
    EXPECT_EQ(0, m_search.SearchRemoteDevices());
    EXPECT_EQ(0, NmcSSDPManager::GetInstance()->GetQueueLength());
    boost::shared_ptr<NmcNotification> record;
    ASSERT_EQ(1u, m_queue->GetCount());
    ASSERT_TRUE(m_queue->GetAt(0, record));
    EXPECT_EQ(NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG, record->status);
    // The failed login ends the search before the list is requested, although the gateway has one
    // to give.
    EXPECT_EQ(0, m_mobile.Gateway().Count("GetDeviceList"));
}

}  // namespace
