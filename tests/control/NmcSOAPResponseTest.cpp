/*
 * Checks what callers can read from a response. A response is filled in two independent ways, and
 * the tests use one or the other: ParseAs runs an envelope through the reader and fills the action
 * name, arguments and fault, while Exchange fetches raw bytes from a loopback server and fills
 * status code, headers and body. The getters share one convention: they return 1 and write the
 * output, or return 0 and leave it alone. Many tests put a marker text in the output to prove the
 * second half.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcHTTPMessage.h"
#include "NmcSOAPResponse.h"
#include "control/NmcSOAPEnvelopeBuilder.h"
#include "support/NmcFixtureFile.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcSOAPTestSupport.h"

namespace {

const char kEnvelopeStart[] =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
const char kEnvelopeEnd[] = "</s:Body></s:Envelope>";

// The joined constants are char arrays; the sum works because the std::string in the middle makes
// each step a string operation.
std::string Envelope(const std::string& body)
{
    return kEnvelopeStart + body + kEnvelopeEnd;
}

// A response whose protected clear a derived class may call.
class ClearableResponse : public NmcSOAPActionResponse {
public:
    void ClearEnvelope() { Clear(); }
};

// One exchange with a loopback server that answers with the raw bytes, copied into
// the response as the sender does it.
void Exchange(const std::string& answer, NmcSOAPResponse& response, const char* method = "GET")
{
    // Scripted with a single answer, which serves the single request sent below.
    NmcScriptedServer server({{answer, 0}});
    NmcURL url;
    // An assertion that fails here leaves only this helper, not the test that called it; that test
    // goes on with a response that was not filled. The macro also requires the helper to return
    // void, so the result goes out through the reference.
    ASSERT_EQ(1, url.Set(server.URL("/ctl").c_str(), 0));
    NmcHTTPMessage message;
    ASSERT_EQ(1, message.SetRequest(method, "HTTP/1.1", &url, nullptr, nullptr, nullptr));
    // Header and body are received straight into the response's own buffers, so both have to be
    // connected before Go runs.
    message.SetResponseHeader(&response.GetResponseHeader());
    message.SetResponseBody(&response.GetResponseBody());
    ASSERT_EQ(NmcOpStatus::eSUCCESS, message.Go(nullptr));
    // Comes after Go, because the status code is known only then. The message ends with this
    // helper, yet the callers can still read the code from the response.
    response.SetHTTPMessage(&message);
}

// Each line in headers must bring its own line end, since Content-Length is written directly after
// it. The length is computed from the body; an empty body gives "Content-Length: 0", which tells
// the client not to wait for more.
std::string Answer(const char* statusLine, const std::string& headers, const std::string& body)
{
    return std::string(statusLine) + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The body parsed into the response with the given status code.
NmcOpStatus::nmcStatus ParseAs(const wchar_t* code, const std::string& body, NmcSOAPResponse& response)
{
    // Code and type go in first because the reader picks its rules by them: 200 asks for a
    // response element of this service, 500 for a fault.
    response.SetResponseCode(code);
    response.SetServiceType(NmcUPnPServiceType(L"ContentDirectory", L"1"));
    return NmcSOAPEnvelopeReader::Parse(body.c_str(), &response);
}

TEST(NmcSOAPResponseTest, AFreshResponseIsAnEmptyActionResponse)
{
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcSOAPResponse::eACTION_RESPONSE, response.GetResponseType());
    EXPECT_TRUE(response.GetResponseCode().empty());
    EXPECT_EQ(0, response.IsSuccess());
    EXPECT_EQ(0u, response.GetContentLength());
    // The envelope exists from construction on, so the readers below can be called before any
    // parse.
    ASSERT_TRUE(response.GetEnvelope());
    const NmcSOAPActionResponse& constant = response;
    EXPECT_EQ(constant.GetEnvelope().get(), response.GetEnvelope().get());
    std::wstring value = L"untouched";
    EXPECT_EQ(0, response.GetActionName(value));
    EXPECT_EQ(0, response.GetEncodingStyle(value));
    EXPECT_EQ(0, response.GetErrorCode(value));
    EXPECT_EQ(0u, response.GetNumberOfArgument());
    // One check covers the three failed readers above: had one of them written to its output, the
    // marker would be gone.
    EXPECT_EQ(L"untouched", value);
}

// The index follows the sorted names, not the order in the answer. Result comes first in the text
// but has index 1, after NumberReturned, so callers should look arguments up by name.
TEST(NmcSOAPResponseTest, BrowseArgumentsComeInNameOrder)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              ParseAs(L"200",
                      Envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
                               "<Result>&lt;DIDL-Lite/&gt;</Result><NumberReturned>1</NumberReturned>"
                               "<TotalMatches>4</TotalMatches><UpdateID>7</UpdateID></u:BrowseResponse>"),
                      response));
    std::wstring name, value;
    ASSERT_EQ(1, response.GetActionName(name));
    EXPECT_EQ(L"Browse", name);
    ASSERT_EQ(4u, response.GetNumberOfArgument());
    const wchar_t* const names[] = {L"NumberReturned", L"Result", L"TotalMatches", L"UpdateID"};
    const wchar_t* const values[] = {L"1", L"<DIDL-Lite/>", L"4", L"7"};
    for (unsigned int i = 0; i < 4; ++i) {
        ASSERT_EQ(1, response.GetArgument(i, name, value));
        EXPECT_EQ(names[i], name);
        EXPECT_EQ(values[i], value);
    }
    name = L"untouched";
    EXPECT_EQ(0, response.GetArgument(4, name, value));
    EXPECT_EQ(L"untouched", name);
    ASSERT_EQ(1, response.GetArgumentValue(L"TotalMatches", value));
    EXPECT_EQ(L"4", value);
    // Names are compared with their case; a different spelling is simply not found.
    EXPECT_EQ(0, response.GetArgumentValue(L"totalmatches", value));
    EXPECT_EQ(0, response.GetArgumentValue(nullptr, value));
    // The virtual readers answer through the base as well.
    const NmcSOAPResponse& base = response;
    EXPECT_EQ(4u, base.GetNumberOfArgument());
    EXPECT_EQ(0, base.GetReturn(value));
    EXPECT_EQ(0, base.GetNameSpaceOfActionName(value));
    // Still the value read for TotalMatches: the four failed calls since then wrote nothing.
    EXPECT_EQ(L"4", value);
}

// Sorting goes by character code, where capitals come before small letters: B is 66, Z 90, a 97
// and b 98. The answer lists them as b, a, B, Z, and b and B remain separate entries.
TEST(NmcSOAPResponseTest, NamesDifferingInCaseAreTwoEntriesUpperCaseFirst)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              ParseAs(L"200",
                      Envelope("<u:XResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
                               "<b>1</b><a>2</a><B>3</B><Z>4</Z></u:XResponse>"),
                      response));
    const wchar_t* const names[] = {L"B", L"Z", L"a", L"b"};
    ASSERT_EQ(4u, response.GetNumberOfArgument());
    std::wstring name, value;
    for (unsigned int i = 0; i < 4; ++i) {
        ASSERT_EQ(1, response.GetArgument(i, name, value));
        EXPECT_EQ(names[i], name);
    }
}

TEST(NmcSOAPResponseTest, TheFaultReadersFollowTheRecords)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              ParseAs(L"500",
                      Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                               "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
                               "<errorCode> 701 </errorCode><errorDescription>No such object</errorDescription>"
                               "</UPnPError></detail></s:Fault>"),
                      response));
    // The blanks around the number are kept. Code that compares the error code as text or converts
    // it has to allow for them.
    EXPECT_EQ(L" 701 ", NmcSOAPRead(response, &NmcSOAPResponse::GetErrorCode));
    EXPECT_EQ(L"No such object", NmcSOAPRead(response, &NmcSOAPResponse::GetErrorDescription));
    EXPECT_EQ(L"s:Client", NmcSOAPRead(response, &NmcSOAPResponse::GetFaultcode));
    EXPECT_EQ(L"UPnPError", NmcSOAPRead(response, &NmcSOAPResponse::GetFaultstring));
    EXPECT_EQ(L"s", NmcSOAPRead(response, &NmcSOAPResponse::GetPrefix));
    EXPECT_EQ(L"http://schemas.xmlsoap.org/soap/encoding/", NmcSOAPRead(response, &NmcSOAPResponse::GetEncodingStyle));
    std::wstring value;
    value = L"untouched";
    // A fault has no response element, so there is no action name, even though the parse
    // succeeded.
    EXPECT_EQ(0, response.GetActionName(value));
    EXPECT_EQ(L"untouched", value);

    // A protected clear empties the envelope; the readers see it.
    ClearableResponse cleared;
    // This fault uses a prefix for the UPnPError namespace where the first one used a default
    // namespace; both are understood. Its faultcode and faultstring are empty but present, which
    // is enough.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, ParseAs(L"500", Envelope("<s:Fault><faultcode/><faultstring/><detail>"
                                                               "<e:UPnPError xmlns:e=\"urn:schemas-upnp-org:"
                                                               "control-1-0\"><e:errorCode>1</e:errorCode>"
                                                               "</e:UPnPError></detail></s:Fault>"),
                                             cleared));
    EXPECT_EQ(1, cleared.GetErrorCode(value));
    // The description is missing from this fault. That is allowed, but it reads as absent and not
    // as empty.
    EXPECT_EQ(0, cleared.GetErrorDescription(value));
    cleared.ClearEnvelope();
    // The value was there before the clear, so this 0 comes from the clear itself. The prefix goes
    // as well.
    EXPECT_EQ(0, cleared.GetErrorCode(value));
    EXPECT_EQ(0, cleared.GetPrefix(value));
}

// A parse that succeeds with 200 leaves the fault fields absent. They do not hold a zero or an
// empty text.
TEST(NmcSOAPResponseTest, ErrorCodeOfASuccessIsAbsent)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              ParseAs(L"200",
                      Envelope("<u:GetResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"/>"),
                      response));
    std::wstring value = L"untouched";
    EXPECT_EQ(0, response.GetErrorCode(value));
    EXPECT_EQ(0, response.GetFaultcode(value));
    EXPECT_EQ(L"untouched", value);
    EXPECT_EQ(0u, response.GetNumberOfArgument());
}

TEST(NmcSOAPResponseTest, ACopySharesTheEnvelope)
{
    NmcSOAPActionResponse response;
    // Copied before the parse on purpose: the action name read from the copy below can reach it
    // only through the shared envelope. Parsing into one response therefore changes what its
    // copies return, and a caller who needs an independent result must use a separate response.
    NmcSOAPActionResponse copy(response);
    EXPECT_EQ(response.GetEnvelope().get(), copy.GetEnvelope().get());
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              ParseAs(L"200",
                      Envelope("<u:GetResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"/>"),
                      response));
    std::wstring name;
    ASSERT_EQ(1, copy.GetActionName(name));
    EXPECT_EQ(L"Get", name);
}

TEST(NmcSOAPResponseTest, TheMessageCopyGivesCodeAndHeaders)
{
    NmcSOAPActionResponse response;
    // The recorded head and body are joined again into the raw answer the device sent.
    Exchange(NmcReadFixture(__FILE__, "gmediarender-getvolume.head") +
                 NmcReadFixture(__FILE__, "gmediarender-getvolume.xml"),
             response);
    EXPECT_EQ(L"200", response.GetResponseCode());
    EXPECT_EQ(1, response.IsSuccess());
    // The length from the header and the bytes received agree here, but they are two sources: the
    // first is parsed from the header text, the second is the size of the buffer.
    EXPECT_EQ(297u, response.GetContentLength());
    EXPECT_EQ(297u, response.GetResponseBody().size());
    // The stored header text includes the status line as its beginning.
    EXPECT_EQ(0u, response.GetResponseHeader().find("HTTP/1.1 200 OK\r\n"));
    std::wstring text;
    ASSERT_EQ(1, response.GetContentTypeLowerCase(text));
    EXPECT_EQ(L"text/xml; charset=\"utf-8\"", text);
    // The device writes its header names in capitals.
    NmcString value;
    // Header names are found whatever their case, which HTTP requires; argument names in the
    // envelope are treated the other way.
    ASSERT_EQ(1, response.GetHeaderValue(L"x-user-agent", &value));
    EXPECT_STREQ(L"redsonic", value.c_str());
    ASSERT_EQ(1, response.GetServer(text));
    EXPECT_EQ(0u, text.find(L"Linux/"));
    // Server and Date can each be read into a std::wstring or an NmcString. Both forms must find
    // the same header, and for Date the two texts are compared.
    ASSERT_EQ(1, response.GetServer(value));
    ASSERT_EQ(1, response.GetDate(text));
    ASSERT_EQ(1, response.GetDate(value));
    EXPECT_EQ(text, value.c_str());
    // This answer has no such header, which gives 0, just like a null name or a null output in the
    // two calls below.
    EXPECT_EQ(0, response.GetWWWAuthenticate(value));
    EXPECT_EQ(0, response.GetHeaderValue(nullptr, &value));
    EXPECT_EQ(0, response.GetHeaderValue(L"Server", nullptr));
    // A null message is ignored and does not reset the response, so the code from the exchange
    // stays.
    response.SetHTTPMessage(nullptr);
    EXPECT_EQ(L"200", response.GetResponseCode());
}

// The header field is a complete line with its line end, or empty for an answer without the
// header.
struct LengthCase {
    const char* header;
    unsigned int length;
};

class NmcSOAPResponseLengthTest : public ::testing::TestWithParam<LengthCase> {};

// The length is read as atoi reads it. The answers are to HEAD, so the HTTP layer
// reads no body whatever the header says.
TEST_P(NmcSOAPResponseLengthTest, ContentLengthReadsTheLeadingDigits)
{
    NmcSOAPActionResponse response;
    // The last line end closes the header block. The header under test is the only one, so nothing
    // else can supply a length.
    Exchange(std::string("HTTP/1.1 200 OK\r\n") + GetParam().header + "\r\n", response, "HEAD");
    EXPECT_EQ(L"200", response.GetResponseCode());
    EXPECT_EQ(GetParam().length, response.GetContentLength());
}

// The name must match completely, apart from its case: X-Content-Length does not count. Digits are
// read up to the first other character, so 12abc gives 12. A missing header and a text without
// digits both give 0 and can't be told apart from a real zero. A number too large for the type
// ends at 4294967295, the largest 32-bit value, and does not wrap round to a small one.
INSTANTIATE_TEST_SUITE_P(Values, NmcSOAPResponseLengthTest,
                         ::testing::Values(LengthCase{"", 0}, LengthCase{"Content-Length: 12\r\n", 12},
                                           LengthCase{"content-length: 12abc\r\n", 12},
                                           LengthCase{"Content-Length: abc\r\n", 0},
                                           LengthCase{"X-Content-Length: 5\r\n", 0},
                                           LengthCase{"Content-Length: 99999999999\r\n", 4294967295u}));

struct SuccessCase {
    const char* statusLine;
    int success;
};

class NmcSOAPResponseSuccessTest : public ::testing::TestWithParam<SuccessCase> {};

// Success means the code 200 itself and not the whole 2xx range, which the row with 201 shows.
// Each answer has an empty body, so the result rests on the status code and not on an envelope.
TEST_P(NmcSOAPResponseSuccessTest, SuccessIsExactlyTwoHundred)
{
    NmcSOAPActionResponse response;
    Exchange(Answer(GetParam().statusLine, "Content-Type: text/xml\r\n", ""), response);
    EXPECT_EQ(GetParam().success, response.IsSuccess());
}

INSTANTIATE_TEST_SUITE_P(Codes, NmcSOAPResponseSuccessTest,
                         ::testing::Values(SuccessCase{"HTTP/1.1 200 OK", 1},
                                           SuccessCase{"HTTP/1.1 500 Internal Server Error", 0},
                                           SuccessCase{"HTTP/1.1 201 Created", 0},
                                           SuccessCase{"HTTP/1.1 404 Not Found", 0}));

}  // namespace
