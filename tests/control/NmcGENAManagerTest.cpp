#include <gtest/gtest.h>

#include <sys/socket.h>

#include "NmcWinsockUtil.h"
#include "control/NmcGENAManager.h"
#include "support/NmcLoopbackClient.h"

namespace {

const char kNotFound[] = "HTTP/1.1 404 File Not Found\r\nContent-Length: 14\r\n\r\nFile Not Found";

class NmcGENAManagerTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(0, manager->GetGENAServerPort());

    ASSERT_EQ(1, manager->Start(sock, port));
    EXPECT_EQ(port, manager->GetGENAServerPort());
    EXPECT_EQ(kNotFound, getFrom(port));
    EXPECT_EQ(0u, manager->GetNumberOfGENASubscribeInfo());
    EXPECT_EQ(0u, manager->GetNumberOfGENACallbackInfo());

    EXPECT_EQ(1, manager->Stop());
    EXPECT_EQ(0, manager->GetGENAServerPort());
    NmcLoopbackClient client;
    EXPECT_FALSE(client.Connect(port));
}

TEST_F(NmcGENAManagerTest, MakesItsOwnSocketWithoutOne)
{
    NmcGENAManager* manager = NmcGENAManager::GetInstance();
    ASSERT_EQ(1, manager->Start(INVALID_SOCKET, 0));
    const unsigned short port = manager->GetGENAServerPort();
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
    manager->UnregisterAll();
    EXPECT_EQ(0u, manager->GetNumberOfGENASubscribeInfo());
    EXPECT_EQ(0u, manager->GetNumberOfGENACallbackInfo());
}

}  // namespace
