/*
 * Checks how UPnP description XML becomes an NmcRootDevice model, in three depths. ParseOnly and
 * RootDescriptionOf stop after the parse, so they show what was stored even for documents that
 * validation would refuse. NmcBuildDescription runs the later steps too and shows their status
 * codes. Calls to the static ParseDocument expose its HRESULT and error record, and need COM
 * initialised on the calling thread. Most documents come from shared fixtures that the tests
 * extend or patch by text replacement.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "NmcRootDevice.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcDeviceDescriptionBuilder.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcRootDeviceImpl.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcXMLTestSupport.h"

namespace {

// The parse alone, without classification, resolution or validation.
NmcOpStatus::nmcStatus ParseOnly(const std::string& xml, boost::shared_ptr<NmcRootDevice>& root)
{
    // A new root device replaces whatever the caller's pointer held, so a test can parse a second
    // document into the same variable.
    root = boost::make_shared<NmcRootDevice>();
    return NmcDescriptionLoader().Parse(xml.c_str(), root);
}

// The root device is released on return, so the result serves for reading fields, not for walking
// to embedded devices. The checks are EXPECT because gtest's ASSERT macros return no value and
// need a void function.
NmcDeviceDescription RootDescriptionOf(const std::string& xml)
{
    boost::shared_ptr<NmcRootDevice> root;
    EXPECT_EQ(ParseOnly(xml, root), NmcOpStatus::eSUCCESS);
    NmcDeviceDescription device;
    EXPECT_EQ(root->GetRootDeviceDescription(&device), NmcOpStatus::eSUCCESS);
    return device;
}

std::wstring UDNOf(const NmcDeviceDescription& device)
{
    NmcString udn;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetUDN(&udn));
    return udn.c_str();
}

// The function code is hexadecimal text: 1A is read back as 26.
const std::string kVendorBlock =
    "<av:X_DeviceInfo xmlns:av=\"urn:example-org:vendor\">"
    "<av:X_AVVersion>2.0</av:X_AVVersion>"
    "<av:X_DeviceDetailCapabilities><av:X_MusicFunctionCode>1A</av:X_MusicFunctionCode>"
    "</av:X_DeviceDetailCapabilities>"
    "</av:X_DeviceInfo>";

}  // namespace

// The parse keeps blanks inside an element and lets a later occurrence overwrite an earlier one,
// so serial numbers a and b leave b. The full build refuses the same pair, because repetition is
// judged after the parse.
TEST(NmcDeviceDescriptionBuilderTest, KeepsTextsUntrimmedAndLastOccurrences)
{
    NmcDeviceDescription device =
        RootDescriptionOf(NmcSmallDescription("<UPC> 12 </UPC><serialNumber>a</serialNumber>"
                                              "<serialNumber>b</serialNumber>"));
    NmcString text;
    ASSERT_EQ(device.GetUPC(&text), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(text.c_str(), L" 12 ");
    ASSERT_EQ(device.GetSerialNumber(&text), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(text.c_str(), L"b");

    boost::shared_ptr<NmcRootDevice> root;
    EXPECT_EQ(
        NmcBuildDescription(NmcSmallDescription("<serialNumber>a</serialNumber><serialNumber>b</serialNumber>"), root),
        NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR);
}

TEST(NmcDeviceDescriptionBuilderTest, BlanksAroundTheUDNMakeTheExpectedUDNCheckFail)
{
    std::string xml = NmcSmallDescription();
    // The 20 is the length of the searched element, 5 + 9 + 6 characters. If the fixture no longer
    // held that text, replace would throw std::out_of_range.
    xml.replace(xml.find("<UDN>uuid:root</UDN>"), 20, "<UDN> uuid:root </UDN>");
    boost::shared_ptr<NmcRootDevice> root;
    EXPECT_EQ(NmcBuildDescription(xml, root, "http://127.0.0.1:1/d.xml", L"uuid:root"), NmcOpStatus::eERR_INVALID_UUID);
    // The model stays filled after the failed check, so the UDN can be read with its blanks.
    NmcDeviceDescription device;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetRootDeviceDescription(&device));
    EXPECT_EQ(UDNOf(device), L" uuid:root ");
}

TEST(NmcDeviceDescriptionBuilderTest, SplitsTypesAndServiceIds)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* simpleValue;
        const wchar_t* version;
    };
    // The version is the text after the last colon, the simple value the text between the last
    // two. One colon, as in a:b, gives version b and no simple value; no colon gives neither.
    const Case cases[] = {
        {L"urn:schemas-upnp-org:device:MediaServer:1", L"MediaServer", L"1"},
        {L"MediaServer", L"", L""},
        {L"a:b", L"", L"b"},
        {L"a::", L"", L""},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        NmcString value, simpleValue, version;
        NmcSplitTypeURN(c.text, value, simpleValue, version);
        EXPECT_STREQ(value.c_str(), c.text);
        EXPECT_STREQ(simpleValue.c_str(), c.simpleValue) << c.text;
        EXPECT_STREQ(version.c_str(), c.version) << c.text;
    }
    nmcServiceId id;
    NmcSplitServiceId(L"urn:upnp-org:serviceId:ContentDirectory", id);
    EXPECT_STREQ(id.simpleValue.c_str(), L"ContentDirectory");
    NmcSplitServiceId(L"plain", id);
    EXPECT_STREQ(id.value.c_str(), L"plain");
    EXPECT_STREQ(id.simpleValue.c_str(), L"");
}

TEST(NmcDeviceDescriptionBuilderTest, SplitsTheDLNADocumentAtTheFirstDash)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* devClass;
        int major;
        int minor;
    };
    // The class ends at the first dash and the rest is split at the dot. M-DMS-1.50 thus gives
    // class M, major 0 because DMS-1 does not start with a number, and minor 50. Without a dot
    // both numbers are -1; a dot with nothing after it leaves just the minor at -1.
    const Case cases[] = {
        {L"DMS-1.50", L"DMS", 1, 50}, {L"DMS-1", L"DMS", -1, -1}, {L"DMS-1.", L"DMS", 1, -1},
        {L"M-DMS-1.50", L"M", 0, 50}, {L"DMS", L"", -1, -1},      {L"-.7", L"", 0, 7},
    };
    for (const Case& c : cases) {
        nmcDLNADOC dlnadoc;
        NmcSplitDLNADOC(c.text, dlnadoc);
        EXPECT_STREQ(dlnadoc.value.c_str(), c.text);
        EXPECT_STREQ(dlnadoc.devClass.c_str(), c.devClass) << c.text;
        EXPECT_EQ(dlnadoc.majorVersion, c.major) << c.text;
        EXPECT_EQ(dlnadoc.minorVersion, c.minor) << c.text;
    }
}

TEST(NmcDeviceDescriptionBuilderTest, ReadsNumbersAsTheDeviceWroteThem)
{
    const std::string icon =
        "<iconList><icon><mimetype>image/png</mimetype><width>70000</width>"
        "<height>40000</height><depth> 24px</depth><url>/i.png</url></icon></iconList>";
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(ParseOnly(NmcSmallDescription(icon + kVendorBlock), root), NmcOpStatus::eSUCCESS);
    NmcDeviceDescription device;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetRootDeviceDescription(&device));
    NmcIconElement element;
    ASSERT_EQ(device.GetIcon(0, &element), NmcOpStatus::eSUCCESS);
    // Sizes wrap to signed 16 bits instead of being refused: 70000 - 65536 = 4464 and 40000 -
    // 65536 = -25536. The depth skips its leading blank and stops at the p.
    EXPECT_EQ(*element.width.GetLast(), 4464);
    EXPECT_EQ(*element.height.GetLast(), -25536);
    EXPECT_EQ(*element.depth.GetLast(), 24);
    unsigned int code = 0;
    ASSERT_EQ(device.GetBrixMusicFunctionCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(code, 26u);

    std::string xml = NmcSmallDescription();
    xml.replace(xml.find("<major>1</major>"), 16, "<major>1.0</major>");
    ASSERT_EQ(ParseOnly(xml, root), NmcOpStatus::eSUCCESS);
    unsigned int major = 9, minor = 9;
    EXPECT_EQ(root->GetSpecVersion(&major, &minor), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 0u);
}

TEST(NmcDeviceDescriptionBuilderTest, RecognisesVendorElementsByTheirPrefixAlone)
{
    struct Case {
        const char* block;
        bool read;
    };
    // The literal prefix av decides, not the namespace behind it: av bound to urn:any is read, x
    // bound to a namespace called av is not. The inner element needs the prefix as well, as the
    // last case shows.
    const Case cases[] = {
        {"<av:X_DeviceInfo xmlns:av=\"urn:any\"><av:X_ModelName>M</av:X_ModelName></av:X_DeviceInfo>", true},
        {"<x:X_DeviceInfo xmlns:x=\"av\"><x:X_ModelName>M</x:X_ModelName></x:X_DeviceInfo>", false},
        {"<X_DeviceInfo><X_ModelName>M</X_ModelName></X_DeviceInfo>", false},
        {"<av:X_DeviceInfo xmlns:av=\"urn:any\"><X_ModelName>M</X_ModelName></av:X_DeviceInfo>", false},
    };
    for (const Case& c : cases) {
        NmcDeviceDescription device = RootDescriptionOf(NmcSmallDescription(c.block));
        NmcString name;
        EXPECT_EQ(device.GetBrixModelName(&name) == NmcOpStatus::eSUCCESS, c.read) << c.block;
    }
}

// The embedded device has a model name under the av prefix, which would be read on the root
// device. Here the getter reports it as missing, so the block was passed over.
TEST(NmcDeviceDescriptionBuilderTest, ReadsTheVendorBlockOfTheRootDeviceOnly)
{
    const std::string child = NmcDeviceXML("uuid:child", "",
                                           "<av:X_DeviceInfo xmlns:av=\"urn:v\"><av:X_ModelName>M</av:X_ModelName>"
                                           "</av:X_DeviceInfo>");
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(ParseOnly(NmcSmallDescription("<deviceList>" + child + "</deviceList>"), root), NmcOpStatus::eSUCCESS);
    NmcDeviceDescription device;
    ASSERT_EQ(root->GetDeviceDescriptionByID(L"uuid:child", &device), NmcOpStatus::eSUCCESS);
    NmcString name;
    EXPECT_EQ(device.GetBrixModelName(&name), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
    unsigned int code = 0;
    EXPECT_EQ(device.GetBrixMusicFunctionCode(&code), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
}

TEST(NmcDeviceDescriptionBuilderTest, TakesDLNADocumentsByNamespaceOrDLNAPrefix)
{
    struct Case {
        const char* element;
        bool read;
    };
    // Either sign is enough: the prefix dlna, even when bound to the UPnP device namespace, or the
    // DLNA namespace, even without a prefix. The last element has neither and is ignored.
    const Case cases[] = {
        {"<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMS-1.50</dlna:X_DLNADOC>", true},
        {"<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-upnp-org:device-1-0\">DMS-1.50</dlna:X_DLNADOC>", true},
        {"<X_DLNADOC xmlns=\"urn:schemas-dlna-org:device-1-0\">DMS-1.50</X_DLNADOC>", true},
        {"<X_DLNADOC>DMS-1.50</X_DLNADOC>", false},
    };
    for (const Case& c : cases) {
        NmcDeviceDescription device = RootDescriptionOf(NmcSmallDescription(c.element));
        nmcDLNADOC dlnadoc;
        EXPECT_EQ(device.GetDLNADOC(&dlnadoc) == NmcOpStatus::eSUCCESS, c.read) << c.element;
    }
}

TEST(NmcDeviceDescriptionBuilderTest, ARootElementInAnotherNamespaceStopsTheParse)
{
    std::string xml = NmcSmallDescription();
    xml.replace(xml.find("urn:schemas-upnp-org:device-1-0"), 31, "urn:schemas-upnp-org:service-1-0");
    boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
    nmcXMLParserErrorInfo record;
    {
        // ParseDocument expects COM to be initialised by its caller, so the guard spans this call.
        // ParseOnly below works without one, since it goes through Parse.
        NmcScopedCom com;
        EXPECT_LT(NmcDescriptionLoader::ParseDocument(xml.c_str(), &record, root), 0);
    }
    EXPECT_STREQ(record.message.c_str(),
                 L"invalid namespase = urn:schemas-upnp-org:service-1-0\n"
                 L"valid namespace = urn:schemas-upnp-org:device-1-0");
    EXPECT_EQ(ParseOnly(xml, root), NmcOpStatus::eERR_XML_SYNTAX_ERROR);
}

// An unknown root element is no parse error: the parse succeeds and stores no device. The full
// build then refuses the empty model with the root device error, not the XML one.
TEST(NmcDeviceDescriptionBuilderTest, AnotherRootElementGivesAnEmptyModel)
{
    std::string xml = NmcSmallDescription();
    xml.replace(xml.find("<root "), 6, "<rood ");
    xml.replace(xml.find("</root>"), 7, "</rood>");
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(ParseOnly(xml, root), NmcOpStatus::eSUCCESS);
    unsigned int count = 9;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetNumberOfDeviceDescriptions(&count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(NmcBuildDescription(xml, root), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR);
}

TEST(NmcDeviceDescriptionBuilderTest, WithoutATargetTheParseFails)
{
    nmcXMLParserErrorInfo record;
    NmcScopedCom com;
    EXPECT_EQ(
        NmcDescriptionLoader::ParseDocument(NmcSmallDescription().c_str(), &record, boost::shared_ptr<NmcRootDevice>()),
        E_FAIL);
    EXPECT_STREQ(record.message.c_str(), L"pointer to RootDevice is null.");
}

// Each device is listed ahead of those that ended before it. The end tags come as A1, A, B, root,
// so the list reads root, B, A, A1 and the root has index 0.
TEST(NmcDeviceDescriptionBuilderTest, ListsDevicesInTheReverseOrderOfTheirEndTags)
{
    const std::string a = NmcDeviceXML("uuid:A", "", "<deviceList>" + NmcDeviceXML("uuid:A1", "") + "</deviceList>");
    const std::string b = NmcDeviceXML("uuid:B", "");
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(NmcSmallDescription("<deviceList>" + a + b + "</deviceList>"), root),
              NmcOpStatus::eSUCCESS);
    std::vector<std::wstring> order;
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetNumberOfDeviceDescriptions(&count));
    for (unsigned int i = 0; i < count; ++i) {
        NmcDeviceDescription device;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetDeviceDescriptionByIndex(i, &device));
        order.push_back(UDNOf(device));
    }
    EXPECT_EQ(order, (std::vector<std::wstring>{L"uuid:root", L"uuid:B", L"uuid:A", L"uuid:A1"}));
}

// A second device list adds to the first, whereas a repeated text element overwrites. The UPC
// between the lists still reaches the root device, although an embedded device was read just
// before.
TEST(NmcDeviceDescriptionBuilderTest, TwoDeviceListsKeepEveryEmbeddedDevice)
{
    const std::string lists = "<deviceList>" + NmcDeviceXML("uuid:A", "") +
                              "</deviceList><UPC>1</UPC>"
                              "<deviceList>" +
                              NmcDeviceXML("uuid:B", "") + "</deviceList>";
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(NmcSmallDescription(lists), root), NmcOpStatus::eSUCCESS);
    NmcDeviceDescription device;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetRootDeviceDescription(&device));
    unsigned int children = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, device.GetNumberOfEmbeddedDeviceDescription(&children));
    EXPECT_EQ(children, 2u);
    NmcString upc;
    EXPECT_EQ(device.GetUPC(&upc), NmcOpStatus::eSUCCESS);
}

TEST(NmcDeviceDescriptionBuilderTest, RefusesDescriptionsBeyondTheLimits)
{
    const std::string icon =
        "<icon><mimetype>image/png</mimetype><width>1</width><height>1</height>"
        "<depth>1</depth><url>/i.png</url></icon>";
    std::string icons, services;
    // Both loops include the maximum and so build one entry too many. The numbered service ids
    // rule out duplicates as the cause of the failure.
    for (unsigned int i = 0; i <= kNmcMaxDeviceIcons; ++i)
        icons += icon;
    for (unsigned int i = 0; i <= kNmcMaxDeviceServices; ++i)
        services += NmcServiceXML("urn:x:service:S:1", "urn:x:serviceId:S" + std::to_string(i));
    struct Case {
        std::string xml;
        NmcOpStatus::nmcStatus expected;
    };
    // Nesting depth and text length pass at their maximum and fail one above it. The flat
    // description already fails when its argument equals the maximum and passes one below. Going
    // past a limit gives the root device error.
    const Case cases[] = {
        {NmcFlatDescription(kNmcMaxDescriptionDevices - 1, 1), NmcOpStatus::eSUCCESS},
        {NmcFlatDescription(kNmcMaxDescriptionDevices, 1), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {NmcNestedDescription(kNmcMaxDeviceNestingDepth), NmcOpStatus::eSUCCESS},
        {NmcNestedDescription(kNmcMaxDeviceNestingDepth + 1), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {NmcSmallDescription("<iconList>" + icons + "</iconList>"), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {NmcSmallDescription("<serviceList>" + services + "</serviceList>"), NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
        {NmcSmallDescription("<UPC>" + std::string(kNmcMaxDescriptionTextLength, 'x') + "</UPC>"),
         NmcOpStatus::eSUCCESS},
        {NmcSmallDescription("<UPC>" + std::string(kNmcMaxDescriptionTextLength + 1, 'x') + "</UPC>"),
         NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        boost::shared_ptr<NmcRootDevice> root;
        EXPECT_EQ(NmcBuildDescription(cases[i].xml, root), cases[i].expected) << "case " << i;
    }
}

TEST(NmcDeviceDescriptionBuilderTest, RepeatedURLBasesLookUpOnlyTheLastHostName)
{
    // The fake must be in place before the build. It maps last.example to the address the
    // description is loaded from.
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> names;
    names->names["last.example"] = "192.168.0.10";
    std::string bases;
    for (int i = 0; i < 50; ++i)
        bases += "<URLBase>http://host" + std::to_string(i) + ".example/</URLBase>";
    bases += "<URLBase>http://last.example:9000/b/</URLBase>";
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(
                  NmcSmallDescription("<serviceList>" + NmcServiceXML("urn:x:service:S:1", "S") + "</serviceList>",
                                      bases),
                  root, "http://192.168.0.10:8080/desc.xml"),
              NmcOpStatus::eSUCCESS);
    // The bases host0 to host49 are dropped without a query. The URL below keeps the host name,
    // not the address, and its SCPD path replaces the base path /b/.
    EXPECT_EQ(names->queries, 1);
    NmcDeviceDescription device;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, root->GetRootDeviceDescription(&device));
    NmcURL url;
    ASSERT_EQ(device.GetSCPDURL(0, &url), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(url.GetValue().c_str(), L"http://last.example:9000/scpd/S.xml");
}

TEST(NmcDeviceDescriptionBuilderTest, HostileDocumentsFailAsSyntaxErrors)
{
    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested = "<x>" + nested + "</x>";
    const std::string deep = NmcSmallDescription(nested);
    const std::string entities =
        "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"aaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><x>&b;</x></root>";
    // The entity b expands to just 8 * 8 = 64 characters and is still refused, and the last case
    // is cut in half, leaving elements open. These five give the XML syntax error, unlike the
    // device limits, which give the root device error.
    const std::string cases[] = {"", "plain text", deep, entities,
                                 NmcSmallDescription().substr(0, NmcSmallDescription().size() / 2)};
    for (const std::string& xml : cases) {
        boost::shared_ptr<NmcRootDevice> root;
        EXPECT_EQ(NmcBuildDescription(xml, root), NmcOpStatus::eERR_XML_SYNTAX_ERROR) << xml.substr(0, 60);
    }
}

// No NmcScopedCom is created here, so ParseDocument returns COM's own not-initialised code. The
// result depends on no earlier test leaving COM initialised on this thread.
TEST(NmcDeviceDescriptionBuilderTest, WithoutCOMTheParseIsRefused)
{
    boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
    nmcXMLParserErrorInfo record;
    EXPECT_EQ(NmcDescriptionLoader::ParseDocument(NmcSmallDescription().c_str(), &record, root), CO_E_NOTINITIALIZED);
}
