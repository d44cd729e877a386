#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "NmcSOAPResponse.h"
#include "control/NmcSOAPEnvelopeBuilder.h"
#include "foundation/NmcXMLUtil.h"
#include "platform/NmcCom.h"
#include "support/NmcFixtureFile.h"
#include "support/NmcXMLTestSupport.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\"?>\r\n";
const std::string kEnvelopeOpen =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const std::string kCDS = "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"";
const std::string kBrowse = "<u:BrowseResponse " + kCDS + "><Result>r</Result></u:BrowseResponse>";
const std::string kUPnPError =
    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
    "<errorDescription>No such object</errorDescription></UPnPError>";

std::string Envelope(const std::string& body)
{
    return kDeclaration + kEnvelopeOpen + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

std::string Fault(const std::string& detail)
{
    return "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>" + detail +
           "</detail></s:Fault>";
}

nmcServiceType Type(const wchar_t* name, const wchar_t* version)
{
    nmcServiceType type;
    type.value = (std::wstring(L"urn:schemas-upnp-org:service:") + name + L":" + version).c_str();
    type.simpleValue = name;
    type.version = version;
    return type;
}

NmcOpStatus::nmcStatus Parse(const wchar_t* code, const std::string& body, NmcSOAPActionResponse& response,
                             const nmcServiceType& type = Type(L"ContentDirectory", L"1"))
{
    response.SetResponseCode(code);
    response.SetServiceType(type);
    return NmcSOAPEnvelopeReader::Parse(body.c_str(), &response);
}

std::wstring Argument(const NmcSOAPActionResponse& response, const wchar_t* name)
{
    std::wstring value = L"<absent>";
    (void)response.GetArgumentValue(name, value);  // an absent argument reads "<absent>"
    return value;
}

struct EnvelopeCase {
    const char* name;
    const wchar_t* code;
    std::string body;
    NmcOpStatus::nmcStatus status;
};

class NmcSOAPEnvelopeTableTest : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(NmcSOAPEnvelopeTableTest, ParsesAndValidates)
{
    NmcSOAPActionResponse response;
    EXPECT_EQ(GetParam().status, Parse(GetParam().code, GetParam().body, response));
}

const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;
const NmcOpStatus::nmcStatus kXML = NmcOpStatus::eERR_XML_SYNTAX_ERROR;
const NmcOpStatus::nmcStatus kSOAP = NmcOpStatus::eERR_SOAP_SYNTAX_ERROR;

INSTANTIATE_TEST_SUITE_P(
    Envelopes, NmcSOAPEnvelopeTableTest,
    ::testing::Values(
        EnvelopeCase{"Response", L"200", Envelope(kBrowse), kOK},
        EnvelopeCase{"EncodingStyleMissing", L"200",
                     kDeclaration + "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     kSOAP},
        EnvelopeCase{"EncodingStyleWithoutPrefix", L"200",
                     "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     kSOAP},
        EnvelopeCase{"EncodingStyleInAnotherNamespace", L"200",
                     "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:x=\"urn:x\" "
                     "x:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     kSOAP},
        EnvelopeCase{"ResponseOfALaterVersion", L"200",
                     Envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:2\"/>"),
                     kOK},
        EnvelopeCase{"ResponseInAVendorNamespace", L"200",
                     Envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-example-com:service:ContentDirectory:1\"/>"),
                     kSOAP},
        EnvelopeCase{"ResponseOfAnotherService", L"200",
                     Envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectoryX:1\"/>"),
                     kSOAP},
        EnvelopeCase{"ResponseWithoutNamespace", L"200", Envelope("<BrowseResponse/>"), kSOAP},
        EnvelopeCase{"TwoResponses", L"200", Envelope(kBrowse + kBrowse), kSOAP},
        EnvelopeCase{"FaultInsteadOfResponse", L"200", Envelope(Fault(kUPnPError)), kSOAP},
        EnvelopeCase{"FaultBesideResponse", L"200", Envelope(Fault(kUPnPError) + kBrowse), kOK},
        EnvelopeCase{"CompleteFault", L"500", Envelope(Fault(kUPnPError)), kOK},
        EnvelopeCase{"FaultWithoutErrorDescription", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701"
                                    "</errorCode></UPnPError>")),
                     kOK},
        EnvelopeCase{"FaultWithTwoErrorCodes", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701"
                                    "</errorCode><errorCode>702</errorCode></UPnPError>")),
                     kSOAP},
        EnvelopeCase{"FaultWithTwoErrorDescriptions", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701"
                                    "</errorCode><errorDescription/><errorDescription/></UPnPError>")),
                     kSOAP},
        EnvelopeCase{"FaultWithErrorCodeInAnotherNamespace", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><x:errorCode "
                                    "xmlns:x=\"urn:x\">701</x:errorCode></UPnPError>")),
                     kSOAP},
        EnvelopeCase{"FaultWithUPnPErrorWithoutNamespace", L"500",
                     Envelope(Fault("<UPnPError><errorCode>701</errorCode></UPnPError>")), kSOAP},
        EnvelopeCase{"FaultWithoutDetail", L"500",
                     Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                              "</s:Fault>"),
                     kSOAP},
        EnvelopeCase{"FaultWithoutFaultstring", L"500",
                     Envelope("<s:Fault><faultcode>s:Client</faultcode><detail>" + kUPnPError +
                              "</detail></s:Fault>"),
                     kSOAP},
        EnvelopeCase{"FaultInAnotherNamespace", L"500",
                     Envelope("<f:Fault xmlns:f=\"urn:x\"><faultcode>s:Client</faultcode><faultstring>x"
                              "</faultstring><detail>" +
                              kUPnPError + "</detail></f:Fault>"),
                     kSOAP},
        EnvelopeCase{"ResponseOnlyWithFiveHundred", L"500", Envelope(kBrowse), kSOAP},
        EnvelopeCase{"OtherCodeNeedsOnlyBodyAndEncodingStyle", L"404", Envelope(""), kOK},
        EnvelopeCase{"DefaultNamespaceEnvelopeWithoutPrefixedStyle", L"200",
                     "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><Body>" +
                         kBrowse + "</Body></Envelope>",
                     kSOAP},
        EnvelopeCase{"DefaultNamespaceEnvelopeWithPrefixedStyle", L"200",
                     "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><Body>" +
                         kBrowse + "</Body></Envelope>",
                     kOK},
        EnvelopeCase{"HeaderSkipped", L"200",
                     kDeclaration + kEnvelopeOpen +
                         "<s:Header><s:Body><u:BrowseResponse " + kCDS + "/></s:Body></s:Header><s:Body>" + kBrowse +
                         "</s:Body></s:Envelope>",
                     kOK},
        EnvelopeCase{"BodyInAnotherNamespace", L"200",
                     kDeclaration + kEnvelopeOpen + "<b:Body xmlns:b=\"urn:x\">" + kBrowse + "</b:Body></s:Envelope>",
                     kSOAP},
        EnvelopeCase{"TwoBodies", L"200",
                     kDeclaration + kEnvelopeOpen + "<s:Body>" + kBrowse + "</s:Body><s:Body>" + kBrowse +
                         "</s:Body></s:Envelope>",
                     kSOAP},
        EnvelopeCase{"RootIsNoEnvelope", L"200", "<Body>" + kBrowse + "</Body>", kSOAP},
        EnvelopeCase{"EnvelopeInAnotherNamespace", L"200",
                     "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                     "s:encodingStyle=\"x\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     kXML},
        EnvelopeCase{"NotWellFormed", L"200", Envelope(kBrowse).substr(0, 120), kXML},
        EnvelopeCase{"Empty", L"200", "", kXML},
        EnvelopeCase{"NulInsideTheBody", L"200", Envelope(std::string("<u:BrowseResponse ") + kCDS + ">" +
                                                          std::string(1, '\0') + "</u:BrowseResponse>"),
                     kXML},
        EnvelopeCase{"DoctypeWithEntities", L"200",
                     "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                         kEnvelopeOpen + "<s:Body><u:BrowseResponse " + kCDS +
                         "><Result>&b;</Result></u:BrowseResponse></s:Body></s:Envelope>",
                     kXML}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

TEST(NmcSOAPEnvelopeBuilderTest, ArgumentsRepeatedEmptyAndWithChildren)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"200",
                         Envelope("<u:BrowseResponse " + kCDS +
                                  "><A>first</A><A>later</A><Empty/><Blank> </Blank><Nested><x>child<y>deep</y></x>own "
                                  "text</Nested><Esc>&lt;a&amp;b&gt;</Esc></u:BrowseResponse>"),
                         response));
    EXPECT_EQ(5u, response.GetNumberOfArgument());
    EXPECT_EQ(L"later", Argument(response, L"A"));
    EXPECT_EQ(L"", Argument(response, L"Empty"));
    EXPECT_EQ(L" ", Argument(response, L"Blank"));
    EXPECT_EQ(L"own text", Argument(response, L"Nested"));
    EXPECT_EQ(L"<a&b>", Argument(response, L"Esc"));
    EXPECT_EQ(L"<absent>", Argument(response, L"x"));
}

