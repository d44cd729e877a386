/*
 * Checks what NmcDeviceDescription getters return for models built from XML: texts, icons,
 * services, the vendor block and the device tree. Built makes a model and hands back its root
 * description after the root device is gone, which suffices for reading fields; tests that walk
 * the tree hold the root device themselves. Much of the checking concerns status codes, since a
 * missing element, a bad index, an unknown id and a null argument are told apart. Two tests read a
 * model whose validation failed, because it is filled all the same.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NmcDeviceDescription.h"
#include "NmcRootDevice.h"
#include "discovery/NmcDeviceDescriptionImpl.h"
#include "support/NmcDescriptionFixtures.h"

namespace {

// These two types differ in the version alone, so a search that ignores versions matches both and
// list order decides.
const std::string kContentDirectory1 = "urn:schemas-upnp-org:service:ContentDirectory:1";
const std::string kContentDirectory2 = "urn:schemas-upnp-org:service:ContentDirectory:2";

// A vendor block with every field the validator asks for and one unit icon.
const std::string kVendorBlock =
    "<av:X_DeviceInfo xmlns:av=\"urn:v\"><av:X_AVVersion>1.0</av:X_AVVersion>"
    "<av:X_MediaTypeCode>MT</av:X_MediaTypeCode><av:X_ModelName>Name</av:X_ModelName>"
    "<av:X_ModelVersion>MV</av:X_ModelVersion><av:X_DeviceDetailCapabilities>"
    "<av:X_VideoFunctionCode>ff</av:X_VideoFunctionCode><av:X_PhotoFunctionCode>zz</av:X_PhotoFunctionCode>"
    "</av:X_DeviceDetailCapabilities><av:X_PhysicalUnitFriendlyName>PU</av:X_PhysicalUnitFriendlyName>"
    "<av:X_PhysicalUnitID>pg:1</av:X_PhysicalUnitID><av:X_PhysicalUnitIconList><av:X_PhysicalUnitIcon>"
    "<av:X_MimeType>image/jpeg</av:X_MimeType><av:X_Width>120</av:X_Width><av:X_Height>90</av:X_Height>"
    "<av:X_Depth>24</av:X_Depth><av:X_Url>/pu.jpg</av:X_Url></av:X_PhysicalUnitIcon>"
    "</av:X_PhysicalUnitIconList></av:X_DeviceInfo>";

NmcDeviceDescription RootOf(const boost::shared_ptr<NmcRootDevice>& root)
{
    NmcDeviceDescription device;
    EXPECT_EQ(root->GetRootDeviceDescription(&device), NmcOpStatus::eSUCCESS);
    return device;
}

// The local root device is released on return, so the description keeps its own fields but can no
// longer reach embedded devices. The extra XML is printed on failure because many tests share this
// helper. It expects a build that succeeds; tests with an invalid document call
// NmcBuildDescription directly.
NmcDeviceDescription Built(const std::string& deviceExtra)
{
    boost::shared_ptr<NmcRootDevice> root;
    EXPECT_EQ(NmcBuildDescription(NmcSmallDescription(deviceExtra), root), NmcOpStatus::eSUCCESS) << deviceExtra;
    return RootOf(root);
}

}  // namespace

// Without a record, single elements are reported as missing, while icon and service counts succeed
// with 0. Vendor icons differ: even their count reports a missing element. Service lookups also
// differ, with one code for a search by type and another for a search by id.
TEST(NmcDeviceDescriptionTest, ADefaultDescriptionIsEmpty)
{
    NmcDeviceDescription device;
    // The preset text shows that a failed getter leaves the caller's value alone. The preset
    // counts of 9 show the opposite for successful calls, which must write 0.
    NmcString text(L"kept");
    EXPECT_EQ(device.GetUDN(&text), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
    EXPECT_STREQ(text.c_str(), L"kept");
    unsigned int count = 9;
    EXPECT_EQ(device.GetNumberOfIcon(&count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0u);
    count = 9;
    EXPECT_EQ(device.GetNumberOfService(&count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0u);
    NmcIconElement icon;
    EXPECT_EQ(device.GetIcon(0, &icon), NmcOpStatus::eERR_INVALID_INDEX);
    EXPECT_EQ(device.GetNumberOfBrixPhysicalUnitIcon(&count), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
    EXPECT_EQ(device.GetParentDeviceID(&text), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(text.c_str(), L"");
    NmcDeviceDescription child;
    EXPECT_EQ(device.GetEmbeddedDeviceDescription(0, &child), NmcOpStatus::eERR_INVALID_INDEX);
    NmcDeviceLocationType type = eLOCATION_REMOTE;
    EXPECT_EQ(device.GetLocationType(&type), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(type, eLOCATION_LOCAL);
    nmcServiceType serviceType;
    EXPECT_EQ(device.GetServiceType(0, &serviceType), NmcOpStatus::eERR_INVALID_INDEX);
    nmcServiceId id;
    EXPECT_EQ(device.GetContentDirectoryServiceID(&id), NmcOpStatus::eERR_SERVICE_NOT_FOUND);
    EXPECT_EQ(device.GetServiceTypeByServiceId(L"x", &serviceType), NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND);
}

// The null check comes before the lookup: this device has no icons, yet GetIcon with index 0 and a
// null argument reports the null pointer, not the index.
TEST(NmcDeviceDescriptionTest, NullOutArgumentsAreRefused)
{
    const NmcDeviceDescription device = Built("<UPC>1</UPC>");
    // Wrapping the calls in functions lets one loop check getters with different signatures. The
    // lambdas refer to device, which must outlive the list, and a failure prints the position,
    // starting with 0 for GetFriendlyName.
    const std::vector<std::function<NmcOpStatus::nmcStatus()> > calls = {
        [&] { return device.GetFriendlyName(nullptr); },
        [&] { return device.GetDeviceType(nullptr); },
        [&] { return device.GetManufacturerURL(nullptr); },
        [&] { return device.GetUDN(nullptr); },
        [&] { return device.GetUPC(nullptr); },
        [&] { return device.GetDLNADOC(nullptr); },
        [&] { return device.GetBrixAVVersion(nullptr); },
        [&] { return device.GetBrixMusicFunctionCode(nullptr); },
        [&] { return device.GetNumberOfIcon(nullptr); },
        [&] { return device.GetIcon(0, nullptr); },
        [&] { return device.GetNumberOfBrixPhysicalUnitIcon(nullptr); },
        [&] { return device.GetBrixPhysicalUnitIcon(0, nullptr); },
        [&] { return device.GetNumberOfService(nullptr); },
        [&] { return device.GetServiceType(0, nullptr); },
        [&] { return device.GetEventsubURL(0, nullptr); },
        [&] { return device.GetServicePropertyByIndex(0, nullptr); },
        [&] { return device.GetServiceTypeByServiceId(L"x", nullptr); },
        [&] { return device.GetControlURLByServiceId(nullptr, nullptr); },
        [&] { return device.GetAVTransportServiceID(nullptr); },
        [&] { return device.GetRenderingControlProperty(nullptr); },
        [&] { return device.GetParentDeviceID(nullptr); },
        [&] { return device.GetNumberOfEmbeddedDeviceDescription(nullptr); },
        [&] { return device.GetEmbeddedDeviceIDByIndex(0, nullptr); },
        [&] { return device.GetEmbeddedDeviceDescription(0, nullptr); },
        [&] { return device.GetEmbeddedDeviceDescriptionByID(L"x", nullptr); },
        [&] { return device.GetLocationType(nullptr); },
        [&] { return device.GetAVServerInfo(nullptr); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i](), NmcOpStatus::eERR_POINTER_IS_NULL) << "call " << i;
}

TEST(NmcDeviceDescriptionTest, ReadsTheDeviceRecord)
{
    const NmcDeviceDescription device = Built(
        "<manufacturerURL>http://127.0.0.1:1/maker</manufacturerURL><modelDescription>Desc</modelDescription>"
        "<modelNumber>7</modelNumber><modelURL>/model</modelURL><serialNumber>S1</serialNumber>"
        "<UPC>012</UPC><presentationURL>index.html</presentationURL>"
        "<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMS-1.00</dlna:X_DLNADOC>"
        "<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">M-DMP-1.50</dlna:X_DLNADOC>");
    NmcString text;
    ASSERT_EQ(device.GetFriendlyName(&text), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(text.c_str(), L"Box");
    nmcDeviceType type;
    ASSERT_EQ(device.GetDeviceType(&type), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(type.simpleValue.c_str(), L"Basic");
    EXPECT_STREQ(type.version.c_str(), L"1");
    ASSERT_EQ(device.GetModelNumber(&text), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(text.c_str(), L"7");
    NmcURL url;
    ASSERT_EQ(device.GetPresentationURL(&url), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(url.GetValue().c_str(), L"http://127.0.0.1:1/dir/index.html");
    ASSERT_EQ(device.GetModelURL(&url), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(url.GetValue().c_str(), L"/model");
    nmcDLNADOC dlnadoc;
    ASSERT_EQ(device.GetDLNADOC(&dlnadoc), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(dlnadoc.value.c_str(), L"M-DMP-1.50");
    // The split takes the first dash, so the class is M and the remainder DMP-1.50. Its major
    // part, DMP-1, does not begin with a number and gives 0; the minor is 50.
    EXPECT_STREQ(dlnadoc.devClass.c_str(), L"M");
    EXPECT_EQ(dlnadoc.majorVersion, 0);
    EXPECT_EQ(dlnadoc.minorVersion, 50);
    EXPECT_EQ(device.GetAVServerInfo(&text), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(text.c_str(), L"");
    NmcString address(L"unset");
    // This getter takes a reference instead of a pointer, so it has no null case. The preset text
    // shows that it writes.
    EXPECT_EQ(device.GetGENAServerIPAddress(address), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(address.c_str(), L"");
}

// GetIcon fills a new element each time, but the values inside are held by shared pointers to the
// same objects. Two calls therefore give equal url pointers, and a change made through one copy
// would show in the other.
TEST(NmcDeviceDescriptionTest, IconsShareTheirValuesWithTheRecord)
{
    const NmcDeviceDescription device = Built(
        "<iconList><icon><mimetype>image/png</mimetype><width>48</width><height>32</height><depth>24</depth>"
        "<url>icon.png</url></icon></iconList>");
    unsigned int count = 0;
    ASSERT_EQ(device.GetNumberOfIcon(&count), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(count, 1u);
    NmcIconElement first, second;
    ASSERT_EQ(device.GetIcon(0, &first), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(device.GetIcon(0, &second), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(*first.width.GetLast(), 48);
    EXPECT_EQ(*first.mimeType.GetLast(), L"image/png");
    EXPECT_STREQ(first.url.GetLast()->GetValue().c_str(), L"http://127.0.0.1:1/dir/icon.png");
    EXPECT_EQ(first.url.GetLast().get(), second.url.GetLast().get());
    EXPECT_EQ(device.GetIcon(1, &first), NmcOpStatus::eERR_INVALID_INDEX);
}

// An empty icon list counts as 0 with success, the same answer as for no list at all. An empty
// vendor icon list is treated as a missing element, by the count and by index 0 alike, so a caller
// must not take that code for a failure to read the device.
TEST(NmcDeviceDescriptionTest, EmptyListsReadDifferentlyForIconsAndVendorIcons)
{
    const NmcDeviceDescription device = RootOf([] {
        boost::shared_ptr<NmcRootDevice> root;
        // The small description fails the root device's syntax check; the model is
        // built all the same, and its lists are what this test reads.
        (void)NmcBuildDescription(NmcSmallDescription("<iconList></iconList><av:X_DeviceInfo xmlns:av=\"urn:v\">"
                                                      "<av:X_PhysicalUnitIconList></av:X_PhysicalUnitIconList>"
                                                      "</av:X_DeviceInfo>"),
                                  root);
        return root;
    }());
    unsigned int count = 9;
    EXPECT_EQ(device.GetNumberOfIcon(&count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(device.GetNumberOfBrixPhysicalUnitIcon(&count), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
    NmcIconElement icon;
    EXPECT_EQ(device.GetBrixPhysicalUnitIcon(0, &icon), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
}

// The implementation's own accessors return 1 when the index exists and 0 otherwise, not an
// nmcStatus. They hand out the stored icon record, and the public copy points to the same URL
// object.
TEST(NmcDeviceDescriptionTest, TheSharedIconRecordsAreTheDescriptionsOwn)
{
    const NmcDeviceDescription device = Built(
        "<iconList><icon><mimetype>image/png</mimetype><width>48</width><height>32</height><depth>24</depth>"
        "<url>icon.png</url></icon></iconList>" +
        kVendorBlock);
    const NmcDeviceDescriptionImpl* impl = NmcDeviceDescriptionImpl::Of(device);
    boost::shared_ptr<NmcIconElement> icon;
    ASSERT_EQ(impl->GetIconElement(0, icon), 1);
    NmcIconElement copy;
    ASSERT_EQ(device.GetIcon(0, &copy), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(icon->url.GetLast().get(), copy.url.GetLast().get());
    EXPECT_EQ(impl->GetIconElement(1, icon), 0);

    boost::shared_ptr<NmcIconElement> unitIcon;
    ASSERT_EQ(impl->GetPhysicalUnitIconElement(0, unitIcon), 1);
    // The path /pu.jpg starts at the host's root, so the directory /dir/ is dropped, whereas
    // icon.png keeps it.
    EXPECT_STREQ(unitIcon->url.GetLast()->GetValue().c_str(), L"http://127.0.0.1:1/pu.jpg");
    EXPECT_EQ(impl->GetPhysicalUnitIconElement(1, unitIcon), 0);

    const NmcDeviceDescription plain = Built("");
    EXPECT_EQ(NmcDeviceDescriptionImpl::Of(plain)->GetIconElement(0, icon), 0);
    EXPECT_EQ(NmcDeviceDescriptionImpl::Of(plain)->GetPhysicalUnitIconElement(0, icon), 0);
}

TEST(NmcDeviceDescriptionTest, ReadsTheVendorBlock)
{
    const NmcDeviceDescription device = Built(kVendorBlock);
    struct Text {
        // The text getters share one signature, so a pointer to member lets a table pair each with
        // its expected text.
        NmcOpStatus::nmcStatus (NmcDeviceDescription::*getter)(NmcString*) const;
        const wchar_t* expected;
    };
    const Text texts[] = {
        {&NmcDeviceDescription::GetBrixAVVersion, L"1.0"},
        {&NmcDeviceDescription::GetBrixMediaTypeCode, L"MT"},
        {&NmcDeviceDescription::GetBrixModelName, L"Name"},
        {&NmcDeviceDescription::GetBrixModelVersion, L"MV"},
        {&NmcDeviceDescription::GetBrixPhysicalUnitFriendlyName, L"PU"},
        {&NmcDeviceDescription::GetBrixPhysicalUnitID, L"pg:1"},
    };
    for (const Text& t : texts) {
        NmcString value;
        // The inner parentheses are required, because a call binds tighter than the
        // pointer-to-member operator.
        ASSERT_EQ((device.*t.getter)(&value), NmcOpStatus::eSUCCESS) << t.expected;
        EXPECT_STREQ(value.c_str(), t.expected);
    }
    // Function codes are hexadecimal: ff gives 255. Text that is no number, such as zz, still
    // succeeds and gives 0, so 0 does not mean the element is absent. The music code is absent and
    // gets its own status.
    unsigned int code = 7;
    EXPECT_EQ(device.GetBrixVideoFunctionCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(code, 255u);
    EXPECT_EQ(device.GetBrixPhotoFunctionCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(device.GetBrixMusicFunctionCode(&code), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
    unsigned int count = 0;
    ASSERT_EQ(device.GetNumberOfBrixPhysicalUnitIcon(&count), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(count, 1u);
    NmcIconElement icon;
    ASSERT_EQ(device.GetBrixPhysicalUnitIcon(0, &icon), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(*icon.height.GetLast(), 90);
    EXPECT_STREQ(icon.url.GetLast()->GetValue().c_str(), L"http://127.0.0.1:1/pu.jpg");
    // With one icon in the list, index 1 is out of range. That differs from an empty list, where
    // the element itself is reported as missing.
    EXPECT_EQ(device.GetBrixPhysicalUnitIcon(1, &icon), NmcOpStatus::eERR_INVALID_INDEX);
}

// The search compares the start of the type and is case-sensitive, so the lower-case
// contentdirectory is skipped although it is first. Of the two matches, version 1 wins by coming
// earlier, not by its number. AVTransport is found at version 3, so the version plays no part.
TEST(NmcDeviceDescriptionTest, FindsServicesByTypePrefixInListOrder)
{
    const std::string services = NmcServiceXML("urn:schemas-upnp-org:service:contentdirectory:1", "urn:id:lower") +
                                 NmcServiceXML(kContentDirectory1, "urn:id:CD1") +
                                 NmcServiceXML(kContentDirectory2, "urn:id:CD2") +
                                 NmcServiceXML("urn:schemas-upnp-org:service:AVTransport:3", "urn:id:AVT");
    const NmcDeviceDescription device = Built("<serviceList>" + services + "</serviceList>");
    nmcServiceId id;
    ASSERT_EQ(device.GetContentDirectoryServiceID(&id), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(id.value.c_str(), L"urn:id:CD1");
    EXPECT_STREQ(id.simpleValue.c_str(), L"CD1");
    ASSERT_EQ(device.GetAVTransportServiceID(&id), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(id.value.c_str(), L"urn:id:AVT");
    EXPECT_EQ(device.GetRenderingControlServiceID(&id), NmcOpStatus::eERR_SERVICE_NOT_FOUND);
    EXPECT_EQ(device.GetConnectionManagerServiceID(&id), NmcOpStatus::eERR_SERVICE_NOT_FOUND);
    NmcServiceProperty property;
    EXPECT_EQ(device.GetRenderingControlProperty(&property), NmcOpStatus::eERR_SERVICE_NOT_FOUND);
    ASSERT_EQ(device.GetContentDirectoryProperty(&property), NmcOpStatus::eSUCCESS);
    nmcServiceType type;
    ASSERT_EQ(property.GetServiceType(&type), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(type.value.c_str(), NmcWide(kContentDirectory1).c_str());
}

// The id must match character for character: a change of case or a trailing blank finds nothing. A
// null id is reported as a null pointer, not as an unknown id.
TEST(NmcDeviceDescriptionTest, FindsServicesByExactServiceId)
{
    const std::string services = NmcServiceXML(kContentDirectory1, "urn:id:CD") +
                                 "<service><serviceId>urn:id:NoType</serviceId><SCPDURL>/s</SCPDURL>"
                                 "<controlURL>/c</controlURL><eventSubURL>/e</eventSubURL></service>";
    // The service without serviceType fails validation; the model is read as the
    // loader left it, URLs resolved.
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(NmcSmallDescription("<serviceList>" + services + "</serviceList>"), root),
              NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR);
    const NmcDeviceDescription device = RootOf(root);
    nmcServiceType type;
    ASSERT_EQ(device.GetServiceTypeByServiceId(L"urn:id:CD", &type), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(type.simpleValue.c_str(), L"ContentDirectory");
    EXPECT_EQ(device.GetServiceTypeByServiceId(L"urn:id:cd", &type), NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND);
    EXPECT_EQ(device.GetServiceTypeByServiceId(L"urn:id:CD ", &type), NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND);
    EXPECT_EQ(device.GetServiceTypeByServiceId(nullptr, &type), NmcOpStatus::eERR_POINTER_IS_NULL);
    // Here the id is found but the service has no type, which gives a different code from an
    // unknown id. Asking for the same service by index gives a third code, for the missing
    // element.
    EXPECT_EQ(device.GetServiceTypeByServiceId(L"urn:id:NoType", &type), NmcOpStatus::eERR_SERVICE_NOT_FOUND);
    EXPECT_EQ(device.GetServiceType(1, &type), NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
    NmcURL url;
    ASSERT_EQ(device.GetControlURLByServiceId(L"urn:id:CD", &url), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(url.GetValue().c_str(), L"http://127.0.0.1:1/control/urn:id:CD");
    ASSERT_EQ(device.GetEventSubURLByServiceId(L"urn:id:CD", &url), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(url.GetValue().c_str(), L"http://127.0.0.1:1/event/urn:id:CD");
    ASSERT_EQ(device.GetSCPDURL(0, &url), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(url.GetValue().c_str(), L"http://127.0.0.1:1/scpd/urn:id:CD.xml");
    NmcServiceProperty property;
    ASSERT_EQ(device.GetServicePropertyByServiceId(L"urn:id:CD", &property), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(device.GetServicePropertyByServiceId(L"urn:id:none", &property), NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND);
    EXPECT_EQ(device.GetServicePropertyByIndex(2, &property), NmcOpStatus::eERR_INVALID_INDEX);
}

// The root device is held for the whole test because children and parents are looked up through
// it. The grandchild sits two levels down to tell direct children from deeper descendants.
TEST(NmcDeviceDescriptionTest, WalksTheTreeThroughTheRootDevice)
{
    const std::string grandchild = NmcDeviceXML("uuid:grandchild", "");
    const std::string child = NmcDeviceXML("uuid:child", "", "<deviceList>" + grandchild + "</deviceList>");
    boost::shared_ptr<NmcRootDevice> root;
    ASSERT_EQ(NmcBuildDescription(NmcSmallDescription("<deviceList>" + child + "</deviceList>"), root),
              NmcOpStatus::eSUCCESS);
    const NmcDeviceDescription top = RootOf(root);
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, top.GetNumberOfEmbeddedDeviceDescription(&count));
    EXPECT_EQ(count, 1u);
    NmcString udn;
    ASSERT_EQ(top.GetEmbeddedDeviceIDByIndex(0, &udn), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(udn.c_str(), L"uuid:child");
    EXPECT_EQ(top.GetEmbeddedDeviceIDByIndex(1, &udn), NmcOpStatus::eERR_INVALID_INDEX);

    NmcDeviceDescription middle;
    ASSERT_EQ(top.GetEmbeddedDeviceDescription(0, &middle), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(middle.GetParentDeviceID(&udn), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(udn.c_str(), L"uuid:root");
    NmcDeviceDescription bottom;
    // A search by id covers direct children alone, so the grandchild is unknown to the top device
    // and found from the one in the middle.
    EXPECT_EQ(top.GetEmbeddedDeviceDescriptionByID(L"uuid:grandchild", &bottom), NmcOpStatus::eERR_DEVICE_NOT_FOUND);
    ASSERT_EQ(middle.GetEmbeddedDeviceDescriptionByID(L"uuid:grandchild", &bottom), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(bottom.GetParentDeviceID(&udn), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(udn.c_str(), L"uuid:child");
    // A null device id counts as not found, whereas a null service id is reported as a null
    // pointer.
    EXPECT_EQ(top.GetEmbeddedDeviceDescriptionByID(nullptr, &bottom), NmcOpStatus::eERR_DEVICE_NOT_FOUND);
    ASSERT_EQ(top.GetParentDeviceID(&udn), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(udn.c_str(), L"");
}

// A description does not keep its root device alive. Its own record survives, so the friendly name
// can still be read after the inner scope ends, but the embedded device that was reachable inside
// it is not reachable any more.
TEST(NmcDeviceDescriptionTest, ACopyOutlivesItsRootDeviceButLosesItsTree)
{
    const std::string child =
        NmcDeviceXML("uuid:child", "", "<deviceList>" + NmcDeviceXML("uuid:gc", "") + "</deviceList>");
    NmcDeviceDescription kept;
    {
        boost::shared_ptr<NmcRootDevice> root;
        ASSERT_EQ(NmcBuildDescription(NmcSmallDescription("<deviceList>" + child + "</deviceList>"), root),
                  NmcOpStatus::eSUCCESS);
        ASSERT_EQ(root->GetDeviceDescriptionByID(L"uuid:child", &kept), NmcOpStatus::eSUCCESS);
        NmcDeviceDescription copy(kept);
        NmcDeviceDescription grandchild;
        EXPECT_EQ(copy.GetEmbeddedDeviceDescription(0, &grandchild), NmcOpStatus::eSUCCESS);
    }
    NmcString name;
    ASSERT_EQ(kept.GetFriendlyName(&name), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(name.c_str(), L"Device uuid:child");
    NmcDeviceDescription copy;
    copy = kept;
    // The reference makes the next line a self-assignment, which must leave the copy intact.
    const NmcDeviceDescription& same = copy;
    copy = same;
    NmcDeviceDescription grandchild;
    // The tree is gone for copies made later too, and the call reports a null pointer although its
    // out argument is valid. Index 0 did work inside the scope, so the lost root device is the
    // cause.
    EXPECT_EQ(copy.GetEmbeddedDeviceDescription(0, &grandchild), NmcOpStatus::eERR_POINTER_IS_NULL);
}
