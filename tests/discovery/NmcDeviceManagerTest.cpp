/*
 * Exercises the device manager through its whole life on the loopback interface: initialization,
 * port binding, searches, callback delivery, waiting for a service and removal. Start initializes
 * the manager with ports of its own choice and shortens the notification interval, after which
 * tests call the public interface, read the search state through the implementation singleton and
 * put devices straight into the root device table. Messages come back on the notification thread
 * and are collected in m_recorder, so tests wait for them with a time limit. Manager, table and
 * gateway connection manager are singletons shared by the whole process, which is why TearDown
 * removes the manager and restores the gateway mode.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "NmcDeviceDescription.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcRootDevice.h"
#include "NmcServiceProperty.h"
#include "NmcURL.h"
#include "NmcWinsockUtil.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcRootDeviceTable.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcProcessCounts.h"
#include "support/NmcRMAPStandIn.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcLogCapture.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcTestSupport.h"

// The device manager on this host with the fake adapter source: its only address is
// 127.0.0.1, so every M-SEARCH it sends stays on the loopback interface.
namespace {

// The event server's whole reply to a plain GET, compared byte for byte; 14 is the length of "File
// Not Found". Receiving it shows that the port is being served and not merely bound.
const char kNotFound[] = "HTTP/1.1 404 File Not Found\r\nContent-Length: 14\r\n\r\nFile Not Found";
const wchar_t kUDN[] = L"uuid:root";
const wchar_t kServiceId[] = L"urn:upnp-org:serviceId:RenderingControl";
// The notification thread's interval in these tests.
const unsigned int kTickMs = 20;
// Longest wait for something the notification thread does at its next ticks.
const unsigned int kDeliveryMs = 2000;
// How long a call is watched to show that it still waits.
const int kStillBlockedMs = 300;

// Returns the raw response text, or a readable marker when the connection fails, so that a
// comparison with kNotFound reports what went wrong.
std::string GetFrom(unsigned short port)
{
    NmcLoopbackClient client;
    if (!client.Connect(port))
        return "no connection";
    client.Send("GET / HTTP/1.1\r\nHOST: 127.0.0.1\r\n\r\n");
    return client.ReceiveResponse(2000);
}

// A port nobody listens on now.
unsigned short FreePort(int tcp)
{
    NmcWinsockUtil winsock;
    SOCKET sock = INVALID_SOCKET;
    unsigned short port = 0;
    // With port 0 the system chooses the port, and MakeSocket writes the number back into port.
    // Nothing reserves that number once the socket is closed, so callers use it soon.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, winsock.MakeSocket(&sock, tcp, &port, 0, 1));
    winsock.CloseSocket(&sock);
    return port;
}

// A root device "uuid:root" with a RenderingControl service.
boost::shared_ptr<NmcRootDevice> MakeRoot()
{
    boost::shared_ptr<NmcRootDevice> root;
    // EXPECT is needed here because ASSERT returns without a value, which a function returning a
    // pointer cannot do. A failed build may therefore return an empty pointer, which AddToTable
    // checks.
    EXPECT_EQ(NmcOpStatus::eSUCCESS,
              NmcBuildDescription(NmcSmallDescription("<serviceList>" +
                                                      NmcServiceXML("urn:schemas-upnp-org:service:RenderingControl:1",
                                                                    "urn:upnp-org:serviceId:RenderingControl") +
                                                      "</serviceList>"),
                                  root));
    return root;
}

// Bypasses discovery by adding the device directly, with an empty SSDP packet pointer. maxAge is
// in seconds. The ASSERTs leave only this helper when they fail, not the test that called it.
void AddToTable(uint32_t maxAge = 1800)
{
    const boost::shared_ptr<NmcRootDevice> root = MakeRoot();
    ASSERT_TRUE(root);
    NmcURL location;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetLocation(&location));
    ASSERT_EQ(1, NmcRootDeviceTable::GetInstance()->AddRootDevice(maxAge, &location, kUDN, root,
                                                                  boost::shared_ptr<NmcSSDPPacket>()));
}

// Loopback only, like the fixture's source, and runs an action at its first read:
// Initialize has bound the GENA socket by then, and the event server listens only
// after the SSDP engine, which reads the adapters, has started.
class NmcHookedAdapterSource : public NmcFakeAdapterSource {
public:
    explicit NmcHookedAdapterSource(const std::function<void()>& hook) : m_hook(hook) {}

    int GetAdapters(std::vector<NmcAdapterRecord>& adapters) override
    {
        // The adapters may be read several times and from several threads. call_once runs the hook
        // for the first reader and holds back concurrent ones until it has finished, so the hook's
        // effect is in place before an adapter list is returned.
        std::call_once(m_once, m_hook);
        return NmcFakeAdapterSource::GetAdapters(adapters);
    }

private:
    std::function<void()> m_hook;
    std::once_flag m_once;
};

class NmcDeviceManagerTest : public ::testing::Test {
protected:
    NmcDeviceManagerTest() : m_adapters(boost::make_shared<NmcFakeAdapterSource>()) {}

    // Runs before the fixture's members are destroyed, so the manager's threads are stopped while
    // the recorder, the adapter source and the clock they use still exist. The gateway mode
    // belongs to another singleton and has to be put back separately, or a test that chose mobile
    // mode would change the ones after it.
    void TearDown() override
    {
        NmcDeviceManager::RemoveInstance();
        EXPECT_EQ(NmcOpStatus::eSUCCESS,
              NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eNORMAL));
    }

    // Passing 0 for both ports lets the manager choose them, so tests do not collide with ports in
    // use. A failed Initialize is recorded as a test failure, but the manager is still returned.
    NmcDeviceManager* Start(NmcDeviceManagerCallback callback = &NmcCallbackRecorder::Callback)
    {
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, callback, &m_recorder));
        Impl()->GetNotificationThread().SetInterval(kTickMs);
        return manager;
    }

    // Looks the instance up at each call, so no pointer is kept across a RemoveInstance.
    static NmcDeviceManagerImpl* Impl() { return NmcDeviceManagerImpl::GetInstance(); }

    // A fake clock in the library's place until after TearDown has removed the
    // manager, whose threads read the clock until they stop.
    NmcFakeClock& UseFakeClock()
    {
        // Tests call this before Start, so that the manager's threads find the fake clock from
        // their first reading on.
        m_clock.reset(new NmcScopedReplacement<NmcClock, NmcFakeClock>());
        // The first star gives the replacement object held by the unique_ptr, the second the fake
        // clock inside that object.
        return **m_clock;
    }

    NmcScopedReplacement<NmcAdapterSource> m_adapters;
    NmcCallbackRecorder m_recorder;
    std::unique_ptr<NmcScopedReplacement<NmcClock, NmcFakeClock> > m_clock;
};

TEST_F(NmcDeviceManagerTest, EveryOperationAnswersNotInitializedBeforeInitialize)
{
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    unsigned int count = 0;
    unsigned short port = 0;
    NmcRootDevice root;
    NmcDeviceDescription device;
    NmcServiceProperty property;
    nmcServiceType type;
    NmcURL location;
    // A well-formed location, so that MakeRootDevice is refused for the missing initialization and
    // not for its argument.
    location.Set(L"http://127.0.0.1:1/desc.xml", 1);
    NmcString candidates[2];
    const std::vector<std::function<NmcOpStatus::nmcStatus()> > calls = {
        [&] { return manager->SyncGetDeviceList(&count, 1); },
        [&] { return manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, 1); },
        [&] { return manager->CancelAsyncGetDeviceList(); },
        [&] { return manager->SuspendCallback(); },
        [&] { return manager->ResumeCallback(); },
        [&] { return manager->SetCallbackFunc(&NmcCallbackRecorder::Callback, &m_recorder); },
        [&] { return manager->AsyncGetNewLocalDeviceList(); },
        [&] { return manager->GetNumberOfRootDevices(&count); },
        [&] { return manager->GetRootDeviceByID(kUDN, &root); },
        [&] { return manager->GetRootDeviceByIndex(0, &root); },
        [&] { return manager->GetRootDeviceIncludingSpecifiedDeviceType(&count, L"urn:", nullptr); },
        [&] { return manager->GetDeviceDescriptionByID(kUDN, &device); },
        [&] { return manager->GetServicePropertyByID(kUDN, kServiceId, &property); },
        [&] { return manager->GetServiceTypeByID(kUDN, kServiceId, &type); },
        [&] { return manager->MakeRootDevice(&location, eLOCATION_LOCAL, &root); },
        [&] { return manager->GetMatchingCandidateUDN(kUDN, &count, candidates); },
        [&] { return manager->GetNumberOfGENASubscribeInfo(count); },
        [&] { return manager->GetNumberOfGENACallbackInfo(count); },
        [&] { return manager->GetSSDPMSearchSourcePort(&port); },
        [&] { return manager->GetGENAServerPort(&port); },
        [&] { return manager->ChangeSSDPMSearchSourcePort(40000); },
        [&] { return manager->ChangeGENAServerPort(40000); },
        [&] { return manager->DeleteDevice(kUDN); },
    };
    // The printed index counts from 0 in the list above; for example, call 7 is
    // GetNumberOfRootDevices.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(NmcOpStatus::eERR_DM_NOT_INITIALIZED, calls[i]()) << "call " << i;
}

TEST_F(NmcDeviceManagerTest, InitializeBindsBothPortsAndIsRefusedASecondTime)
{
    // The application's locale stays its own.
    const std::string locale = setlocale(LC_ALL, nullptr);
    NmcDeviceManager* manager = Start();
    EXPECT_EQ(locale, setlocale(LC_ALL, nullptr));
    unsigned short search = 0;
    unsigned short gena = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetSSDPMSearchSourcePort(&search));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetGENAServerPort(&gena));
    EXPECT_GE(search, 51493);
    EXPECT_GE(gena, 51493);
    // A bound port alone would not answer; the reply shows that the event server is already
    // accepting connections when Initialize returns.
    EXPECT_EQ(kNotFound, GetFrom(gena));
    // Starting at 99 shows that the call really writes the 0 expected below. Other tests preset
    // their counts for the same reason.
    unsigned int count = 99;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetNumberOfGENASubscribeInfo(count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(NmcOpStatus::eERR_DM_INITIALIZED,
              manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
}

TEST_F(NmcDeviceManagerTest, OfTwoInitializeCallsAtOnceOneStartsTheLibrary)
{
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    // The baseline is taken before the first Initialize; every round must come back to exactly
    // these numbers.
    const int threads = NmcCountThreads();
    const int files = NmcCountOpenFiles();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each thread writes only its own element, and the results are read after both joins, so
        // no lock is needed.
        NmcOpStatus::nmcStatus results[2] = {NmcOpStatus::eERR_UNDEFINED, NmcOpStatus::eERR_UNDEFINED};
        auto initialize = [&](int i) {
            results[i] = manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder);
        };
        std::thread first(initialize, 0);
        std::thread second(initialize, 1);
        first.join();
        second.join();
        // Either thread may win, so the pair is compared in sorted order. This relies on eSUCCESS
        // being numerically smaller than eERR_DM_INITIALIZED: the minimum is the winner's status
        // and the maximum the loser's.
        EXPECT_EQ(NmcOpStatus::eSUCCESS, std::min(results[0], results[1]));
        EXPECT_EQ(NmcOpStatus::eERR_DM_INITIALIZED, std::max(results[0], results[1]));
        // The next round needs a manager that is not initialized, and the old pointer must not be
        // used after the removal, so the instance is fetched again.
        NmcDeviceManager::RemoveInstance();
        manager = NmcDeviceManager::GetInstance();
        // The refused call must not leave a thread or socket of its own behind, which would show
        // up here as a count above the baseline.
        EXPECT_EQ(threads, NmcSettledThreadCount(threads));
        EXPECT_EQ(files, NmcCountOpenFiles());
    }
}

TEST_F(NmcDeviceManagerTest, AGivenPortInUseFailsInitializeWhichCanBeRetried)
{
    NmcWinsockUtil winsock;
    // The first pass occupies the UDP search port, the second the TCP event port.
    for (int tcp = 0; tcp <= 1; ++tcp) {
        SCOPED_TRACE(tcp);
        SOCKET busy = INVALID_SOCKET;
        unsigned short port = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, winsock.MakeSocket(&busy, tcp, &port, 0, 1));
        // A TCP port is in use once a socket listens on it.
        if (tcp) {
            ASSERT_EQ(0, listen(busy, 1));
        }
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        // The occupied port goes to the argument of the matching protocol and 0 to the other: with
        // tcp 0 the call is Initialize(port, 0, ...), with tcp 1 it is Initialize(0, port, ...).
        EXPECT_EQ(NmcOpStatus::eERR_SOCK_BIND_FAILED,
                  manager->Initialize(tcp ? 0 : port, tcp ? port : 0, &NmcCallbackRecorder::Callback, &m_recorder));
        unsigned int count = 0;
        // A failed Initialize must leave the manager in its uninitialized state, or the retry
        // below would be refused with eERR_DM_INITIALIZED.
        EXPECT_EQ(NmcOpStatus::eERR_DM_NOT_INITIALIZED, manager->GetNumberOfRootDevices(&count));
        winsock.CloseSocket(&busy);
        // The same manager object takes the same port once its holder is closed, so the failed
        // attempt kept neither a flag nor a socket that stands in the way.
        EXPECT_EQ(NmcOpStatus::eSUCCESS,
                  manager->Initialize(tcp ? 0 : port, tcp ? port : 0, &NmcCallbackRecorder::Callback, &m_recorder));
        unsigned short bound = 0;
        if (tcp)
            EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetGENAServerPort(&bound));
        else
            EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetSSDPMSearchSourcePort(&bound));
        EXPECT_EQ(port, bound);
        // Without the removal the second pass would find an initialized manager and never reach
        // the bind.
        NmcDeviceManager::RemoveInstance();
    }
}

TEST_F(NmcDeviceManagerTest, ASearchSocketThatCannotBeSetUpFailsInitializeAndLeavesNothingRunning)
{
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    // The kernel refuses a multicast TTL above 255.
    NmcDeviceUtil().SetTTL(256);
    // Taken after GetInstance, so that whatever creating the manager costs is in the baseline and
    // only the failed Initialize is measured.
    const int threads = NmcCountThreads();
    const int files = NmcCountOpenFiles();
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_INIT, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
    EXPECT_EQ(threads, NmcSettledThreadCount(threads));
    EXPECT_EQ(files, NmcCountOpenFiles());

    // The TTL is set through a temporary object yet takes effect in the manager, so it outlives
    // that object. Putting it back lets the retry succeed and keeps the refused value from later
    // tests.
    NmcDeviceUtil().SetTTL(4);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
}

TEST_F(NmcDeviceManagerTest, AnEventServerThatCannotListenFailsInitializeWhichCanBeRetried)
{
    // Two sockets with SO_REUSEADDR may bind one TCP port while neither listens, and
    // the first to listen takes it: the rival listens after Initialize has bound the
    // GENA socket to the same port.
    NmcWinsockUtil winsock;
    // Bound but not yet listening, so the manager can still bind the same port; it becomes a
    // listener only when the hook runs.
    SOCKET rival = INVALID_SOCKET;
    unsigned short port = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, winsock.MakeSocket(&rival, 1, &port, 0, 1));
    // Takes the place of the fixture's adapter source for this test. The hook captures rival by
    // reference and runs inside Initialize, between the binding of the GENA socket and the event
    // server's own listen.
    NmcScopedReplacement<NmcAdapterSource> hooked(boost::make_shared<NmcHookedAdapterSource>([&] { listen(rival, 1); }));
    // A definite search port, so that the retry can show that the failed attempt released this
    // socket as well as the GENA one.
    const unsigned short searchPort = FreePort(0);
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    const int threads = NmcCountThreads();
    const int files = NmcCountOpenFiles();

    // The status differs from the eERR_SOCK_BIND_FAILED of a port that is already taken: here the
    // bind succeeds and it is the later listen that fails, when the SSDP engine is already running
    // and has to be stopped again.
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_FAILED,
              manager->Initialize(searchPort, port, &NmcCallbackRecorder::Callback, &m_recorder));
    EXPECT_EQ(threads, NmcSettledThreadCount(threads));
    EXPECT_EQ(files, NmcCountOpenFiles());
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eERR_DM_NOT_INITIALIZED, manager->GetNumberOfRootDevices(&count));

    // Both ports are free again.
    winsock.CloseSocket(&rival);
    // The hook was used up by the first attempt, so this one reads the adapters without a rival
    // stepping in.
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              manager->Initialize(searchPort, port, &NmcCallbackRecorder::Callback, &m_recorder));
    unsigned short search = 0;
    unsigned short gena = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetSSDPMSearchSourcePort(&search));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetGENAServerPort(&gena));
    EXPECT_EQ(searchPort, search);
    EXPECT_EQ(port, gena);
    EXPECT_EQ(kNotFound, GetFrom(gena));
}

TEST_F(NmcDeviceManagerTest, RemoveInstanceStopsEveryThreadAndClosesEverySocket)
{
    const int threads = NmcCountThreads();
    const int files = NmcCountOpenFiles();
    // The second round shows that the library can be started again after a removal and that
    // nothing adds up from one round to the next.
    for (int round = 0; round < 2; ++round) {
        NmcDeviceManager* manager = Start();
        // Leaves a search in progress, so the removal has to end it as well as the idle threads.
        EXPECT_EQ(NmcOpStatus::eSUCCESS,
                  manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, NmcDeviceManager::eSEARCH_LOCAL));
        // Guards the comparison below: if no thread had been started, an unchanged count would
        // prove nothing.
        EXPECT_GT(NmcCountThreads(), threads);
        NmcDeviceManager::RemoveInstance();
        EXPECT_EQ(threads, NmcSettledThreadCount(threads)) << round;
        EXPECT_EQ(files, NmcCountOpenFiles()) << round;
    }
}

TEST_F(NmcDeviceManagerTest, TwoThreadsRemovingAtOnceShutDownOnce)
{
    const int threads = NmcCountThreads();
    const int files = NmcCountOpenFiles();
    for (int round = 0; round < 3; ++round) {
        Start();
        // Both threads call the static function without any agreement between them. Both joins
        // must return, and the counts must be back at the baseline whichever thread does the work.
        std::thread first(&NmcDeviceManager::RemoveInstance);
        std::thread second(&NmcDeviceManager::RemoveInstance);
        first.join();
        second.join();
        EXPECT_EQ(threads, NmcSettledThreadCount(threads)) << round;
        EXPECT_EQ(files, NmcCountOpenFiles()) << round;
    }
}

// Walks through the search states. Without a callback the state is eIDLE, where cancel, suspend
// and resume are each refused with their own status. Once a callback is set, suspending leads to
// eSUSPENDED, a second suspend is refused, and resuming leads to eDELIVERING.
TEST_F(NmcDeviceManagerTest, CallbackStatesFollowTheirRules)
{
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, nullptr, nullptr));
    // The missing callback is reported and the state stays eIDLE, so a refused search does not
    // block the calls after it.
    EXPECT_EQ(NmcOpStatus::eERR_GETDEVICELIST_CALLBACKFUNC_DOES_NOT_EXIST, manager->AsyncGetNewLocalDeviceList());
    EXPECT_EQ(static_cast<uint32_t>(NmcDeviceManagerImpl::eIDLE), Impl()->GetSearchState());
    EXPECT_EQ(NmcOpStatus::eERR_NOT_ASYNCSEARCHING, manager->CancelAsyncGetDeviceList());
    EXPECT_EQ(NmcOpStatus::eERR_NOT_NOTIFYING, manager->SuspendCallback());
    EXPECT_EQ(NmcOpStatus::eERR_NOT_SUSPENDED, manager->ResumeCallback());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SetCallbackFunc(&NmcCallbackRecorder::Callback, &m_recorder));
    EXPECT_EQ(NmcOpStatus::eERR_NOT_SUSPENDED, manager->ResumeCallback());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SuspendCallback());
    EXPECT_EQ(static_cast<uint32_t>(NmcDeviceManagerImpl::eSUSPENDED), Impl()->GetSearchState());
    EXPECT_EQ(NmcOpStatus::eERR_NOT_NOTIFYING, manager->SuspendCallback());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->ResumeCallback());
    EXPECT_EQ(static_cast<uint32_t>(NmcDeviceManagerImpl::eDELIVERING), Impl()->GetSearchState());
    // The callback is set and the state is eDELIVERING, so the refusal that follows comes from the
    // mode alone.
    EXPECT_EQ(NmcOpStatus::eSUCCESS,
              NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eMOBILE));
    EXPECT_EQ(NmcOpStatus::eERR_MODE_IS_MOBILE, manager->AsyncGetNewLocalDeviceList());
}

TEST_F(NmcDeviceManagerTest, ASearchWithoutFlagsEmptiesTheTableAndIndexesStopAtTheCount)
{
    NmcDeviceManager* manager = Start();
    AddToTable();
    unsigned int count = 99;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->GetNumberOfRootDevices(&count));
    EXPECT_EQ(1u, count);
    NmcRootDevice root;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetRootDeviceByIndex(0, &root));
    // With one device in the table, 0 is the only valid index; an index equal to the count is
    // already refused.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, manager->GetRootDeviceByIndex(1, &root));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, manager->SyncGetDeviceList(nullptr, 0));

    // With flags 0 neither a local nor a remote search is asked for, so nothing refills the table
    // after it has been emptied and the count goes from 1 to 0.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, 0));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, manager->GetRootDeviceByIndex(0, &root));
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, manager->GetRootDeviceByID(kUDN, &root));
}

TEST_F(NmcDeviceManagerTest, TheTableAnswersForItsDevicesAndServices)
{
    NmcDeviceManager* manager = Start();
    AddToTable();
    NmcRootDevice root;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetRootDeviceByID(kUDN, &root));
    nmcServiceType type;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetServiceTypeByID(kUDN, kServiceId, &type));
    // simpleValue is the bare type name: "urn:schemas-upnp-org:service:RenderingControl:1" gives
    // "RenderingControl".
    EXPECT_STREQ(L"RenderingControl", type.simpleValue.c_str());
    EXPECT_EQ(NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND, manager->GetServiceTypeByID(kUDN, L"other", &type));
    // A missing device and a missing service have different statuses, so a caller can tell which
    // of the two IDs was not found.
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, manager->GetServiceTypeByID(L"uuid:none", kServiceId, &type));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, manager->GetServicePropertyByID(kUDN, nullptr, nullptr));
    unsigned int number = 0;
    // The type is given without a version, and with a null array the call delivers only the number
    // of matches.
    EXPECT_EQ(NmcOpStatus::eSUCCESS,
              manager->GetRootDeviceIncludingSpecifiedDeviceType(&number, L"urn:schemas-upnp-org:device:Basic", nullptr));
    EXPECT_EQ(1u, number);
    // The UDN is in the table but there are no candidates for it, which is a success with 0 and
    // not an error.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetMatchingCandidateUDN(kUDN, &number, nullptr));
    EXPECT_EQ(0u, number);

    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->DeleteDevice(kUDN));
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, manager->GetRootDeviceByID(kUDN, &root));
    // Deleting is repeatable: a UDN that is already gone counts as success, although looking it up
    // is an error.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->DeleteDevice(kUDN));
}

TEST_F(NmcDeviceManagerTest, AnAsynchronousSearchKeepsOthersOutUntilItEnds)
{
    NmcDeviceManager* manager = Start();
    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, NmcDeviceManager::eSEARCH_LOCAL));
    EXPECT_EQ(NmcOpStatus::eERR_ASYNCSEARCHING, manager->SyncGetDeviceList(&count, 1));
    // The callback is null too, but the running search is what gets reported, so the state takes
    // precedence over the argument.
    EXPECT_EQ(NmcOpStatus::eERR_ASYNCSEARCHING, manager->AsyncGetDeviceList(nullptr, nullptr, 1));
    EXPECT_EQ(NmcOpStatus::eERR_ASYNCSEARCHING, manager->AsyncGetNewLocalDeviceList());
    EXPECT_EQ(NmcOpStatus::eERR_ASYNCSEARCHING, manager->ChangeGENAServerPort(FreePort(1)));
    // Cancelling is a request; the completion message and the change of state follow from the
    // notification thread, which is why the test waits before it looks at the state.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->CancelAsyncGetDeviceList());
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kDeliveryMs));
    EXPECT_EQ(static_cast<uint32_t>(NmcDeviceManagerImpl::eDELIVERING), Impl()->GetSearchState());
    EXPECT_EQ(NmcOpStatus::eERR_NOT_ASYNCSEARCHING, manager->CancelAsyncGetDeviceList());
    // Ten ticks, 200 ms, give a second completion message time to appear. Cancelling must report
    // the end of a search exactly once.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kTickMs));
    EXPECT_EQ(1u, m_recorder.Count(eCALLBACK_SEARCH_COMPLETE));
}

TEST_F(NmcDeviceManagerTest, ACallWhileASynchronousSearchHoldsTheSearchIsExcluded)
{
    NmcDeviceManager* manager = Start();
    // Written by the searcher thread and read only after its join, so a plain variable is enough.
    NmcOpStatus::nmcStatus searched = NmcOpStatus::eERR_UNDEFINED;
    std::thread searcher([&] {
        unsigned int count = 0;
        searched = manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL);
    });
    // The calls below are only meaningful once the searcher holds the search; without this wait
    // they could run first and succeed.
    ASSERT_TRUE(NmcWaitUntil([] { return Impl()->GetSearchState() == NmcDeviceManagerImpl::eSYNC_SEARCHING; }, 2000));
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eERR_EXCLUDED, manager->SyncGetDeviceList(&count, 1));
    EXPECT_EQ(NmcOpStatus::eERR_EXCLUDED, manager->CancelAsyncGetDeviceList());
    EXPECT_EQ(NmcOpStatus::eERR_EXCLUDED, manager->SetCallbackFunc(nullptr, nullptr));
    // Searches use both sockets; neither moves during one.
    EXPECT_EQ(NmcOpStatus::eERR_EXCLUDED, manager->ChangeSSDPMSearchSourcePort(FreePort(0)));
    EXPECT_EQ(NmcOpStatus::eERR_EXCLUDED, manager->ChangeGENAServerPort(FreePort(1)));
    // The last argument 0 asks for an immediate answer, so the running search is reported. With 1
    // the call would wait for the search to end.
    EXPECT_EQ(NmcOpStatus::eERR_SYNCSEARCHING, Impl()->CheckServiceAvailable(kUDN, kServiceId, L"Play", 0));
    searcher.join();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, searched);
    // A synchronous search ends in eIDLE although a callback is set, while an asynchronous one
    // ends in eDELIVERING.
    EXPECT_EQ(static_cast<uint32_t>(NmcDeviceManagerImpl::eIDLE), Impl()->GetSearchState());
}

// Starts a new search from inside the first "search complete" callback.
struct Chain {
    NmcCallbackRecorder recorder;
    // Stays -1 until the first completion, then holds the status of the search started there.
    // Atomic because the callback writes it while the test's thread polls it.
    std::atomic<int> restarted{-1};

    static void Callback(void* context, NmcCallbackMessage message, const void* data, NmcOpStatus::nmcStatus status)
    {
        Chain* self = static_cast<Chain*>(context);
        // The recorder's callback expects a recorder as its context, not a Chain, so its address
        // is passed on in place of the context received here.
        NmcCallbackRecorder::Callback(&self->recorder, message, data, status);
        // Only the first completion starts a search; without the check, each cancelled search
        // would start another one. The new search is accepted only if the state has left
        // eASYNC_SEARCHING before the callback is called.
        if (message == eCALLBACK_SEARCH_COMPLETE && self->restarted.load() < 0)
            self->restarted.store(NmcDeviceManager::GetInstance()->AsyncGetDeviceList(&Chain::Callback, self, 0));
    }
};

TEST_F(NmcDeviceManagerTest, ANewSearchMayStartFromInsideTheSearchCompleteCallback)
{
    NmcDeviceManager* manager = Start();
    Chain chain;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&Chain::Callback, &chain, 0));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->CancelAsyncGetDeviceList());
    ASSERT_TRUE(NmcWaitUntil([&] { return chain.restarted.load() >= 0; }, kDeliveryMs));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, chain.restarted.load());
    // The search started in the callback must keep its state: setting eDELIVERING after the
    // callback has returned would overwrite it and break the cancel below.
    EXPECT_EQ(static_cast<uint32_t>(NmcDeviceManagerImpl::eASYNC_SEARCHING), Impl()->GetSearchState());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->CancelAsyncGetDeviceList());
    // The second completion is awaited before chain goes out of scope, because the callback writes
    // into it.
    EXPECT_TRUE(chain.recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 2, kDeliveryMs));
}

// Calls RemoveInstance from inside the completion callback. The flag is set only after that call
// has returned, so a removal that blocked would show as a timeout in the test.
struct Remover {
    std::atomic<int> called{0};

    static void Callback(void* context, NmcCallbackMessage message, const void*, NmcOpStatus::nmcStatus)
    {
        if (message != eCALLBACK_SEARCH_COMPLETE)
            return;
        NmcDeviceManager::RemoveInstance();
        static_cast<Remover*>(context)->called.store(1);
    }
};

TEST_F(NmcDeviceManagerTest, RemoveInstanceFromTheCallbackOnlyLogs)
{
    // Capturing starts before the manager does, so the message logged in the callback cannot be
    // missed.
    NmcLogCapture log;
    NmcDeviceManager* manager = Start();
    Remover remover;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&Remover::Callback, &remover, 0));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->CancelAsyncGetDeviceList());
    ASSERT_TRUE(NmcWaitUntil([&] { return remover.called.load() == 1; }, kDeliveryMs));
    unsigned int count = 0;
    // An equal pointer alone could be a new instance at the same address. The successful call that
    // follows rules this out, since a new manager would answer eERR_DM_NOT_INITIALIZED.
    EXPECT_EQ(manager, NmcDeviceManager::GetInstance());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetNumberOfRootDevices(&count));
    EXPECT_NE(std::string::npos, log.Text().find("RemoveInstance: called from the device manager's callback"));
}

TEST_F(NmcDeviceManagerTest, TheDeadlineEndsTheSearchAndTheSweepReportsExpiredDevices)
{
    NmcFakeClock& clock = UseFakeClock();
    NmcDeviceManager* manager = Start();
    // The search lasts MX + 2 seconds, so MX 1 gives a deadline of 3 seconds, which the 3000 ms
    // step below reaches.
    NmcDeviceUtil().SetMX(1);
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, NmcDeviceManager::eSEARCH_LOCAL));
    // A lifetime of one second, so that the sweep becomes due after a short step of the fake
    // clock.
    AddToTable(1);
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_ADDED, 1, kDeliveryMs, kUDN));
    // Ten ticks of real time go by while the test leaves the library's clock alone, so the thread
    // has had its chance to end the search too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kTickMs));
    EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_SEARCH_COMPLETE));
    // MX + 2 seconds on the library's clock->
    clock.Advance(3000);
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kDeliveryMs));
    EXPECT_EQ(static_cast<uint32_t>(NmcDeviceManagerImpl::eDELIVERING), Impl()->GetSearchState());

    // max-age 1 plus the grace of 60 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kTickMs));
    // Only 3 of the device's 61 seconds have gone by: its max-age has expired, but the grace
    // period still keeps it.
    EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_DEVICE_REMOVED));
    // Brings the time since the device was added to 64 seconds, past the limit of 61, so the next
    // sweep removes and reports it.
    clock.Advance(61000);
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_DEVICE_REMOVED, 1, kDeliveryMs, kUDN));
    unsigned int count = 99;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetNumberOfRootDevices(&count));
    EXPECT_EQ(0u, count);
}

TEST_F(NmcDeviceManagerTest, WaitingForAServiceEndsWithTheAsynchronousSearch)
{
    NmcFakeClock& clock = UseFakeClock();
    NmcDeviceManager* manager = Start();
    NmcDeviceUtil().SetMX(1);
    // No search is running, so there is nothing to wait for and the call answers at once although
    // waiting was asked for.
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, Impl()->CheckServiceAvailable(kUDN, kServiceId, L"Play", 1));

    // Covers a local search, which has a deadline of its own, and a search without flags, which
    // has none.
    for (int flags = NmcDeviceManager::eSEARCH_LOCAL; flags >= 0; --flags) {
        SCOPED_TRACE(flags);
        // Without a deadline the wait lasts MX + 2 seconds from the call.
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, flags));
        // Without waiting, the answer is that the search is still going on: the device may yet be
        // found, so it is not reported as missing.
        EXPECT_EQ(NmcOpStatus::eERR_ASYNCSEARCHING, Impl()->CheckServiceAvailable(kUDN, kServiceId, L"Play", 0));
        // -1 stands for "not returned yet"; the waiter replaces it with the status when its wait
        // ends.
        std::atomic<int> result{-1};
        std::thread waiter([&] { result.store(Impl()->CheckServiceAvailable(kUDN, kServiceId, L"Play", 1)); });
        // Watching for 300 ms shows that the call blocks. It also gives the waiter time to begin
        // its wait before the clock moves, since without a deadline the 3 seconds count from its
        // call.
        EXPECT_FALSE(NmcWaitUntil([&] { return result.load() != -1; }, kStillBlockedMs));
        EXPECT_EQ(-1, result.load());
        clock.Advance(3000);
        waiter.join();
        EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, result.load());
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->CancelAsyncGetDeviceList());
        // While the state is still eASYNC_SEARCHING, the next pass would be refused with
        // eERR_ASYNCSEARCHING.
        ASSERT_TRUE(NmcWaitUntil([] { return Impl()->GetSearchState() != NmcDeviceManagerImpl::eASYNC_SEARCHING; },
                               kDeliveryMs));
    }

    // A device found meanwhile ends the wait with the service's answer.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder, 0));
    std::atomic<int> result{-1};
    // Waits for a service that the added device does not have. The resulting status then shows
    // that the wait ended because the device was found, and not because time ran out.
    std::thread waiter([&] { result.store(Impl()->CheckServiceAvailable(kUDN, L"other", L"Play", 1)); });
    EXPECT_FALSE(NmcWaitUntil([&] { return result.load() != -1; }, kStillBlockedMs));
    // The clock is not moved in this part, so the new table entry is the only thing that can
    // release the waiter.
    AddToTable();
    waiter.join();
    EXPECT_EQ(NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND, result.load());
    // The search is still running, but a device and service already in the table are answered at
    // once, even without waiting.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Impl()->CheckServiceAvailable(kUDN, kServiceId, L"Play", 0));
}

TEST_F(NmcDeviceManagerTest, WaitingForAServiceLastsAsLongAsASynchronousSearch)
{
    // Runs on the real clock, because the synchronous search has to finish by itself.
    NmcDeviceManager* manager = Start();
    std::thread searcher([&] {
        unsigned int count = 0;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
    });
    // The waiter must start while the search is running; earlier or later it would get its answer
    // without waiting.
    ASSERT_TRUE(NmcWaitUntil([] { return Impl()->GetSearchState() == NmcDeviceManagerImpl::eSYNC_SEARCHING; }, 2000));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result.store(Impl()->CheckServiceAvailable(kUDN, kServiceId, L"Play", 1)); });
    // The search lets the answers come in for a second before it ends.
    EXPECT_FALSE(NmcWaitUntil([&] { return result.load() != -1; }, kStillBlockedMs));
    EXPECT_EQ(-1, result.load());
    // The waiter returns only after the search has ended, and the table is empty, so the answer
    // changes from "still searching" to "device not found".
    searcher.join();
    waiter.join();
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, result.load());
}

TEST_F(NmcDeviceManagerTest, ARemoteSearchReportsTheGatewaysAnswerAndEndsAfterItsConnectTimeout)
{
    NmcFakeClock& clock = UseFakeClock();
    NmcRMAPStandIn session;
    session.deviceListResult = NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG;
    NmcDeviceManager* manager = Start();
    unsigned int count = 99;
    // The search itself succeeds with 0 devices although the gateway refused. The refusal reaches
    // the application only through the remote completion message.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_REMOTE));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(1, session.deviceListRequests);
    ASSERT_TRUE(m_recorder.WaitForCount(eCALLBACK_REMOTE_SEARCH_COMPLETE, 1, kDeliveryMs));
    // Other messages may be recorded as well, so only the records of the remote completion are
    // checked for the gateway's status.
    for (const NmcCallbackRecorder::Record& record : m_recorder.Records()) {
        if (record.message == eCALLBACK_REMOTE_SEARCH_COMPLETE) {
            EXPECT_EQ(NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG, record.status);
        }
    }

    ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                 NmcDeviceManager::eSEARCH_REMOTE));
    // The recorder has not been cleared, so 2 means one answer from the synchronous search and one
    // from this one.
    ASSERT_TRUE(m_recorder.WaitForCount(eCALLBACK_REMOTE_SEARCH_COMPLETE, 2, kDeliveryMs));
    EXPECT_EQ(2, session.deviceListRequests);
    unsigned int timeout = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcGatewayConnectionManager::GetInstance()->GetGatewayConnectTimeout(&timeout));
    // The timeout is in seconds and the clock takes milliseconds. A timeout of 30, for example,
    // would move the clock by 30000, one second short of the deadline at 31000.
    clock.Advance(timeout * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kTickMs));
    // The gateway has already answered, yet the asynchronous search is still open: the answer does
    // not end it, only the deadline does. The synchronous search before it did not send this
    // message either.
    EXPECT_EQ(0u, m_recorder.Count(eCALLBACK_SEARCH_COMPLETE));
    // The gateway's connect timeout and one second more.
    clock.Advance(1000);
    EXPECT_TRUE(m_recorder.WaitForCount(eCALLBACK_SEARCH_COMPLETE, 1, kDeliveryMs));
}

TEST_F(NmcDeviceManagerTest, DeliveryFollowsTheSearchStateAndTheGatewayMode)
{
    // The manager is not started here. The test hands the records to the implementation itself, so
    // the state of each row is exactly the one passed in and no thread interferes.
    const boost::shared_ptr<NmcNotificationQueue> queue = boost::make_shared<NmcNotificationQueue>();
    NmcRootDeviceTable::GetInstance()->SetNotificationQueue(queue);
    AddToTable();
    // Adding the device has queued a notice of its own. It is dropped so that the single record
    // expected at the end can only be the removal.
    queue->Clear();
    NmcDeviceManagerImpl* impl = Impl();
    impl->SetCallback(&NmcCallbackRecorder::Callback, &m_recorder);

    // Separate from the table's queue: these six records are the fixed input for all rows, while
    // queue receives what the table reports.
    NmcNotificationQueue records;
    records.PushDeviceAdded(kUDN);
    records.PushDeviceAdded(L"uuid:gone");
    records.PushDeviceRemoved(L"uuid:old");
    records.PushAddressChanged();
    records.PushRemoteSearchResult(NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED);
    records.PushICFPortEvent(NmcOpStatus::eSUCCESS, NmcICFUtil::eOPEN, "10.0.0.2", 1900, false);
    struct Row {
        uint32_t state;
        bool devices;
    };
    // Device messages pass only during an asynchronous search and while delivering. Address,
    // remote search and port messages pass in all five states.
    const Row rows[] = {
        {NmcDeviceManagerImpl::eIDLE, false},          {NmcDeviceManagerImpl::eSYNC_SEARCHING, false},
        {NmcDeviceManagerImpl::eASYNC_SEARCHING, true}, {NmcDeviceManagerImpl::eDELIVERING, true},
        {NmcDeviceManagerImpl::eSUSPENDED, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        m_recorder.Clear();
        // GetAt leaves the records in the queue, so each row goes through the same six.
        for (unsigned int i = 0; i < records.GetCount(); ++i) {
            boost::shared_ptr<NmcNotification> record;
            ASSERT_EQ(1, records.GetAt(i, record));
            impl->HandleNotification(*record, row.state);
        }
        const std::vector<NmcCallbackRecorder::Record> seen = m_recorder.Records();
        std::vector<int> messages;
        for (const NmcCallbackRecorder::Record& record : seen)
            messages.push_back(record.message);
        // The added record for "uuid:gone" has no device in the table and yields no message, so
        // six records give five messages: 0 added, 1 removed, 4 address changed, 5 remote search,
        // 6 port event. Without device messages, 0 and 1 drop out too.
        if (row.devices)
            EXPECT_EQ((std::vector<int>{0, 1, 4, 5, 6}), messages);
        else
            EXPECT_EQ((std::vector<int>{4, 5, 6}), messages);
        // back() and the index size() - 2 need a filled vector, so an empty one ends the test
        // here.
        ASSERT_FALSE(seen.empty());
        // The last message is the port event and the one before it the remote search result; each
        // carries the status that was pushed with its record.
        EXPECT_EQ(NmcOpStatus::eSUCCESS, seen.back().status);
        EXPECT_EQ(NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED, seen[seen.size() - 2].status);
    }

    // A device found on the local network does not fit mobile mode: it leaves the
    // table, which reports it removed, and is never reported added.
    EXPECT_EQ(NmcOpStatus::eSUCCESS,
              NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eMOBILE));
    m_recorder.Clear();
    boost::shared_ptr<NmcNotification> added;
    // Record 0 is the one for kUDN, the device that is really in the table.
    ASSERT_EQ(1, records.GetAt(0, added));
    impl->HandleNotification(*added, NmcDeviceManagerImpl::eDELIVERING);
    EXPECT_EQ(0u, m_recorder.Records().size());
    EXPECT_EQ(0u, NmcRootDeviceTable::GetInstance()->GetCount());
    boost::shared_ptr<NmcNotification> removed;
    // The removal is found in the table's queue and not in the recorder, because no notification
    // thread is running to deliver it.
    ASSERT_EQ(1u, queue->GetCount());
    ASSERT_EQ(1, queue->GetAt(0, removed));
    EXPECT_EQ(static_cast<uint32_t>(eCALLBACK_DEVICE_REMOVED), removed->type);
    EXPECT_STREQ(kUDN, removed->text.c_str());

    // Detaches the recorder from the implementation and drops the table, which still refers to
    // this test's queue.
    impl->SetCallback(nullptr, nullptr);
    NmcRootDeviceTable::RemoveInstance();
}

TEST_F(NmcDeviceManagerTest, EachSocketMovesToAFreePortAndStaysWhereItWasOnABusyOne)
{
    NmcDeviceManager* manager = Start();
    // Puts the two ports behind one interface, so the same steps run for the UDP search socket and
    // the TCP event socket.
    struct Socket {
        int tcp;
        std::function<NmcOpStatus::nmcStatus(unsigned short)> change;
        std::function<unsigned short()> port;
    };
    const Socket sockets[] = {
        {0, [&](unsigned short port) { return manager->ChangeSSDPMSearchSourcePort(port); },
         [&] {
             unsigned short port = 0;
             EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetSSDPMSearchSourcePort(&port));
             return port;
         }},
        {1, [&](unsigned short port) { return manager->ChangeGENAServerPort(port); },
         [&] {
             unsigned short port = 0;
             EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetGENAServerPort(&port));
             return port;
         }},
    };
    NmcWinsockUtil winsock;
    for (const Socket& socket : sockets) {
        SCOPED_TRACE(socket.tcp);
        // Moving to the port already in use by the same socket succeeds; it must not fail as busy
        // because of the manager's own binding.
        EXPECT_EQ(NmcOpStatus::eSUCCESS, socket.change(socket.port()));
        // Port 0 lets Initialize choose a port, but a change needs a definite one.
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PORT, socket.change(0));

        const unsigned short free = FreePort(socket.tcp);
        ASSERT_EQ(NmcOpStatus::eSUCCESS, socket.change(free));
        EXPECT_EQ(free, socket.port());

        SOCKET busy = INVALID_SOCKET;
        unsigned short busyPort = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, winsock.MakeSocket(&busy, socket.tcp, &busyPort, 0, 1));
        // A TCP port is in use once a socket listens on it.
        if (socket.tcp) {
            ASSERT_EQ(0, listen(busy, 1));
        }
        EXPECT_EQ(NmcOpStatus::eERR_SOCK_BIND_FAILED, socket.change(busyPort));
        // The failed move must not cost the working socket: the port is still the one from the
        // successful move before it.
        EXPECT_EQ(free, socket.port());
        winsock.CloseSocket(&busy);
    }
    unsigned short gena = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->GetGENAServerPort(&gena));
    // The event server answers on the port it was moved to, even after the later failed move.
    EXPECT_EQ(kNotFound, GetFrom(gena));
    unsigned int count = 0;
    // A local search still succeeds after both sockets have moved.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
}

}  // namespace