TEST(NmcSOAPEnvelopeBuilderTest, TheResponseNameLosesItsSuffix)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"200", Envelope("<u:Response " + kCDS + "/>"), response));
    std::wstring name = L"untouched";
    ASSERT_EQ(1, response.GetActionName(name));
    EXPECT_EQ(L"", name);
}

TEST(NmcSOAPEnvelopeBuilderTest, ADefaultNamespaceEnvelopeHasAnEmptyPrefix)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"200",
                         "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                         "xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" e:encodingStyle=\"style\"><Body>" +
                             kBrowse + "</Body></Envelope>",
                         response));
    std::wstring value = L"untouched";
    ASSERT_EQ(1, response.GetPrefix(value));
    EXPECT_EQ(L"", value);
    ASSERT_EQ(1, response.GetEncodingStyle(value));
    EXPECT_EQ(L"style", value);
}

TEST(NmcSOAPEnvelopeBuilderTest, EveryParseStartsFromAnEmptyEnvelope)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"500", Envelope(Fault(kUPnPError)), response));
    const NmcSOAPEnvelopeElement* envelope = response.GetEnvelope().get();
    ASSERT_EQ(kOK, Parse(L"200", Envelope(kBrowse), response));
    EXPECT_EQ(envelope, response.GetEnvelope().get());
    std::wstring value;
    EXPECT_EQ(0, response.GetErrorCode(value));
    EXPECT_EQ(1u, response.GetNumberOfArgument());
    // A failed parse keeps what it had stored.
    EXPECT_EQ(kXML, Parse(L"200", kDeclaration + kEnvelopeOpen + "<s:Body>" + kBrowse, response));
    EXPECT_EQ(0u, response.GetNumberOfArgument());
    ASSERT_EQ(1, response.GetPrefix(value));
    EXPECT_EQ(L"s", value);
}

