#include <gtest/gtest.h>

#include <string>

#include "support/NmcRMAPStandIn.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcRMAPSession.h"

namespace {

TEST(NmcRMAPSessionTest, UntilRemoteAccessExistsEveryExchangeFails)
{
    NmcRMAPSession* session = NmcRMAPSession::GetInstance();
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
    NmcRMAPSession* before = NmcRMAPSession::GetInstance();
    {
        NmcRMAPStandIn standIn;
        standIn.deviceList = "HTTP/1.1 200 OK\r\n\r\n";
        EXPECT_EQ(NmcRMAPSession::GetInstance(), &standIn);
        std::string list;
        EXPECT_EQ(NmcRMAPSession::GetInstance()->GetDeviceList(&list), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(list, standIn.deviceList);
    }
    EXPECT_EQ(NmcRMAPSession::GetInstance(), before);
    NmcRMAPSession::RemoveInstance();
}

}  // namespace
