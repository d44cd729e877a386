/*
 * Checks the text that NmcDeviceUtil's debug printers write for UPnP devices, services and the
 * ignored location list. Most tests build a small description document, let the fixture turn it
 * into a root device against a loopback HTTP server, open an NmcLogCapture, call a printer and
 * compare the captured text. The capture is opened after the setup steps, so the comparison starts
 * with the printer's first line. Expected text is matched character by character, including
 * indentation and line order, so a change to a printer's format has to be repeated here. Full
 * comparisons pin the whole output, while find-based ones pin only a run of adjacent lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcDeviceDescription.h"
#include "NmcDeviceUtil.h"
#include "NmcRootDevice.h"
#include "NmcServiceProperty.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcLogCapture.h"

namespace {

// Service description with one case per printing branch. The second argument carries an empty
// retval element and the first has none. The three state variables cover an allowed value list
// with a default, a numeric range, and neither. Volume leaves out the sendEvents attribute, which
// has to print as yes. The minor version is 1, while the device description prints 0, so the
// output shows which document a version came from.
const char kSCPD[] =
    "<?xml version=\"1.0\"?>\n"
    "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">"
    "<specVersion><major>1</major><minor>1</minor></specVersion>"
    "<actionList><action><name>GetVolume</name><argumentList>"
    "<argument><name>Channel</name><direction>in</direction>"
    "<relatedStateVariable>A_ARG_TYPE_Channel</relatedStateVariable></argument>"
    "<argument><name>CurrentVolume</name><direction>out</direction><retval/>"
    "<relatedStateVariable>Volume</relatedStateVariable></argument>"
    "</argumentList></action></actionList>"
    "<serviceStateTable>"
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_Channel</name><dataType>string</dataType>"
    "<defaultValue>Master</defaultValue><allowedValueList><allowedValue>Master</allowedValue>"
    "<allowedValue>LF</allowedValue></allowedValueList></stateVariable>"
    "<stateVariable><name>Volume</name><dataType>ui2</dataType><allowedValueRange>"
    "<minimum>0</minimum><maximum>100</maximum><step>1</step></allowedValueRange></stateVariable>"
    "<stateVariable sendEvents=\"no\"><name>Plain</name><dataType>i4</dataType></stateVariable>"
    "</serviceStateTable></scpd>";

// The three URLs are relative with a leading slash, so they resolve against the server's root. The
// SCPDURL path has to stay the same as the path the tests register on the server, /rc.xml.
const char kService[] =
    "<serviceList><service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:RenderingControl</serviceId><SCPDURL>/rc.xml</SCPDURL>"
    "<controlURL>/rc/control</controlURL><eventSubURL>/rc/event</eventSubURL></service></serviceList>";

// Shared setup for all the tests. Members are destroyed in reverse order of declaration, so
// m_server outlives m_root, and the root device never exists without the server its URLs point to.
class NmcDeviceUtilTest : public ::testing::Test {
protected:
    // Drops both singletons so that their state doesn't carry over into the next test. The body of
    // a destructor runs before the members are destroyed, so the root device and the server still
    // exist at this point.
    ~NmcDeviceUtilTest() override
    {
        NmcSSDPManager::RemoveInstance();
        NmcIgnoredLocationList::RemoveInstance();
    }

    // The root description of a document served at the test server.
    NmcDeviceDescription RootOf(const std::string& xml)
    {
        // The location sits in a subdirectory on purpose: a path such as /rc.xml must resolve to
        // the server's root and not to /dir/rc.xml. EXPECT is used because the fatal ASSERT macros
        // of GoogleTest work only in functions that return void.
        EXPECT_EQ(NmcOpStatus::eSUCCESS,
                  NmcBuildDescription(xml, m_root, m_server.URL("/dir/desc.xml").c_str()));
        // Stays empty if the build failed. The caller then goes on with an empty description, but
        // the test is already marked as failed.
        NmcDeviceDescription device;
        if (m_root) {
            EXPECT_EQ(NmcOpStatus::eSUCCESS, m_root->GetRootDeviceDescription(&device));
        }
        return device;
    }

    NmcTestHTTPServer m_server;
    // Filled by RootOf and kept in the fixture, so the root device lives on after RootOf returns
    // and tests can also reach it directly.
    boost::shared_ptr<NmcRootDevice> m_root;
    NmcDeviceUtil m_util;
};

// All five null calls share one capture, so the final comparison covers them together: a single
// start line, no end line and no error text.
TEST_F(NmcDeviceUtilTest, NullArgumentsWriteAtMostTheStartLine)
{
    NmcLogCapture log;
    m_util.DebugPrintAllInformation(nullptr, 1, 1, 1);
    m_util.DebugPrintServiceProperty(nullptr, 1);
    EXPECT_EQ(0, m_util.DebugPrintRootDevice(nullptr));
    EXPECT_EQ(0, m_util.DegubPrintSpecVersion(nullptr));
    m_util.DebugPrintDeviceDescription(nullptr, 1, 1, 1);
    EXPECT_EQ("---- device start ----\n", log.Text());
}

TEST_F(NmcDeviceUtilTest, AnEmptyDescriptionShowsEveryFieldEmptyAndTheRequiredOnesAsErrors)
{
    NmcDeviceDescription empty;
    NmcLogCapture log;
    m_util.DebugPrintDeviceDescription(&empty, 1, 1, 1);
    EXPECT_EQ("---- device start ----\n"
              "I am root.\n"
              "no child\n"
              "  no X_DLNADOC\n"
              "  no AVServerInfo\n"
              "Error: NmcDeviceDescription::GetDeviceType returned [NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST]\n"
              "  deviceType.value = []\n"
              "Error: NmcDeviceDescription::GetFriendlyName returned [NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST]\n"
              "  friendlyName = []\n"
              "Error: NmcDeviceDescription::GetManufacturer returned [NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST]\n"
              "  manufacturer = []\n"
              "  manufacturerURL = []\n"
              "  modelDescription = []\n"
              "Error: NmcDeviceDescription::GetModelName returned [NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST]\n"
              "  modelName = []\n"
              "  modelNumber = []\n"
              "  modelURL = []\n"
              "  serialNumber = []\n"
              "Error: NmcDeviceDescription::GetUDN returned [NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST]\n"
              "  UDN = []\n"
              "  UPC = []\n"
              "  number of icons = 0\n"
              "  presentationURL.value    = []\n"
              "  presentationURL.protocol = []\n"
              "  presentationURL.hostname = []\n"
              "  presentationURL.port     = []\n"
              "  presentationURL.path     = []\n"
              "  BrixAVVersion = []\n"
              "  BrixMediaTypeCode = []\n"
              "  BrixModelName = []\n"
              "  BrixModelVersion = []\n"
              "  BrixVideoFunctionCode = []\n"
              "  BrixPhotoFunctionCode = []\n"
              "  BrixMusicFunctionCode = []\n"
              "  BrixPhysicalUnitID = []\n"
              "  BrixPhysicalUnitFriendlyName = []\n"
              "  number of BrixPhysicalUnitIcons = 0\n"
              "  number of services = 0\n"
              " 0, deviceList/device\n"
              "---- device end ----\n",
              log.Text());
}

// Printing recurses: the child's whole block, with its own start and end lines, appears between
// the parent's device count and the parent's end line.
TEST_F(NmcDeviceUtilTest, AnEmbeddedDeviceIsPrintedInsideItsParentAfterTheDeviceCount)
{
    NmcDeviceDescription root = RootOf(
        NmcSmallDescription("<deviceList>" + NmcDeviceXML("uuid:child", "") + "</deviceList>"));
    NmcLogCapture log;
    // The first flag asks for embedded devices to be printed too; the other two, off here, concern
    // services.
    m_util.DebugPrintDeviceDescription(&root, 1, 0, 0);
    const std::string text = log.Text();
    const size_t count = text.find(" 1, deviceList/device\n");
    const size_t childStart = text.find("---- device start ----\nI am [uuid:child]\nparent is [uuid:root]\n");
    // The search begins at the child's start line and so finds the first end line after it, while
    // the next search runs from the back. If only one end line existed, both positions would be
    // equal and the strict comparison below would fail.
    const size_t childEnd = text.find("---- device end ----\n", childStart);
    const size_t rootEnd = text.rfind("---- device end ----\n");
    // These two must be fatal. npos is the largest size_t value, so a missing child block would
    // otherwise satisfy the check that the count comes before it.
    ASSERT_NE(std::string::npos, count);
    ASSERT_NE(std::string::npos, childStart);
    EXPECT_EQ(0u, text.find("---- device start ----\nI am [uuid:root]\nI am root.\nchild is [uuid:child]\n"));
    EXPECT_LT(count, childStart);
    EXPECT_LT(childEnd, rootEnd);
    // An optional element that is absent prints empty, and its getter's name must not turn up in
    // an Error line.
    EXPECT_NE(std::string::npos, text.find("  modelNumber = []\n"));
    EXPECT_EQ(std::string::npos, text.find("GetModelNumber"));

    // With the first flag off, the parent's header may still name the child. The search therefore
    // spans the line break to "parent", a sequence that belongs to the child's own header.
    NmcLogCapture flat;
    m_util.DebugPrintDeviceDescription(&root, 0, 0, 0);
    EXPECT_EQ(std::string::npos, flat.Text().find("uuid:child]\nparent"));
}

// Covers the vendor fields when they are present, whereas the empty description covers them when
// absent. Only the video code is supplied, so the photo and music codes must print as empty
// brackets and not as zero.
TEST_F(NmcDeviceUtilTest, TheVendorBlockShowsItsTextsCodesAndPhysicalUnitIcons)
{
    NmcDeviceDescription root = RootOf(NmcSmallDescription(
        "<av:X_DeviceInfo xmlns:av=\"urn:example-org:vendor\">"
        "<av:X_AVVersion>2.0</av:X_AVVersion><av:X_MediaTypeCode>MT</av:X_MediaTypeCode>"
        "<av:X_ModelName>VM</av:X_ModelName><av:X_ModelVersion>3</av:X_ModelVersion>"
        "<av:X_DeviceDetailCapabilities><av:X_VideoFunctionCode>1A</av:X_VideoFunctionCode>"
        "</av:X_DeviceDetailCapabilities>"
        "<av:X_PhysicalUnitID>pg:42</av:X_PhysicalUnitID>"
        "<av:X_PhysicalUnitFriendlyName>Unit</av:X_PhysicalUnitFriendlyName>"
        "<av:X_PhysicalUnitIconList><av:X_PhysicalUnitIcon><av:X_MimeType>image/jpeg</av:X_MimeType>"
        "<av:X_Width>120</av:X_Width><av:X_Height>-1</av:X_Height><av:X_Depth>8</av:X_Depth>"
        "<av:X_Url>/unit.jpg</av:X_Url></av:X_PhysicalUnitIcon></av:X_PhysicalUnitIconList>"
        "</av:X_DeviceInfo>"));
    NmcLogCapture log;
    m_util.DebugPrintDeviceDescription(&root, 0, 0, 0);
    const std::string port = std::to_string(m_server.Port());
    // The function code text is read as hexadecimal and printed with eight digits, so 1A becomes
    // 0x0000001a. The height of -1 must keep its sign. The icon path /unit.jpg resolves to the
    // server's root although the description lies under /dir. The match stops after url.value, so
    // the remaining URL lines aren't checked here.
    EXPECT_NE(std::string::npos, log.Text().find("  BrixAVVersion = [2.0]\n"
                                                 "  BrixMediaTypeCode = [MT]\n"
                                                 "  BrixModelName = [VM]\n"
                                                 "  BrixModelVersion = [3]\n"
                                                 "  BrixVideoFunctionCode = [0x0000001a]\n"
                                                 "  BrixPhotoFunctionCode = []\n"
                                                 "  BrixMusicFunctionCode = []\n"
                                                 "  BrixPhysicalUnitID = [pg:42]\n"
                                                 "  BrixPhysicalUnitFriendlyName = [Unit]\n"
                                                 "  number of BrixPhysicalUnitIcons = 1\n"
                                                 "    --- icon start ---\n"
                                                 "    BrixPhysicalUnitIcon[0].mimeType = [image/jpeg]\n"
                                                 "    BrixPhysicalUnitIcon[0].width    = [120]\n"
                                                 "    BrixPhysicalUnitIcon[0].height   = [-1]\n"
                                                 "    BrixPhysicalUnitIcon[0].depth    = [8]\n"
                                                 "    BrixPhysicalUnitIcon[0].url.value    = [http://127.0.0.1:" +
                                                 port + "/unit.jpg]\n"));
}

TEST_F(NmcDeviceUtilTest, AnIconShowsItsFieldsAndItsURL)
{
    NmcDeviceDescription root = RootOf(NmcSmallDescription(
        "<iconList><icon><mimetype>image/png</mimetype><width>48</width><height>32</height><depth>24</depth>"
        "<url>/icons/a.png</url></icon></iconList>"));
    NmcLogCapture log;
    m_util.DebugPrintDeviceDescription(&root, 0, 0, 0);
    // The port is taken from the running server, because the printed absolute URLs contain it.
    const std::string port = std::to_string(m_server.Port());
    // The relative icon URL is first made absolute and then also shown split into protocol, host,
    // port and path. Matching through the icon end line proves that nothing else is printed
    // between these fields.
    EXPECT_NE(std::string::npos, log.Text().find("  number of icons = 1\n"
                                                 "    --- icon start ---\n"
                                                 "    icon[0].mimeType = [image/png]\n"
                                                 "    icon[0].width    = [48]\n"
                                                 "    icon[0].height   = [32]\n"
                                                 "    icon[0].depth    = [24]\n"
                                                 "    icon[0].url.value    = [http://127.0.0.1:" +
                                                 port +
                                                 "/icons/a.png]\n"
                                                 "    icon[0].url.protocol = [http]\n"
                                                 "    icon[0].url.hostname = [127.0.0.1]\n"
                                                 "    icon[0].url.port     = [" +
                                                 port +
                                                 "]\n"
                                                 "    icon[0].url.path     = [/icons/a.png]\n"
                                                 "    --- icon end ---\n"));
}

TEST_F(NmcDeviceUtilTest, AServiceWithDetailShowsItsActionsArgumentsAndStateVariables)
{
    // Registered before the description is built, so the document is available whenever the
    // service description gets fetched.
    m_server.Serve("/rc.xml", kSCPD);
    NmcDeviceDescription root = RootOf(NmcSmallDescription(kService));
    NmcServiceProperty property;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, root.GetServicePropertyByIndex(0, &property));
    NmcLogCapture log;
    m_util.DebugPrintServiceProperty(&property, 1);
    const std::string port = std::to_string(m_server.Port());
    // The versions come from the service description, 1 and 1. The type's simple name and version
    // are the last two parts of the URN, here RenderingControl and 1. A missing default prints as
    // "no defaultValue" instead of empty brackets, and a variable with neither a value list nor a
    // range, such as Plain, ends right after that line.
    EXPECT_EQ("    --- service start ---\n"
              "    majorVersion = [1]\n"
              "    minorVersion = [1]\n"
              "    serviceType.value       = [urn:schemas-upnp-org:service:RenderingControl:1]\n"
              "                simpleValue = [RenderingControl]\n"
              "                version     = [1]\n"
              "    serviceId.value       = [urn:upnp-org:serviceId:RenderingControl]\n"
              "              simpleValue = [RenderingControl]\n"
              "    SCPDURL.value    = [http://127.0.0.1:" + port + "/rc.xml]\n"
              "    SCPDURL.protocol = [http]\n"
              "    SCPDURL.hostname = [127.0.0.1]\n"
              "    SCPDURL.port     = [" + port + "]\n"
              "    SCPDURL.path     = [/rc.xml]\n"
              "    ControlURL.value    = [http://127.0.0.1:" + port + "/rc/control]\n"
              "    ControlURL.protocol = [http]\n"
              "    ControlURL.hostname = [127.0.0.1]\n"
              "    ControlURL.port     = [" + port + "]\n"
              "    ControlURL.path     = [/rc/control]\n"
              "    EventsubURL.value    = [http://127.0.0.1:" + port + "/rc/event]\n"
              "    EventsubURL.protocol = [http]\n"
              "    EventsubURL.hostname = [127.0.0.1]\n"
              "    EventsubURL.port     = [" + port + "]\n"
              "    EventsubURL.path     = [/rc/event]\n"
              "    number Of Actions = [1]\n"
              "    action[0]\n"
              "        name = [GetVolume]\n"
              "        number Of Arguments = [2]\n"
              "        argument[0]\n"
              "            name = [Channel]\n"
              "            direction = [in]\n"
              "            no retval\n"
              "            relatedStateVariable = [A_ARG_TYPE_Channel]\n"
              "        argument[1]\n"
              "            name = [CurrentVolume]\n"
              "            direction = [out]\n"
              "            retval exists\n"
              "            relatedStateVariable = [Volume]\n"
              "    number Of StateVariables = [3]\n"
              "    StateVariable[0]\n"
              "        name = [A_ARG_TYPE_Channel]\n"
              "        sendEvents = [no]\n"
              "        dataType = [string]\n"
              "        defaultValue = [Master]\n"
              "        number Of AllowedValues = [2]\n"
              "            AllowedValue[0] = [Master]\n"
              "            AllowedValue[1] = [LF]\n"
              "    StateVariable[1]\n"
              "        name = [Volume]\n"
              "        sendEvents = [yes]\n"
              "        dataType = [ui2]\n"
              "        no defaultValue\n"
              "        AllowedValueRange\n"
              "            minimum = [0]\n"
              "            maximum = [100]\n"
              "            step    = [1]\n"
              "    StateVariable[2]\n"
              "        name = [Plain]\n"
              "        sendEvents = [no]\n"
              "        dataType = [i4]\n"
              "        no defaultValue\n"
              "    --- service end ---\n",
              log.Text());
}

// With the service flag on and the detail flag off, a service block breaks off after the type's
// version and has no end line; the device count follows directly. The minor version of 1 shows
// that the service description is read even without detail, so it has to be served here as well.
TEST_F(NmcDeviceUtilTest, AServiceWithoutDetailEndsAfterItsType)
{
    m_server.Serve("/rc.xml", kSCPD);
    NmcDeviceDescription root = RootOf(NmcSmallDescription(kService));
    NmcLogCapture log;
    m_util.DebugPrintDeviceDescription(&root, 0, 1, 0);
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("  number of services = 1\n"
                                           "    --- service start ---\n"
                                           "    majorVersion = [1]\n"
                                           "    minorVersion = [1]\n"
                                           "    serviceType.value       = [urn:schemas-upnp-org:service:RenderingControl:1]\n"
                                           "                simpleValue = [RenderingControl]\n"
                                           "                version     = [1]\n"
                                           " 0, deviceList/device\n"));
    EXPECT_EQ(std::string::npos, text.find("--- service end ---"));
}

// A service stays available when its description can't be fetched: GetServicePropertyByIndex still
// succeeds, and the printer runs through to the end line.
TEST_F(NmcDeviceUtilTest, AServiceWhoseSCPDCannotBeReadShowsTheFailures)
{
    m_server.ServeRaw("/rc.xml", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    NmcDeviceDescription root = RootOf(NmcSmallDescription(kService));
    NmcServiceProperty property;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, root.GetServicePropertyByIndex(0, &property));
    NmcLogCapture log;
    m_util.DebugPrintServiceProperty(&property, 1);
    const std::string text = log.Text();
    // Both version lines are empty and directly follow the start line, so no Error line is written
    // between them.
    EXPECT_EQ(0u, text.find("    --- service start ---\n"
                            "    majorVersion = []\n"
                            "    minorVersion = []\n"));
    // Each failed count writes its Error line first and then prints 0, so no action or state
    // variable entries follow.
    EXPECT_NE(std::string::npos, text.find("Error: NmcServiceProperty::GetNumberOfAction returned "
                                           "[NmcOpStatus::eERR_INVALID_SD]\n"
                                           "    number Of Actions = [0]\n"
                                           "Error: NmcServiceProperty::GetNumberOfStateVariable returned "
                                           "[NmcOpStatus::eERR_INVALID_SD]\n"
                                           "    number Of StateVariables = [0]\n"
                                           "    --- service end ---\n"));
}

TEST_F(NmcDeviceUtilTest, TheRootDeviceSummaryAndTheSpecVersion)
{
    // Called only to fill m_root; the returned description isn't needed.
    RootOf(NmcSmallDescription());
    ASSERT_TRUE(m_root);
    NmcLogCapture log;
    EXPECT_EQ(1, m_util.DebugPrintRootDevice(m_root.get()));
    // The expected result is 0 for a valid root as well as for null, unlike DebugPrintRootDevice,
    // which returns 1 after printing and 0 for null.
    EXPECT_EQ(0, m_util.DegubPrintSpecVersion(m_root.get()));
    m_util.DebugPrintAllInformation(m_root.get(), 0, 0, 0);
    const std::string text = log.Text();
    EXPECT_EQ(0u, text.find("\tLocation type: Local Device\n"
                            "\tLocation = " + m_server.URL("/dir/desc.xml") + "\n"
                            "\taddr = 127.0.0.1\n"));
    // This run of lines spans all three calls: the end of the summary with its blank line, the
    // spec version, and the opening of the full dump. It therefore also proves that nothing is
    // written between them.
    EXPECT_NE(std::string::npos, text.find("\tUUID = uuid:root\n"
                                           "\tdeviceType = urn:schemas-upnp-org:device:Basic:1\n"
                                           "\tfriendlyName = Box\n"
                                           "\n"
                                           "specVersion.major = [1]\n"
                                           "specVersion.minor = [0]\n"
                                           "---- root device start ----\n"
                                           "majorVersion = [1]\n"
                                           "minorVersion = [0]\n"
                                           "---- device start ----\n"));
    // The last end marker must begin exactly its own length before the end of the text, which
    // means that it closes the output.
    EXPECT_EQ(text.size() - strlen("---- root device end ----\n"), text.rfind("---- root device end ----\n"));
}

// Only the beginning of the output is compared, so whatever follows the list heading is left open.
// A queue length of 0 requires that no earlier test left messages behind, which is one reason the
// fixture removes the SSDP manager after each test.
TEST_F(NmcDeviceUtilTest, TheIgnoredLocationPrinterShowsTheSSDPQueueLength)
{
    NmcLogCapture log;
    EXPECT_EQ(1, m_util.DegubPrintIgnoredLocation());
    EXPECT_EQ(0u, log.Text().find("Length of SSDP queue = [0]\nIngnored location list\n"));
}

}  // namespace