TEST(NmcSOAPEnvelopeBuilderTest, TheParseLeavesTheThreadsCOMCountAsItWas)
{
    NmcSOAPActionResponse response;
    EXPECT_EQ(0, NmcComInitCount());
    EXPECT_EQ(kOK, Parse(L"200", Envelope(kBrowse), response));
    EXPECT_EQ(0, NmcComInitCount());
    NmcScopedCom com;
    EXPECT_EQ(kOK, Parse(L"200", Envelope(kBrowse), response));
    EXPECT_EQ(1, NmcComInitCount());
}

TEST(NmcSOAPEnvelopeBuilderTest, NullArguments)
{
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, NmcSOAPEnvelopeReader::Parse(Envelope(kBrowse).c_str(), nullptr));
    EXPECT_EQ(kXML, NmcSOAPEnvelopeReader::Parse(nullptr, &response));
}

TEST(NmcSOAPEnvelopeBuilderTest, RefusalsSayWhy)
{
    NmcScopedCom com;
    NmcXMLUtil util;
    nmcXMLParserErrorInfo record;
    {
        NmcSOAPEnvelopeBuilder builder;
        EXPECT_EQ(E_FAIL, util.ParseBytes(Envelope(kBrowse).c_str(), &builder, &record));
        EXPECT_STREQ(L"pointer to SoapReponse is null.", record.message.c_str());
    }
    NmcSOAPEnvelopeBuilder builder;
    builder.Init(boost::make_shared<NmcSOAPEnvelopeElement>(), Type(L"ContentDirectory", L"1"));
    EXPECT_EQ(E_FAIL, util.ParseBytes("<s:Envelope xmlns:s=\"urn:other\"/>", &builder, &record));
    EXPECT_STREQ(L"invalid namespase = urn:other\nvalid namespace = http://schemas.xmlsoap.org/soap/envelope/",
                 record.message.c_str());
    EXPECT_EQ(1, record.line);
}

