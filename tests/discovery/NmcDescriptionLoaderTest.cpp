/*
 * Turns description XML into an NmcRootDevice and checks what the loader accepts, derives and
 * rewrites. The first group builds from strings, mostly through NmcBuildDescription: small helpers
 * write XML fragments, and tables pair each variant with its expected status or values. The second
 * group uses NmcDescriptionLoaderServedTest, whose Load fetches from a loopback server, so the
 * HTTP exchange, the captured descriptions of real servers and the later fetch of service
 * descriptions are covered too. A build that fails its syntax check still leaves a readable model,
 * and some tests depend on that.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcDeviceDescriptionImpl.h"
#include "discovery/NmcServicePropertyImpl.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFixtureFile.h"
#include "support/NmcLoopbackServer.h"

namespace {

const std::string kMediaServer = "urn:schemas-upnp-org:device:MediaServer:1";
const std::string kMediaRenderer = "urn:schemas-upnp-org:device:MediaRenderer:1";
const std::string kContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
const std::string kConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";
// Version 2, unlike the other types here; a renderer that offers it is accepted all the same.
const std::string kRenderingControl = "urn:schemas-upnp-org:service:RenderingControl:2";

// Replaces the first Basic device type, whose text is 35 characters long. The XML must contain it,
// or replace throws for the npos position.
std::string OfType(std::string xml, const std::string& type)
{
    xml.replace(xml.find("urn:schemas-upnp-org:device:Basic:1"), 35, type);
    return xml;
}

// Numbers the service IDs S0, S1 and so on, so two services of the same type still differ in their
// IDs and a refusal of such a list comes from the repeated type.
std::string Services(const std::vector<std::string>& types)
{
    std::string xml = "<serviceList>";
    for (size_t i = 0; i < types.size(); ++i)
        xml += NmcServiceXML(types[i], "urn:x:serviceId:S" + std::to_string(i));
    return xml + "</serviceList>";
}

// Writes the five icon fields except the one named; a name that matches none of them gives the
// complete icon.
std::string Icon(const std::string& omit)
{
    std::string icon;
    for (const char* field : {"mimetype", "width", "height", "depth", "url"}) {
        if (omit != field)
            icon += std::string("<") + field + ">1</" + field + ">";
    }
    return "<icon>" + icon + "</icon>";
}

// A vendor block with all its fields. The two parts the tests vary are parameters, so a refused
// case fails because of the ID or the icon list and not because of something else in the block.
std::string VendorBlock(const std::string& physicalUnitID,
                        const std::string& icons =
                            "<av:X_PhysicalUnitIcon>"
                            "<av:X_MimeType>m</av:X_MimeType><av:X_Width>1</av:X_Width>"
                            "<av:X_Height>1</av:X_Height><av:X_Depth>1</av:X_Depth>"
                            "<av:X_Url>/u</av:X_Url></av:X_PhysicalUnitIcon>")
{
    return "<av:X_DeviceInfo xmlns:av=\"urn:v\"><av:X_AVVersion>1.0</av:X_AVVersion>"
           "<av:X_MediaTypeCode>1</av:X_MediaTypeCode><av:X_ModelName>N</av:X_ModelName>"
           "<av:X_ModelVersion>1</av:X_ModelVersion><av:X_DeviceDetailCapabilities/>"
           "<av:X_PhysicalUnitFriendlyName>F</av:X_PhysicalUnitFriendlyName><av:X_PhysicalUnitID>" +
           physicalUnitID + "</av:X_PhysicalUnitID><av:X_PhysicalUnitIconList>" + icons +
           "</av:X_PhysicalUnitIconList></av:X_DeviceInfo>";
}

// Index 0 is the root device and index 1 the embedded one in the descriptions used here. The
// checks are non-fatal, as a function that returns a value cannot use the ASSERT forms.
std::wstring UDNOf(const NmcRootDevice& root, unsigned int index)
{
    NmcDeviceDescription device;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root.GetDeviceDescriptionByIndex(index, &device));
    NmcString udn;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetUDN(&udn));
    return udn.c_str();
}

// The description as a device with the vendor block writes it.
std::string VendorDescription(const std::string& avVersion, const std::string& modelName,
                              const std::string& modelDescription, const std::string& udn)
{
    // Carries just two of the fields that VendorBlock writes, so a description made here does not
    // pass the syntax check.
    const std::string block = "<av:X_DeviceInfo xmlns:av=\"urn:v\"><av:X_AVVersion>" + avVersion +
                              "</av:X_AVVersion><av:X_ModelName>" + modelName + "</av:X_ModelName></av:X_DeviceInfo>";
    std::string xml = NmcSmallDescription("<modelDescription>" + modelDescription + "</modelDescription>" + block +
                                          "<deviceList>" + NmcDeviceXML(udn + "-child", "") + "</deviceList>");
    // Replaces the 9 characters of uuid:root with the wanted UDN. The embedded device already has
    // its own, made from the same text with -child at the end.
    xml.replace(xml.find("uuid:root"), 9, udn);
    return xml;
}

NmcURL URLOf(const std::string& text)
{
    NmcURL url;
    url.Set(text.c_str(), 1);
    return url;
}

}  // namespace

TEST(NmcDescriptionLoaderTest, ValidatesTheDeviceTree)
{
    struct Case {
        const char* what;
        std::string xml;
        NmcOpStatus::nmcStatus expected;
    };
    std::string noFriendlyName = NmcSmallDescription();
    // Cuts the element out with its tags, so the name is missing and not merely empty.
    noFriendlyName.erase(noFriendlyName.find("<friendlyName>"), std::string("<friendlyName>Box</friendlyName>").size());
    // All four start as equal copies, and each then gets one change to its version. The counts 8
    // and 16 are the lengths of the text replaced or erased.
    std::string major2 = NmcSmallDescription(), majorMinus1 = major2, major0 = major2, noMinor = major2;
    major2.replace(major2.find("<major>1"), 8, "<major>2");
    majorMinus1.replace(majorMinus1.find("<major>1"), 8, "<major>-1");
    major0.replace(major0.find("<major>1"), 8, "<major>0");
    noMinor.erase(noMinor.find("<minor>0</minor>"), 16);
    // The position is looked up in one copy and used in another, which works because both calls
    // produce the same text.
    const std::string twoRootDevices =
        NmcSmallDescription().insert(NmcSmallDescription().find("</root>"), NmcDeviceXML("uuid:second", ""));
    // Some neighbouring cases mark where a rule ends. An empty serviceList passes while an empty
    // iconList is refused. A MediaServer may lack the serviceList altogether, but once it has one,
    // ContentDirectory must be in it. A MediaRenderer needs exactly one RenderingControl, matched
    // with regard to case. A major version of 0 or 1 passes, 2 and -1 do not. The physical unit ID
    // takes pg: with one part or sn: with exactly two, both in lower case. Embedded devices are
    // held to the same rules as the root.
    const Case cases[] = {
        {"the small description", NmcSmallDescription(), NmcOpStatus::eSUCCESS},
        {"no friendlyName", noFriendlyName, NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"two modelNumber", NmcSmallDescription("<modelNumber>1</modelNumber><modelNumber>2</modelNumber>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"major 2", major2, NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"major -1", majorMinus1, NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"major 0", major0, NmcOpStatus::eSUCCESS},
        {"no minor", noMinor, NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"two root devices", twoRootDevices, NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"two URLBase", NmcSmallDescription("", "<URLBase>http://127.0.0.1:1/</URLBase><URLBase>/</URLBase>"),
         NmcOpStatus::eSUCCESS},
        {"iconList without icon", NmcSmallDescription("<iconList></iconList>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"a complete icon", NmcSmallDescription("<iconList>" + Icon("") + "</iconList>"), NmcOpStatus::eSUCCESS},
        {"an icon without depth", NmcSmallDescription("<iconList>" + Icon("depth") + "</iconList>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"serviceList without service", NmcSmallDescription("<serviceList></serviceList>"), NmcOpStatus::eSUCCESS},
        {"a service without controlURL",
         NmcSmallDescription("<serviceList><service><serviceType>t</serviceType><serviceId>i</serviceId>"
                             "<SCPDURL>/s</SCPDURL><eventSubURL>/e</eventSubURL></service></serviceList>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"MediaServer without serviceList", OfType(NmcSmallDescription(), kMediaServer), NmcOpStatus::eSUCCESS},
        {"MediaServer with its services",
         OfType(NmcSmallDescription(Services({kContentDirectory, kConnectionManager})), kMediaServer),
         NmcOpStatus::eSUCCESS},
        {"MediaServer without ContentDirectory",
         OfType(NmcSmallDescription(Services({kConnectionManager})), kMediaServer),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"MediaRenderer with its services",
         OfType(NmcSmallDescription(Services({kRenderingControl, kConnectionManager})), kMediaRenderer),
         NmcOpStatus::eSUCCESS},
        {"MediaRenderer with two RenderingControl",
         OfType(NmcSmallDescription(Services({kRenderingControl, kRenderingControl, kConnectionManager})),
                kMediaRenderer),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"MediaRenderer whose service type differs in case",
         OfType(NmcSmallDescription(Services({"urn:schemas-upnp-org:service:renderingControl:1", kConnectionManager})),
                kMediaRenderer),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"an embedded device with the root's UDN",
         NmcSmallDescription("<deviceList>" + NmcDeviceXML("uuid:root", "") + "</deviceList>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"an invalid embedded device",
         NmcSmallDescription(
             "<deviceList>" +
             OfType(NmcDeviceXML("uuid:c", NmcServiceXML(kConnectionManager, "urn:x:cm")), kMediaServer) +
             "</deviceList>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"vendor pg:x", NmcSmallDescription(VendorBlock("pg:x")), NmcOpStatus::eSUCCESS},
        {"vendor sn:A:B", NmcSmallDescription(VendorBlock("sn:A:B")), NmcOpStatus::eSUCCESS},
        {"vendor sn:AB", NmcSmallDescription(VendorBlock("sn:AB")), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"vendor sn:A:B:C", NmcSmallDescription(VendorBlock("sn:A:B:C")), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"vendor PG:x", NmcSmallDescription(VendorBlock("PG:x")), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"vendor without icons", NmcSmallDescription(VendorBlock("pg:x", "")),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {"vendor block alone", NmcSmallDescription("<av:X_DeviceInfo xmlns:av=\"urn:v\"/>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
    };
    for (const Case& c : cases) {
        // A new pointer for each case, so no model is carried over from the one before.
        boost::shared_ptr<NmcRootDevice> root;
        EXPECT_EQ(NmcBuildDescription(c.xml, root), c.expected) << c.what;
    }
    // A null device counts as invalid and is answered with 0.
    EXPECT_EQ(NmcDescriptionLoader().Validate(nullptr), 0);
    EXPECT_EQ(NmcDescriptionLoader().ValidateDevice(nullptr), 0);
}

TEST(NmcDescriptionLoaderTest, CountsServiceTypesByPrefix)
{
    const NmcString types[] = {L"urn:a:1", L"urn:a:2", L"urn:b:1"};
    NmcDescriptionLoader loader;
    // Two of the three types begin with the prefix. The comparison heeds case, so urn:A: finds
    // none, and a count of 0 means the array is not searched at all.
    EXPECT_EQ(loader.CountServiceTypes(L"urn:a:", types, 3), 2u);
    EXPECT_EQ(loader.CountServiceTypes(L"urn:A:", types, 3), 0u);
    EXPECT_EQ(loader.CountServiceTypes(L"urn:a:", types, 0), 0u);
}

// Two sources give the version: the list in X_AVVersion and, where that yields none, a model
// description of the form av:version:text. The table covers both and the way they combine with the
// model name.
TEST(NmcDescriptionLoaderTest, RecognisesTheVendorProtocolVersion)
{
    struct Case {
        const char* avVersion;
        const char* modelName;
        const char* modelDescription;
        unsigned int version;
        bool own;
    };
    // A version of 0 stands for a call that must fail. The list 1.0,2.1 gives 2, and 3.0 alone
    // gives nothing, so the third row's neighbour falls back on av:1.0:abc and gets 1. The
    // description form accepts a blank or a leading zero, as in av: 1.0:abc, but not major version
    // 2, upper-case AV or a missing second colon. PELA Medi shows that the model name must match
    // in full.
    const Case cases[] = {
        {"1.0,2.1", "Other", "x", 2, false},  {"2", "PELA Media", "x", 2, true},
        {"2.99", "PELA Medi", "x", 2, false}, {"3.0", "PELA Media", "av:1.0:abc", 1, true},
        {"3.0", "PELA Media", "x", 0, false}, {" 1.9 ,x", "PELA Media", "av:01.5:abc", 1, true},
        {"x", "", "av: 1.0:abc", 1, true},    {"x", "", "av:2.0:abc", 0, false},
        {"x", "", "av:1:x.y", 0, false},      {"x", "", "AV:1.0:abc", 0, false},
        {"x", "", "av:1.0", 0, false},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<NmcRootDevice> root;
        ASSERT_EQ(NmcBuildDescription(VendorDescription(c.avVersion, c.modelName, c.modelDescription, "uuid:r"), root),
                  NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR)
            << "an incomplete vendor block";
        // Starts at 0 so that the last check also proves a failing call leaves the variable alone.
        unsigned int version = 0;
        // Both sides are truth values: the call has to succeed exactly when the table expects a
        // version.
        EXPECT_EQ(root->GetCorvoProtocolVersion(&version) == NmcOpStatus::eSUCCESS, c.version != 0)
            << c.avVersion << " " << c.modelDescription;
        EXPECT_EQ(version, c.version) << c.avVersion << " " << c.modelDescription;
        EXPECT_EQ(root->IsPELA() == NmcOpStatus::eSUCCESS, c.own) << c.avVersion << " " << c.modelDescription;
    }
}

// The rewrite needs both the maker's model name and -1010-8000- in the UDN. The second row lacks
// the pattern and the third the name, so both keep their UDNs.
TEST(NmcDescriptionLoaderTest, RewritesTheUDNsOfTheMakersOwnDevices)
{
    struct Case {
        const char* modelName;
        const char* udn;
        const wchar_t* rootUDN;
        const wchar_t* childUDN;
    };
    // In the first row everything after -1010-8000- is replaced. For the embedded device that
    // includes the -child ending, so it ends up with the same UDN as the root.
    const Case cases[] = {
        {"PELA Media", "uuid:00000000-0000-1010-8000-0123456789ab", L"uuid:00000000-0000-1010-8000-5E0C3A000000",
         L"uuid:00000000-0000-1010-8000-5E0C3A000000"},
        {"PELA Media", "uuid:00000000-0000-2020-8000-0123456789ab", L"uuid:00000000-0000-2020-8000-0123456789ab",
         L"uuid:00000000-0000-2020-8000-0123456789ab-child"},
        {"Other", "uuid:00000000-0000-1010-8000-0123456789ab", L"uuid:00000000-0000-1010-8000-0123456789ab",
         L"uuid:00000000-0000-1010-8000-0123456789ab-child"},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<NmcRootDevice> root;
        // The description fails the root device's syntax check; the model is built
        // all the same, and its UDNs are what this test reads.
        (void)NmcBuildDescription(VendorDescription("2.0", c.modelName, "x", c.udn), root);
        EXPECT_EQ(UDNOf(*root, 0), c.rootUDN) << c.udn;
        EXPECT_EQ(UDNOf(*root, 1), c.childUDN) << c.udn;
        NmcDeviceDescription device;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetRootDeviceDescription(&device));
        NmcString link;
        // The root's link to its embedded device must carry the rewritten UDN; links made before
        // the rewrite would still hold the old one.
        EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetEmbeddedDeviceIDByIndex(0, &link));
        EXPECT_STREQ(link.c_str(), c.childUDN) << "the tree is linked after the rewrite";
    }
    // Nothing follows the pattern here, so the new ending is simply appended.
    std::wstring udn = L"uuid:x-1010-8000-";
    NmcDescriptionLoader().RewriteUDN(udn);
    EXPECT_EQ(udn, L"uuid:x-1010-8000-5E0C3A000000");
}

TEST(NmcDescriptionLoaderTest, AnExpectedUDNMustMatchExactly)
{
    boost::shared_ptr<NmcRootDevice> root;
    EXPECT_EQ(NmcBuildDescription(NmcSmallDescription(), root, "http://127.0.0.1:1/d.xml", L"uuid:root"),
              NmcOpStatus::eSUCCESS);
    // Differs from the UDN in the description by case alone, and that is enough to be refused.
    EXPECT_EQ(NmcBuildDescription(NmcSmallDescription(), root, "http://127.0.0.1:1/d.xml", L"uuid:ROOT"),
              NmcOpStatus::eERR_INVALID_UUID);
    NmcURL location;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetLocation(&location));
    EXPECT_EQ(location.GetValue().size(), 0u) << "no step after the UDN check ran";

    // The next two builds separate a missing UDN from a wrong one: a device without the element
    // gives eERR_ELEMENT_DOES_NOT_EXIST, and a description without a device gives
    // eERR_INVALID_INDEX.
    std::string noUDN = NmcSmallDescription();
    noUDN.erase(noUDN.find("<UDN>"), std::string("<UDN>uuid:root</UDN>").size());
    EXPECT_EQ(NmcBuildDescription(noUDN, root, "http://127.0.0.1:1/d.xml", L"uuid:root"),
              NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
    std::string noDevice = NmcSmallDescription();
    // Renaming both tags keeps the XML well-formed, so the failure comes from the missing device
    // and not from the parser.
    noDevice.replace(noDevice.find("<device>"), 8, "<devicex>");
    noDevice.replace(noDevice.find("</device>"), 9, "</devicex>");
    EXPECT_EQ(NmcBuildDescription(noDevice, root, "http://127.0.0.1:1/d.xml", L"uuid:root"),
              NmcOpStatus::eERR_INVALID_INDEX);
}

TEST(NmcDescriptionLoaderTest, GivesTheLocationTypeToEveryDeviceAndService)
{
    const std::string xml =
        NmcSmallDescription(Services({kConnectionManager}) + "<deviceList>" +
                            NmcDeviceXML("uuid:c", NmcServiceXML(kContentDirectory, "urn:x:c")) + "</deviceList>");
    const NmcURL location = URLOf("http://127.0.0.1:1/d.xml");
    const boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
    // Build is called directly because the location type has to be passed in.
    ASSERT_EQ(NmcDescriptionLoader().Build(xml.c_str(), &location, eLOCATION_REMOTE, nullptr, root),
              NmcOpStatus::eSUCCESS);
    for (unsigned int i = 0; i < 2; ++i) {
        NmcDeviceDescription device;
        ASSERT_EQ(root->GetDeviceDescriptionByIndex(i, &device), NmcOpStatus::eSUCCESS);
        // Starts with the other value, so the check cannot pass unless the getter writes the type.
        NmcDeviceLocationType type = eLOCATION_LOCAL;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetLocationType(&type));
        EXPECT_EQ(type, eLOCATION_REMOTE);
        boost::shared_ptr<NmcServiceProperty> service;
        // The root and the embedded device have one service each, so index 0 exists in both
        // rounds.
        ASSERT_EQ(NmcDeviceDescriptionImpl::Of(device)->GetServiceElement(0, service), 1);
        EXPECT_EQ(NmcServicePropertyImpl::Of(*service)->GetLocationType(), eLOCATION_REMOTE);
    }
}

TEST(NmcDescriptionLoaderTest, NullArgumentsAreRefused)
{
    NmcDescriptionLoader loader;
    const NmcURL location = URLOf("http://127.0.0.1:1/d.xml");
    const boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
    EXPECT_EQ(loader.Build("<root/>", nullptr, eLOCATION_LOCAL, nullptr, root), NmcOpStatus::eERR_POINTER_IS_NULL);
    EXPECT_EQ(loader.Build("<root/>", &location, eLOCATION_LOCAL, nullptr, boost::shared_ptr<NmcRootDevice>()),
              NmcOpStatus::eERR_POINTER_IS_NULL);
    // Missing text is treated as bad XML, unlike a missing location or root, which gives the
    // pointer status.
    EXPECT_EQ(loader.Build(nullptr, &location, eLOCATION_LOCAL, nullptr, root), NmcOpStatus::eERR_XML_SYNTAX_ERROR);
    EXPECT_EQ(loader.Load(nullptr, eLOCATION_LOCAL, nullptr, root), NmcOpStatus::eERR_POINTER_IS_NULL);
}

// Loads over a loopback HTTP server that serves descriptions and SCPDs.
class NmcDescriptionLoaderServedTest : public ::testing::Test {
protected:
    // Makes a new root for each load, so a failed load cannot show values of an earlier one. The
    // result stays in m_root for the test to read.
    NmcOpStatus::nmcStatus Load(const std::string& path, const wchar_t* expectedUDN = nullptr,
                                NmcDeviceLocationType type = eLOCATION_LOCAL)
    {
        m_root = boost::make_shared<NmcRootDevice>();
        const NmcURL location = URLOf(m_server.URL(path));
        return NmcDescriptionLoader().Load(&location, type, expectedUDN, m_root);
    }

    // Reads m_root, so a successful Load has to come first.
    NmcDeviceDescription RootDescription() const
    {
        NmcDeviceDescription device;
        EXPECT_EQ(m_root->GetRootDeviceDescription(&device), NmcOpStatus::eSUCCESS);
        return device;
    }

    // The server's address without a path, widened for comparison with the URLs the model returns.
    std::wstring Base() const { return NmcWide(m_server.URL("")); }

    NmcTestHTTPServer m_server;
    // Null until the first Load.
    boost::shared_ptr<NmcRootDevice> m_root;
};

TEST_F(NmcDescriptionLoaderServedTest, LoadsTheServedDescriptionWithTheExchangesValues)
{
    // The raw response is written by hand, so its Content-Length has to be computed from the very
    // text that follows.
    m_server.ServeRaw("/d.xml", "HTTP/1.1 200 OK\r\nX-AV-Server-Info: av=5.0; cn=\"Maker\"\r\nContent-Length: " +
                                    std::to_string(NmcSmallDescription().size()) + "\r\n\r\n" + NmcSmallDescription());
    ASSERT_EQ(Load("/d.xml", L"uuid:root"), NmcOpStatus::eSUCCESS);
    NmcString info;
    ASSERT_EQ(m_root->GetAVServerInfo(&info), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(info.c_str(), L"av=5.0; cn=\"Maker\"");
    // The header's value has to reach the device description too, not just the root device.
    const NmcDeviceDescription device = RootDescription();
    ASSERT_EQ(device.GetAVServerInfo(&info), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(info.c_str(), L"av=5.0; cn=\"Maker\"");
    NmcString address;
    // The address comes from the location the description was fetched from: its host is 127.0.0.1.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetGENAServerIPAddress(address));
    EXPECT_STREQ(address.c_str(), L"127.0.0.1");
    NmcURL location;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_root->GetLocation(&location));
    EXPECT_EQ(std::wstring(location.GetValue().c_str()), Base() + L"/d.xml");

    const std::vector<NmcTestHTTPRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The entire head is compared, so one more header would fail the test. That includes the
    // client info header, which is sent when NmcAVVersion has been given a value earlier in the
    // process.
    EXPECT_EQ(requests[0].head, "GET /d.xml HTTP/1.1\r\nHOST: " + m_server.HostPort() + "\r\n\r\n");
}

TEST_F(NmcDescriptionLoaderServedTest, JudgesTheResponseBeforeTheBody)
{
    const std::string body = NmcSmallDescription();
    struct Case {
        const char* what;
        std::string response;
        bool close;
        NmcOpStatus::nmcStatus expected;
    };
    // The body counts once the response is complete: a stated length of 100000 that the server
    // cuts short is an error even though the whole document arrived. The NUL case adds 8 bytes,
    // the NUL and the 7 of <trash>, and gives that size to the string constructor, which would
    // otherwise stop at the NUL. The document ends there for the loader, so the rest does no harm.
    const Case cases[] = {
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, NmcOpStatus::eERR_HTTP_STATUS_IS_NOT_200},
        {"404 ended by the close", "HTTP/1.1 404 Not Found\r\n\r\nno", true, NmcOpStatus::eERR_SOCK_DISCONNECTED},
        {"200 ended by the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, true, NmcOpStatus::eSUCCESS},
        {"200 cut short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body, true,
         NmcOpStatus::eERR_TCP_CONN_CUT},
        {"200 with a NUL and garbage after the document",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 8) + "\r\n\r\n" + body +
             std::string("\0<trash>", 8),
         false, NmcOpStatus::eSUCCESS},
        {"200 with a wrong UDN",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false,
         NmcOpStatus::eERR_INVALID_UUID},
    };
    for (const Case& c : cases) {
        m_server.ServeRaw("/d.xml", c.response, c.close);
        // Only the last case passes an expected UDN; with the null pointer the UDN is not
        // compared.
        EXPECT_EQ(Load("/d.xml", c.expected == NmcOpStatus::eERR_INVALID_UUID ? L"uuid:other" : nullptr), c.expected)
            << c.what;
    }
}

TEST_F(NmcDescriptionLoaderServedTest, ALocalDeviceThatIsNotListeningFailsAtOnce)
{
    std::string url;
    {
        // The port had a listener until this scope ended, so the connection is refused rather than
        // left without an answer.
        NmcTestHTTPServer gone;
        url = gone.URL("/d.xml");
    }
    const NmcURL location = URLOf(url);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NmcDescriptionLoader().Load(&location, eLOCATION_LOCAL, nullptr, boost::make_shared<NmcRootDevice>()),
              NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(NmcDescriptionLoaderServedTest, ARemoteDeviceIsLoadedOverTheGatewayControlConnection)
{
    m_server.Serve("/d.xml", NmcSmallDescription());
    ASSERT_EQ(Load("/d.xml", nullptr, eLOCATION_REMOTE), NmcOpStatus::eSUCCESS);
    // Starts as local, so the check proves that the type given to Load was stored in the root.
    NmcDeviceLocationType type = eLOCATION_LOCAL;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_root->GetLocationType(&type));
    EXPECT_EQ(type, eLOCATION_REMOTE);
}

TEST_F(NmcDescriptionLoaderServedTest, TheMiniDLNADescriptionLoadsAndValidates)
{
    m_server.Serve("/rootDesc.xml", NmcReadFixture(__FILE__, "minidlna-rootDesc.xml"));
    ASSERT_EQ(Load("/rootDesc.xml", L"uuid:4d696e69-444c-4e41-9000-000000000001"), NmcOpStatus::eSUCCESS);
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_root->GetNumberOfMediaServer(&count));
    EXPECT_EQ(count, 1u);
    // A device of another maker is reported with a status of its own.
    EXPECT_EQ(m_root->IsPELA(), NmcOpStatus::eERR_NOT_PELA_CORVO);
    const NmcDeviceDescription device = RootDescription();
    NmcString name;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetFriendlyName(&name));
    EXPECT_STREQ(name.c_str(), L"RigMiniDLNA");
    nmcDLNADOC dlnadoc;
    ASSERT_EQ(device.GetDLNADOC(&dlnadoc), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(dlnadoc.devClass.c_str(), L"DMS");
    // The DLNA document entry is split into a class and two numbers, so the minor version is 50 as
    // a whole number.
    EXPECT_EQ(dlnadoc.majorVersion, 1);
    EXPECT_EQ(dlnadoc.minorVersion, 50);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetNumberOfIcon(&count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetNumberOfService(&count));
    EXPECT_EQ(count, 3u);
    NmcURL url;
    ASSERT_EQ(device.GetControlURLByServiceId(L"urn:upnp-org:serviceId:ContentDirectory", &url), NmcOpStatus::eSUCCESS);
    // The URLs of the model are absolute: the path /ctl/ContentDir is joined to the address the
    // description was served from.
    EXPECT_EQ(std::wstring(url.GetValue().c_str()), Base() + L"/ctl/ContentDir");
    ASSERT_EQ(device.GetPresentationURL(&url), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(std::wstring(url.GetValue().c_str()), Base() + L"/");
}

TEST_F(NmcDescriptionLoaderServedTest, TheGmediarenderDescriptionNamesItsOwnAddressInURLBase)
{
    // gmediarender writes the address it was reached at into URLBase. Served
    // verbatim from another address, that URLBase names another host than the
    // location, and the description is refused as every such description is.
    const std::string captured = NmcReadFixture(__FILE__, "gmediarender-description.xml");
    // Makes sure the captured file still holds the address that the replacement below looks for;
    // without it, find would give npos and replace would throw.
    ASSERT_NE(captured.find("<URLBase>http://10.99.0.20:49595/</URLBase>"), std::string::npos);
    m_server.Serve("/description.xml", captured);
    EXPECT_EQ(Load("/description.xml"), NmcOpStatus::eERR_INVALID_URL);

    std::string here = captured;
    // Swaps the 24 characters of the captured address for the test server's, so that URLBase and
    // location name the same host.
    here.replace(here.find("http://10.99.0.20:49595/"), 24, m_server.URL("/"));
    m_server.Serve("/description.xml", here);
    ASSERT_EQ(Load("/description.xml", L"uuid:676d7265-6e64-6572-9000-000000000001"), NmcOpStatus::eSUCCESS);
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_root->GetNumberOfMediaRenderer(&count));
    EXPECT_EQ(count, 1u);
    const NmcDeviceDescription device = RootDescription();
    NmcURL url;
    ASSERT_EQ(device.GetPresentationURL(&url), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(std::wstring(url.GetValue().c_str()), Base() + L"/") << "an empty presentationURL is the base";
    nmcServiceId id;
    ASSERT_EQ(device.GetRenderingControlServiceID(&id), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(id.value.c_str(), L"urn:upnp-org:serviceId:RenderingControl");
}

TEST_F(NmcDescriptionLoaderServedTest, AServiceCopiedOutFetchesItsSCPDOnce)
{
    m_server.Serve("/rootDesc.xml", NmcReadFixture(__FILE__, "minidlna-rootDesc.xml"));
    m_server.Serve("/ContentDir.xml", NmcReadFixture(__FILE__, "minidlna-ContentDir.xml"));
    ASSERT_EQ(Load("/rootDesc.xml"), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_server.FetchCount("/ContentDir.xml"), 0) << "the description alone fetches no SCPD";
    const NmcDeviceDescription device = RootDescription();
    // Each round copies the service out of the description anew. One fetch for three copies means
    // they share the loaded service description instead of each asking for it.
    for (int copy = 0; copy < 3; ++copy) {
        NmcServiceProperty property;
        ASSERT_EQ(device.GetContentDirectoryProperty(&property), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(property.IsActionAvailable(L"Browse"), NmcOpStatus::eSUCCESS);
    }
    EXPECT_EQ(m_server.FetchCount("/ContentDir.xml"), 1);

    // The test serves nothing under this service's SCPD path, so the question about an action
    // fails, while the service type, known from the device description, is still given.
    NmcServiceProperty missing;
    ASSERT_EQ(device.GetConnectionManagerProperty(&missing), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(missing.IsActionAvailable(L"GetProtocolInfo"), NmcOpStatus::eERR_INVALID_SD);
    nmcServiceType type;
    EXPECT_EQ(missing.GetServiceType(&type), NmcOpStatus::eSUCCESS);
    // The failed fetch was tried once, and reading the service type did not start another.
    EXPECT_EQ(m_server.FetchCount("/ConnectionMgr.xml"), 1);
}
