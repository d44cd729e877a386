/*
 * Drives MakeRootDevice against a loopback HTTP server that serves one root description, so
 * fetching, parsing and the UDN check run without a real device. The fixture holds the server, the
 * location and the root device to be filled; each test sets the initialized flag itself and then
 * calls Make. The destructor removes both singletons, so neither the flag nor a table entry
 * reaches the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcDeviceDescription.h"
#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcRootDeviceTable.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcSSDPTestSupport.h"

namespace {

const char kUDN[] = "uuid:4d696e69-444c-4e41-9000-000000000001";

// Building a root device from a description that a loopback server serves.
class NmcMakeRootDeviceTest : public ::testing::Test {
protected:
    NmcMakeRootDeviceTest() : m_root(new NmcRootDevice())
    {
        m_server.Serve("/desc.xml", NmcRootDescription(kUDN));
        m_location.Set(m_server.URL("/desc.xml").c_str(), 1);
    }
    ~NmcMakeRootDeviceTest() override
    {
        NmcRootDeviceTable::RemoveInstance();
        NmcDeviceManagerImpl::RemoveInstance();
    }

    NmcOpStatus::nmcStatus Make(const wchar_t* expectedUDN, double responseTime = 0.0)
    {
        return NmcDeviceManagerImpl::GetInstance()->MakeRootDevice(m_location, eLOCATION_LOCAL, expectedUDN,
                                                                   responseTime, m_root);
    }

    NmcTestHTTPServer m_server;
    NmcURL m_location;
    boost::shared_ptr<NmcRootDevice> m_root;
};

TEST_F(NmcMakeRootDeviceTest, BeforeInitializeNothingIsFetched)
{
    NmcDeviceManagerImplTest::SetInitialized(0);
    EXPECT_EQ(NmcOpStatus::eERR_DM_NOT_INITIALIZED, Make(nullptr));
    EXPECT_EQ(0, m_server.FetchCount("/desc.xml"));
}

TEST_F(NmcMakeRootDeviceTest, BuildsTheDeviceWithItsResponseTimeAndLeavesTheTableAlone)
{
    NmcDeviceManagerImplTest::SetInitialized(1);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Make(NmcWide(kUDN).c_str(), 312.5));
    NmcDeviceDescription root;
    NmcString udn;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, m_root->GetRootDeviceDescription(&root));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, root.GetUDN(&udn));
    EXPECT_EQ(0, udn.compare(NmcWide(kUDN).c_str()));
    double responseTime = 0.0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, m_root->GetSSDPResponseTime(&responseTime));
    EXPECT_DOUBLE_EQ(312.5, responseTime);
    // Building a device does not register it: the result is only in m_root, and adding it to the
    // table is a separate step.
    EXPECT_EQ(0u, NmcRootDeviceTable::GetInstance()->GetCount());

    // Without an expected UDN any root UDN is taken.
    m_root.reset(new NmcRootDevice());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Make(nullptr));
}

TEST_F(NmcMakeRootDeviceTest, FailuresAreTheLoadersStatus)
{
    NmcDeviceManagerImplTest::SetInitialized(1);
    // The description itself is served, so this status comes from comparing its UDN with the
    // expected one.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_UUID, Make(L"uuid:someone-else"));
    m_location.Set(m_server.URL("/missing.xml").c_str(), 1);
    EXPECT_EQ(NmcOpStatus::eERR_HTTP_STATUS_IS_NOT_200, Make(nullptr));
    // The location still names the missing document, so the null status also shows that an empty
    // target takes precedence over the HTTP error.
    m_root.reset();
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, Make(nullptr));
}

}  // namespace
