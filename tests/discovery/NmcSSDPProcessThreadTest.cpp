/*
 * Follows single SSDP packets through the processing thread's HandlePacket: the message is
 * checked, the description is fetched from its location, and the device goes into the root device
 * table, which reports changes to the notification queue. Most tests call HandlePacket directly
 * and judge it by its result, the table, the notifications and the number of fetches that the test
 * server counted; the last one goes through the packet queue and ProcessStep. The table, the
 * ignored locations and the device manager are singletons, so the fixture sets them up and removes
 * them around each test.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "NmcCallbackMessage.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "discovery/NmcSSDPProcessThread.h"
#include "platform/NmcRegistry.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

const char kUDN[] = "uuid:4d696e69-444c-4e41-9000-000000000001";

// A loopback port whose accept queue is full: a connection attempt to it times out.
class NmcFullListener {
public:
    NmcFullListener() : m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_client(-1), m_port(0)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname then reads back for Port().
        bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        listen(m_listener, 0);
        socklen_t length = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Nobody calls accept, so with a backlog of 0 this one connection fills the queue. Both
        // sockets must stay open for as long as the port is meant to time out.
        connect(m_client, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    ~NmcFullListener()
    {
        close(m_client);
        close(m_listener);
    }
    unsigned short Port() const { return m_port; }

private:
    int m_listener;
    int m_client;
    unsigned short m_port;
};

// The processing of single packets from this PC (127.0.0.1), whose descriptions a
// loopback server serves; the registry is empty and the clock fake.
class NmcSSDPProcessThreadTest : public ::testing::Test {
protected:
    NmcSSDPProcessThreadTest()
        : m_registry(kNmcRegistryRootVariable, m_registryDir.Path()),
          m_adapters(new NmcFakeAdapterSource({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10", "02000a000001")})),
          m_scopedAdapters(m_adapters),
          m_notifications(new NmcNotificationQueue()),
          m_table(NmcRootDeviceTable::GetInstance())
    {
        // HandlePacket refuses announcements while the device manager isn't initialized, so this
        // has to come before the first packet.
        NmcDeviceManagerImplTest::SetInitialized(1);
        m_table->SetNotificationQueue(m_notifications);
        m_server.Serve("/desc.xml", NmcRootDescription(kUDN));
        m_location = m_server.URL("/desc.xml");
    }
    ~NmcSSDPProcessThreadTest() override
    {
        // This body runs before the members are destroyed, so the singletons go while the fake
        // clock, the adapters and the notification queue still exist. Left in place, they would
        // carry devices and ignored locations into the next test.
        NmcRootDeviceTable::RemoveInstance();
        NmcIgnoredLocationList::RemoveInstance();
        NmcDeviceManagerImpl::RemoveInstance();
    }

    // The default sender is the host of the test server's URLs. An alive message has to come from
    // the host named in its location, so a test changes the sender only to probe that rule.
    int Handle(NmcSSDPPacketKind kind, const std::string& text, const std::string& sender = "127.0.0.1",
               double responseTime = 0.0)
    {
        return m_thread.HandlePacket(NmcMakePacket(kind, text, sender, eLOCATION_LOCAL, responseTime));
    }

    // Reading leaves the records in the queue, so the result is the whole history of the test, in
    // order.
    std::vector<uint32_t> NotificationTypes()
    {
        std::vector<uint32_t> types;
        for (unsigned int i = 0; i < m_notifications->GetCount(); ++i) {
            boost::shared_ptr<NmcNotification> record;
            m_notifications->GetAt(i, record);
            types.push_back(record->type);
        }
        return types;
    }

    // Order matters here: m_registry uses the path of m_registryDir, and m_scopedAdapters installs
    // m_adapters, so both sources have to be declared first.
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcTempDir m_registryDir;
    NmcScopedEnv m_registry;
    boost::shared_ptr<NmcFakeAdapterSource> m_adapters;
    NmcScopedReplacement<NmcAdapterSource> m_scopedAdapters;
    boost::shared_ptr<NmcNotificationQueue> m_notifications;
    NmcRootDeviceTable* m_table;
    NmcTestHTTPServer m_server;
    std::string m_location;
    NmcSSDPProcessThread m_thread;
};

TEST_F(NmcSSDPProcessThreadTest, AnAliveNotifyAddsTheRootDeviceOnceAndThenRefreshesIt)
{
    EXPECT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location, 1800)));
    EXPECT_EQ(1u, m_table->GetCount());
    EXPECT_EQ(1, m_server.FetchCount("/desc.xml"));
    EXPECT_EQ(std::vector<uint32_t>({eCALLBACK_DEVICE_ADDED}), NotificationTypes());
    m_clock->Advance(1000 * 1000);
    // The refresh returns 1 like the first message but costs no second fetch and sends no second
    // notification.
    EXPECT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location, 1800)));
    EXPECT_EQ(1, m_server.FetchCount("/desc.xml"));
    EXPECT_EQ(1u, m_notifications->GetCount());
    // Refreshed 1000 s in: the device lasts until 1000 + 1800 + 60 s.
    NmcString removed;
    m_clock->Advance(1859 * 1000);
    // At 1859 s after the refresh the device is one second short of its 1860 s. Without the
    // refresh it would have expired long ago, since the clock stands at 2859 s.
    EXPECT_EQ(0, m_table->RemoveExpired(&removed));
    m_clock->Advance(1000);
    EXPECT_EQ(1, m_table->RemoveExpired(&removed));
}

TEST_F(NmcSSDPProcessThreadTest, ASearchResponseCarriesItsResponseTimeIntoTheRootDevice)
{
    EXPECT_EQ(1, Handle(eSSDP_SEARCH_RESPONSE, NmcSSDPResponse(kUDN, m_location), "127.0.0.1", 250.0));
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(1, m_table->GetRootDeviceByUDN(NmcWide(kUDN).c_str(), root));
    double responseTime = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, root->GetSSDPResponseTime(&responseTime));
    EXPECT_DOUBLE_EQ(250.0, responseTime);
}

TEST_F(NmcSSDPProcessThreadTest, MessagesThatAreNotRootDeviceAnnouncementsOrBreakARuleAreDropped)
{
    const std::string alive = NmcSSDPAlive(kUDN, m_location);
    std::string mediaServer = alive;
    // Replace takes the new text first and the text to look for second. Each variant below differs
    // from a good message in one respect, so a rejection can be traced to that rule.
    m_gStringUtil.Replace("NT: urn:schemas-upnp-org:device:MediaServer:1", "NT: upnp:rootdevice", mediaServer);
    std::string otherPort = alive;
    m_gStringUtil.Replace("239.255.255.250:1901", "239.255.255.250:1900", otherPort);
    std::string noServer = alive;
    m_gStringUtil.Replace("", "SERVER: Linux/6 UPnP/1.0 Test/1.0\r\n", noServer);
    std::string upperUUID = alive;
    m_gStringUtil.Replace("USN: UUID:", "USN: uuid:", upperUUID);
    std::string searchTarget = NmcSSDPResponse(kUDN, m_location);
    m_gStringUtil.Replace("ST: ssdp:all", "ST: upnp:rootdevice", searchTarget);
    std::string update = alive;
    m_gStringUtil.Replace("NTS: ssdp:update", "NTS: ssdp:alive", update);
    // Cutting the last two characters removes the blank line that ends the headers.
    const std::string noEnd = alive.substr(0, alive.size() - 2);

    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, mediaServer));
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, otherPort));
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, noServer));
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, upperUUID));
    EXPECT_EQ(0, Handle(eSSDP_SEARCH_RESPONSE, searchTarget));
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, update));
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, noEnd));
    // The message itself is good, but it comes from another host than the one in its location.
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, alive, "127.0.0.2"));
    EXPECT_EQ(0, m_thread.HandlePacket(NmcMakePacket(static_cast<NmcSSDPPacketKind>(2), alive, "127.0.0.1")));
    // The checks come before the fetch: none of the rejected messages made the server deliver its
    // description.
    EXPECT_EQ(0, m_server.FetchCount("/desc.xml"));
    EXPECT_EQ(0u, m_table->GetCount());
}

TEST_F(NmcSSDPProcessThreadTest, ByebyeRemovesTheDeviceAndItsIgnoredLocations)
{
    ASSERT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location)));
    NmcIgnoredLocationList::GetInstance()->Add(L"http://127.0.0.1:9/x.xml", NmcWide(kUDN).c_str(), "", "");
    // A byebye is accepted from a host that has nothing to do with the device; the sender rule for
    // alive messages doesn't apply to it.
    EXPECT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPByebye(kUDN), "10.9.9.9"));
    EXPECT_EQ(0u, m_table->GetCount());
    EXPECT_EQ(0, NmcIgnoredLocationList::GetInstance()->Contains(L"http://127.0.0.1:9/x.xml"));
    EXPECT_EQ(std::vector<uint32_t>({eCALLBACK_DEVICE_ADDED, eCALLBACK_DEVICE_REMOVED}), NotificationTypes());

    NmcIgnoredLocationList::GetInstance()->Add(L"http://127.0.0.1:9/x.xml", NmcWide(kUDN).c_str(), "", "");
    // The device is already gone, so the result is 0, but the ignored locations of its UDN are
    // cleared all the same. A device that comes back isn't held up by an old entry.
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, NmcSSDPByebye(kUDN)));
    EXPECT_EQ(0, NmcIgnoredLocationList::GetInstance()->Contains(L"http://127.0.0.1:9/x.xml"));
}

TEST_F(NmcSSDPProcessThreadTest, AConnectTimeoutIgnoresTheLocationForThirtySeconds)
{
    NmcFullListener full;
    const std::string location = "http://127.0.0.1:" + std::to_string(full.Port()) + "/desc.xml";
    const std::string alive = NmcSSDPAlive(kUDN, location, 1800, "X-AV-SERVER-INFO: av=5.0\r\n");
    // The connection attempt times out, and this puts the location on the ignored list.
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, alive));
    NmcIgnoredLocationList* ignored = NmcIgnoredLocationList::GetInstance();
    ASSERT_EQ(1, ignored->Contains(NmcWide(location).c_str()));
    m_clock->Advance(10 * 1000);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, alive));
    // Ten seconds later the entry still holds, and the quick return shows that no connection was
    // tried. Real time is measured here, because the fake clock stands still during the call.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    // 10 + 21 = 31 s have passed, so the entry has run out. The next packet waits for a real
    // timeout again, at least 90 ms, and the location is ignored anew.
    m_clock->Advance(21 * 1000);
    EXPECT_EQ(0, ignored->Contains(NmcWide(location).c_str()));
    const auto retried = std::chrono::steady_clock::now();
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, alive));
    EXPECT_GE(std::chrono::steady_clock::now() - retried, std::chrono::milliseconds(90));
    EXPECT_EQ(1, ignored->Contains(NmcWide(location).c_str()));
}

TEST_F(NmcSSDPProcessThreadTest, ASynthesizedResponseIsTakenFromAnyHostAndNeverExpires)
{
    // The zero sender marks an answer that PushResponseText made from a text. It is exempt from
    // the comparison with the location's host, and its 60 s lifetime isn't applied: the device is
    // still there after 100000 s.
    EXPECT_EQ(1, Handle(eSSDP_SEARCH_RESPONSE, NmcSSDPResponse(kUDN, m_location, 60), "0.0.0.0"));
    m_clock->Advance(100000ull * 1000);
    NmcString removed;
    EXPECT_EQ(0, m_table->RemoveExpired(&removed));
    EXPECT_EQ(1u, m_table->GetCount());
}

TEST_F(NmcSSDPProcessThreadTest, AnAnnouncementOnTheSearchSocketFromANewLocationFetchesAgain)
{
    ASSERT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location)));
    NmcTestHTTPServer moved;
    moved.Serve("/moved.xml", NmcRootDescription(kUDN));
    // An ordinary notify for a known device only refreshes it, even when it names a new location,
    // so the moved description isn't fetched.
    EXPECT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, moved.URL("/moved.xml"))));
    EXPECT_EQ(0, moved.FetchCount("/moved.xml"));
    // The same message from the search socket is taken as a move: the description is fetched from
    // the new place, and the old device is reported as removed before the new one is added.
    EXPECT_EQ(1, Handle(eSSDP_SEARCH_NOTIFY, NmcSSDPAlive(kUDN, moved.URL("/moved.xml"))));
    EXPECT_EQ(1, moved.FetchCount("/moved.xml"));
    EXPECT_EQ(std::vector<uint32_t>({eCALLBACK_DEVICE_ADDED, eCALLBACK_DEVICE_REMOVED, eCALLBACK_DEVICE_ADDED}),
              NotificationTypes());
}

TEST_F(NmcSSDPProcessThreadTest, ADescriptionOfAnotherDeviceOrAFailedFetchAddsNothing)
{
    m_server.Serve("/other.xml", NmcRootDescription("uuid:other"));
    // The fetch works, but the description's UDN isn't the one in the announcement, so the device
    // is refused.
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_server.URL("/other.xml"))));
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_server.URL("/missing.xml"))));
    EXPECT_EQ(0u, m_table->GetCount());
    // A document the server can't deliver doesn't put its location on the ignored list, unlike a
    // connection timeout, so the next announcement may try again at once.
    EXPECT_EQ(0, NmcIgnoredLocationList::GetInstance()->Contains(NmcWide(m_server.URL("/missing.xml")).c_str()));
    NmcDeviceManagerImplTest::SetInitialized(0);
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location)));
    EXPECT_EQ(0, m_server.FetchCount("/desc.xml"));
}

TEST_F(NmcSSDPProcessThreadTest, WithAFullTableANewDeviceCostsNoFetch)
{
    const std::string known = "uuid:known";
    m_server.Serve("/known.xml", NmcRootDescription(known));
    ASSERT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(known, m_server.URL("/known.xml"))));
    NmcURL location;
    location.Set("http://127.0.0.1:1/desc.xml", 0);
    // Starting at 1 leaves room for the known device, so the table ends up exactly full. These
    // entries are added directly, and nothing is ever fetched from their location.
    for (size_t i = 1; i < kNmcRootDeviceMaxEntries; ++i) {
        const std::string udn = "uuid:d" + std::to_string(i);
        ASSERT_EQ(1, m_table->AddRootDevice(1800, &location, nullptr, NmcMakeRootDevice(udn, "http://127.0.0.1:1/"),
                                            boost::shared_ptr<NmcSSDPPacket>()));
    }
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location)));
    EXPECT_EQ(0, m_server.FetchCount("/desc.xml"));
    // A full table still accepts refreshes. The fetch count of 1 comes from the first announcement
    // alone.
    EXPECT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(known, m_server.URL("/known.xml"))));
    EXPECT_EQ(1, m_server.FetchCount("/known.xml"));
}

TEST_F(NmcSSDPProcessThreadTest, InMobileModeLocalPacketsAreDropped)
{
    NmcGatewayConnectionManager* gateway = NmcGatewayConnectionManager::GetInstance();
    // EXPECT is used on purpose-critical ground: an ASSERT that failed here would leave the test
    // before the mode is set back, and the fixture doesn't remove the gateway manager.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, gateway->SetMode(NmcGatewayConnectionManager::eMOBILE));
    EXPECT_EQ(0, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location)));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, gateway->SetMode(NmcGatewayConnectionManager::eNORMAL));
    EXPECT_EQ(0, m_server.FetchCount("/desc.xml"));
    // The message that was dropped in mobile mode is accepted once the mode is normal, so the mode
    // alone made the difference.
    EXPECT_EQ(1, Handle(eSSDP_NOTIFY, NmcSSDPAlive(kUDN, m_location)));
}

TEST_F(NmcSSDPProcessThreadTest, TheQueueIsHandledEveryHalfSecondAndEmptied)
{
    boost::shared_ptr<NmcSSDPPacketQueue> queue(new NmcSSDPPacketQueue());
    m_thread.SetPacketQueue(queue);
    const sockaddr_in sender = NmcSenderAddress("127.0.0.1");
    queue->PushNotify(NmcSSDPAlive(kUDN, m_location).c_str(), &sender, eLOCATION_LOCAL);
    queue->PushNotify("NOTIFY * HTTP/1.1\r\n\r\n", &sender, eLOCATION_LOCAL);
    // The result is the time in milliseconds until the next handling. The first call only starts
    // the interval and leaves both packets waiting, as the size of 2 further down shows.
    EXPECT_EQ(kNmcSSDPProcessIntervalMilliseconds, m_thread.ProcessStep());
    m_clock->Advance(kNmcSSDPProcessIntervalMilliseconds - 1);
    // One millisecond before the interval ends, the step handles nothing and asks to be called
    // again after 1 ms.
    EXPECT_EQ(1u, m_thread.ProcessStep());
    EXPECT_EQ(2, queue->GetSize());
    m_clock->Advance(1);
    EXPECT_EQ(kNmcSSDPProcessIntervalMilliseconds, m_thread.ProcessStep());
    // The second notify lacks the required headers and adds no device, but it is removed as well;
    // a bad packet doesn't block the queue.
    EXPECT_EQ(0, queue->GetSize());
    EXPECT_EQ(1u, m_table->GetCount());
}

}  // namespace
