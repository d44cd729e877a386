#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "NmcICFSetting.h"
#include "NmcRootDevice.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcSSDPTestSupport.h"
#include "transport/NmcICFPortThread.h"

namespace {

std::string Rig(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The SSDP engine in the peer rig's client namespace, beside minidlna and
// gmediarender.
class NmcSSDPPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Rig("RIG_CLIENT_IP").empty())
            GTEST_SKIP() << "needs peer-rig.sh exec";
        NmcICFSetting::GetInstance()->Disable();
        NmcDeviceManagerImplTest::SetInitialized(1);
        ASSERT_EQ(1, NmcSSDPManager::GetInstance()->Start(INVALID_SOCKET, 0));
    }

    void TearDown() override
    {
        NmcSSDPManager::RemoveInstance();
        NmcRootDeviceTable::RemoveInstance();
        NmcIgnoredLocationList::RemoveInstance();
        NmcDeviceManagerImpl::RemoveInstance();
        NmcICFPortThread::RemoveInstance();
    }

    static boost::shared_ptr<NmcRootDevice> WaitForDevice(const std::string& uuid, unsigned int milliseconds)
    {
        const std::wstring udn = NmcWide("uuid:" + uuid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        boost::shared_ptr<NmcRootDevice> root;
        while (!NmcRootDeviceTable::GetInstance()->GetRootDeviceByUDN(udn.c_str(), root) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return root;
    }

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
    const boost::shared_ptr<NmcRootDevice> server = WaitForDevice(Rig("RIG_MINIDLNA_UUID"), 5000);
    const boost::shared_ptr<NmcRootDevice> renderer = WaitForDevice(Rig("RIG_GMEDIARENDER_UUID"), 5000);
    ASSERT_TRUE(server) << "minidlna did not answer";
    ASSERT_TRUE(renderer) << "gmediarender did not answer";
    EXPECT_EQ(Rig("RIG_MINIDLNA_NAME"), FriendlyName(server));
    EXPECT_EQ(Rig("RIG_GMEDIARENDER_NAME"), FriendlyName(renderer));
    unsigned int count = 0;
    server->GetNumberOfMediaServer(&count);
    EXPECT_EQ(1u, count);
    renderer->GetNumberOfMediaRenderer(&count);
    EXPECT_EQ(1u, count);
    NmcURL location;
    renderer->GetLocation(&location);
    EXPECT_EQ(0, location.GetValue().compare(NmcWide(Rig("RIG_GMEDIARENDER_DESC")).c_str()));
}

TEST_F(NmcSSDPPeerTest, TheRenderersAnnouncementAddsItWithoutASearch)
{
    // gmediarender announces itself every 20 s.
    EXPECT_TRUE(WaitForDevice(Rig("RIG_GMEDIARENDER_UUID"), 25000)) << "no announcement of gmediarender was heard";
}

}  // namespace
