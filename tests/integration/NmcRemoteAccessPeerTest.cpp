/*
 * Drives the library's remote mode through a fake gateway, first directly and then through a
 * tinyproxy child process. The fixture gives the gateway its device list before the library
 * starts, then switches the connection manager to mobile mode, so a remote search logs in, gets
 * the list and reaches the listed devices through the gateway. Tests judge the outcome from the
 * library's status and from what the gateway counted. The manager and the connection manager are
 * shared instances, so the proxy address is cleared again at the end of the tests that set it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcRootDevice.h"
#include "NmcSOAPSender.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeGateway.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcSOAPTestSupport.h"
#include "support/NmcTestSupport.h"

// Remote access end to end in the peer rig: a fake gateway in the client namespace
// lists the rig's minidlna and gmediarender as the devices behind it and relays the
// library's requests to them. Run through "peer-rig.sh exec".
namespace {

// The upper limit for one remote search, login and device descriptions included.
const unsigned int kWaitMilliseconds = 20000;

// The search response a device of the rig would send, as the gateway lists it.
std::string SearchResponse(const char* peer)
{
    // The peer's name selects the variables: "MINIDLNA" reads RIG_MINIDLNA_DESC and
    // RIG_MINIDLNA_UUID. Each response ends with an empty line, so several can be joined into one
    // list.
    const std::string prefix = std::string("RIG_") + peer;
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + NmcEnvironment((prefix + "_DESC").c_str())
           + "\r\nSERVER: Linux/6.1 UPnP/1.0 rig/1.0\r\nST: upnp:rootdevice\r\nUSN: uuid:"
           + NmcEnvironment((prefix + "_UUID").c_str()) + "::upnp:rootdevice\r\n\r\n";
}

// Gives the same uuid that SearchResponse puts into the USN, so a listed device can be looked up
// by it.
std::wstring UDN(const char* peer)
{
    return NmcWide("uuid:" + NmcEnvironment((std::string("RIG_") + peer + "_UUID").c_str()));
}

// tinyproxy on loopback with a configuration of the test's own; it allows CONNECT to
// the one port given.
class NmcTinyproxy {
public:
    explicit NmcTinyproxy(unsigned short connectPort) : m_pid(-1)
    {
        // The port has to be known before the configuration is written. The process id spreads
        // parallel runs over 20000 to 39999: id 45123 gives 20000 + 5123 = 25123.
        m_port = 20000 + static_cast<unsigned short>(getpid() % 20000);
        m_dir.WriteFile("tinyproxy.conf", "Port " + std::to_string(m_port) + "\nListen 127.0.0.1\nTimeout 30\n"
                                              "MaxClients 10\nAllow 127.0.0.1\nConnectPort "
                                              + std::to_string(connectPort) + "\nLogLevel Warning\nLogFile \""
                                              + m_dir.Path() + "/tinyproxy.log\"\nPidFile \"" + m_dir.Path()
                                              + "/tinyproxy.pid\"\n");
        m_pid = fork();
        if (m_pid == 0) {
            // With -d tinyproxy stays in the foreground, so m_pid remains the proxy's own process
            // and the destructor's signal reaches it.
            execlp("tinyproxy", "tinyproxy", "-d", "-c", (m_dir.Path() + "/tinyproxy.conf").c_str(),
                   static_cast<char*>(nullptr));
            // Reached only if tinyproxy could not be started. _exit ends the child without running
            // the test program's exit handlers; the parent notices when WaitReady times out.
            _exit(127);
        }
    }
    ~NmcTinyproxy()
    {
        // The check matters because kill with -1, the value after a failed fork, would signal
        // every process it may.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Waiting reaps the child and makes sure it has finished with its files before m_dir
            // is destroyed, which happens after this body.
            waitpid(m_pid, nullptr, 0);
        }
    }
    // True once it accepts connections.
    bool WaitReady()
    {
        // The proxy opens its port some time after the fork, so connecting is tried every 20 ms
        // for up to 5 seconds.
        return NmcWaitUntil(
            [this] {
                NmcLoopbackClient client;
                return client.Connect(m_port);
            },
            5000, 20);
    }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    NmcTempDir m_dir;
    unsigned short m_port;
    pid_t m_pid;
};

class NmcRemoteAccessPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = NmcMissingRigVariable();
        if (!missing.empty())
            GTEST_SKIP() << "needs peer-rig.sh exec with both peers (no " << missing << ")";
        // The gateway has to be there before Initialize, and its list before the first search.
        m_mobile.reset(new NmcMobileModeGateway());
        m_mobile->Gateway().SetDeviceList(SearchResponse("MINIDLNA") + SearchResponse("GMEDIARENDER"));
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        // Initialize starts in normal mode; the gateway address stays.
        NmcMobileModeGateway::UseGateway(m_mobile->Gateway().HostPort());
        // Always eSUCCESS.
        (void)NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eMOBILE);
    }

    void TearDown() override
    {
        // The manager goes first, while the gateway it talks to still exists. After a skip
        // m_mobile is null and the reset does nothing.
        NmcDeviceManager::RemoveInstance();
        m_mobile.reset();
    }

    // Turns the asynchronous search into a blocking call. It returns the start's own status if
    // that fails, otherwise the status carried by the completion callback, and eERR_UNDEFINED if
    // no callback comes in time.
    NmcOpStatus::nmcStatus SearchRemote()
    {
        const NmcOpStatus::nmcStatus status = NmcDeviceManager::GetInstance()->AsyncGetDeviceList(
            &NmcCallbackRecorder::Callback, &m_recorder, NmcDeviceManager::eSEARCH_REMOTE);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        if (!m_recorder.WaitForCount(eCALLBACK_REMOTE_SEARCH_COMPLETE, 1, kWaitMilliseconds))
            return NmcOpStatus::eERR_UNDEFINED;
        // The recorder also holds other messages, so the completion is picked out. The first one
        // is taken, which is right while a test searches once.
        for (const NmcCallbackRecorder::Record& record : m_recorder.Records()) {
            if (record.message == eCALLBACK_REMOTE_SEARCH_COMPLETE)
                return record.status;
        }
        return NmcOpStatus::eERR_UNDEFINED;
    }

    // Lists the direct children of object 0, the root; a RequestedCount of 0 asks for all of them.
    NmcOpStatus::nmcStatus BrowseRoot(NmcSOAPActionResponse& response)
    {
        return NmcSendRigAction("RIG_MINIDLNA_UUID", L"urn:upnp-org:serviceId:ContentDirectory", L"Browse",
                    {{L"ObjectID", L"0"}, {L"BrowseFlag", L"BrowseDirectChildren"}, {L"Filter", L"*"},
                     {L"StartingIndex", L"0"}, {L"RequestedCount", L"0"}, {L"SortCriteria", L""}},
                    response);
    }

    // Requests the gateway relayed (those that were no RMAP message).
    int Relayed()
    {
        int count = 0;
        // A request that does not parse as an RMAP message counts as relayed, so logins and list
        // requests are left out.
        for (const NmcTestCMTPRequest& request : m_mobile->Gateway().Peer().Requests())
            count += request.wellFormed ? 0 : 1;
        return count;
    }

    // Its address is given to the manager and to each search, so it must outlive the manager that
    // TearDown removes.
    NmcCallbackRecorder m_recorder;
    std::unique_ptr<NmcMobileModeGateway> m_mobile;
};

TEST_F(NmcRemoteAccessPeerTest, TheDevicesBehindTheGatewayAreFoundAndControlled)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, SearchRemote());
    for (const char* peer : {"MINIDLNA", "GMEDIARENDER"}) {
        NmcRootDevice device;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcDeviceManager::GetInstance()->GetRootDeviceByID(UDN(peer).c_str(), &device))
            << peer;
        // Starts as local, so the check passes only if the call writes remote.
        NmcDeviceLocationType type = eLOCATION_LOCAL;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, device.GetLocationType(&type));
        EXPECT_EQ(eLOCATION_REMOTE, type) << peer;
    }
    // Kept as a base so that the later count covers just the two actions. The search itself needs
    // at least one relayed request for each of the two devices.
    const int relayedByTheSearch = Relayed();
    EXPECT_GE(relayedByTheSearch, 2);

    NmcSOAPActionResponse browse;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, BrowseRoot(browse));
    EXPECT_EQ(L"4", NmcSOAPArgument(browse, L"TotalMatches"));
    NmcSOAPActionResponse volume;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcSendRigAction("RIG_GMEDIARENDER_UUID", L"urn:upnp-org:serviceId:RenderingControl", L"GetVolume",
                                          {{L"InstanceID", L"0"}, {L"Channel", L"Master"}}, volume));
    EXPECT_EQ(L"200", volume.GetResponseCode());
    // Only the presence of the argument is checked, as the renderer's volume may be any value.
    EXPECT_NE(L"<absent>", NmcSOAPArgument(volume, L"CurrentVolume"));
    // One request for Browse and one for GetVolume; a retry or a repeated description fetch would
    // raise the count.
    EXPECT_EQ(relayedByTheSearch + 2, Relayed());
    // One login served everything.
    EXPECT_EQ(1, m_mobile->Gateway().Count("Login2"));

    (void)NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eNORMAL);  // always eSUCCESS
    // Leaving mobile mode is what logs out, so the gateway has seen exactly one Logout by now.
    EXPECT_EQ(1, m_mobile->Gateway().Count("Logout"));
}

TEST_F(NmcRemoteAccessPeerTest, ARefusedLoginEndsTheSearchWithItsStatus)
{
    // The answer is well formed and carries 200, so the refusal comes from the library itself: it
    // checks ServerAuth and finds a value that does not fit.
    m_mobile->Gateway().Peer().On("RMAP", "Login1", [](const NmcTestCMTPRequest&) {
        return NmcFakeCMTPPeer::Answer("RMAP", "1.0", "200", "Login1",
                                       {{"ServerAuth", std::string(32, 'f')}, {"Nonce", std::string(32, 'f')}});
    });
    EXPECT_EQ(NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG, SearchRemote());
    // A failed login must still complete the search, and just once, or an application would wait
    // forever or handle the end twice.
    EXPECT_EQ(1u, m_recorder.Count(eCALLBACK_REMOTE_SEARCH_COMPLETE));
    // The search stops at the login, before the device list is asked for.
    EXPECT_EQ(0, m_mobile->Gateway().Count("GetDeviceList"));
    NmcRootDevice device;
    EXPECT_NE(NmcOpStatus::eSUCCESS,
              NmcDeviceManager::GetInstance()->GetRootDeviceByID(UDN("MINIDLNA").c_str(), &device));
}

TEST_F(NmcRemoteAccessPeerTest, ThroughTinyproxysTunnel)
{
    const std::string gateway = m_mobile->Gateway().HostPort();
    // The proxy must allow CONNECT to the gateway's own port, which is the number after the last
    // colon: "host:40123" gives 40123.
    NmcTinyproxy proxy(static_cast<unsigned short>(std::stoi(gateway.substr(gateway.rfind(':') + 1))));
    ASSERT_TRUE(proxy.WaitReady()) << "tinyproxy did not start";
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    (void)manager->SetProxyAddress(NmcWide(proxy.HostPort()).c_str());  // always eSUCCESS
    // The proxy address is set only once the proxy accepts connections, so a failure here is not a
    // matter of its start-up.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, SearchRemote());
    NmcSOAPActionResponse browse;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, BrowseRoot(browse));
    EXPECT_EQ(L"4", NmcSOAPArgument(browse, L"TotalMatches"));
    (void)manager->SetProxyAddress(nullptr);  // always eSUCCESS
}

TEST_F(NmcRemoteAccessPeerTest, AProxyThatRefusesTheTunnelGivesTheProxyStatus)
{
    // The proxy allows CONNECT to another port only.
    NmcTinyproxy proxy(9);
    ASSERT_TRUE(proxy.WaitReady()) << "tinyproxy did not start";
    // Always eSUCCESS.
    (void)NmcGatewayConnectionManager::GetInstance()->SetProxyAddress(NmcWide(proxy.HostPort()).c_str());
    // tinyproxy refuses a CONNECT to a port it does not allow with 403.
    EXPECT_EQ(NmcOpStatus::eERR_CONNECTION_TO_GATEWAY_IS_NOT_ALLOWED, SearchRemote());
    (void)NmcGatewayConnectionManager::GetInstance()->SetProxyAddress(nullptr);  // always eSUCCESS
    // No connection reached the gateway, so the library did not fall back to connecting directly
    // when the proxy refused.
    EXPECT_EQ(0, m_mobile->Gateway().Peer().Connections());
}

}  // namespace
