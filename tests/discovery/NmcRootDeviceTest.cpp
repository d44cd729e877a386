/*
 * Builds small XML descriptions into root devices and checks what the devices then give out:
 * resolved URLs, versions, devices by index, UDN or type, and the hardware address. Most tests go
 * through NmcBuildDescription, which takes the XML and a location and returns a status; relative
 * URLs are completed from the location, and absolute ones are held to its host. The hardware
 * address tests first install a fake neighbour table, whose counters show how often the device
 * looked up, provoked or waited. Output arguments are often preset, so that a value left alone can
 * be told from one written.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <boost/make_shared.hpp>
#include <string>

#include "NmcRootDevice.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcRootDeviceImpl.h"
#include "platform/NmcNeighbourTable.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeNeighbourTable.h"
#include "support/NmcScopedReplacement.h"

namespace {

const char* const kLocation = "http://192.168.0.10:8080/dir/desc.xml";
const std::string kMediaServer = "urn:schemas-upnp-org:device:MediaServer:";
// The length has to be given: the first byte is zero, and a string built from the pointer alone
// would be empty.
const std::string kEthernetAddress("\x00\x11\x22\x33\x44\x55", 6);

// Gives a list with one service whose three URLs can be chosen one by one, so a test can spoil a
// single URL and leave the others good.
std::string Service(const std::string& scpd, const std::string& control, const std::string& event)
{
    return "<serviceList><service><serviceType>urn:x:service:S:1</serviceType><serviceId>urn:x:serviceId:S"
           "</serviceId><SCPDURL>" +
           scpd + "</SCPDURL><controlURL>" + control + "</controlURL><eventSubURL>" + event +
           "</eventSubURL></service></serviceList>";
}

// Reads the first service of the root device itself, not of an embedded one. The URL comes back as
// it stands after resolution.
std::wstring SCPDURLOf(const boost::shared_ptr<NmcRootDevice>& root)
{
    NmcDeviceDescription device;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetRootDeviceDescription(&device));
    NmcURL url;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetSCPDURL(0, &url));
    return url.GetValue().c_str();
}

std::string TypedDevice(const std::string& udn, const std::string& type)
{
    std::string device = NmcDeviceXML(udn, "");
    // 35 is the length of the type being replaced, version digit included. If the fixture's type
    // changed, find would give npos and replace would throw.
    device.replace(device.find("urn:schemas-upnp-org:device:Basic:1"), 35, type);
    return device;
}

// A root device of location 192.168.0.10 (or another location), loaded from the
// small description.
boost::shared_ptr<NmcRootDevice> Loaded(const std::string& location = kLocation)
{
    boost::shared_ptr<NmcRootDevice> root;
    // EXPECT is used since an ASSERT may stand only in a function that returns void. A failed
    // build is reported here, and the caller still gets whatever root holds.
    EXPECT_EQ(NmcBuildDescription(NmcSmallDescription(), root, location.c_str()), NmcOpStatus::eSUCCESS);
    return root;
}

}  // namespace

TEST(NmcRootDeviceTest, ResolvesURLsAgainstURLBaseOrTheLocation)
{
    struct Case {
        std::string rootExtra;
        std::string scpd;
        NmcOpStatus::nmcStatus expected;
        // Null where the build is expected to fail, as there is then no URL to compare.
        const wchar_t* resolved;
    };
    const Case cases[] = {
        {"<URLBase>http://192.168.0.10:9000/base/</URLBase>", "scpd.xml", NmcOpStatus::eSUCCESS,
         L"http://192.168.0.10:9000/base/scpd.xml"},
        {"<URLBase>http://192.168.0.11:8080/</URLBase>", "scpd.xml", NmcOpStatus::eERR_INVALID_URL, nullptr},
        {"", "scpd.xml", NmcOpStatus::eSUCCESS, L"http://192.168.0.10:8080/dir/scpd.xml"},
        {"<URLBase></URLBase>", "/scpd.xml", NmcOpStatus::eSUCCESS, L"http://192.168.0.10:8080/scpd.xml"},
        {"<URLBase>http://192.168.0.11/</URLBase><URLBase>http://192.168.0.10/b/</URLBase>", "s.xml",
         NmcOpStatus::eSUCCESS, L"http://192.168.0.10/b/s.xml"},
        {"", "http://192.168.0.10:7000/abs.xml", NmcOpStatus::eSUCCESS, L"http://192.168.0.10:7000/abs.xml"},
        {"", "http://192.168.0.99/abs.xml", NmcOpStatus::eERR_INVALID_URL, nullptr},
        {"", "http://other.example/abs.xml", NmcOpStatus::eERR_INVALID_URL, nullptr},
        {"", "https://192.168.0.10/abs.xml", NmcOpStatus::eSUCCESS, L"https://192.168.0.10/abs.xml"},
        {"", "HTTPS://192.168.0.99/abs.xml", NmcOpStatus::eERR_INVALID_URL, nullptr},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<NmcRootDevice> root;
        ASSERT_EQ(NmcBuildDescription(NmcSmallDescription(Service(c.scpd, "/c", "/e"), c.rootExtra), root, kLocation),
                  c.expected)
            << c.rootExtra << " " << c.scpd;
        if (c.resolved != nullptr) {
            EXPECT_EQ(SCPDURLOf(root), c.resolved) << c.scpd;
        }
    }
}

TEST(NmcRootDeviceTest, RefusesEveryKindOfURLThatNamesAnotherHost)
{
    const std::string far = "http://10.1.1.1/x";
    const std::string icon =
        "<iconList><icon><mimetype>image/png</mimetype><width>1</width><height>1</height>"
        "<depth>1</depth><url>" +
        far + "</url></icon></iconList>";
    const std::string vendorIcon =
        "<av:X_DeviceInfo xmlns:av=\"urn:v\"><av:X_PhysicalUnitIconList><av:X_PhysicalUnitIcon><av:X_Url>" + far +
        "</av:X_Url></av:X_PhysicalUnitIcon></av:X_PhysicalUnitIconList></av:X_DeviceInfo>";
    // One case for each place where a URL may stand: the three of a service, the icon, the
    // presentation page and the vendor's icon list. The last puts it into an embedded device, so a
    // check of the root device alone would miss it.
    const std::string cases[] = {
        Service(far, "/c", "/e"),
        Service("/s", far, "/e"),
        Service("/s", "/c", far),
        icon,
        "<presentationURL>" + far + "</presentationURL>",
        vendorIcon,
        "<deviceList>" + NmcDeviceXML("uuid:child", "", "<presentationURL>" + far + "</presentationURL>") +
            "</deviceList>",
    };
    for (const std::string& extra : cases) {
        boost::shared_ptr<NmcRootDevice> root;
        EXPECT_EQ(NmcBuildDescription(NmcSmallDescription(extra), root, kLocation), NmcOpStatus::eERR_INVALID_URL)
            << extra;
    }
}

TEST(NmcRootDeviceTest, ARepeatedURLStillFailsValidationAfterResolution)
{
    const std::string service =
        "<serviceList><service><serviceType>urn:x:service:S:1</serviceType>"
        "<serviceId>urn:x:serviceId:S</serviceId><SCPDURL>/s</SCPDURL><SCPDURL>/t</SCPDURL>"
        "<controlURL>/c</controlURL><eventSubURL>/e</eventSubURL></service></serviceList>";
    boost::shared_ptr<NmcRootDevice> root;
    // The status is a syntax error and not an invalid URL, because both repeated values are
    // acceptable as URLs.
    EXPECT_EQ(NmcBuildDescription(NmcSmallDescription(service), root, kLocation),
              NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR);
    // Even after the failure root is set and its URLs are resolved, with the last of the repeated
    // values winning. A caller must go by the status; a filled root does not mean that the build
    // succeeded.
    EXPECT_EQ(SCPDURLOf(root), L"http://192.168.0.10:8080/t");
}

TEST(NmcRootDeviceTest, AfterResolutionTheURLBaseHolderHoldsOneEmptyValue)
{
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(NmcSmallDescription("",
                                                      "<URLBase>http://192.168.0.10/</URLBase>"
                                                      "<URLBase>http://192.168.0.10/</URLBase>"),
                                  root, kLocation),
              NmcOpStatus::eSUCCESS);
    const NmcRootElement& element = *NmcRootDeviceImpl::Of(*root)->GetRootElement();
    // The two values have been replaced by a single empty one. The count therefore no longer tells
    // how many were in the description, but it still differs from the 0 of a description that had
    // none, as the end of the test shows.
    EXPECT_EQ(element.URLBase.GetCount(), 1u);
    EXPECT_EQ(element.URLBase.GetLast()->GetValue().size(), 0u);
    root = Loaded();
    EXPECT_EQ(NmcRootDeviceImpl::Of(*root)->GetRootElement()->URLBase.GetCount(), 0u);
}

TEST(NmcRootDeviceTest, AnotherMakersDeviceIsNeitherOwnNorVendorProtocol)
{
    const boost::shared_ptr<NmcRootDevice> root = Loaded();
    EXPECT_EQ(root->IsPELA(), NmcOpStatus::eERR_NOT_PELA_CORVO);
    // An error leaves the output alone, so the 7 survives. The two calls after it succeed with
    // nothing to report and do overwrite their outputs, with an empty string and 0.0.
    unsigned int version = 7;
    EXPECT_EQ(root->GetCorvoProtocolVersion(&version), NmcOpStatus::eERR_NOT_CORVO);
    EXPECT_EQ(version, 7u);
    NmcString info(L"x");
    EXPECT_EQ(root->GetAVServerInfo(&info), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(info.c_str(), L"");
    double time = 1;
    EXPECT_EQ(root->GetSSDPResponseTime(&time), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(time, 0.0);
    NmcURL location;
    ASSERT_EQ(root->GetLocation(&location), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(location.GetValue().c_str(), L"http://192.168.0.10:8080/dir/desc.xml");
    in_addr address = {};
    ASSERT_EQ(root->GetIPAddress(&address), NmcOpStatus::eSUCCESS);
    // Both sides are in network byte order, so no conversion is needed.
    EXPECT_EQ(address.s_addr, inet_addr("192.168.0.10"));
}

TEST(NmcRootDeviceTest, ReadsTheSpecVersion)
{
    struct Case {
        std::string specVersion;
        NmcOpStatus::nmcStatus expected;
        unsigned int major;
        unsigned int minor;
    };
    // The preset 9 marks an output that was not written. Major is read first and written at once:
    // without a minor the call fails, yet major already holds 1, whereas without a major neither
    // output is touched.
    const Case cases[] = {
        {"<specVersion><major>1</major><minor>1</minor></specVersion>", NmcOpStatus::eSUCCESS, 1, 1},
        {"<specVersion><minor>1</minor></specVersion>", NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, 9, 9},
        {"<specVersion><major>1</major></specVersion>", NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, 1, 9},
        {"", NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, 9, 9},
    };
    for (const Case& c : cases) {
        std::string xml = NmcSmallDescription();
        // Cuts out exactly the fixture's own element, whose length is taken from the same text,
        // and puts the case's text in its place; an empty text removes the element.
        xml.replace(xml.find("<specVersion>"),
                    std::string("<specVersion><major>1</major><minor>0</minor></specVersion>").size(), c.specVersion);
        boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
        // Only parsing is done here, so no location is involved and a missing version does not
        // stop the test before the getter is reached.
        ASSERT_EQ(NmcDescriptionLoader().Parse(xml.c_str(), root), NmcOpStatus::eSUCCESS);
        unsigned int major = 9, minor = 9;
        EXPECT_EQ(root->GetSpecVersion(&major, &minor), c.expected) << c.specVersion;
        EXPECT_EQ(major, c.major) << c.specVersion;
        EXPECT_EQ(minor, c.minor) << c.specVersion;
    }
    EXPECT_EQ(Loaded()->GetSpecVersion(nullptr, nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
}

TEST(NmcRootDeviceTest, CountsMediaDevicesOfEveryVersionByTypePrefix)
{
    // The third type contains the media server type but does not begin with it, so it must not be
    // counted. Versions 1 and 2 both do, which gives two servers and one renderer.
    const std::string devices = TypedDevice("uuid:ms1", kMediaServer + "1") +
                                TypedDevice("uuid:ms2", kMediaServer + "2") +
                                TypedDevice("uuid:other", "urn:x:" + kMediaServer + "1") +
                                TypedDevice("uuid:mr", "urn:schemas-upnp-org:device:MediaRenderer:1");
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(NmcSmallDescription("<deviceList>" + devices + "</deviceList>"), root),
              NmcOpStatus::eSUCCESS);
    unsigned int count = 0;
    ASSERT_EQ(root->GetNumberOfMediaServer(&count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(root->GetNumberOfMediaRenderer(&count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 1u);
    NmcDeviceDescription device;
    // The numbering runs against the order in the description: uuid:ms2 is at index 0 and uuid:ms1
    // at index 1. Code that wants the first server written in the XML must not take index 0 for
    // it.
    ASSERT_EQ(root->GetMediaServerByIndex(1, &device), NmcOpStatus::eSUCCESS);
    NmcString udn;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetUDN(&udn));
    EXPECT_STREQ(udn.c_str(), L"uuid:ms1");
    EXPECT_EQ(root->GetMediaServerByIndex(2, &device), NmcOpStatus::eERR_DEVICE_NOT_FOUND);
    EXPECT_EQ(root->GetMediaRendererByIndex(0, &device), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(root->GetNumberOfMediaServer(nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(root->GetMediaRendererByIndex(0, nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);

    const std::wstring prefix = NmcWide(kMediaServer);
    // This argument has two roles in the calls below: with a null device it receives the number of
    // matches, with a device it says which match is wanted. A null one has an error code of its
    // own.
    unsigned int number = 0;
    EXPECT_EQ(root->GetDeviceDescriptionIncludingSpecifiedDeviceType(nullptr, prefix.c_str(), nullptr),
              NmcOpStatus::eERR_POINTER_OF_INDEX_IS_NULL);
    EXPECT_EQ(root->GetDeviceDescriptionIncludingSpecifiedDeviceType(&number, nullptr, nullptr),
              NmcOpStatus::eERR_POINTER_IS_NULL);
    ASSERT_EQ(root->GetDeviceDescriptionIncludingSpecifiedDeviceType(&number, prefix.c_str(), nullptr),
              NmcOpStatus::eSUCCESS);
    EXPECT_EQ(number, 2u);
    number = 0;
    ASSERT_EQ(root->GetDeviceDescriptionIncludingSpecifiedDeviceType(&number, prefix.c_str(), &device),
              NmcOpStatus::eSUCCESS);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetUDN(&udn));
    EXPECT_STREQ(udn.c_str(), L"uuid:ms2");
    // Two matches allow the indexes 0 and 1. Beyond them the answer is that no device was found,
    // not that the index is invalid.
    number = 2;
    EXPECT_EQ(root->GetDeviceDescriptionIncludingSpecifiedDeviceType(&number, prefix.c_str(), &device),
              NmcOpStatus::eERR_DEVICE_NOT_FOUND);
}

TEST(NmcRootDeviceTest, FindsDevicesByIndexAndUDN)
{
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(
        NmcBuildDescription(NmcSmallDescription("<deviceList>" + NmcDeviceXML("uuid:a", "") + "</deviceList>"), root),
        NmcOpStatus::eSUCCESS);
    unsigned int count = 0;
    ASSERT_EQ(root->GetNumberOfDeviceDescriptions(&count), NmcOpStatus::eSUCCESS);
    // The root device counts as well, so one embedded device makes two, and index 2 is the first
    // invalid one.
    EXPECT_EQ(count, 2u);
    NmcDeviceDescription device;
    EXPECT_EQ(root->GetDeviceDescriptionByIndex(2, &device), NmcOpStatus::eERR_INVALID_INDEX);
    // UDNs are compared with regard to case: uuid:A is not uuid:a.
    EXPECT_EQ(root->GetDeviceDescriptionByID(L"uuid:A", &device), NmcOpStatus::eERR_DEVICE_NOT_FOUND);
    EXPECT_EQ(root->GetDeviceDescriptionByID(L"uuid:a", &device), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(root->GetDeviceDescriptionByID(nullptr, &device), NmcOpStatus::eERR_POINTER_IS_NULL);

    // A root device nothing was built into has no device at index 0, so asking for its description
    // is an index error, while asking for the count succeeds with 0.
    const NmcRootDevice empty;
    EXPECT_EQ(empty.GetRootDeviceDescription(&device), NmcOpStatus::eERR_INVALID_INDEX);
    EXPECT_EQ(empty.GetNumberOfDeviceDescriptions(&count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0u);
}

TEST(NmcRootDeviceTest, ACopySharesTheDevicesOfItsSource)
{
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(NmcSmallDescription("<deviceList>" + NmcDeviceXML("uuid:a", "") + "</deviceList>"),
                                  root, kLocation),
              NmcOpStatus::eSUCCESS);
    NmcRootDevice copy(*root);
    NmcRootDevice assigned;
    assigned = copy;
    // The source is dropped before anything is read, so a copy that merely pointed into it would
    // fail below. The assigned object must keep the devices and the location alive through its own
    // share.
    root.reset();
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, assigned.GetNumberOfDeviceDescriptions(&count));
    EXPECT_EQ(count, 2u);
    NmcDeviceDescription device;
    ASSERT_EQ(assigned.GetDeviceDescriptionByIndex(1, &device), NmcOpStatus::eSUCCESS);
    NmcString udn;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetUDN(&udn));
    EXPECT_STREQ(udn.c_str(), L"uuid:a");
    NmcURL location;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, assigned.GetLocation(&location));
    EXPECT_STREQ(location.GetValue().c_str(), L"http://192.168.0.10:8080/dir/desc.xml");
}

TEST(NmcRootDeviceTest, HardwareAddressComesFromTheNeighbourTable)
{
    NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable> table;
    // The entry is filed under the host of kLocation, which is the address the device looks up.
    table->SetEntry("192.168.0.10", kEthernetAddress);
    const boost::shared_ptr<NmcRootDevice> root = Loaded();
    unsigned char buffer[8] = {};
    // The length goes in as the size of the buffer and comes out as the bytes written: 8 becomes
    // 6.
    unsigned long length = sizeof(buffer);
    ASSERT_EQ(root->GetHardwareAddress(buffer, &length), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), kEthernetAddress);
    EXPECT_EQ(table->Provokes(), 0);

    // Four bytes cannot hold six. The length is left at 4, so the caller does not learn the needed
    // size from it.
    length = 4;
    EXPECT_EQ(root->GetHardwareAddress(buffer, &length), NmcOpStatus::eERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(root->GetHardwareAddress(nullptr, &length), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(root->GetHardwareAddress(buffer, nullptr), NmcOpStatus::eERR_POINTER_IS_NULL);
}

TEST(NmcRootDeviceTest, AMissingEntryIsProvokedOnce)
{
    NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable> table;
    // The entry does not exist at first; it appears after a provoke, on the second wait.
    table->ResolveOnProvoke("192.168.0.10", kEthernetAddress, 2);
    const boost::shared_ptr<NmcRootDevice> root = Loaded();
    unsigned char buffer[6] = {};
    unsigned long length = sizeof(buffer);
    ASSERT_EQ(root->GetHardwareAddress(buffer, &length), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(table->Provokes(), 1);
    EXPECT_EQ(table->Waits(), 2);
    // The entry is there by now, so the second call is answered from the table and the provoke
    // count stays at 1.
    ASSERT_EQ(root->GetHardwareAddress(buffer, &length), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(table->Provokes(), 1);
}

TEST(NmcRootDeviceTest, ADeviceThatNeverResolvesGivesUpAfterTheBoundedPolls)
{
    NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable> table;
    const boost::shared_ptr<NmcRootDevice> root = Loaded();
    unsigned char buffer[6] = {};
    unsigned long length = sizeof(buffer);
    EXPECT_EQ(root->GetHardwareAddress(buffer, &length), NmcOpStatus::eERR_CANNOT_GET_HARDWARE_ADDRESS);
    EXPECT_EQ(table->Provokes(), 1);
    // The wait is limited by the number of polls, so an unreachable device costs a caller a
    // bounded time. One provoke serves all of them.
    EXPECT_EQ(table->Waits(), static_cast<int>(kNmcNeighbourResolvePolls));
    EXPECT_EQ(length, 6u);
}

TEST(NmcRootDeviceTest, AnAddressLongerThanEthernetIsRefusedWithoutADatagram)
{
    NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable> table;
    table->SetEntry("192.168.0.10", std::string(20, '\x01'));
    const boost::shared_ptr<NmcRootDevice> root = Loaded();
    // The 32 bytes would hold the 20 of the address, so the refusal comes from the address's own
    // length and not from a lack of room.
    unsigned char buffer[32] = {};
    unsigned long length = sizeof(buffer);
    EXPECT_EQ(root->GetHardwareAddress(buffer, &length), NmcOpStatus::eERR_CANNOT_GET_HARDWARE_ADDRESS);
    EXPECT_EQ(length, sizeof(buffer));
    // A new datagram is sent for a missing entry only; here an entry exists, even if it cannot be
    // used.
    EXPECT_EQ(table->Provokes(), 0);
}

TEST(NmcRootDeviceTest, LoopbackAndGatewayDevicesAreNotLookedUp)
{
    NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable> table;
    unsigned char buffer[6] = {};
    unsigned long length = sizeof(buffer);
    EXPECT_EQ(Loaded("http://127.0.0.1:8080/desc.xml")->GetHardwareAddress(buffer, &length),
              NmcOpStatus::eERR_LOOPBACK_IF);

    boost::shared_ptr<NmcRootDevice> remote = boost::make_shared<NmcRootDevice>();
    NmcURL location;
    location.Set(kLocation, 0);
    // Built through the loader directly so that the location type can be passed in. The location
    // is the same one that resolves in the tests above, so the remote type alone makes the request
    // fail.
    ASSERT_EQ(NmcDescriptionLoader().Build(NmcSmallDescription().c_str(), &location, eLOCATION_REMOTE, nullptr, remote),
              NmcOpStatus::eSUCCESS);
    EXPECT_EQ(remote->GetHardwareAddress(buffer, &length), NmcOpStatus::eERR_CANNOT_GET_HARDWARE_ADDRESS);
    // Preset to the other value, so that the comparison shows the getter has written it.
    NmcDeviceLocationType type = eLOCATION_LOCAL;
    ASSERT_EQ(remote->GetLocationType(&type), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(type, eLOCATION_REMOTE);
    // Both devices are turned away before the table is consulted at all, which is why even the
    // look-up count is 0.
    EXPECT_EQ(table->Lookups(), 0);
    EXPECT_EQ(table->Provokes(), 0);
}
