/*
 * Tests the process-wide GENA manager from outside: its lifetime, the sockets it listens on and
 * its shut-down, mostly by starting it and sending plain HTTP to the port it reports. The
 * fixture's tests share one singleton, so each removes it at the end and the next begins with
 * none. The two core tests run the manager through a fixture with a fake device instead; the
 * second goes the whole way from a subscription through a NOTIFY to a callback that tries to shut
 * everything down.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>

#include "NmcWinsockUtil.h"
#include "control/NmcGENAManager.h"
#include "NmcDeviceManager.h"
#include "NmcService.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcGENACoreFixture.h"
#include "support/NmcLogCapture.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcProcessCounts.h"
#include "support/NmcTestSupport.h"

namespace {

// The whole reply is compared byte for byte; the body has 4 + 1 + 3 + 1 + 5 = 14 characters, which
// is its Content-Length.
const char kNotFound[] = "HTTP/1.1 404 File Not Found\r\nContent-Length: 14\r\n\r\nFile Not Found";

class NmcGENAManagerTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a manager left running by one test cannot reach the next.
    void TearDown() override { NmcGENAManager::RemoveInstance(); }

    // The event server answers an unregistered path with its 404.
    static std::string getFrom(unsigned short port)
    {
        NmcLoopbackClient client;
        if (!client.Connect(port))
            return "no connection";
        client.Send("GET /callback0 HTTP/1.1\r\nHOST: 127.0.0.1\r\n\r\n");
        return client.ReceiveResponse(2000);
    }
};

TEST_F(NmcGENAManagerTest, ExistsOnlyBetweenGetInstanceAndRemoveInstance)
{
    EXPECT_FALSE(NmcGENAManager::GetExistingInstance());
    NmcGENAManager* manager = NmcGENAManager::GetInstance();
    EXPECT_EQ(manager, NmcGENAManager::GetExistingInstance().get());
    EXPECT_EQ(manager, NmcGENAManager::GetInstance());
    NmcGENAManager::RemoveInstance();
    EXPECT_FALSE(NmcGENAManager::GetExistingInstance());
}

TEST_F(NmcGENAManagerTest, ListensOnTheGivenSocketAndReportsItsPort)
{
    unsigned short port = 0;
    const int sock = NmcMakeLoopbackSocket(&port);
    ASSERT_GE(sock, 0);
    NmcGENAManager* manager = NmcGENAManager::GetInstance();
    // The port reads 0 until Start succeeds and again after Stop, so 0 means not listening.
    EXPECT_EQ(0, manager->GetGENAServerPort());

    ASSERT_EQ(1, manager->Start(sock, port));
    EXPECT_EQ(port, manager->GetGENAServerPort());
    EXPECT_EQ(kNotFound, getFrom(port));
    EXPECT_EQ(0u, manager->GetNumberOfGENASubscribeInfo());
    EXPECT_EQ(0u, manager->GetNumberOfGENACallbackInfo());

    EXPECT_EQ(1, manager->Stop());
    EXPECT_EQ(0, manager->GetGENAServerPort());
    NmcLoopbackClient client;
    // The failed connection shows that Stop closed the listening socket itself, besides resetting
    // the reported port.
    EXPECT_FALSE(client.Connect(port));
}

TEST_F(NmcGENAManagerTest, MakesItsOwnSocketWithoutOne)
{
    NmcGENAManager* manager = NmcGENAManager::GetInstance();
    ASSERT_EQ(1, manager->Start(INVALID_SOCKET, 0));
    const unsigned short port = manager->GetGENAServerPort();
    // Start picks the port here, so the test checks a lower bound and not an exact value; the
    // request below shows that the reported port is the real one.
    EXPECT_GE(port, 51493);
    EXPECT_EQ(kNotFound, getFrom(port));
}

TEST_F(NmcGENAManagerTest, ASocketThatCannotListenFailsTheStartAndAnotherStartCanFollow)
{
    NmcWinsockUtil winsock;
    SOCKET udp = INVALID_SOCKET;
    unsigned short udpPort = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, winsock.MakeSocket(&udp, 0, &udpPort, 0, 1));

    NmcGENAManager* manager = NmcGENAManager::GetInstance();
    // This socket cannot be listened on: Start returns 0 and must leave the reported port at 0.
    EXPECT_EQ(0, manager->Start(udp, udpPort));
    EXPECT_EQ(0, manager->GetGENAServerPort());
    manager->Stop();

    unsigned short port = 0;
    const int sock = NmcMakeLoopbackSocket(&port);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(1, manager->Start(sock, port));
    EXPECT_EQ(kNotFound, getFrom(port));
}

TEST_F(NmcGENAManagerTest, MovesToANewSocketAfterStop)
{
    unsigned short first = 0;
    unsigned short second = 0;
    const int firstSocket = NmcMakeLoopbackSocket(&first);
    // Both sockets are open at once, so their ports differ and the final checks can tell the old
    // from the new.
    const int secondSocket = NmcMakeLoopbackSocket(&second);
    ASSERT_GE(firstSocket, 0);
    ASSERT_GE(secondSocket, 0);
    NmcGENAManager* manager = NmcGENAManager::GetInstance();
    ASSERT_EQ(1, manager->Start(firstSocket, first));
    manager->Stop();
    ASSERT_EQ(1, manager->Start(secondSocket, second));
    EXPECT_EQ(1, manager->ResubscribeAll());
    EXPECT_EQ(second, manager->GetGENAServerPort());
    EXPECT_EQ(kNotFound, getFrom(second));
    NmcLoopbackClient client;
    EXPECT_FALSE(client.Connect(first));
}

TEST_F(NmcGENAManagerTest, UnregisterAllLeavesEmptyTables)
{
    NmcGENAManager* manager = NmcGENAManager::GetInstance();
    // Called without Start, so it has to cope with a manager that never listened and has nothing
    // registered.
    manager->UnregisterAll();
    EXPECT_EQ(0u, manager->GetNumberOfGENASubscribeInfo());
    EXPECT_EQ(0u, manager->GetNumberOfGENACallbackInfo());
}

TEST(NmcGENACoreTest, StartAndStopTwiceLeaveNoThreadBehind)
{
    NmcGENACoreFixture fixture;
    // Counted after the fixture is built, so whatever threads it owns belong to the baseline and
    // not to the core.
    const int before = NmcCountThreads();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(1, fixture.Start());
        EXPECT_GT(NmcCountThreads(), before);
        EXPECT_EQ(1, NmcGENAManager::GetInstance()->Stop());
        EXPECT_EQ(0, NmcGENAManager::GetInstance()->GetGENAServerPort());
    }
    EXPECT_EQ(before, NmcSettledThreadCount(before));
}

// From inside an event callback, the shut-downs that wait for every callback only log.
struct SelfStopper {
    // Stored last, after milliseconds, so a test that sees 1 here also reads the final duration.
    std::atomic<int> returned{0};
    std::atomic<long long> milliseconds{-1};

    static void Callback(void* context, const nmcNotifiedVariable*, unsigned int, unsigned long)
    {
        SelfStopper* self = static_cast<SelfStopper*>(context);
        const auto start = std::chrono::steady_clock::now();
        NmcDeviceManager::RemoveInstance();
        NmcGENAManager::GetExistingInstance()->Stop();
        self->milliseconds.store(NmcMillisecondsSince(start));
        self->returned.store(1);
    }
};

TEST(NmcGENACoreTest, RemovalAndStopFromAnEventCallbackReturnAtOnce)
{
    NmcLogCapture log;
    NmcGENACoreFixture fixture;
    ASSERT_EQ(1, fixture.Start());
    NmcService service(L"uuid:device", kNmcFakeServiceId);
    SelfStopper stopper;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"*", &SelfStopper::Callback, &stopper));
    // The NOTIFY below names the SID the device grants, so the subscription request has to arrive
    // first.
    ASSERT_TRUE(NmcWaitUntil([&] { return fixture.Device().Requests("SUBSCRIBE").size() == 1; }));
    fixture.Device().SendNotify("uuid:sid-1", "0", NmcFakeGENADevice::PropertySet({{"Volume", "1"}}));
    ASSERT_TRUE(NmcWaitUntil([&] { return stopper.returned.load() == 1; }));
    // Waiting for the running callback from inside itself could never end; the bound shows that
    // neither call waited.
    EXPECT_LT(stopper.milliseconds.load(), 100);
    EXPECT_NE(std::string::npos, log.Text().find("NmcDeviceManager::RemoveInstance: called from"));
    EXPECT_NE(std::string::npos, log.Text().find("NmcGENAManager::Stop: called from an event callback"));
    // The core still runs.
    EXPECT_NE(0, NmcGENAManager::GetInstance()->GetGENAServerPort());
}

}  // namespace
