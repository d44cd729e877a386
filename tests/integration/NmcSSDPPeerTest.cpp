/*
 * Runs the SSDP engine against two real peers, minidlna and gmediarender, and checks what reaches
 * the root device table. Each test starts the SSDP manager, then polls the table by UDN until the
 * device is there or the time is up. The expected UUIDs, names and description address come from
 * RIG_ environment variables. The engine lives in singletons, so each test ends by removing them
 * and the next one starts with an empty table.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcICFSetting.h"
#include "NmcRootDevice.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcICFPortThread.h"

namespace {

// The SSDP engine in the peer rig's client namespace, beside minidlna and
// gmediarender.
class NmcSSDPPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, but gtest still calls
        // TearDown.
        if (NmcEnvironment("RIG_CLIENT_IP").empty())
            GTEST_SKIP() << "needs peer-rig.sh exec";
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Disable());
        NmcDeviceManagerImplTest::SetInitialized(1);
        ASSERT_EQ(1, NmcSSDPManager::GetInstance()->Start(INVALID_SOCKET, 0));
    }

    void TearDown() override
    {
        // These calls also run after a skip or a failed Start, so they may not rely on a running
        // engine.
        NmcSSDPManager::RemoveInstance();
        NmcRootDeviceTable::RemoveInstance();
        NmcIgnoredLocationList::RemoveInstance();
        NmcDeviceManagerImpl::RemoveInstance();
        NmcICFPortThread::RemoveInstance();
    }

    // Polls because the device turns up in the table some time after the search or announcement.
    // The result of the wait is dropped: callers recognise a timeout by the empty pointer, so they
    // must test it before use.
    static boost::shared_ptr<NmcRootDevice> WaitForDevice(const std::string& uuid, int milliseconds)
    {
        const std::wstring udn = NmcWide("uuid:" + uuid);
        boost::shared_ptr<NmcRootDevice> root;
        NmcWaitUntil([&] { return NmcRootDeviceTable::GetInstance()->GetRootDeviceByUDN(udn.c_str(), root) != 0; },
                     milliseconds, 20);
        return root;
    }

    // Gives the name as UTF-8 (code page 65001) to match the environment's narrow strings. An
    // empty root or a failed call gives an empty string, which then fails the caller's comparison
    // with the expected name.
    static std::string FriendlyName(const boost::shared_ptr<NmcRootDevice>& root)
    {
        NmcDeviceDescription device;
        NmcString name;
        std::string text;
        if (root && root->GetRootDeviceDescription(&device) == NmcOpStatus::eSUCCESS &&
            device.GetFriendlyName(&name) == NmcOpStatus::eSUCCESS)
            m_gStringUtil.ConvertFromUNICODE(65001, text, name.c_str());
        return text;
    }
};

TEST_F(NmcSSDPPeerTest, ASearchFindsTheMediaServerAndTheRenderer)
{
    NmcSSDPManager::GetInstance()->Search(1, 0);
    const boost::shared_ptr<NmcRootDevice> server = WaitForDevice(NmcEnvironment("RIG_MINIDLNA_UUID"), 5000);
    // One search serves both waits: a renderer that answers while the server is still awaited is
    // already in the table here.
    const boost::shared_ptr<NmcRootDevice> renderer = WaitForDevice(NmcEnvironment("RIG_GMEDIARENDER_UUID"), 5000);
    ASSERT_TRUE(server) << "minidlna did not answer";
    ASSERT_TRUE(renderer) << "gmediarender did not answer";
    EXPECT_EQ(NmcEnvironment("RIG_MINIDLNA_NAME"), FriendlyName(server));
    EXPECT_EQ(NmcEnvironment("RIG_GMEDIARENDER_NAME"), FriendlyName(renderer));
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, server->GetNumberOfMediaServer(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, renderer->GetNumberOfMediaRenderer(&count));
    EXPECT_EQ(1u, count);
    NmcURL location;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, renderer->GetLocation(&location));
    EXPECT_EQ(0, location.GetValue().compare(NmcWide(NmcEnvironment("RIG_GMEDIARENDER_DESC")).c_str()));
}

// The wait of 25 s is longer than the 20 s period, so at least one announcement should fall within
// it whenever the test starts.
TEST_F(NmcSSDPPeerTest, TheRenderersAnnouncementAddsItWithoutASearch)
{
    // gmediarender announces itself every 20 s.
    EXPECT_TRUE(WaitForDevice(NmcEnvironment("RIG_GMEDIARENDER_UUID"), 25000))
        << "no announcement of gmediarender was heard";
}

}  // namespace