// The raw answers of two real devices, captured once from the peer rig.
TEST(NmcSOAPEnvelopeBuilderTest, MinidlnaBrowseOfTheRoot)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"200", NmcReadFixture(__FILE__, "minidlna-browse-0.xml"), response));
    std::wstring value;
    ASSERT_EQ(1, response.GetActionName(value));
    EXPECT_EQ(L"Browse", value);
    EXPECT_EQ(4u, response.GetNumberOfArgument());
    EXPECT_EQ(L"4", Argument(response, L"NumberReturned"));
    EXPECT_EQ(L"4", Argument(response, L"TotalMatches"));
    const std::wstring result = Argument(response, L"Result");
    EXPECT_EQ(0u, result.find(L"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\""));
    EXPECT_NE(std::wstring::npos, result.find(L"<dc:title>Browse Folders</dc:title>"));
}

TEST(NmcSOAPEnvelopeBuilderTest, MinidlnaFaultForAnUnknownObject)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"500", NmcReadFixture(__FILE__, "minidlna-browse-unknown.xml"), response));
    std::wstring value;
    ASSERT_EQ(1, response.GetErrorCode(value));
    EXPECT_EQ(L"701", value);
    ASSERT_EQ(1, response.GetErrorDescription(value));
    EXPECT_EQ(L"No such object error", value);
}

TEST(NmcSOAPEnvelopeBuilderTest, GmediarenderVolume)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"200", NmcReadFixture(__FILE__, "gmediarender-getvolume.xml"), response,
                         Type(L"RenderingControl", L"1")));
    std::wstring value;
    ASSERT_EQ(1, response.GetActionName(value));
    EXPECT_EQ(L"GetVolume", value);
    EXPECT_EQ(L"100", Argument(response, L"CurrentVolume"));
}

TEST(NmcSOAPEnvelopeBuilderTest, GmediarenderFaultForPlayWithoutURI)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"500", NmcReadFixture(__FILE__, "gmediarender-play-no-uri.xml"), response,
                         Type(L"AVTransport", L"1")));
    std::wstring value;
    ASSERT_EQ(1, response.GetErrorCode(value));
    EXPECT_EQ(L"501", value);
    ASSERT_EQ(1, response.GetFaultcode(value));
    EXPECT_EQ(L"s:Client", value);
}

TEST(NmcSOAPEnvelopeBuilderTest, AShiftJISEnvelopeIsDecodedByItsDeclaration)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(kOK, Parse(L"200", NmcReadFixture(__FILE__, "shiftjis-getmediainfo.xml"), response,
                         Type(L"AVTransport", L"1")));
    EXPECT_EQ(L"\u97f3\u697d & \u5199\u771f", Argument(response, L"CurrentURIMetaData"));
    EXPECT_EQ(L"1", Argument(response, L"NrTracks"));
}

TEST(NmcSOAPEnvelopeBuilderTest, AUTF16BodyEndsAtItsFirstNul)
{
    const std::string body = NmcReadFixture(__FILE__, "utf16-getvolume.xml");
    ASSERT_GT(body.size(), 100u);
    NmcSOAPActionResponse response;
    EXPECT_EQ(kXML, Parse(L"200", body, response, Type(L"RenderingControl", L"1")));
}

}  // namespace
