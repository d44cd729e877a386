/*
 * Runs the description loader against the peer rig's live UPnP devices and compares the result
 * with values the rig supplies in environment variables. Load puts a fresh root device in m_root
 * and fills it from a LOCATION; LoadPeer wraps it, checks the fields common to both peers and
 * returns the root's description. Each test then looks at one kind of service and ends with
 * ExpectHardwareAddress, which reads m_root and so must follow a load.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <string>

#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcTestSupport.h"

namespace {

// Loads the live description of one of the rig's peers from its LOCATION.
class NmcDescriptionLoaderPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (NmcEnvironment("RIG_CLIENT_IP").empty())
            GTEST_SKIP() << "needs the peer rig: run through peer-rig.sh exec";
    }

    NmcOpStatus::nmcStatus Load(const std::string& location, const std::string& uuid)
    {
        // A new root device for each load, so nothing kept from an earlier one can satisfy the
        // later checks.
        m_root = boost::make_shared<NmcRootDevice>();
        NmcURL url;
        url.Set(location.c_str(), 1);
        const std::wstring udn = NmcWide("uuid:" + uuid);
        return NmcDescriptionLoader().Load(&url, eLOCATION_LOCAL, udn.c_str(), m_root);
    }

    // Loads the peer whose rig variables begin with the prefix, expecting its UDN,
    // and checks its friendly name and the local address kept for events.
    NmcDeviceDescription LoadPeer(const std::string& prefix)
    {
        NmcDeviceDescription device;
        // Expectations rather than assertions, because gtest's fatal ones compile only in
        // functions returning void; after a failed load the checks below still run.
        EXPECT_EQ(Load(NmcEnvironment((prefix + "_DESC").c_str()), NmcEnvironment((prefix + "_UUID").c_str())),
                  NmcOpStatus::eSUCCESS);
        EXPECT_EQ(m_root->GetRootDeviceDescription(&device), NmcOpStatus::eSUCCESS);
        NmcString text;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetFriendlyName(&text));
        EXPECT_EQ(std::wstring(text.c_str()), NmcWide(NmcEnvironment((prefix + "_NAME").c_str())));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetGENAServerIPAddress(text));
        EXPECT_EQ(std::wstring(text.c_str()), NmcWide(NmcEnvironment("RIG_CLIENT_IP")));
        return device;
    }

    // The address from the neighbour table; after the entry was deleted, the datagram
    // to the discard port has to bring it back.
    void ExpectHardwareAddress(const std::string& ip)
    {
        unsigned char first[6] = {};
        unsigned long length = sizeof(first);
        // The length goes in as the buffer's size and is expected back as the six bytes of a MAC
        // address.
        ASSERT_EQ(m_root->GetHardwareAddress(first, &length), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(length, 6u);
        const std::string command = "ip neigh del " + ip + " dev " + NmcEnvironment("RIG_CLIENT_IF") + " 2>/dev/null";
        // A non-zero status means no entry was deleted, so a second lookup would prove nothing
        // about restoring it; the check ends here without a failure.
        if (std::system(command.c_str()) != 0)
            return;
        unsigned char again[6] = {};
        length = sizeof(again);
        ASSERT_EQ(m_root->GetHardwareAddress(again, &length), NmcOpStatus::eSUCCESS);
        // The explicit length of 6 keeps zero bytes inside an address from cutting the comparison
        // short.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 6), std::string(reinterpret_cast<char*>(again), 6));
    }

    boost::shared_ptr<NmcRootDevice> m_root;
};

}  // namespace

TEST_F(NmcDescriptionLoaderPeerTest, MiniDLNALoadsAsAValidMediaServer)
{
    const NmcDeviceDescription device = LoadPeer("RIG_MINIDLNA");
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_root->GetNumberOfMediaServer(&count));
    EXPECT_EQ(count, 1u);
    NmcURL control;
    ASSERT_EQ(device.GetControlURLByServiceId(L"urn:upnp-org:serviceId:ContentDirectory", &control),
              NmcOpStatus::eSUCCESS);
    EXPECT_EQ(std::wstring(control.GetValue().c_str()), NmcWide(NmcEnvironment("RIG_MINIDLNA_CDS")));
    NmcServiceProperty property;
    ASSERT_EQ(device.GetContentDirectoryProperty(&property), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(property.IsActionAvailable(L"Browse"), NmcOpStatus::eSUCCESS);
    ExpectHardwareAddress(NmcEnvironment("RIG_MINIDLNA_IP"));
}

TEST_F(NmcDescriptionLoaderPeerTest, GmediarenderLoadsAsAValidMediaRenderer)
{
    const NmcDeviceDescription device = LoadPeer("RIG_GMEDIARENDER");
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_root->GetNumberOfMediaRenderer(&count));
    EXPECT_EQ(count, 1u);
    NmcServiceProperty property;
    ASSERT_EQ(device.GetRenderingControlProperty(&property), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(property.IsActionAvailable(L"SetVolume"), NmcOpStatus::eSUCCESS);
    ExpectHardwareAddress(NmcEnvironment("RIG_GMEDIARENDER_IP"));
}
