/*
 * Checks how the reader turns a SOAP answer into a response object, and which answers it refuses.
 * Small string builders put together an envelope around a body or a fault, and the local Parse
 * sets the status code and service type before it hands the text to NmcSOAPEnvelopeReader. A table
 * of made-up envelopes pins the status of each outcome, and a second table does the same with
 * recorded device answers. The remaining tests look at what the response holds after a parse:
 * arguments, action name, prefix and error code. One test skips the reader and drives
 * NmcSOAPEnvelopeBuilder directly, to see its refusal messages.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "NmcSOAPResponse.h"
#include "control/NmcSOAPEnvelopeBuilder.h"
#include "foundation/NmcXMLUtil.h"
#include "platform/NmcCom.h"
#include "support/NmcFixtureFile.h"
#include "support/NmcSOAPTestSupport.h"
#include "support/NmcXMLTestSupport.h"

namespace {

// Several table cases start straight at the envelope, so the declaration is optional for the
// reader.
const std::string kDeclaration = "<?xml version=\"1.0\"?>\r\n";
// The encodingStyle attribute carries the s prefix on purpose: the reader wants it in the envelope
// namespace. The table drops the prefix or binds another one to show that both are refused.
const std::string kEnvelopeOpen =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
// Must stay above kBrowse, which is built from it: dynamic initialization within a file runs in
// order of definition.
const std::string kCDS = "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"";
const std::string kBrowse = "<u:BrowseResponse " + kCDS + "><Result>r</Result></u:BrowseResponse>";
// The default namespace on UPnPError also covers errorCode and errorDescription, which is why they
// need no prefix. Cases that move an element out of this namespace are refused.
const std::string kUPnPError =
    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
    "<errorDescription>No such object</errorDescription></UPnPError>";

// Puts the body in verbatim, unescaped, so a case can pass none, one or two elements, or a fault
// next to a response.
std::string Envelope(const std::string& body)
{
    return kDeclaration + kEnvelopeOpen + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

// Only Fault itself has the prefix; faultcode, faultstring and detail are in no namespace. The
// detail is inserted as given, so a case can damage just that part and keep the rest of the fault
// complete.
std::string Fault(const std::string& detail)
{
    return "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>" + detail +
           "</detail></s:Fault>";
}

// The code and the service type have to be in the response before the reader runs, because they
// decide what it demands of the body: the same BrowseResponse is accepted with 200 and refused
// with 500. The reader gets a bare char pointer without a length, so it sees the body only up to
// its first NUL.
NmcOpStatus::nmcStatus Parse(const wchar_t* code, const std::string& body, NmcSOAPActionResponse& response,
                             const nmcServiceType& type = NmcUPnPServiceType(L"ContentDirectory", L"1"))
{
    response.SetResponseCode(code);
    response.SetServiceType(type);
    return NmcSOAPEnvelopeReader::Parse(body.c_str(), &response);
}

// One row of the table: the text to parse, the code it came with, and the status expected from the
// reader.
struct EnvelopeCase {
    // Becomes the last part of the test name through the lambda at the end of the table, so it
    // must be unique there and made of letters, digits or underscores.
    const char* name;
    const wchar_t* code;
    // A std::string and not a char pointer, so that rows can be joined from the constants above
    // and one of them can carry a NUL.
    std::string body;
    NmcOpStatus::nmcStatus status;
};

class NmcSOAPEnvelopeTableTest : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(NmcSOAPEnvelopeTableTest, ParsesAndValidates)
{
    // Each row gets its own response, so nothing stored by an earlier row can influence the
    // result.
    NmcSOAPActionResponse response;
    EXPECT_EQ(GetParam().status, Parse(GetParam().code, GetParam().body, response));
}

// With 200 one response element of the requested service must be there, and a fault beside it does
// no harm; version 2 passes although version 1 was asked for. With 500 a complete fault is needed,
// where errorDescription may be missing but not doubled. Other codes need just the envelope, its
// style and a body. Text the parser gives up on yields eERR_XML_SYNTAX_ERROR, and so does a wrong
// envelope namespace; a parsed text with wrong content yields eERR_SOAP_SYNTAX_ERROR.
// NotWellFormed cuts at 120 characters: 23 for the declaration, 81 up to the style's opening
// quote, 16 inside its value.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, NmcSOAPEnvelopeTableTest,
    ::testing::Values(
        EnvelopeCase{"Response", L"200", Envelope(kBrowse), NmcOpStatus::eSUCCESS},
        EnvelopeCase{"EncodingStyleMissing", L"200",
                     kDeclaration + "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"EncodingStyleWithoutPrefix", L"200",
                     "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"EncodingStyleInAnotherNamespace", L"200",
                     "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:x=\"urn:x\" "
                     "x:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"ResponseOfALaterVersion", L"200",
                     Envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:2\"/>"),
                     NmcOpStatus::eSUCCESS},
        EnvelopeCase{"ResponseInAVendorNamespace", L"200",
                     Envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-example-com:service:ContentDirectory:1\"/>"),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"ResponseOfAnotherService", L"200",
                     Envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectoryX:1\"/>"),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"ResponseWithoutNamespace", L"200", Envelope("<BrowseResponse/>"), NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"TwoResponses", L"200", Envelope(kBrowse + kBrowse), NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultInsteadOfResponse", L"200", Envelope(Fault(kUPnPError)), NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultBesideResponse", L"200", Envelope(Fault(kUPnPError) + kBrowse), NmcOpStatus::eSUCCESS},
        EnvelopeCase{"CompleteFault", L"500", Envelope(Fault(kUPnPError)), NmcOpStatus::eSUCCESS},
        EnvelopeCase{"FaultWithoutErrorDescription", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701"
                                    "</errorCode></UPnPError>")),
                     NmcOpStatus::eSUCCESS},
        EnvelopeCase{"FaultWithTwoErrorCodes", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701"
                                    "</errorCode><errorCode>702</errorCode></UPnPError>")),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultWithTwoErrorDescriptions", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701"
                                    "</errorCode><errorDescription/><errorDescription/></UPnPError>")),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultWithErrorCodeInAnotherNamespace", L"500",
                     Envelope(Fault("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><x:errorCode "
                                    "xmlns:x=\"urn:x\">701</x:errorCode></UPnPError>")),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultWithUPnPErrorWithoutNamespace", L"500",
                     Envelope(Fault("<UPnPError><errorCode>701</errorCode></UPnPError>")), NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultWithoutDetail", L"500",
                     Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                              "</s:Fault>"),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultWithoutFaultstring", L"500",
                     Envelope("<s:Fault><faultcode>s:Client</faultcode><detail>" + kUPnPError +
                              "</detail></s:Fault>"),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"FaultInAnotherNamespace", L"500",
                     Envelope("<f:Fault xmlns:f=\"urn:x\"><faultcode>s:Client</faultcode><faultstring>x"
                              "</faultstring><detail>" +
                              kUPnPError + "</detail></f:Fault>"),
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"ResponseOnlyWithFiveHundred", L"500", Envelope(kBrowse), NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"OtherCodeNeedsOnlyBodyAndEncodingStyle", L"404", Envelope(""), NmcOpStatus::eSUCCESS},
        EnvelopeCase{"DefaultNamespaceEnvelopeWithoutPrefixedStyle", L"200",
                     "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><Body>" +
                         kBrowse + "</Body></Envelope>",
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"DefaultNamespaceEnvelopeWithPrefixedStyle", L"200",
                     "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><Body>" +
                         kBrowse + "</Body></Envelope>",
                     NmcOpStatus::eSUCCESS},
        EnvelopeCase{"HeaderSkipped", L"200",
                     kDeclaration + kEnvelopeOpen +
                         "<s:Header><s:Body><u:BrowseResponse " + kCDS + "/></s:Body></s:Header><s:Body>" + kBrowse +
                         "</s:Body></s:Envelope>",
                     NmcOpStatus::eSUCCESS},
        EnvelopeCase{"BodyInAnotherNamespace", L"200",
                     kDeclaration + kEnvelopeOpen + "<b:Body xmlns:b=\"urn:x\">" + kBrowse + "</b:Body></s:Envelope>",
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"TwoBodies", L"200",
                     kDeclaration + kEnvelopeOpen + "<s:Body>" + kBrowse + "</s:Body><s:Body>" + kBrowse +
                         "</s:Body></s:Envelope>",
                     NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"RootIsNoEnvelope", L"200", "<Body>" + kBrowse + "</Body>", NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
        EnvelopeCase{"EnvelopeInAnotherNamespace", L"200",
                     "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                     "s:encodingStyle=\"x\"><s:Body>" +
                         kBrowse + "</s:Body></s:Envelope>",
                     NmcOpStatus::eERR_XML_SYNTAX_ERROR},
        EnvelopeCase{"NotWellFormed", L"200", Envelope(kBrowse).substr(0, 120), NmcOpStatus::eERR_XML_SYNTAX_ERROR},
        EnvelopeCase{"Empty", L"200", "", NmcOpStatus::eERR_XML_SYNTAX_ERROR},
        EnvelopeCase{"NulInsideTheBody", L"200", Envelope(std::string("<u:BrowseResponse ") + kCDS + ">" +
                                                          std::string(1, '\0') + "</u:BrowseResponse>"),
                     NmcOpStatus::eERR_XML_SYNTAX_ERROR},
        EnvelopeCase{"DoctypeWithEntities", L"200",
                     "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                         kEnvelopeOpen + "<s:Body><u:BrowseResponse " + kCDS +
                         "><Result>&b;</Result></u:BrowseResponse></s:Body></s:Envelope>",
                     NmcOpStatus::eERR_XML_SYNTAX_ERROR}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

// Arguments are stored by name, one value for each, and only direct children of the response
// element count as arguments.
TEST(NmcSOAPEnvelopeBuilderTest, ArgumentsRepeatedEmptyAndWithChildren)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(L"200",
                         Envelope("<u:BrowseResponse " + kCDS +
                                  "><A>first</A><A>later</A><Empty/><Blank> </Blank><Nested><x>child<y>deep</y></x>own "
                                  "text</Nested><Esc>&lt;a&amp;b&gt;</Esc></u:BrowseResponse>"),
                         response));
    // Six child elements but five names: the second A replaces the first instead of adding an
    // entry.
    EXPECT_EQ(5u, response.GetNumberOfArgument());
    EXPECT_EQ(L"later", NmcSOAPArgument(response, L"A"));
    EXPECT_EQ(L"", NmcSOAPArgument(response, L"Empty"));
    // Text made only of white space is kept, so Blank differs from Empty.
    EXPECT_EQ(L" ", NmcSOAPArgument(response, L"Blank"));
    // Only the element's own text is collected. The words child and deep belong to the nested x
    // and y and are left out, although they come before the own text.
    EXPECT_EQ(L"own text", NmcSOAPArgument(response, L"Nested"));
    EXPECT_EQ(L"<a&b>", NmcSOAPArgument(response, L"Esc"));
    // The nested x did not become an argument of its own. The helper returns this marker for a
    // name that is not there, which keeps absent apart from empty.
    EXPECT_EQ(L"<absent>", NmcSOAPArgument(response, L"x"));
}

// An element called just Response passes as an action response, and cutting the suffix leaves an
// empty name. The getter still returns 1, so callers must not take a return of 1 as proof of a
// non-empty name.
TEST(NmcSOAPEnvelopeBuilderTest, TheResponseNameLosesItsSuffix)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(L"200", Envelope("<u:Response " + kCDS + "/>"), response));
    std::wstring name = L"untouched";
    ASSERT_EQ(1, response.GetActionName(name));
    EXPECT_EQ(L"", name);
}

// Two declarations bind the same namespace here, once as default and once as e. The envelope
// element uses the default one, so its prefix is empty, while the attribute needs e because a
// default namespace does not apply to attributes. The style value is stored as it stands and is
// not compared with the usual encoding address: the text "style" is accepted.
TEST(NmcSOAPEnvelopeBuilderTest, ADefaultNamespaceEnvelopeHasAnEmptyPrefix)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(L"200",
                         "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                         "xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" e:encodingStyle=\"style\"><Body>" +
                             kBrowse + "</Body></Envelope>",
                         response));
    // Filled with a marker first, so that an empty result can only come from the getter writing
    // it.
    std::wstring value = L"untouched";
    ASSERT_EQ(1, response.GetPrefix(value));
    EXPECT_EQ(L"", value);
    ASSERT_EQ(1, response.GetEncodingStyle(value));
    EXPECT_EQ(L"style", value);
}

// The same response is parsed into three times: a fault, a success and a broken text.
TEST(NmcSOAPEnvelopeBuilderTest, EveryParseStartsFromAnEmptyEnvelope)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(L"500", Envelope(Fault(kUPnPError)), response));
    // A raw pointer kept only for comparison. The second parse must empty and refill this same
    // object and not install a new one, since copies of a response share it.
    const NmcSOAPEnvelopeElement* envelope = response.GetEnvelope().get();
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(L"200", Envelope(kBrowse), response));
    EXPECT_EQ(envelope, response.GetEnvelope().get());
    std::wstring value;
    // The 701 from the first parse must be gone, or a success would still report the old fault.
    EXPECT_EQ(0, response.GetErrorCode(value));
    EXPECT_EQ(1u, response.GetNumberOfArgument());
    // A failed parse keeps what it had stored.
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, Parse(L"200", kDeclaration + kEnvelopeOpen + "<s:Body>" + kBrowse, response));
    // The text breaks off after a complete BrowseResponse but before the body closes. No argument
    // is counted then, while the prefix of the envelope tag can still be read. After a failed
    // parse the response is therefore partly filled, and the returned status has to be checked
    // first.
    EXPECT_EQ(0u, response.GetNumberOfArgument());
    ASSERT_EQ(1, response.GetPrefix(value));
    EXPECT_EQ(L"s", value);
}

// Parsing must work both on a thread without COM and on one that already has it, and must leave
// the count unchanged in both cases. The first check also requires that no earlier test on this
// thread left COM initialized.
TEST(NmcSOAPEnvelopeBuilderTest, TheParseLeavesTheThreadsCOMCountAsItWas)
{
    NmcSOAPActionResponse response;
    EXPECT_EQ(0, NmcComInitCount());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Parse(L"200", Envelope(kBrowse), response));
    EXPECT_EQ(0, NmcComInitCount());
    // Lives until the end of the test, so the count is 1 before the second parse and must be 1
    // again after it.
    NmcScopedCom com;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Parse(L"200", Envelope(kBrowse), response));
    EXPECT_EQ(1, NmcComInitCount());
}

// A null response has an error of its own, even with a good text. A null text gives the same
// status as an empty one.
TEST(NmcSOAPEnvelopeBuilderTest, NullArguments)
{
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, NmcSOAPEnvelopeReader::Parse(Envelope(kBrowse).c_str(), nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, NmcSOAPEnvelopeReader::Parse(nullptr, &response));
}

// Hands the builder to the parser directly, because the reader returns only a status and the
// reason is in the error record.
TEST(NmcSOAPEnvelopeBuilderTest, RefusalsSayWhy)
{
    // Declared first and so destroyed last: COM stays up until the parser and the builders below
    // are gone.
    NmcScopedCom com;
    NmcXMLUtil util;
    nmcXMLParserErrorInfo record;
    {
        // Init is left out deliberately. Without an envelope to fill, the builder stops the parse
        // even though the text is good.
        NmcSOAPEnvelopeBuilder builder;
        EXPECT_EQ(E_FAIL, util.ParseBytes(Envelope(kBrowse).c_str(), &builder, &record));
        EXPECT_STREQ(L"pointer to SoapReponse is null.", record.message.c_str());
    }
    // A new builder for the second refusal, this time given an envelope and a service type before
    // it is used.
    NmcSOAPEnvelopeBuilder builder;
    builder.Init(boost::make_shared<NmcSOAPEnvelopeElement>(), NmcUPnPServiceType(L"ContentDirectory", L"1"));
    // Returning E_FAIL from the builder ends the parse. This is why the table expects an XML error
    // and not a SOAP error for an envelope in a foreign namespace.
    EXPECT_EQ(E_FAIL, util.ParseBytes("<s:Envelope xmlns:s=\"urn:other\"/>", &builder, &record));
    // The message names the namespace found and, after a line break, the one required. It is
    // compared letter by letter, so a change to the builder's wording has to be repeated here.
    EXPECT_STREQ(L"invalid namespase = urn:other\nvalid namespace = http://schemas.xmlsoap.org/soap/envelope/",
                 record.message.c_str());
    EXPECT_EQ(1, record.line);
}

// One recorded answer with a single value to read from it, which proves that the text was
// understood and not just accepted.
struct RealAnswer {
    const char* fixture;
    const wchar_t* code;
    // Only the type name; the test adds version 1. It must match the service that answered, or a
    // 200 answer is refused.
    const wchar_t* service;
    // The out-argument to read; null for the fault's errorCode.
    const wchar_t* argument;
    const wchar_t* expected;
};

class NmcSOAPEnvelopeRealAnswerTest : public ::testing::TestWithParam<RealAnswer> {};

// The raw answers of the rig's two devices, captured once, and a Shift_JIS answer
// whose own declaration names its encoding.
TEST_P(NmcSOAPEnvelopeRealAnswerTest, ParsesAndValidates)
{
    NmcSOAPActionResponse response;
    // An assertion and not an expectation: after a failed parse the value below would say nothing.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(GetParam().code, NmcReadFixture(__FILE__, GetParam().fixture), response,
                                           NmcUPnPServiceType(GetParam().service, L"1")));
    // A row without an argument name is a fault, so its errorCode is read through a pointer to the
    // getter.
    EXPECT_EQ(GetParam().expected, GetParam().argument != nullptr
                                       ? NmcSOAPArgument(response, GetParam().argument)
                                       : NmcSOAPRead(response, &NmcSOAPResponse::GetErrorCode));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, NmcSOAPEnvelopeRealAnswerTest,
    ::testing::Values(RealAnswer{"minidlna-browse-0.xml", L"200", L"ContentDirectory", L"TotalMatches", L"4"},
                      RealAnswer{"minidlna-browse-unknown.xml", L"500", L"ContentDirectory", nullptr, L"701"},
                      RealAnswer{"gmediarender-getvolume.xml", L"200", L"RenderingControl", L"CurrentVolume", L"100"},
                      RealAnswer{"gmediarender-play-no-uri.xml", L"500", L"AVTransport", nullptr, L"501"},
                      RealAnswer{"shiftjis-getmediainfo.xml", L"200", L"AVTransport", L"CurrentURIMetaData",
                                 L"\u97f3\u697d & \u5199\u771f"}));

// minidlna's Result is an escaped DIDL-Lite document; the reader gives it back as text.
TEST(NmcSOAPEnvelopeBuilderTest, MinidlnaBrowseResultIsTheDIDLLiteText)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Parse(L"200", NmcReadFixture(__FILE__, "minidlna-browse-0.xml"), response));
    // The element in the answer is BrowseResponse; the getter gives the name without its suffix.
    EXPECT_EQ(L"Browse", NmcSOAPRead(response, &NmcSOAPResponse::GetActionName));
    EXPECT_EQ(4u, response.GetNumberOfArgument());
    const std::wstring result = NmcSOAPArgument(response, L"Result");
    // Position 0 means that the text starts with the DIDL-Lite tag, with its angle brackets
    // unescaped. The inner document stays one string and does not become child elements.
    EXPECT_EQ(0u, result.find(L"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\""));
    EXPECT_NE(std::wstring::npos, result.find(L"<dc:title>Browse Folders</dc:title>"));
}

TEST(NmcSOAPEnvelopeBuilderTest, AUTF16BodyEndsAtItsFirstNul)
{
    const std::string body = NmcReadFixture(__FILE__, "utf16-getvolume.xml");
    // Guards the check below: a fixture that came back empty would give the same XML error and the
    // test would pass without testing anything.
    ASSERT_GT(body.size(), 100u);
    NmcSOAPActionResponse response;
    // In UTF-16 every ASCII character has a zero byte, so the char pointer handed to the reader
    // ends within the first characters and what is left is no document. UTF-16 answers can't be
    // read by this path.
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, Parse(L"200", body, response, NmcUPnPServiceType(L"RenderingControl", L"1")));
}

}  // namespace
