/*
 * Checks the single manager that decides how connections are routed. Its mode and its gateway and
 * proxy addresses are stored first; SetCurrentConnectionProperty then stamps a connection
 * according to them, and RoutingOf reads the stamp back as three flags. In normal mode a
 * connection goes direct; in mobile mode it goes through the gateway with SSL and, if one is set,
 * through the proxy. Leaving mobile mode, by SetMode or by removing the manager, logs out of the
 * session, which m_session stands in for and counts.
 */
#include <gtest/gtest.h>

#include "NmcGatewayConnectionManager.h"
#include "support/NmcRMAPStandIn.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcTCPConnection.h"

// Each test starts from a fresh manager and removes it again, as the device manager
// does at shut-down.
class NmcGatewayConnectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_manager = NmcGatewayConnectionManager::GetInstance(); }
    void TearDown() override { RemoveManager(); }

    static void RemoveManager() { NmcGatewayConnectionManager::RemoveInstance(); }

    // The flags start at -1, so one that a getter did not write cannot pass for 0 or 1.
    struct Routing {
        int gateway = -1;
        int ssl = -1;
        int proxy = -1;
    };
    static Routing RoutingOf(const NmcTCPConnection& connection)
    {
        Routing routing;
        connection.IsGatewayUsed(&routing.gateway);
        connection.IsSSL(&routing.ssl);
        connection.IsProxyUsed(&routing.proxy);
        return routing;
    }

    NmcRMAPStandIn m_session;
    NmcGatewayConnectionManager* m_manager = nullptr;
};

