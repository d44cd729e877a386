#include <gtest/gtest.h>

#include <string>

#include "support/NmcRMAPStandIn.h"
#include "support/NmcScopedReplacement.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcRMAPSession.h"

namespace {

TEST(NmcRMAPSessionTest, UntilRemoteAccessExistsEveryExchangeFails)
{
    const boost::shared_ptr<NmcRMAPSession> session = NmcRMAPSession::GetInstance();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(NmcRMAPSession::GetInstance(), session);
    NmcTCPConnection connection;
    unsigned int statistics[NmcTCPConnection::kStatisticsWords] = {};
    std::string list = "unchanged";
    EXPECT_EQ(session->HasKeys(), 0);
    EXPECT_EQ(session->RequestMachineID(&connection, &statistics[6]), NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED);
    EXPECT_EQ(session->Login(&connection, &statistics[8]), NmcOpStatus::eERR_RMAP_LOGIN1_FAILED);
    EXPECT_EQ(session->Logout(), NmcOpStatus::eERR_RMAP_LOGOUT_FAILED);
    EXPECT_EQ(session->GetDeviceList(&list), NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED);
    EXPECT_EQ(list, "unchanged");
    NmcRMAPSession::RemoveInstance();
    NmcRMAPSession::RemoveInstance();
}

TEST(NmcRMAPSessionTest, AStandInTakesTheSessionsPlaceForItsLifetime)
{
    const boost::shared_ptr<NmcRMAPSession> before = NmcRMAPSession::GetInstance();
    {
        NmcScopedReplacement<NmcRMAPSession, NmcRMAPStandIn> standIn;
        standIn->deviceList = "HTTP/1.1 200 OK\r\n\r\n";
        EXPECT_EQ(NmcRMAPSession::GetInstance(), standIn.Get());
        std::string list;
        EXPECT_EQ(NmcRMAPSession::GetInstance()->GetDeviceList(&list), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(list, standIn->deviceList);
    }
    EXPECT_EQ(NmcRMAPSession::GetInstance(), before);
    NmcRMAPSession::RemoveInstance();
}

TEST(NmcRMAPSessionTest, TheGatewayLoginLeadsToTheSessionInUseAtEachCall)
{
    NmcRMAPGatewayLogin login;
    NmcTCPConnection connection;
    unsigned int statistics[NmcTCPConnection::kStatisticsWords] = {};
    EXPECT_EQ(login.HasKeys(), 0);
    EXPECT_EQ(login.Login(&connection, &statistics[8]), NmcOpStatus::eERR_RMAP_LOGIN1_FAILED);
    NmcScopedReplacement<NmcRMAPSession, NmcRMAPStandIn> standIn;
    standIn->hasKeys = 1;
    standIn->machineIDResult = NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG;
    EXPECT_EQ(login.HasKeys(), 1);
    EXPECT_EQ(login.RequestMachineID(&connection, &statistics[6]), NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG);
    EXPECT_EQ(standIn->lastMachineIDStatistics, &statistics[6]);
    EXPECT_EQ(login.Login(&connection, &statistics[8]), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(standIn->lastLoginStatistics, &statistics[8]);
    EXPECT_EQ(standIn->logins, 1);
}

}  // namespace
