/*
 * Checks how discovery treats devices served by applications on this same PC. The fixture provides
 * a registry in a temporary directory, two adapters, a clock and a loopback HTTP server; tests
 * register applications there and then call the responder, the processing thread or the whole SSDP
 * manager. A registered port leads to a fetched description, whose UDN ends up in a search
 * response. An announcement from an own address is redirected to the loopback description, entered
 * in the device table and remembered by the processing thread until a byebye or a new search. The
 * objects behind GetInstance are shared, so the fixture removes the ones it lists after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "NmcGatewayConnectionManager.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcLocalDeviceResponder.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "discovery/NmcSSDPProcessThread.h"
#include "platform/NmcRegistry.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcFakeDatagramLayer.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

// The base ends in its dash. "uuid:" (5 characters), this base (24) and a node of 12 hex digits
// make a UDN of 41.
const char kBase[] = "12345678-1234-1010-8000-";
const char kUDN[] = "uuid:12345678-1234-1010-8000-5E0C3A000000";
// Registry keys are directories below the temporary directory, and a key's values are lines in a
// file named "values" inside it.
const char kApplications[] = "HKEY_LOCAL_MACHINE/Software/Brix Corporation/PELA Media Platform/2.0/Applications/";
// 6 November 1994, 08:49:37 UTC, a Sunday.
const time_t kRFCDate = 784111777;

// Sibling applications registered in a registry store of the test's own, serving
// their descriptions from a loopback server; this PC has two adapters.
class NmcLocalDeviceTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration: the directory before the variable that
    // points to it, the adapters before their replacement, and the responder last, when the fakes
    // are in place.
    NmcLocalDeviceTest()
        : m_clock(boost::make_shared<NmcFakeClock>(1000000, kRFCDate)),
          m_registry(kNmcRegistryRootVariable, m_registryDir.Path()),
          m_adapters(new NmcFakeAdapterSource({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10", "02000a000001"),
                                               NmcFakeAdapterSource::Ethernet("eth1", "10.0.0.5", "02000a000002")})),
          m_scopedAdapters(m_adapters),
          m_responder(NmcLocalDeviceResponder::GetInstance())
    {
        NmcDeviceManagerImplTest::SetInitialized(1);
    }
    // The shared objects are removed in the body, while the fake clock, registry, adapters and
    // server still exist, since members are destroyed after it.
    ~NmcLocalDeviceTest() override
    {
        NmcLocalDeviceResponder::RemoveInstance();
        NmcRootDeviceTable::RemoveInstance();
        NmcIgnoredLocationList::RemoveInstance();
        NmcDeviceManagerImpl::RemoveInstance();
    }

    void Register(const std::string& application, const std::string& values,
                  const std::string& applications = kApplications)
    {
        m_registryDir.WriteFile(applications + application + "/UPnP/values", values);
    }
    // An application whose server is the test's, with a description of the UDN.
    void RegisterServed(const std::string& application, const std::string& udn)
    {
        // The application gets both a port, from which its description can be fetched, and a UDN
        // base, by which its announcements are recognised as local.
        Register(application, "$port-soap=dword:" + std::to_string(m_server.Port()) + "\n$UDNBase=sz:" + kBase + "\n");
        m_server.Serve("/" + application + "/DeviceDesc-0.xml", NmcRootDescription(udn));
    }
    // The expected response, byte for byte. The date is the fake clock's starting date, so it
    // matches only while a test has not moved the clock.
    std::string Response(const std::string& application, const std::string& udn)
    {
        return "HTTP/1.1 200 OK\r\n"
               "CACHE-CONTROL: max-age=600\r\n"
               "DATE: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
               "EXT:\r\n"
               "LOCATION: " + m_server.URL("/" + application + "/DeviceDesc-0.xml") + "\r\n"
               "SERVER: Windows NT/5.1 UPnP/1.0 Brix Media Server/2.0\r\n"
               "ST: upnp:rootdevice\r\n"
               "USN: " + udn + "::upnp:rootdevice\r\n"
               "\r\n";
    }

    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcTempDir m_registryDir;
    NmcScopedEnv m_registry;
    boost::shared_ptr<NmcFakeAdapterSource> m_adapters;
    NmcScopedReplacement<NmcAdapterSource> m_scopedAdapters;
    NmcTestHTTPServer m_server;
    NmcLocalDeviceResponder* m_responder;
};

TEST_F(NmcLocalDeviceTest, EachApplicationWithALoadableDescriptionGetsOneResponse)
{
    RegisterServed("Server", kUDN);
    RegisterServed("Alpha", "uuid:12345678-1234-1010-8000-5E0C3A000001");
    // The next entries each fail at a different step: no port, port zero, a port above 65535, and
    // a usable port whose description is not served. None of them may spoil the overall result.
    Register("NoPort", "$UDNBase=sz:x-\n");
    Register("PortZero", "$port-soap=dword:0\n");
    Register("PortTooHigh", "$port-soap=dword:70000\n");
    Register("NotServed", "$port-soap=dword:" + std::to_string(m_server.Port()) + "\n");
    // This application has a key but no UPnP key below it.
    m_registryDir.WriteFile(std::string(kApplications) + "NoUPnPKey/values", "");
    std::string out;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_responder->BuildResponses(out));
    // Alpha comes first although it was registered second, so the order does not follow
    // registration.
    EXPECT_EQ(Response("Alpha", "uuid:12345678-1234-1010-8000-5E0C3A000001") + Response("Server", kUDN), out);
    // A port of zero is rejected before a request is made, whereas the missing description is
    // requested once and then given up.
    EXPECT_EQ(0, m_server.FetchCount("/PortZero/DeviceDesc-0.xml"));
    EXPECT_EQ(1, m_server.FetchCount("/NotServed/DeviceDesc-0.xml"));
}

TEST_F(NmcLocalDeviceTest, TheOlderLayoutIsReadWhenTheNewerIsMissing)
{
    // The string starts filled to show that BuildResponses empties it even when it fails.
    std::string out = "old text";
    EXPECT_EQ(NmcOpStatus::eERR_ADDING_LOCALDEVICE_REGISTRY_OPEN, m_responder->BuildResponses(out));
    EXPECT_EQ("", out);
    // Only the 1.0 path exists now. No UDN base is registered either: the response takes its UDN
    // from the description.
    Register("Server", "$port-soap=dword:" + std::to_string(m_server.Port()) + "\n",
             "HKEY_LOCAL_MACHINE/Software/Brix Corporation/PELA Media Platform/1.0/Applications/");
    m_server.Serve("/Server/DeviceDesc-0.xml", NmcRootDescription(kUDN));
    EXPECT_EQ(1, m_responder->GetResponses(out));
    EXPECT_EQ(Response("Server", kUDN), out);
}

TEST_F(NmcLocalDeviceTest, TheDateIsTheRFC1123FormOfHTTP)
{
    EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", m_responder->FormatHTTPDate());
    // 60 days, 15 hours and 10 seconds lead from 6 November to 5 January, and 08:49:37 becomes
    // 23:49:47. The product, 5238010000 milliseconds, does not fit in 32 bits, hence the suffix.
    m_clock->Advance((86400 * 60 + 3600 * 15 + 10) * 1000ull);
    EXPECT_EQ("Thu, 05 Jan 1995 23:49:47 GMT", m_responder->FormatHTTPDate());
}

TEST_F(NmcLocalDeviceTest, ALocalUDNIsARegisteredBaseWithTheMakersNodeOrAnOwnHardwareAddress)
{
    Register("Server", std::string("$UDNBase=sz:") + kBase + "\n");
    Register("NoDash", "$UDNBase=sz:abcdef\n");
    NmcSSDPProcessThread thread;
    // This node belongs to neither adapter and is accepted all the same. The next two carry the
    // addresses of eth1 and eth0, in upper and lower case.
    EXPECT_EQ(1, thread.IsLocalDeviceUDN(NmcWide(kUDN)));
    EXPECT_EQ(1, thread.IsLocalDeviceUDN(L"uuid:12345678-1234-1010-8000-02000A000002"));
    EXPECT_EQ(1, thread.IsLocalDeviceUDN(L"uuid:12345678-1234-1010-8000-02000a000001"));
    // The last digit differs from both adapters, so a registered base alone is not enough.
    EXPECT_EQ(0, thread.IsLocalDeviceUDN(L"uuid:12345678-1234-1010-8000-02000a000003"));
    // Here the node is accepted but the base has 9000 where 8000 is registered.
    EXPECT_EQ(0, thread.IsLocalDeviceUDN(L"uuid:12345678-1234-1010-9000-5E0C3A000000"));
    // The text after "uuid:" equals the NoDash base exactly and is still refused. The last case is
    // too short to hold a base and a node.
    EXPECT_EQ(0, thread.IsLocalDeviceUDN(L"uuid:abcdef"));
    EXPECT_EQ(0, thread.IsLocalDeviceUDN(L"uuid:1234"));
}

TEST_F(NmcLocalDeviceTest, AUDNThatDiffersOnlyInItsNodeMapsToTheRememberedDevice)
{
    NmcSSDPProcessThread thread;
    const std::wstring listed = NmcWide(kUDN);
    ASSERT_EQ(41u, listed.size());
    EXPECT_EQ(1, thread.AddLocalLocation(listed, L"http://127.0.0.1:8080/Server/DeviceDesc-0.xml"));
    // A second location for the same UDN is refused and the first one stays, as the lookup below
    // confirms.
    EXPECT_EQ(0, thread.AddLocalLocation(listed, L"http://127.0.0.1:8081/Other/DeviceDesc-0.xml"));
    std::wstring udn = L"uuid:12345678-1234-1010-8000-02000a000001";
    NmcURL location;
    // The lookup works in both directions: it fills in the location and also replaces the caller's
    // UDN with the remembered one, so that later steps use a single name for the device.
    EXPECT_EQ(1, thread.FindLocalLocation(udn, location));
    EXPECT_EQ(listed, udn);
    EXPECT_EQ(0, location.GetValue().compare(L"http://127.0.0.1:8080/Server/DeviceDesc-0.xml"));
    std::wstring other = L"uuid:12345678-1234-1010-9000-02000a000001";
    EXPECT_EQ(0, thread.FindLocalLocation(other, location));
    // A failed lookup leaves the caller's UDN as it was.
    EXPECT_EQ(L"uuid:12345678-1234-1010-9000-02000a000001", other);
    EXPECT_EQ(1, thread.RemoveLocalLocation(listed));
    EXPECT_EQ(0, thread.RemoveLocalLocation(listed));
    // Set again because the successful lookup had overwritten it with the listed UDN.
    udn = L"uuid:12345678-1234-1010-8000-02000a000001";
    EXPECT_EQ(0, thread.FindLocalLocation(udn, location));
}

TEST_F(NmcLocalDeviceTest, ASearchMayForgetTheRememberedDevicesWhileTheProcessingUsesThem)
{
    NmcSSDPProcessThread thread;
    std::atomic<bool> finished(false);
    std::thread processing([&thread, &finished] {
        for (int i = 0; i < 5000; ++i) {
            // 1000 + i % 100 always has four digits, which completes the 12-digit node and keeps
            // the UDN at 41 characters.
            const std::wstring listed = L"uuid:12345678-1234-1010-8000-5E0C3A00" + std::to_wstring(1000 + i % 100);
            // The results are not checked: the other thread may clear the entries between any two
            // of these calls.
            thread.AddLocalLocation(listed, L"http://127.0.0.1:8080/Server/DeviceDesc-0.xml");
            std::wstring udn = listed;
            NmcURL location;
            thread.FindLocalLocation(udn, location);
            thread.RemoveLocalLocation(listed);
        }
        finished = true;
    });
    // The count bounds the loop, so it ends even if the worker never reports that it has finished.
    for (int i = 0; i < 1000000 && !finished.load(); ++i)
        thread.ClearLocalLocations();
    // The worker holds references to thread and finished, so it must be joined before they go out
    // of scope.
    processing.join();
    thread.ClearLocalLocations();
    EXPECT_EQ(0u, thread.GetNumberOfLocalLocations());
}

TEST_F(NmcLocalDeviceTest, AnAnnouncementFromThisPCIsRedirectedToTheLoopbackDescription)
{
    RegisterServed("Server", kUDN);
    NmcSSDPProcessThread thread;
    const std::string port = std::to_string(m_server.Port());
    // The node is eth0's hardware address and the description number is 3, neither of which
    // matches what the server offers.
    const std::string alive =
        NmcSSDPAlive("uuid:12345678-1234-1010-8000-02000a000001",
                     "http://192.168.1.10:" + port + "/Server/DeviceDesc-3.xml");
    EXPECT_EQ(1, thread.HandlePacket(NmcMakePacket(eSSDP_NOTIFY, alive, "192.168.1.10")));
    // Description 0 is fetched in place of the announced number 3. The count of 2 is checked again
    // after the second announcement, which must not cause another fetch.
    EXPECT_EQ(2, m_server.FetchCount("/Server/DeviceDesc-0.xml"));
    EXPECT_EQ(0, m_server.FetchCount("/Server/DeviceDesc-3.xml"));
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    boost::shared_ptr<NmcRootDevice> root;
    // The device is listed under the UDN from its description, not under the one announced.
    ASSERT_EQ(1, table->GetRootDeviceByUDN(NmcWide(kUDN).c_str(), root));
    NmcURL location;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetLocation(&location));
    EXPECT_EQ(0, location.GetValue().compare(NmcWide(m_server.URL("/Server/DeviceDesc-0.xml")).c_str()));
    EXPECT_EQ(1u, thread.GetNumberOfLocalLocations());

    // The same application announced on the other interface is the same device.
    const std::string second = NmcSSDPAlive("uuid:12345678-1234-1010-8000-02000a000002",
                                            "http://10.0.0.5:" + port + "/Server/DeviceDesc-1.xml");
    EXPECT_EQ(1, thread.HandlePacket(NmcMakePacket(eSSDP_NOTIFY, second, "10.0.0.5")));
    EXPECT_EQ(2, m_server.FetchCount("/Server/DeviceDesc-0.xml"));
    EXPECT_EQ(1u, table->GetCount());

    // The byebye names eth1's UDN, which was never listed as such. It has to be mapped to the
    // remembered device first, and then both the table entry and the remembered location go.
    EXPECT_EQ(1, thread.HandlePacket(NmcMakePacket(eSSDP_NOTIFY, NmcSSDPByebye("uuid:12345678-1234-1010-8000-02000a000002"),
                                                   "10.0.0.5")));
    EXPECT_EQ(0u, table->GetCount());
    EXPECT_EQ(0u, thread.GetNumberOfLocalLocations());
}

TEST_F(NmcLocalDeviceTest, AnotherHostClaimingALocalUDNIsNotSentToTheLoopback)
{
    RegisterServed("Server", kUDN);
    NmcSSDPProcessThread thread;
    const std::string alive =
        NmcSSDPAlive(kUDN, "http://127.0.0.2:" + std::to_string(m_server.Port()) + "/Server/DeviceDesc-3.xml");
    EXPECT_EQ(0, thread.HandlePacket(NmcMakePacket(eSSDP_NOTIFY, alive, "127.0.0.2")));
    EXPECT_EQ(0, m_server.FetchCount("/Server/DeviceDesc-0.xml"));
    EXPECT_EQ(0u, thread.GetNumberOfLocalLocations());
    // Nor is an entry of the remote device list, which has no sender either.
    EXPECT_EQ(NmcOpStatus::eSUCCESS,
              NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eMOBILE));
    // The packet is handled in mobile mode, and normal mode is set again afterwards because the
    // fixture does not remove the connection manager.
    const std::string remote = NmcSSDPResponse(kUDN, "http://127.0.0.2:" + std::to_string(m_server.Port()) + "/x-1.xml");
    thread.HandlePacket(NmcMakePacket(eSSDP_SEARCH_RESPONSE, remote, "0.0.0.0", eLOCATION_REMOTE));
    EXPECT_EQ(NmcOpStatus::eSUCCESS,
              NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eNORMAL));
    // A redirect would have turned x-1.xml into x-0.xml, so no request for that path means no
    // redirect took place.
    EXPECT_EQ(0, m_server.FetchCount("/x-0.xml"));
    EXPECT_EQ(0u, thread.GetNumberOfLocalLocations());
}

TEST_F(NmcLocalDeviceTest, ASearchQueuesTheLocalResponsesAndTheirDevicesNeverExpire)
{
    RegisterServed("Server", kUDN);
    boost::shared_ptr<NmcFakeDatagramLayer> layer(new NmcFakeDatagramLayer());
    // The fake datagram layer is installed before the manager is fetched, so that the search does
    // not go out on a real network.
    NmcScopedReplacement<NmcDatagramLayer> scopedLayer(layer);
    NmcSSDPManager* engine = NmcSSDPManager::GetInstance();
    // A leftover entry, there to show that a search forgets the remembered devices before it
    // starts.
    engine->GetProcessThread()->AddLocalLocation(L"uuid:stale", L"http://127.0.0.1:1/");
    EXPECT_EQ(1, engine->Search(3, 0));
    EXPECT_EQ(0u, engine->GetProcessThread()->GetNumberOfLocalLocations());
    boost::shared_ptr<NmcSSDPPacketQueue> queue = *engine->GetPacketQueue();
    ASSERT_EQ(1, queue->GetSize());
    // The test hands the queue to the processing thread object and drains it itself, so the packet
    // is handled by the time DrainQueue returns.
    engine->GetProcessThread()->SetPacketQueue(queue);
    EXPECT_EQ(1u, engine->GetProcessThread()->DrainQueue());
    EXPECT_EQ(1u, engine->GetProcessThread()->GetNumberOfLocalLocations());
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    EXPECT_EQ(1u, table->GetCount());
    // One million seconds is far beyond the max-age of 600 in the response, yet the local device
    // stays in the table.
    m_clock->Advance(1000000ull * 1000);
    NmcString removed;
    EXPECT_EQ(0, table->RemoveExpired(&removed));
    // The fixture does not remove this manager. It has to go here, before the fake layer is taken
    // out at the end of the scope.
    NmcSSDPManager::RemoveInstance();
}

}  // namespace