namespace {

TEST_F(NmcGatewayConnectionManagerTest, StartsInNormalModeWithoutGatewayOrProxy)
{
    EXPECT_EQ(NmcGatewayConnectionManager::GetInstance(), m_manager);
    int used = -1;
    EXPECT_EQ(m_manager->IsGatewayUsed(&used), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(used, 0);
    used = -1;
    EXPECT_EQ(m_manager->IsProxyUsed(&used), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(used, 0);
    // Old text in the output shows that an empty address is really written out and not just
    // skipped.
    NmcString address(L"stale");
    EXPECT_EQ(m_manager->GetGatewayAddress(&address), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(address.c_str(), L"");
    unsigned int timeout = 0;
    EXPECT_EQ(m_manager->GetGatewayConnectTimeout(&timeout), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(timeout, 10u);
    NmcGatewayConnectionManager::nmcMode mode = NmcGatewayConnectionManager::eMOBILE;
    EXPECT_EQ(m_manager->GetMode(&mode), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(mode, NmcGatewayConnectionManager::eNORMAL);
    ASSERT_NE(m_manager->GetControlConnection(), nullptr);
    EXPECT_EQ(m_manager->GetControlConnection(), m_manager->GetControlConnection());
}

TEST_F(NmcGatewayConnectionManagerTest, NullOutputsAreRefused)
{
    EXPECT_EQ(m_manager->GetGatewayAddress(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->GetProxyAddress(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->GetProxyUserID(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->GetProxyPassword(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->GetGatewayConnectTimeout(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->IsGatewayUsed(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->IsProxyUsed(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->GetMode(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(m_manager->SetCurrentConnectionProperty(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
}

TEST_F(NmcGatewayConnectionManagerTest, AnEmptyAddressMeansNone)
{
    // An empty string and a null pointer both clear an address that was set just before. The cast
    // gives the two list entries one type, which the loop's type deduction needs.
    for (const wchar_t* empty : {L"", static_cast<const wchar_t*>(nullptr)}) {
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayAddress(L"gw.example:443"));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayAddress(empty));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetProxyAddress(L"proxy:8080"));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetProxyAddress(empty));
        int used = -1;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->IsGatewayUsed(&used));
        EXPECT_EQ(used, 0);
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->IsProxyUsed(&used));
        EXPECT_EQ(used, 0);
        NmcString address(L"stale");
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetGatewayAddress(&address));
        EXPECT_STREQ(address.c_str(), L"");
        NmcTCPConnection connection;
        // SSL is switched on beforehand so that the stamp has something to clear: mobile mode
        // without a gateway address leaves the connection direct and without SSL.
        connection.SetSSL(1);
        EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetCurrentConnectionProperty(&connection));
        const Routing routing = RoutingOf(connection);
        EXPECT_EQ(routing.gateway, 0);
        EXPECT_EQ(routing.ssl, 0);
        EXPECT_EQ(routing.proxy, 0);
    }
}

TEST_F(NmcGatewayConnectionManagerTest, NormalModeKeepsConnectionsDirect)
{
    // Addresses are stored in normal mode too, but IsGatewayUsed and IsProxyUsed tell of use, not
    // storage, and so answer 0.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayAddress(L"gw.example:443"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetProxyAddress(L"proxy:8080"));
    int used = -1;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->IsGatewayUsed(&used));
    EXPECT_EQ(used, 0);
    used = -1;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->IsProxyUsed(&used));
    EXPECT_EQ(used, 0);
    NmcTCPConnection connection;
    // A connection set up for another proxy and for SSL has to lose both: the stamp replaces
    // earlier settings instead of adding to them.
    connection.SetProxyAddress(L"elsewhere:3128");
    connection.SetSSL(1);
    EXPECT_EQ(m_manager->SetCurrentConnectionProperty(&connection), NmcOpStatus::eSUCCESS);
    const Routing routing = RoutingOf(connection);
    EXPECT_EQ(routing.gateway, 0);
    EXPECT_EQ(routing.ssl, 0);
    EXPECT_EQ(routing.proxy, 0);
    // The stored addresses are still there for mobile mode.
    NmcString address;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetProxyAddress(&address));
    EXPECT_STREQ(address.c_str(), L"proxy:8080");
}

TEST_F(NmcGatewayConnectionManagerTest, MobileModeRoutesThroughGatewayAndProxy)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayAddress(L"gw.example:443"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetProxyAddress(L"proxy:8080"));
    EXPECT_EQ(m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE), NmcOpStatus::eSUCCESS);
    int used = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->IsGatewayUsed(&used));
    EXPECT_EQ(used, 1);
    used = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->IsProxyUsed(&used));
    EXPECT_EQ(used, 1);
    NmcTCPConnection connection;
    // The gateway brings SSL with it; nothing else here has switched it on.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetCurrentConnectionProperty(&connection));
    const Routing routing = RoutingOf(connection);
    EXPECT_EQ(routing.gateway, 1);
    EXPECT_EQ(routing.ssl, 1);
    EXPECT_EQ(routing.proxy, 1);
    // Stamping for normal mode clears it all again, whatever the mode.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetNormalConnectionProperty(&connection));
    const Routing cleared = RoutingOf(connection);
    EXPECT_EQ(cleared.gateway, 0);
    EXPECT_EQ(cleared.ssl, 0);
    EXPECT_EQ(cleared.proxy, 0);
}

TEST_F(NmcGatewayConnectionManagerTest, AGatewayWithoutProxyIsReachedDirectly)
{
    // The mode is still normal here: SetMobileConnectionProperty stamps for mobile mode regardless
    // of it, while SetCurrentConnectionProperty goes by it. With no proxy stored, the stamp also
    // removes the one the connection had.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayAddress(L"gw.example:443"));
    NmcTCPConnection connection;
    connection.SetProxyAddress(L"elsewhere:3128");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMobileConnectionProperty(&connection));
    const Routing routing = RoutingOf(connection);
    EXPECT_EQ(routing.gateway, 1);
    EXPECT_EQ(routing.ssl, 1);
    EXPECT_EQ(routing.proxy, 0);
}

TEST_F(NmcGatewayConnectionManagerTest, KeepsTheProxyCredentialsForTheApplication)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetProxyUserID(L"user"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetProxyPassword(L"secret"));
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetProxyPassword(&value));
    EXPECT_STREQ(value.c_str(), L"secret");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetProxyUserID(&value));
    EXPECT_STREQ(value.c_str(), L"user");
    // Null clears the password, which then reads back as an empty string.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetProxyPassword(nullptr));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetProxyPassword(&value));
    EXPECT_STREQ(value.c_str(), L"");
}

TEST_F(NmcGatewayConnectionManagerTest, TellsWhichDevicesFitTheMode)
{
    // A device fits by its location: local in normal mode, remote in mobile mode, and not the
    // other way round.
    EXPECT_EQ(m_manager->IsConsistent(eLOCATION_LOCAL), 1);
    EXPECT_EQ(m_manager->IsConsistent(eLOCATION_REMOTE), 0);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE));
    EXPECT_EQ(m_manager->IsConsistent(eLOCATION_LOCAL), 0);
    EXPECT_EQ(m_manager->IsConsistent(eLOCATION_REMOTE), 1);
}

