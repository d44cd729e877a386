/*
 * Checks the request object on its own, without sending anything: its defaults, what the setters
 * store and what they ignore. Two rules run through the tests. Null texts leave the earlier value
 * in place, and argument values are escaped for XML when they are stored, while names are kept as
 * given. Arguments form a list in the order of the calls, in contrast to the response, which keeps
 * them by name. A small derived class opens the setters for encoding and content type to the
 * tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcSOAPRequest.h"

namespace {

// A request that selects the Shift_JIS encoding, as only a derived class can.
class ShiftJISRequest : public NmcSOAPActionRequest {
public:
    ShiftJISRequest() { SetEncoding(2); }
    // Takes any number, so a test can also select one that has no content type of its own.
    void Select(int encoding) { SetEncoding(encoding); }
    void ReplaceContentType(const wchar_t* type) { SetContentType(type); }
};

// The plain text a caller passes and the text the getter must return for it.
struct EscapeCase {
    const wchar_t* value;
    const wchar_t* stored;
};

class NmcSOAPRequestEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// The name contains markup characters too and must come back unchanged. Callers therefore have to
// pass names that are already valid as element names.
TEST_P(NmcSOAPRequestEscapeTest, StoresTheValueEscapedAndTheNameAsGiven)
{
    NmcSOAPActionRequest request;
    request.SetArgument(L"Na<me&", GetParam().value);
    std::wstring name, value;
    ASSERT_EQ(1, request.GetArgument(0, name, value));
    EXPECT_EQ(L"Na<me&", name);
    EXPECT_EQ(GetParam().stored, value);
}

// The ampersand must not be replaced after the other characters: < would first become &lt; and
// then &amp;lt;. Two rows mix the five special characters in different orders to catch this.
// Characters outside ASCII are stored as they are and not turned into character references.
INSTANTIATE_TEST_SUITE_P(
    Values, NmcSOAPRequestEscapeTest,
    ::testing::Values(EscapeCase{L"plain", L"plain"}, EscapeCase{L"", L""},
                      EscapeCase{L"a&b<c\"d", L"a&amp;b&lt;c&quot;d"},
                      EscapeCase{L"&<>\"'", L"&amp;&lt;&gt;&quot;&apos;"},
                      EscapeCase{L"'\">< &", L"&apos;&quot;&gt;&lt; &amp;"},
                      // Callers pass plain text: an entity is escaped once more.
                      EscapeCase{L"&amp;", L"&amp;amp;"}, EscapeCase{L"\u00fc\u6f22", L"\u00fc\u6f22"}));

// Pins what a caller gets without calling any setter. Encoding 1 goes with the utf-8 content type.
TEST(NmcSOAPRequestTest, AFreshRequestHasTheDefaults)
{
    NmcSOAPActionRequest request;
    EXPECT_EQ(L"text/xml; charset=\"utf-8\"", request.GetContentType());
    EXPECT_EQ(1, request.GetEncoding());
    EXPECT_EQ(30, request.GetTimeout());
    EXPECT_EQ(0u, request.GetAdditionalHeaders().size());
    EXPECT_EQ(0u, request.GetUUID().size());
    EXPECT_EQ(0u, request.GetServiceId().size());
    EXPECT_EQ(0u, request.GetServiceType().value.size());
    EXPECT_TRUE(request.GetActionName().empty());
    EXPECT_EQ(0u, request.GetNumberOfArgument());
}

TEST(NmcSOAPRequestTest, TheEncodingChoosesTheContentType)
{
    ShiftJISRequest request;
    EXPECT_EQ(2, request.GetEncoding());
    EXPECT_EQ(L"text/xml; charset=Shift_JIS", request.GetContentType());
    // An unknown number is stored as it is, but the content type goes back to utf-8. The Shift_JIS
    // text set before must not survive the change.
    request.Select(7);
    EXPECT_EQ(7, request.GetEncoding());
    EXPECT_EQ(L"text/xml; charset=\"utf-8\"", request.GetContentType());
    request.ReplaceContentType(L"application/xml");
    // Null is ignored, so the type set one line earlier stays.
    request.ReplaceContentType(nullptr);
    EXPECT_EQ(L"application/xml", request.GetContentType());
}

// The two-text form builds the full URN from type name and version and also keeps both parts for
// separate reading.
TEST(NmcSOAPRequestTest, ServiceTypeFromTypeNameAndVersion)
{
    NmcSOAPActionRequest request;
    request.SetServiceType(L"ContentDirectory", L"1");
    EXPECT_STREQ(L"urn:schemas-upnp-org:service:ContentDirectory:1", request.GetServiceType().value.c_str());
    EXPECT_STREQ(L"ContentDirectory", request.GetServiceType().simpleValue.c_str());
    EXPECT_STREQ(L"1", request.GetServiceType().version.c_str());

    // One null is enough to make the whole call do nothing. Neither version 2 nor the name
    // AVTransport may get into the stored type, since a half-updated URN would name a service
    // nobody asked for.
    request.SetServiceType(nullptr, L"2");
    request.SetServiceType(L"AVTransport", nullptr);
    EXPECT_STREQ(L"urn:schemas-upnp-org:service:ContentDirectory:1", request.GetServiceType().value.c_str());

    // The form that takes a finished type stores its value unchanged. It is the way to a vendor's
    // URN, because the two-text form puts the schemas-upnp-org prefix in front.
    nmcServiceType type;
    type.value = L"urn:schemas-example-com:service:Vendor:3";
    type.simpleValue = L"Vendor";
    type.version = L"3";
    request.SetServiceType(type);
    EXPECT_STREQ(L"urn:schemas-example-com:service:Vendor:3", request.GetServiceType().value.c_str());
    EXPECT_STREQ(L"Vendor", request.GetServiceType().simpleValue.c_str());
}

// Each text is set first and then set to null, so the checks show that the old value is kept and
// not merely that nothing crashed.
TEST(NmcSOAPRequestTest, NullTextsChangeNothing)
{
    NmcSOAPActionRequest request;
    request.SetUUID(L"uuid:1");
    request.SetServiceId(L"urn:upnp-org:serviceId:ContentDirectory");
    request.SetActionName(L"Browse");
    request.SetUUID(nullptr);
    request.SetServiceId(nullptr);
    request.SetActionName(nullptr);
    // An argument needs both its name and its value; with either one null, nothing is added.
    request.SetArgument(nullptr, L"value");
    request.SetArgument(L"name", nullptr);
    EXPECT_STREQ(L"uuid:1", request.GetUUID().c_str());
    EXPECT_STREQ(L"urn:upnp-org:serviceId:ContentDirectory", request.GetServiceId().c_str());
    EXPECT_EQ(L"Browse", request.GetActionName());
    EXPECT_EQ(0u, request.GetNumberOfArgument());
}

TEST(NmcSOAPRequestTest, AdditionalHeadersNullKeepsAndEmptyClears)
{
    NmcSOAPActionRequest request;
    // The headers come in as UTF-8 bytes and are kept as wide text: the two bytes C3 BC become the
    // single character U+00FC.
    request.SetAdditionalHeaders("Authorization: X-AV-CAS-Basic OmFi\r\nX-\xc3\xbc: 1\r\n");
    EXPECT_STREQ(L"Authorization: X-AV-CAS-Basic OmFi\r\nX-\u00fc: 1\r\n", request.GetAdditionalHeaders().c_str());
    request.SetAdditionalHeaders(nullptr);
    EXPECT_STREQ(L"Authorization: X-AV-CAS-Basic OmFi\r\nX-\u00fc: 1\r\n", request.GetAdditionalHeaders().c_str());
    // Empty and null differ here: the empty text is how a caller removes headers set earlier.
    request.SetAdditionalHeaders("");
    EXPECT_EQ(0u, request.GetAdditionalHeaders().size());
}

// The second ObjectID is a separate entry and does not replace the first.
TEST(NmcSOAPRequestTest, ArgumentsKeepTheirOrderAndDuplicateNames)
{
    NmcSOAPActionRequest request;
    request.SetArgument(L"ObjectID", L"0");
    request.SetArgument(L"Filter", L"*");
    request.SetArgument(L"ObjectID", L"64");
    ASSERT_EQ(3u, request.GetNumberOfArgument());
    std::wstring name, value;
    const wchar_t* const expected[][2] = {{L"ObjectID", L"0"}, {L"Filter", L"*"}, {L"ObjectID", L"64"}};
    for (unsigned int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, request.GetArgument(i, name, value));
        EXPECT_EQ(expected[i][0], name);
        EXPECT_EQ(expected[i][1], value);
    }
    name = L"untouched";
    value = L"untouched";
    // With three arguments, index 3 is the first one out of range. The getter reports 0 and writes
    // to neither output.
    EXPECT_EQ(0, request.GetArgument(3, name, value));
    EXPECT_EQ(L"untouched", name);
    EXPECT_EQ(L"untouched", value);
}

TEST(NmcSOAPRequestTest, TheIndexSetterReplacesButNeverAppends)
{
    NmcSOAPActionRequest request;
    request.SetArgument(L"A", L"1");
    request.SetArgument(L"B", L"2");
    // Index 2 equals the count, so there is nothing to replace. The call returns 0 and the list
    // stays at two entries.
    EXPECT_EQ(0, request.SetArgument(2, L"C", L"3"));
    EXPECT_EQ(2u, request.GetNumberOfArgument());
    // Replaces name and value together, and escapes the value just as the appending form does.
    EXPECT_EQ(1, request.SetArgument(1, L"B2", L"<2>"));
    std::wstring name, value;
    ASSERT_EQ(1, request.GetArgument(1, name, value));
    EXPECT_EQ(L"B2", name);
    EXPECT_EQ(L"&lt;2&gt;", value);
    request.ClearArgument();
    EXPECT_EQ(0u, request.GetNumberOfArgument());
    // After clearing, even index 0 is refused; the list can only grow again through the form
    // without an index.
    EXPECT_EQ(0, request.SetArgument(0, L"A", L"1"));
}

// The values differ from the defaults, for example a timeout of 5 instead of 30, so a field that
// was not copied shows up. A field added to the request needs a value here and a check in the
// loop.
TEST(NmcSOAPRequestTest, ACopyCarriesEveryField)
{
    NmcSOAPActionRequest request;
    request.SetUUID(L"uuid:1");
    request.SetServiceId(L"id");
    request.SetServiceType(L"AVTransport", L"1");
    NmcURL url;
    ASSERT_EQ(1, url.Set(L"http://127.0.0.1:8200/ctl", 0));
    request.SetURL(url);
    request.SetTimeout(5);
    request.SetAdditionalHeaders("X: 1\r\n");
    request.SetActionName(L"Play");
    request.SetArgument(L"Speed", L"1");

    NmcSOAPActionRequest copy(request);
    // Built with defaults first, so that the assignment and not the constructor has to bring the
    // values over.
    NmcSOAPActionRequest assigned;
    assigned = request;
    for (const NmcSOAPActionRequest* r : {&copy, &assigned}) {
        EXPECT_STREQ(L"uuid:1", r->GetUUID().c_str());
        EXPECT_STREQ(L"id", r->GetServiceId().c_str());
        EXPECT_STREQ(L"urn:schemas-upnp-org:service:AVTransport:1", r->GetServiceType().value.c_str());
        EXPECT_STREQ(L"http://127.0.0.1:8200/ctl", r->GetURL().GetValue().c_str());
        EXPECT_EQ(5, r->GetTimeout());
        EXPECT_STREQ(L"X: 1\r\n", r->GetAdditionalHeaders().c_str());
        EXPECT_EQ(L"Play", r->GetActionName());
        EXPECT_EQ(1u, r->GetNumberOfArgument());
    }
}

}  // namespace
