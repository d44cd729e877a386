/*
 * Runs the discovery engine against real and fake devices on virtual networks and checks what ends
 * up in its device table. The fixture gives the table a notification queue, starts the engine on
 * threads inside the client namespace and sends searches from there. Answers and announcements
 * then travel from the sockets through the engine's queue to the table, which the tests poll. The
 * engine, the table and their helpers are process-wide singletons, so each test must take them
 * down before the next one starts. A replaceable clock lets expiry be tested without waiting for
 * it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "NmcCallbackMessage.h"
#include "NmcICFSetting.h"
#include "NmcRootDevice.h"
#include "discovery/NmcAddressChangeWatcher.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcProcessCounts.h"
#include "support/NmcSSDPNetworkSupport.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcICFPortThread.h"

namespace {

const char kMiniDLNAUUID[] = "4d696e69-444c-4e41-9000-00000000aa01";

// The SSDP engine of the library in a client namespace of the test's own, linked by
// veth pairs to peer namespaces; nothing reaches the host's interfaces. The root
// devices it finds land in the table, whose notifications the test reads.
class NmcSSDPDiscoveryTest : public ::testing::Test {
protected:
    NmcSSDPDiscoveryTest() : m_client("nmc-ssdp-cli"), m_notifications(new NmcNotificationQueue()) {}

    // Without root the skip comes before any singleton is touched, but TearDown still runs and has
    // to cope with that.
    void SetUp() override
    {
        if (!NmcNetNamespace::IsRoot())
            GTEST_SKIP() << "needs root to create network namespaces";
        ASSERT_TRUE(m_client.Exists());
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Disable());
        // Sets the initialised state directly, because this fixture does not call the manager's
        // Initialize; the table and engine are set up by hand.
        NmcDeviceManagerImplTest::SetInitialized(1);
        // The queue is attached before the engine starts, so the notification for the very first
        // device is already counted.
        NmcRootDeviceTable::GetInstance()->SetNotificationQueue(m_notifications);
    }

    void TearDown() override
    {
        // The watcher exists only when a test asked for it. It is stopped and destroyed first,
        // then the engine, and the table that receives the engine's devices goes after that.
        if (m_watcher)
            m_watcher->Stop();
        m_watcher.reset();
        NmcSSDPManager::RemoveInstance();
        NmcRootDeviceTable::RemoveInstance();
        NmcIgnoredLocationList::RemoveInstance();
        NmcDeviceManagerImpl::RemoveInstance();
        NmcICFPortThread::RemoveInstance();
    }

    // Starts the engine (and the address watcher) on threads inside the client
    // namespace, with a search socket of its own.
    void StartEngine(bool watchAddresses = false)
    {
        // On Linux a new thread inherits the network namespace of the thread that creates it, so
        // starting the engine inside this call is what keeps its threads on the test network.
        ASSERT_TRUE(NmcRunInNamespace(m_client, [&] {
            EXPECT_EQ(1, NmcSSDPManager::GetInstance()->Start(INVALID_SOCKET, 0));
            if (watchAddresses) {
                m_watcher.reset(new NmcAddressChangeWatcher());
                // The queue is handed over before Start, so the running watcher has somewhere to
                // report from its first moment.
                m_watcher->SetNotificationQueue(m_notifications);
                EXPECT_EQ(1, m_watcher->Start());
                // Returns once the watcher is running, so an interface added right after
                // StartEngine is seen as a change and not as part of the starting state.
                m_watcher->WaitForStarted(INFINITE);
            }
        }));
    }

    void Search(unsigned int mx)
    {
        // Entered from the client namespace like the start of the engine. A failed ASSERT leaves
        // just this helper; the calling test goes on and then fails on its own wait.
        ASSERT_TRUE(NmcRunInNamespace(m_client, [mx] { NmcSSDPManager::GetInstance()->Search(mx, 0); }));
    }

    static bool HasDevice(const std::string& udn)
    {
        boost::shared_ptr<NmcRootDevice> root;
        // Takes the full UDN with its uuid: prefix. The lookup gives 1 for a hit, and the device
        // handed back is dropped here.
        return NmcRootDeviceTable::GetInstance()->GetRootDeviceByUDN(NmcWide(udn).c_str(), root) == 1;
    }

    static bool WaitFor(const std::function<bool()>& condition, int milliseconds)
    {
        return NmcWaitUntil(condition, milliseconds, 20);
    }

    // Counts add up over a test: the interface test waits for 1 and later for 2. Compare with an
    // earlier count when previous steps may have added some.
    unsigned int Notifications(uint32_t type) { return NmcCountNotifications(*m_notifications, type); }

    // Declared first, so the clock is replaced before the other members are built and put back
    // after they are gone.
    NmcScopedReplacement<NmcClock, NmcShiftedClock> m_clock;
    NmcNetNamespace m_client;
    boost::shared_ptr<NmcNotificationQueue> m_notifications;
    std::unique_ptr<NmcAddressChangeWatcher> m_watcher;
};

TEST_F(NmcSSDPDiscoveryTest, MiniDLNAAnswersTheSearchAndItsNotifiesAddRefreshAndRemoveIt)
{
    if (!NmcMiniDLNA::IsInstalled())
        GTEST_SKIP() << "needs the Debian package minidlna";
    NmcNetNamespace server("nmc-ssdp-dlna");
    ASSERT_TRUE(NmcLinkNamespaces(m_client, "v0", "10.77.1.1", server, "eth0", "10.77.1.2"));
    const std::string udn = std::string("uuid:") + kMiniDLNAUUID;
    // Announcements every 10 s; each says max-age 30, so the device expires 90 s
    // after the latest one it was heard by.
    NmcMiniDLNA minidlna(server, "eth0", "10.77.1.2", kMiniDLNAUUID, 10);
    ASSERT_TRUE(minidlna.WaitUntilServing(15000)) << "minidlna did not start";
    // Listens to the multicast group independently of the engine, so the test can tell that an
    // announcement arrived from whether the engine acted on it.
    NmcGroupWatcher group(m_client, "10.77.1.1");
    StartEngine();

    Search(1);
    ASSERT_TRUE(WaitFor([&] { return HasDevice(udn); }, 5000)) << "no answer to the M-SEARCH";
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(1, NmcRootDeviceTable::GetInstance()->GetRootDeviceByUDN(NmcWide(udn).c_str(), root));
    NmcURL location;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetLocation(&location));
    EXPECT_EQ(0, location.GetValue().compare(NmcWide(minidlna.Location()).c_str()));
    double responseTime = -1;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetSSDPResponseTime(&responseTime));
    EXPECT_GT(responseTime, 0.0);
    // With MX 1 a device may delay its answer by up to a second; the bound leaves another half
    // second for the way there and back.
    EXPECT_LT(responseTime, 1500.0);

    // Without a search (its repeats over), the next announcement adds the device.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Cleared after the pause so that a late answer to a repeated search cannot put the device
    // back and pass for an announcement.
    NmcRootDeviceTable::GetInstance()->Clear();
    // Counted after the clearing, so waiting for heard + 1 requires a fresh announcement. The 25 s
    // limit covers two of the 10 s intervals.
    const int heard = group.Count("10.77.1.2", "::upnp:rootdevice");
    ASSERT_TRUE(group.WaitFor("10.77.1.2", "::upnp:rootdevice", heard + 1, 25000)) << "no announcement";
    EXPECT_TRUE(WaitFor([&] { return HasDevice(udn); }, 2000)) << "the announcement did not add the device";
    // Allows two processing intervals for the rest of the announcement to be handled before the
    // clock is moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kNmcSSDPProcessIntervalMilliseconds));

    // 85 s on, the device has not expired yet; the next announcement refreshes it,
    // so 10 s later, when it would have expired, it is still there.
    NmcRootDeviceTable::GetInstance()->DebugPrint();
    // Moves the wall clock alone, without sleeping. 85 s is still short of the 90 s lifetime, so
    // the removal below must find nothing.
    m_clock->ShiftWall(85);
    NmcString expired;
    EXPECT_EQ(0, NmcRootDeviceTable::GetInstance()->RemoveExpired(&expired));
    // Taken after the shift: the announcement awaited next is stamped with the shifted time and
    // should start a new 90 s.
    const int before = group.Count("10.77.1.2", "::upnp:rootdevice");
    ASSERT_TRUE(group.WaitFor("10.77.1.2", "::upnp:rootdevice", before + 1, 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kNmcSSDPProcessIntervalMilliseconds));
    // The shifts now add up to 95 s, more than the 90 s counted from the earlier announcement but
    // only about 10 s after the latest. Removing nothing therefore shows that the lifetime was
    // renewed.
    m_clock->ShiftWall(10);
    EXPECT_EQ(0, NmcRootDeviceTable::GetInstance()->RemoveExpired(&expired));
    EXPECT_TRUE(HasDevice(udn));

    // Stopping, minidlna says byebye.
    const unsigned int removedBefore = Notifications(eCALLBACK_DEVICE_REMOVED);
    minidlna.Stop();
    EXPECT_TRUE(WaitFor([&] { return !HasDevice(udn); }, 5000)) << "the byebye did not remove the device";
    // Exactly one more, however many byebye messages the server sends for its device and services.
    EXPECT_EQ(removedBefore + 1, Notifications(eCALLBACK_DEVICE_REMOVED));
}

TEST_F(NmcSSDPDiscoveryTest, TheSearchGoesOutOnEveryInterfaceAndFindsTheDevicesBehindEach)
{
    NmcNetNamespace first("nmc-ssdp-a"), second("nmc-ssdp-b");
    // The two peers sit on separate links and subnets, so a search sent through a single interface
    // would reach just one of them.
    ASSERT_TRUE(NmcLinkNamespaces(m_client, "v1", "10.77.2.1", first, "eth0", "10.77.2.2"));
    ASSERT_TRUE(NmcLinkNamespaces(m_client, "v2", "10.77.3.1", second, "eth0", "10.77.3.2"));
    NmcFakeUPnPDevice a(first, "10.77.2.2", "uuid:device-a");
    NmcFakeUPnPDevice b(second, "10.77.3.2", "uuid:device-b");
    ASSERT_TRUE(a.IsReady() && b.IsReady());
    StartEngine();
    Search(1);
    EXPECT_TRUE(WaitFor([&] { return HasDevice("uuid:device-a") && HasDevice("uuid:device-b"); }, 5000));
    // Three sends per search, one second apart with MX 1.
    EXPECT_TRUE(WaitFor([&] { return a.Searches() == 3 && b.Searches() == 3; }, 4000))
        << a.Searches() << " " << b.Searches();
    // Longer than the one-second spacing of the sends, so a fourth search would have arrived by
    // now and the recount would show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(3, a.Searches());
    // Compared byte for byte, including header order, spacing and the closing empty line.
    EXPECT_EQ("M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nMan:\"ssdp:discover\"\r\nST:upnp:rootdevice\r\n"
              "MX:1\r\n\r\n",
              a.LastSearch());
    // The device was searched for three times but its description was fetched once: answers from a
    // device already known do not cause another download.
    EXPECT_EQ(1, a.Fetches());
    EXPECT_EQ(2u, Notifications(eCALLBACK_DEVICE_ADDED));
}

TEST_F(NmcSSDPDiscoveryTest, AnAddressOnANewInterfaceRestartsListeningThere)
{
    NmcNetNamespace first("nmc-ssdp-a"), added("nmc-ssdp-n");
    ASSERT_TRUE(NmcLinkNamespaces(m_client, "v1", "10.77.4.1", first, "eth0", "10.77.4.2"));
    StartEngine(true);
    // Addresses present when the watcher started are its baseline and do not count as a change.
    EXPECT_EQ(0u, Notifications(eCALLBACK_NETWORK_CHANGED));

    ASSERT_TRUE(NmcLinkNamespaces(m_client, "v2", "10.77.5.1", added, "eth0", "10.77.5.2"));
    ASSERT_TRUE(WaitFor([&] { return Notifications(eCALLBACK_NETWORK_CHANGED) == 1; }, 3000))
        << "the new address was not noticed";
    // A device is heard on the new interface, which the listener joined.
    NmcFakeUPnPDevice late(added, "10.77.5.2", "uuid:device-late");
    ASSERT_TRUE(late.IsReady());
    // The announcement is repeated on every poll, because one sent before the listener has joined
    // the group on the new interface would be lost for good.
    EXPECT_TRUE(WaitFor([&] {
        late.Multicast(NmcSSDPAlive("uuid:device-late", late.Location()));
        return HasDevice("uuid:device-late");
    }, 5000)) << "the announcement on the new interface was not heard";

    // A second address on the same adapter does not count.
    ASSERT_TRUE(m_client.Ip("addr add 10.77.5.9/24 dev v2"));
    // That nothing happens cannot be polled for, so the test waits a fixed time and then checks
    // that the count has not moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(1u, Notifications(eCALLBACK_NETWORK_CHANGED));
    // Losing the interface does.
    ASSERT_TRUE(m_client.Ip("link set v2 down"));
    EXPECT_TRUE(WaitFor([&] { return Notifications(eCALLBACK_NETWORK_CHANGED) == 2; }, 3000));

    // Measures that Stop wakes the watcher and returns within 1.1 s. TearDown calls Stop again on
    // the same object, so a second call must be harmless.
    const auto stopping = std::chrono::steady_clock::now();
    m_watcher->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(1100));
}

// Every kind of rubbish a network can send, with the announcements of 200 fake
// devices among them.
void Flood(const NmcNetNamespace& ns, const std::string& address, unsigned short descriptionPort,
           std::atomic<bool>* sent)
{
    // Runs on a thread of its own that enters the sender's namespace, so socket and datagrams
    // belong to that network.
    NmcRunInNamespace(ns, [&] {
        const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ip_mreqn choice = {};
        inet_pton(AF_INET, address.c_str(), &choice.imr_address);
        // Ties outgoing multicast to the interface that owns this address instead of leaving the
        // choice to the routing table.
        setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &choice, sizeof(choice));
        const sockaddr_in group = NmcSenderAddress("239.255.255.250", 1900);
        // Answers to a search are sent straight to the searcher's port and not to the group, so
        // forged ones have to be aimed at this socket.
        const sockaddr_in searchSocket = NmcSenderAddress("10.77.6.1", kNmcSSDPDefaultSearchPort);
        // A fixed seed gives the same sequence of random numbers in each run.
        unsigned int seed = 1;
        const std::string junk(1400, 'j');
        for (int i = 0; i < 100000; ++i) {
            std::string datagram;
            const sockaddr_in* to = &group;
            switch (i % 5) {
            case 0:
                // A valid start line followed by 0 to 1399 junk bytes with no colon and no closing
                // empty line.
                datagram = "NOTIFY * HTTP/1.1\r\n" + junk.substr(0, rand_r(&seed) % junk.size());
                break;
            case 1:
                // A single unfinished header of 20,000 bytes, well above the size of a normal SSDP
                // message.
                datagram = "NOTIFY * HTTP/1.1\r\n" + std::string(20000, 'o');
                break;
            case 2:
                // Well formed, but its type is changed from root device to another one, so it must
                // not enter the table. The 15 is the length of upnp:rootdevice.
                datagram = NmcSSDPAlive("uuid:junk-" + std::to_string(i), "http://" + address + ":1/x.xml");
                datagram.replace(datagram.find("upnp:rootdevice"), 15, "urn:schemas-upnp-org:device:Junk:1");
                break;
            case 3:
                // The same kind of junk behind the start line of a search answer, sent to the
                // search socket.
                datagram = "HTTP/1.1 200 OK\r\n" + junk.substr(0, rand_r(&seed) % junk.size());
                to = &searchSocket;
                break;
            default:
                // One byte value repeated 0 to 599 times, so empty datagrams occur too.
                datagram = std::string(rand_r(&seed) % 600, static_cast<char>(rand_r(&seed)));
                break;
            }
            // Since 500 is a multiple of 5, this replaces a datagram of case 0, whose target is
            // still the group. The values 0, 500, up to 99500 give devices 0 to 199; i = 1500, for
            // example, announces uuid:flood-3 at /dev-3.xml.
            if (i % 500 == 0) {
                const int device = i / 500;
                datagram = NmcSSDPAlive("uuid:flood-" + std::to_string(device),
                                        "http://" + address + ":" + std::to_string(descriptionPort) + "/dev-" +
                                            std::to_string(device) + ".xml");
            }
            // The result is ignored: datagrams lost under this load are expected, and the test
            // does not count on every device arriving.
            sendto(sock, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(to), sizeof(*to));
        }
        close(sock);
    });
    *sent = true;
}

TEST_F(NmcSSDPDiscoveryTest, AFloodCostsBoundedMemoryAndARealDeviceIsStillFound)
{
    if (!NmcMiniDLNA::IsInstalled())
        GTEST_SKIP() << "needs the Debian package minidlna";
    NmcNetNamespace flooder("nmc-ssdp-f"), server("nmc-ssdp-dlna");
    ASSERT_TRUE(NmcLinkNamespaces(m_client, "v1", "10.77.6.1", flooder, "eth0", "10.77.6.2"));
    ASSERT_TRUE(NmcLinkNamespaces(m_client, "v2", "10.77.7.1", server, "eth0", "10.77.7.2"));
    // Builds a matching description for any requested device. In /dev-12.xml the number starts at
    // index 5 and the dot is at 7, so two characters are taken and the UDN becomes uuid:flood-12.
    // Other paths get an empty answer.
    NmcFakeUPnPDevice fakes(flooder, "10.77.6.2", "uuid:flood-sender", [](const std::string& path) {
        const size_t dash = path.find("/dev-");
        return dash == 0 ? NmcRootDescription("uuid:flood-" + path.substr(5, path.find('.') - 5)) : std::string();
    });
    ASSERT_TRUE(fakes.IsReady());
    // With 300 s between announcements, the server has to be found by the search and not by a
    // chance announcement during the flood.
    NmcMiniDLNA minidlna(server, "eth0", "10.77.7.2", kMiniDLNAUUID, 300);
    ASSERT_TRUE(minidlna.WaitUntilServing(15000)) << "minidlna did not start";
    StartEngine();
    NmcSSDPManager* engine = NmcSSDPManager::GetInstance();

    // Read after the servers and the engine are up, so the growth measured later comes from the
    // flood and the search.
    const long baseline = NmcResidentKilobytes();
    std::atomic<bool> sent(false);
    std::atomic<bool> sampling(true);
    // Both peaks are written by the sampler thread alone and read after it has been joined, so
    // they need no lock; just the stop flag is atomic.
    long peakKilobytes = baseline;
    int peakQueue = 0;
    std::thread sampler([&] {
        while (sampling.load()) {
            peakKilobytes = std::max(peakKilobytes, NmcResidentKilobytes());
            peakQueue = std::max(peakQueue, engine->GetQueueLength());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // A thread copies its arguments, so the namespace is passed by reference; it stays alive
    // because the thread is joined in this test.
    std::thread flood(Flood, std::cref(flooder), "10.77.6.2", fakes.HTTPPort(), &sent);
    // Lets the flood get going first, so the search has to compete with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto searched = std::chrono::steady_clock::now();
    Search(3);
    const std::string udn = std::string("uuid:") + kMiniDLNAUUID;
    // The result is kept and checked after the join. A fatal ASSERT here would leave the test with
    // running threads, and destroying a joinable std::thread ends the process.
    const bool found = WaitFor([&] { return HasDevice(udn); }, 15000);
    const auto took = std::chrono::steady_clock::now() - searched;
    flood.join();
    EXPECT_TRUE(found) << "minidlna was not found during the flood";
    EXPECT_LT(took, std::chrono::seconds(15));
    // The backlog is worked off before the devices are counted; sampling goes on meanwhile so that
    // this phase is included in the peaks.
    EXPECT_TRUE(WaitFor([&] { return engine->GetQueueLength() == 0; }, 30000)) << engine->GetQueueLength();
    sampling = false;
    sampler.join();

    // One entry over the threshold is allowed, as the queue may pass the limit by one before it is
    // trimmed.
    EXPECT_LE(peakQueue, static_cast<int>(kNmcSSDPQueueTrimThreshold) + 1);
    // The sanitizers' own bookkeeping grows with every allocation (AddressSanitizer's
    // quarantine of freed memory, ThreadSanitizer's shadow of every byte touched and
    // its history of each thread), so the bound speaks only for a plain build.
    if (!NmcUnderAddressSanitizer() && !NmcUnderThreadSanitizer()) {
        // The figures are in kilobytes, so the limit is 64 MB above the baseline.
        EXPECT_LT(peakKilobytes - baseline, 64 * 1024) << "peak " << peakKilobytes << " kB from " << baseline << " kB";
    }
    const unsigned int devices = NmcRootDeviceTable::GetInstance()->GetCount();
    // At least two devices, since lost datagrams make the exact number uncertain. The upper bound
    // of 201 is the 200 fakes and minidlna.
    EXPECT_GT(devices, 1u);
    EXPECT_LE(devices, 201u);
    for (unsigned int i = 0; i < devices; ++i) {
        boost::shared_ptr<NmcRootDevice> root;
        NmcRootDeviceTable::GetInstance()->GetRootDeviceByIndex(i, root);
        NmcDeviceDescription device;
        NmcString found;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetRootDeviceDescription(&device));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetUDN(&found));
        // Each entry must be a flood device or minidlna, so none of the junk, the uuid:junk-
        // announcements included, became a device. The 11 is the length of uuid:flood-.
        EXPECT_TRUE(found.compare(0, 11, L"uuid:flood-") == 0 || found.compare(NmcWide(udn).c_str()) == 0);
    }
    // Prints the measured values in passing runs too, so that a drift towards the limits can be
    // seen before a check fails.
    std::printf("flood: %u devices, queue peak %d, memory %ld kB -> peak %ld kB, minidlna found after %lld ms\n",
                devices, peakQueue, baseline, peakKilobytes,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