TEST_F(NmcGatewayConnectionManagerTest, LeavingMobileModeLogsOutOnce)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE));
    // Setting the mode it already has is no change, so it causes no logout.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE));
    EXPECT_EQ(m_session.logouts, 0);
    // From here on the logout fails, yet the mode change succeeds: a session that cannot be closed
    // does not hold the manager in mobile mode.
    m_session.logoutResult = NmcOpStatus::eERR_RMAP_LOGOUT_FAILED;
    EXPECT_EQ(m_manager->SetMode(NmcGatewayConnectionManager::eNORMAL), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_session.logouts, 1);
    // The failed logout is not tried again, because the manager has already left mobile mode.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMode(NmcGatewayConnectionManager::eNORMAL));
    EXPECT_EQ(m_session.logouts, 1);
}

TEST_F(NmcGatewayConnectionManagerTest, StoresAnyModeValueButActsOnlyOnTheTwoItKnows)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayAddress(L"gw.example:443"));
    // Five is neither mode. Going to it from mobile mode still logs out, since what counts is
    // leaving eMOBILE, not arriving at eNORMAL.
    const NmcGatewayConnectionManager::nmcMode five = static_cast<NmcGatewayConnectionManager::nmcMode>(5);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE));
    EXPECT_EQ(m_manager->SetMode(five), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_session.logouts, 1);
    NmcGatewayConnectionManager::nmcMode mode = NmcGatewayConnectionManager::eNORMAL;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetMode(&mode));
    EXPECT_EQ(mode, five);
    EXPECT_EQ(m_manager->IsConsistent(eLOCATION_LOCAL), 0);
    EXPECT_EQ(m_manager->IsConsistent(eLOCATION_REMOTE), 0);
    // The call succeeds but leaves the output as it was, so a caller that may meet another mode
    // must give its variable a value first.
    int used = 7;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->IsGatewayUsed(&used));
    EXPECT_EQ(used, 7);
    NmcTCPConnection connection;
    // The stamp likewise changes nothing: SSL stays on as set here, and the gateway flag keeps the
    // 0 of a new connection.
    connection.SetSSL(1);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetCurrentConnectionProperty(&connection));
    const Routing routing = RoutingOf(connection);
    EXPECT_EQ(routing.ssl, 1);
    EXPECT_EQ(routing.gateway, 0);
}

TEST_F(NmcGatewayConnectionManagerTest, RemovalInMobileModeLogsOutAndANewManagerStartsAfresh)
{
    // Neither the timeout of 3 nor mobile mode may survive the removal; the new manager is back at
    // 10 and eNORMAL.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayAddress(L"gw.example:443"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetGatewayConnectTimeout(3));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE));
    RemoveManager();
    EXPECT_EQ(m_session.logouts, 1);
    m_manager = NmcGatewayConnectionManager::GetInstance();
    NmcGatewayConnectionManager::nmcMode mode = NmcGatewayConnectionManager::eMOBILE;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetMode(&mode));
    EXPECT_EQ(mode, NmcGatewayConnectionManager::eNORMAL);
    unsigned int timeout = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_manager->GetGatewayConnectTimeout(&timeout));
    EXPECT_EQ(timeout, 10u);
    // This manager is in normal mode, so removing it adds no logout and the count stays at 1.
    // TearDown then asks for removal once more with no manager there.
    RemoveManager();
    EXPECT_EQ(m_session.logouts, 1);
}

TEST_F(NmcGatewayConnectionManagerTest, NamesACAFileForEveryTLSConnection)
{
    NmcTempDir dir;
    // The file exists but holds no certificate, so the refusal comes from its content and not from
    // a missing file.
    dir.WriteFile("junk.pem", "no certificate here");
    EXPECT_EQ(m_manager->SetCAFile((std::wstring(dir.Path().begin(), dir.Path().end()) + L"/junk.pem").c_str()),
              NmcOpStatus::eERR_INVALID_PARAM);
    // Null is accepted where a bad file is not, so a caller can name no file at all.
    EXPECT_EQ(m_manager->SetCAFile(nullptr), NmcOpStatus::eSUCCESS);
}

}  // namespace
