/*
 * Feeds small LastChange event documents to NmcLastChangeStateVariable and checks what can be read
 * back. Parse fills a document made of instances; the queries then pick an instance by position or
 * by its val, and a variable by a name such as Volume@val. A table of cases covers the queries,
 * while the single tests cover the accepted roots, the document shared between copies, the size
 * limits and the messages of the builder.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcLastChangeStateVariable.h"
#include "control/NmcControlLimits.h"
#include "control/NmcLastChangeParser.h"

namespace {

const std::wstring kAVT = L"urn:schemas-upnp-org:metadata-1-0/AVT/";
const std::wstring kRCS = L"urn:schemas-upnp-org:metadata-1-0/RCS/";
// This one has no slash at the end, unlike the two above. The difference matters, since the AVT
// namespace without its slash is refused below.
const std::wstring kAVTRCS = L"urn:schemas-upnp-org:metadata-1-0/AVT_RCS";

// The namespace is declared as the default one, so unprefixed elements inside belong to it too.
// Variables in the other namespaces tried here are not stored.
std::wstring Event(const std::wstring& namespaceURI, const std::wstring& instances)
{
    return L"<Event xmlns=\"" + namespaceURI + L"\">" + instances + L"</Event>";
}

const std::wstring kPlaying = L"<InstanceID val=\"0\"><TransportState val=\"PLAYING\"/></InstanceID>";
// Combines the uneven cases: a variable repeated for two channels, text split by a nested element,
// an extra attribute on an instance, and two variables whose prefixes put them in other
// namespaces.
const std::wstring kTwoInstances =
    L"<InstanceID val=\"0\"><Volume channel=\"Master\" val=\"30\"/><Volume channel=\"LF\" val=\"31\"/>"
    L"<Mute val=\"0\">text<x>inner</x>after</Mute></InstanceID>"
    L"<InstanceID val=\"1\" other=\"o\"><Volume channel=\"Master\" val=\"70\"/>"
    L"<av:X_Extra xmlns:av=\"urn:schemas-brix-com:av\" val=\"v\"/>"
    L"<y:Other xmlns:y=\"urn:other\" val=\"v\"/></InstanceID>";

enum By { kIndex, kVal };

// The by field selects the query, so a case uses either index or instanceID and the other one is
// ignored.
struct QueryCase {
    const char* what;
    std::wstring document;
    By by;
    unsigned int index;
    const wchar_t* instanceID;
    const wchar_t* name;
    NmcOpStatus::nmcStatus status;
    const wchar_t* value;  // "untouched" when the query must leave it as it was
};

// Google Test prints a failing case through this operator; without it the output would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const QueryCase& c)
{
    return out << c.what;
}

class NmcLastChangeQueryTest : public ::testing::TestWithParam<QueryCase> {};

// The document must parse in every case, even where the query is meant to fail. Because the value
// starts as untouched, a failing query that writes its output is caught, and finding an empty text
// differs visibly from finding nothing.
TEST_P(NmcLastChangeQueryTest, AnswersByInstanceAndName)
{
    const QueryCase& c = GetParam();
    NmcLastChangeStateVariable lastChange;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, lastChange.Parse(c.document.c_str()));
    NmcString value(L"untouched");
    const NmcOpStatus::nmcStatus status = c.by == kIndex
                                              ? lastChange.GetStateVariableByInstanceIDIndex(c.index, c.name, &value)
                                              : lastChange.GetStateVariableByInstanceIDVal(c.instanceID, c.name, &value);
    EXPECT_EQ(c.status, status);
    EXPECT_STREQ(c.value, value.c_str());
}

const NmcOpStatus::nmcStatus kOk = NmcOpStatus::eSUCCESS;
// Covers a name that the instance lacks and an instance ID that matches none. IDs are compared as
// text, so 01 does not find instance 1. A position past the last instance gives eERR_INVALID_INDEX
// instead.
const NmcOpStatus::nmcStatus kNotFound = NmcOpStatus::eERR_LASTCHANGE_PROPERTY_NOT_FOUND;

// The name splits at the @ into element and attribute. With nothing before it, the attribute is
// the instance's own; with nothing after it, or no @ at all, the answer is the element's text. A
// bare @ finds nothing. For a repeated variable the later one answers, so Volume@val in instance 0
// is 31, not 30, and for Mute only the text after the nested element remains. A root other than
// Event, or an InstanceID that is not directly below the root, parses but yields no instance, so
// even index 0 is invalid.
INSTANTIATE_TEST_SUITE_P(
    Queries, NmcLastChangeQueryTest,
    ::testing::Values(
        QueryCase{"AVT: a variable's val", Event(kAVT, kPlaying), kIndex, 0, nullptr, L"TransportState@val", kOk,
                  L"PLAYING"},
        QueryCase{"AVT: the instance's val", Event(kAVT, kPlaying), kIndex, 0, nullptr, L"@val", kOk, L"0"},
        QueryCase{"AVT: the bare name reads the empty text", Event(kAVT, kPlaying), kIndex, 0, nullptr,
                  L"TransportState", kOk, L""},
        QueryCase{"AVT: a trailing @ is the bare name", Event(kAVT, kPlaying), kIndex, 0, nullptr,
                  L"TransportState@", kOk, L""},
        QueryCase{"AVT: an element prefix finds nothing", Event(kAVT, kPlaying), kIndex, 0, nullptr,
                  L"avt:TransportState@val", kNotFound, L"untouched"},
        QueryCase{"AVT: an attribute prefix finds nothing", Event(kAVT, kPlaying), kIndex, 0, nullptr,
                  L"TransportState@x:val", kNotFound, L"untouched"},
        QueryCase{"AVT: a name is compared with its case", Event(kAVT, kPlaying), kIndex, 0, nullptr,
                  L"transportstate@val", kNotFound, L"untouched"},
        QueryCase{"AVT: an absent attribute", Event(kAVT, kPlaying), kIndex, 0, nullptr, L"TransportState@channel",
                  kNotFound, L"untouched"},
        QueryCase{"AVT: a bare @", Event(kAVT, kPlaying), kIndex, 0, nullptr, L"@", kNotFound, L"untouched"},
        QueryCase{"RCS: a variable's val", Event(kRCS, kPlaying), kIndex, 0, nullptr, L"TransportState@val", kOk,
                  L"PLAYING"},
        QueryCase{"RCS: the instance's val", Event(kRCS, kPlaying), kIndex, 0, nullptr, L"@val", kOk, L"0"},
        QueryCase{"AVT_RCS: a variable's val", Event(kAVTRCS, kPlaying), kIndex, 0, nullptr, L"TransportState@val",
                  kOk, L"PLAYING"},
        QueryCase{"AVT_RCS: the bare name", Event(kAVTRCS, kPlaying), kIndex, 0, nullptr, L"TransportState", kOk,
                  L""},
        QueryCase{"two Volume elements: the later answers", Event(kRCS, kTwoInstances), kIndex, 0, nullptr,
                  L"Volume@val", kOk, L"31"},
        QueryCase{"the text after a nested element", Event(kRCS, kTwoInstances), kIndex, 0, nullptr, L"Mute", kOk,
                  L"after"},
        QueryCase{"an av: variable is not stored", Event(kRCS, kTwoInstances), kIndex, 1, nullptr, L"X_Extra@val",
                  kNotFound, L"untouched"},
        QueryCase{"a variable of another namespace is not stored", Event(kRCS, kTwoInstances), kIndex, 1, nullptr,
                  L"Other@val", kNotFound, L"untouched"},
        QueryCase{"another instance attribute", Event(kRCS, kTwoInstances), kIndex, 1, nullptr, L"@other", kOk,
                  L"o"},
        QueryCase{"by instance ID 1", Event(kRCS, kTwoInstances), kVal, 0, L"1", L"Volume@val", kOk, L"70"},
        QueryCase{"by instance ID 0", Event(kRCS, kTwoInstances), kVal, 0, L"0", L"Volume@val", kOk, L"31"},
        QueryCase{"by instance ID 01", Event(kRCS, kTwoInstances), kVal, 0, L"01", L"Volume@val", kNotFound,
                  L"untouched"},
        QueryCase{"by an instance ID on no instances", Event(kRCS, L""), kVal, 0, L"0", L"Volume@val", kNotFound,
                  L"untouched"},
        QueryCase{"an index equal to the count", Event(kRCS, kTwoInstances), kIndex, 2, nullptr, L"Volume@val",
                  NmcOpStatus::eERR_INVALID_INDEX, L"untouched"},
        QueryCase{"a null name", Event(kAVT, kPlaying), kIndex, 0, nullptr, nullptr, NmcOpStatus::eERR_POINTER_IS_NULL,
                  L"untouched"},
        QueryCase{"a null name by instance ID", Event(kAVT, kPlaying), kVal, 0, L"0", nullptr,
                  NmcOpStatus::eERR_POINTER_IS_NULL, L"untouched"},
        QueryCase{"a null instance ID", Event(kAVT, kPlaying), kVal, 0, nullptr, L"@val",
                  NmcOpStatus::eERR_POINTER_IS_NULL, L"untouched"},
        QueryCase{"a root other than Event", L"<Other xmlns=\"" + kAVT + L"\">" + kPlaying + L"</Other>", kIndex, 0,
                  nullptr, L"@val", NmcOpStatus::eERR_INVALID_INDEX, L"untouched"},
        QueryCase{"an InstanceID below another element", Event(kAVT, L"<Group>" + kPlaying + L"</Group>"), kIndex, 0,
                  nullptr, L"@val", NmcOpStatus::eERR_INVALID_INDEX, L"untouched"}));

unsigned int Instances(const NmcLastChangeStateVariable& lastChange)
{
    // Starts at 99 so that a call that leaves the count unwritten cannot pass for an empty
    // document.
    unsigned int count = 99;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, lastChange.GetNumberOfInstanceID(&count));
    return count;
}

// The texts fail for different reasons: a missing final slash, lower case, no namespace, a foreign
// namespace, an unfinished tag, a DOCTYPE and no text at all. The status is the same syntax error
// even where the XML is well formed.
TEST(NmcLastChangeStateVariableTest, TheEventRootMustBeInAnEventNamespace)
{
    const std::wstring refused[] = {
        Event(L"urn:schemas-upnp-org:metadata-1-0/AVT", kPlaying),
        Event(L"urn:schemas-upnp-org:metadata-1-0/avt/", kPlaying),
        L"<Event>" + kPlaying + L"</Event>",
        L"<e:Event xmlns:e=\"urn:other\">" + kPlaying + L"</e:Event>",
        Event(kAVT, kPlaying + L"<InstanceID"),
        L"<!DOCTYPE Event [<!ENTITY x \"y\">]>" + Event(kAVT, kPlaying),
        L"",
    };
    for (const std::wstring& text : refused) {
        NmcLastChangeStateVariable lastChange;
        EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, lastChange.Parse(text.c_str())) << text.size();
    }
    NmcLastChangeStateVariable lastChange;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, lastChange.Parse(nullptr));
    // A failure keeps the instances completed before it.
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR,
              lastChange.Parse(Event(kAVT, kPlaying + L"<InstanceID val=\"1\"><A").c_str()));
    // Instance 1 was still open when the text broke off, so only instance 0 counts.
    EXPECT_EQ(1u, Instances(lastChange));
}

// Copying and assigning pass on the document itself, not its contents, so a, b and c are three
// handles to one document. Parsing through b therefore raises the count seen through a and c from
// 1 to 2.
TEST(NmcLastChangeStateVariableTest, CopiesShareEveryLaterParse)
{
    NmcLastChangeStateVariable a;
    EXPECT_EQ(0u, Instances(a));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, a.Parse(Event(kAVT, kPlaying).c_str()));
    NmcLastChangeStateVariable b;
    b = a;
    NmcLastChangeStateVariable c(b);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, b.Parse(Event(kRCS, kTwoInstances).c_str()));
    EXPECT_EQ(2u, Instances(a));
    EXPECT_EQ(2u, Instances(c));
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, a.GetStateVariableByInstanceIDVal(L"1", L"Volume@val", &value));
    EXPECT_STREQ(L"70", value.c_str());
    NmcLastChangeStateVariable& self = a;
    // Assigning an object to itself must not drop the shared document, so both instances are still
    // there afterwards.
    a = self;
    EXPECT_EQ(2u, Instances(a));
    // A parse empties the shared document first.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, c.Parse(L"<Other/>"));
    // The root is not called Event, so the parse succeeds and finds no instances. An Event root
    // without a namespace would be a syntax error instead.
    EXPECT_EQ(0u, Instances(a));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, a.GetNumberOfInstanceID(nullptr));
}

TEST(NmcLastChangeStateVariableTest, DocumentsBeyondTheLimitsAreRefused)
{
    std::wstring instances;
    // Running up to and including the limit makes one instance too many. The parse fails on it,
    // and the completed ones remain, which is exactly the limit.
    for (size_t i = 0; i <= kNmcLastChangeMaxInstances; ++i)
        instances += L"<InstanceID val=\"" + std::to_wstring(i) + L"\"/>";
    NmcLastChangeStateVariable lastChange;
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, lastChange.Parse(Event(kAVT, instances).c_str()));
    EXPECT_EQ(kNmcLastChangeMaxInstances, Instances(lastChange));

    std::wstring variables;
    for (size_t i = 0; i < kNmcLastChangeMaxVariables; ++i)
        variables += L"<Volume val=\"" + std::to_wstring(i) + L"\"/>";
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              lastChange.Parse(Event(kRCS, L"<InstanceID val=\"0\">" + variables + L"</InstanceID>").c_str()));
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, lastChange.GetStateVariableByInstanceIDIndex(0, L"Volume@val", &value));
    // Exactly the limit of variables is accepted. They are all called Volume and the last one
    // answers, so the value is the limit minus one.
    EXPECT_EQ(std::to_wstring(kNmcLastChangeMaxVariables - 1), value.c_str());
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR,
              lastChange.Parse(
                  Event(kRCS, L"<InstanceID val=\"0\">" + variables + L"<Mute val=\"1\"/></InstanceID>").c_str()));
    // The Mute goes one over the limit, which shows that repeated names are counted separately.
    // Its instance never ended, so it is not kept, and the instance from the parse before is gone
    // as well.
    EXPECT_EQ(0u, Instances(lastChange));
}

// Drives the builder directly, because Parse reports only a status while the builder also keeps
// the reason as text. Without a target it fails at the start of the document; with one it gets as
// far as checking the root's namespace.
TEST(NmcLastChangeStateVariableTest, TheBuilderNamesWhatItRefuses)
{
    NmcLastChangeBuilder builder;
    EXPECT_EQ(E_FAIL, builder.StartDocument());
    EXPECT_EQ(L"pointer to EventElement is null.", builder.GetErrorMessage());
    NmcLastChangeBuilder rooted;
    rooted.SetTarget(boost::make_shared<EventElement>());
    int skip = 9;
    // Each text is passed with its length, which is 5 characters for urn:x as well as for Event.
    // The stack holds this element alone, which makes it the root.
    EXPECT_EQ(E_FAIL, rooted.StartElement(L"urn:x", 5, L"Event", 5, L"Event", 5, nullptr,
                                          NmcXMLElementStack{L"Event"}, &skip));
    EXPECT_EQ(L"invalid namespase = urn:x\nvalid namespace = urn:schemas-upnp-org:metadata-1-0/AVT/ or "
              L"urn:schemas-upnp-org:metadata-1-0/RCS/",
              rooted.GetErrorMessage());
}

}  // namespace
