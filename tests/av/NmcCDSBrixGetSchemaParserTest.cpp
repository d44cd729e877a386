/*
 * Builds small schema documents as wide strings, parses them into a response object and checks
 * what the getters give back. The helpers nest: Field makes one element, Record wraps fields, and
 * Properties adds the root with its namespace. Parse then runs a new parser on the text, and Count
 * reads how many records the response holds. The table of documents is parsed over three records
 * from an earlier parse, so the expected count also shows what a failure clears or keeps. The
 * other tests cover lookup by name, number conversion, repeated elements, copies that share
 * records, null arguments and the builder driven without a parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcCDSBrixGetSchemaResponse.h"
#include "av/NmcAVLimits.h"
#include "av/NmcCDSBrixGetSchemaParser.h"

namespace {

// A Properties document in the vendor namespace with the given records.
std::wstring Properties(const std::wstring& records)
{
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           L"<av:PropertiesInfo xmlns:av=\"urn:schemas-brix-com:av\">" +
           records + L"</av:PropertiesInfo>";
}

std::wstring Record(const std::wstring& children)
{
    return L"<av:PropertyInfo>" + children + L"</av:PropertyInfo>";
}

// The text goes in unescaped, so a caller must pass markup characters already escaped, as kGenre
// does with "&amp;", which reads back as "&".
std::wstring Field(const std::wstring& name, const std::wstring& text)
{
    return L"<av:" + name + L">" + text + L"</av:" + name + L">";
}

// Has a range and an OperationCode but no value list. kGenre is the reverse, so each record can
// also be asked for a part it lacks.
const std::wstring kTitle =
    Record(Field(L"PropertyName", L"dc:title") + Field(L"MinOccurred", L"1") + Field(L"MaxOccurred", L"1") +
           Field(L"OperationCode", L"RW") +
           L"<av:AllowedValueRange>" + Field(L"Minimum", L"0") + Field(L"Maximum", L"255") + Field(L"Step", L"1") +
           L"</av:AllowedValueRange>");
// The second value has blanks at both ends and an entity, and the third is empty. They show that
// value text is not trimmed and that an empty value still counts.
const std::wstring kGenre =
    Record(Field(L"PropertyName", L"upnp:genre") + Field(L"MinOccurred", L"0") + Field(L"MaxOccurred", L"-1") +
           L"<av:AllowedValueList>" + Field(L"AllowedValue", L"Rock") + Field(L"AllowedValue", L" Jazz &amp; Blues ") +
           Field(L"AllowedValue", L"") + L"</av:AllowedValueList>");

NmcOpStatus::nmcStatus Parse(const std::wstring& text, NmcCDSBrixGetSchemaResponse& response)
{
    // The parser is gone when this returns, so whatever a test reads afterwards must be held by
    // the response alone.
    NmcCDSBrixGetSchemaParser parser;
    return parser.Parse(text.c_str(), &response);
}

unsigned int Count(const NmcCDSBrixGetSchemaResponse& response)
{
    // No test expects 99, so a getter that reports success without writing the count is noticed.
    // The check below is an EXPECT because gtest's fatal ASSERT macros cannot be used in a
    // function that returns a value.
    unsigned int count = 99;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetNumberOfPropertyInfo(&count));
    return count;
}

TEST(NmcCDSBrixGetSchemaParserTest, ReadsEveryFieldOfTheRecords)
{
    NmcCDSBrixGetSchemaResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(Properties(kTitle + kGenre), response));
    // Stops here unless both records were read, since the indexes below rely on document order: 0
    // is kTitle and 1 is kGenre.
    ASSERT_EQ(2u, Count(response));
    NmcString text, minimum, maximum, step;
    unsigned int number = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetPropertyNameByIndex(0, &text));
    EXPECT_STREQ(L"dc:title", text.c_str());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetMinOccurredByIndex(0, &number));
    EXPECT_EQ(1u, number);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetOperationCodeByName(L"dc:title", &text));
    EXPECT_STREQ(L"RW", text.c_str());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetAllowedValueRangeByIndex(0, &minimum, &maximum, &step));
    EXPECT_STREQ(L"0", minimum.c_str());
    EXPECT_STREQ(L"255", maximum.c_str());
    EXPECT_STREQ(L"1", step.c_str());

    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetMaxOccurredByName(L"upnp:genre", &number));
    // The text "-1" is read as a signed number and handed out as unsigned int, so it becomes 2^32
    // - 1 = 4294967295.
    EXPECT_EQ(4294967295u, number);
    // Index 1 is valid, but that record has no OperationCode. This status is distinct from the
    // ones for a bad index and for an unknown name.
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, response.GetOperationCodeByIndex(1, &text));
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, response.GetAllowedValueRangeByIndex(1, &minimum, &maximum, &step));
    unsigned int count = 0;
    // A null array asks for the number of values only, so a caller can size its array before a
    // second call.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetAllowdValueListByName(L"upnp:genre", nullptr, &count));
    ASSERT_EQ(3u, count);
    NmcString values[4] = {L"a", L"b", L"c", L"d"};
    // The count is the capacity on entry and the number of values after a success. With room for 2
    // of 3 values the call fails, leaves the count at 2 and does not overwrite the first entry.
    count = 2;
    EXPECT_EQ(NmcOpStatus::eERR_NOT_ENOUGH_MEMORY, response.GetAllowdValueListByIndex(1, values, &count));
    EXPECT_EQ(2u, count);
    EXPECT_STREQ(L"a", values[0].c_str());
    // With room for 4, the three values are copied, the count drops to 3 and the fourth entry
    // keeps its "d".
    count = 4;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetAllowdValueListByIndex(1, values, &count));
    EXPECT_EQ(3u, count);
    EXPECT_STREQ(L"Rock", values[0].c_str());
    EXPECT_STREQ(L" Jazz & Blues ", values[1].c_str());
    EXPECT_STREQ(L"", values[2].c_str());
    EXPECT_STREQ(L"d", values[3].c_str());
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, response.GetAllowdValueListByIndex(0, nullptr, &count));
}

// One document with the status its parse must give. The records member is what the response holds
// afterwards, on failure as well, so an error status can go with a count of 1.
struct DocumentCase {
    const char* what;
    std::wstring text;
    NmcOpStatus::nmcStatus status;
    unsigned int records;
};

// gtest prints a failing parameter through this operator. Showing just the label keeps documents
// with thousands of characters out of the log.
std::ostream& operator<<(std::ostream& out, const DocumentCase& c)
{
    return out << c.what;
}

class NmcSchemaDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(NmcSchemaDocumentTest, AcceptsOnlyTheVendorNamespace)
{
    NmcCDSBrixGetSchemaResponse response;
    // Records of an earlier parse are gone whatever the outcome.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(Properties(kTitle + kTitle + kTitle), response));
    EXPECT_EQ(GetParam().status, Parse(GetParam().text, response));
    // Read even when the parse failed: 0 means the three earlier records were cleared, and 1 or
    // more are records of this document.
    EXPECT_EQ(GetParam().records, Count(response));
}

std::wstring ManyRecords(size_t count)
{
    // Each record is an empty element, so a record without any field still counts towards the
    // limit.
    std::wstring records;
    for (size_t i = 0; i < count; ++i)
        records += L"<av:PropertyInfo/>";
    return Properties(records);
}

std::wstring ManyValues(size_t count)
{
    // All values go into one list of one record, so the limit is reached within a record. One
    // value too many fails the parse before that record is added, hence the expected count of 0.
    std::wstring values;
    for (size_t i = 0; i < count; ++i)
        values += L"<av:AllowedValue>v</av:AllowedValue>";
    return Properties(Record(L"<av:AllowedValueList>" + values + L"</av:AllowedValueList>"));
}

// One status covers malformed text as well as well-formed documents refused for their namespace,
// their DOCTYPE or their size.
const NmcOpStatus::nmcStatus kXML = NmcOpStatus::eERR_XML_SYNTAX_ERROR;

// An element is accepted when either its prefix or its namespace URI is "av"; the vendor URI as
// default namespace satisfies neither and is refused. An unknown root in an accepted namespace is
// no error and gives no records. Records completed before an error stay: the unclosed second
// record leaves 1, and one record beyond the limit leaves exactly the limit.
INSTANTIATE_TEST_SUITE_P(
    Documents, NmcSchemaDocumentTest,
    ::testing::Values(
        DocumentCase{"the av prefix bound to any URI",
                     L"<av:PropertiesInfo xmlns:av=\"urn:other\">" + kTitle + L"</av:PropertiesInfo>",
                     NmcOpStatus::eSUCCESS, 1},
        DocumentCase{"the namespace URI av", L"<PropertiesInfo xmlns=\"av\"><PropertyInfo/></PropertiesInfo>",
                     NmcOpStatus::eSUCCESS, 1},
        DocumentCase{"the vendor URI as default namespace",
                     L"<PropertiesInfo xmlns=\"urn:schemas-brix-com:av\"><PropertyInfo/></PropertiesInfo>", kXML, 0},
        DocumentCase{"no namespace", L"<PropertiesInfo><PropertyInfo/></PropertiesInfo>", kXML, 0},
        DocumentCase{"a root of another name",
                     L"<av:Schema xmlns:av=\"urn:schemas-brix-com:av\">" + kTitle + L"</av:Schema>",
                     NmcOpStatus::eSUCCESS, 0},
        DocumentCase{"records in another namespace are skipped",
                     Properties(L"<x:PropertyInfo xmlns:x=\"urn:x\"/>" + kTitle), NmcOpStatus::eSUCCESS, 1},
        DocumentCase{"a record at another depth is skipped",
                     Properties(L"<av:Group>" + kTitle + L"</av:Group>"), NmcOpStatus::eSUCCESS, 0},
        DocumentCase{"a syntax error keeps the records before it", Properties(kTitle + L"<av:PropertyInfo>"), kXML,
                     1},
        DocumentCase{"a DOCTYPE that declares an entity",
                     L"<!DOCTYPE av:PropertiesInfo [<!ENTITY x \"y\">]>" + Properties(kTitle), kXML, 0},
        DocumentCase{"an empty text", L"", kXML, 0},
        DocumentCase{"records up to the limit", ManyRecords(kNmcSchemaMaxPropertyInfo), NmcOpStatus::eSUCCESS,
                     static_cast<unsigned int>(kNmcSchemaMaxPropertyInfo)},
        DocumentCase{"one record beyond the limit", ManyRecords(kNmcSchemaMaxPropertyInfo + 1), kXML,
                     static_cast<unsigned int>(kNmcSchemaMaxPropertyInfo)},
        DocumentCase{"allowed values up to the limit", ManyValues(kNmcSchemaMaxAllowedValues), NmcOpStatus::eSUCCESS,
                     1},
        DocumentCase{"one allowed value beyond the limit", ManyValues(kNmcSchemaMaxAllowedValues + 1), kXML, 0}));

TEST(NmcCDSBrixGetSchemaParserTest, ARecordWithoutPropertyNameIsCountedButNotFoundByName)
{
    NmcCDSBrixGetSchemaResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Parse(Properties(Record(Field(L"OperationCode", L"R")) + kTitle +
                               Record(Field(L"PropertyName", L"dc:title") + Field(L"OperationCode", L"second"))),
                    response));
    // The record without a name takes index 0, which moves kTitle to 1 and the second "dc:title"
    // to 2.
    ASSERT_EQ(3u, Count(response));
    NmcString text;
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, response.GetPropertyNameByIndex(0, &text));
    // Two records carry this name and the first in document order answers, so the code is "RW" and
    // not "second".
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetOperationCodeByName(L"dc:title", &text));
    EXPECT_STREQ(L"RW", text.c_str());
    // Exact, case-sensitive, whole-text comparison.
    EXPECT_EQ(NmcOpStatus::eERR_PROPERTYNAME_NOT_FOUND, response.GetOperationCodeByName(L"dc:Title", &text));
    EXPECT_EQ(NmcOpStatus::eERR_PROPERTYNAME_NOT_FOUND, response.GetOperationCodeByName(L"dc:titl", &text));
    // An empty name does not match the record that has no PropertyName.
    EXPECT_EQ(NmcOpStatus::eERR_PROPERTYNAME_NOT_FOUND, response.GetOperationCodeByName(L"", &text));
}

TEST(NmcCDSBrixGetSchemaParserTest, OccurrenceNumbersAreReadAsSignedDecimalText)
{
    // Leading blanks and a sign are accepted, and reading ends at the first character that is not
    // a digit: "  7 times" gives 7. Text without digits gives 0, and a number too large for a
    // signed int stops at 2147483647.
    const struct {
        const wchar_t* text;
        unsigned int value;
    } cases[] = {
        {L"2", 2}, {L"x", 0}, {L"-1", 4294967295u}, {L"  7 times", 7}, {L"+3", 3}, {L"99999999999", 2147483647u},
    };
    for (const auto& c : cases) {
        NmcCDSBrixGetSchemaResponse response;
        ASSERT_EQ(NmcOpStatus::eSUCCESS,
                  Parse(Properties(Record(Field(L"PropertyName", L"p") + Field(L"MinOccurred", c.text))), response));
        // No case expects 5, so a value that was never written shows up.
        unsigned int value = 5;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetMinOccurredByName(L"p", &value));
        EXPECT_EQ(c.value, value) << c.value;
        // An absent element is reported as missing, whereas an unreadable one such as "x" succeeds
        // with 0.
        EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, response.GetMaxOccurredByIndex(0, &value));
    }
}

TEST(NmcCDSBrixGetSchemaParserTest, ARangeWithoutStepGivesAnEmptyStep)
{
    NmcCDSBrixGetSchemaResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Parse(Properties(Record(Field(L"PropertyName", L"p") + L"<av:AllowedValueRange>" +
                                      Field(L"Minimum", L"1") + Field(L"Maximum", L"9") + L"</av:AllowedValueRange>")),
                    response));
    // All three start as "old", so the empty step proves that the getter clears an out-value whose
    // element is absent.
    NmcString minimum(L"old"), maximum(L"old"), step(L"old");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetAllowedValueRangeByName(L"p", &minimum, &maximum, &step));
    EXPECT_STREQ(L"1", minimum.c_str());
    EXPECT_STREQ(L"9", maximum.c_str());
    EXPECT_STREQ(L"", step.c_str());
}

TEST(NmcCDSBrixGetSchemaParserTest, ARepeatedElementCountsAgainAndTheLastWins)
{
    NmcCDSBrixGetSchemaResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Parse(Properties(Record(Field(L"PropertyName", L"p") + Field(L"PropertyName", L"q") +
                                      L"<av:AllowedValueList>" + Field(L"AllowedValue", L"a") +
                                      L"</av:AllowedValueList><av:AllowedValueList>" + Field(L"AllowedValue", L"b") +
                                      Field(L"AllowedValue", L"c") + L"</av:AllowedValueList>")),
                    response));
    NmcString name;
    // The second PropertyName replaced "p" within the same record, so the record is found under
    // "q" only.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetPropertyNameByIndex(0, &name));
    EXPECT_STREQ(L"q", name.c_str());
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, response.GetAllowdValueListByName(L"q", nullptr, &count));
    // The second list replaces the first: "b" and "c" give 2, where joined lists would give 3.
    EXPECT_EQ(2u, count);
    EXPECT_EQ(NmcOpStatus::eERR_PROPERTYNAME_NOT_FOUND, response.GetAllowdValueListByName(L"p", nullptr, &count));
}

TEST(NmcCDSBrixGetSchemaParserTest, CopiesShareTheRecordsOfEveryLaterParse)
{
    NmcCDSBrixGetSchemaResponse first;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(Properties(kTitle), first));
    NmcCDSBrixGetSchemaResponse copy(first);
    NmcCDSBrixGetSchemaResponse assigned;
    // Assignment drops the list this response was constructed with and joins the one that first
    // and copy already share.
    assigned = copy;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(Properties(kGenre + kTitle), assigned));
    // The parse went into assigned, yet first moves from 1 record to 2, and its index 0 is now the
    // genre.
    EXPECT_EQ(2u, Count(first));
    EXPECT_EQ(2u, Count(copy));
    NmcString name;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, first.GetPropertyNameByIndex(0, &name));
    EXPECT_STREQ(L"upnp:genre", name.c_str());
    {
        // Destroying one sharer must not free the list while others hold it; the counts further
        // down would otherwise read released memory.
        NmcCDSBrixGetSchemaResponse dropped(first);
    }
    NmcCDSBrixGetSchemaResponse& self = assigned;
    // Self-assignment through a reference. The shared list must not be released before it is taken
    // again, so the count stays 2.
    assigned = self;
    EXPECT_EQ(2u, Count(assigned));
    // A fresh response has a list of its own.
    NmcCDSBrixGetSchemaResponse fresh;
    EXPECT_EQ(0u, Count(fresh));
}

TEST(NmcCDSBrixGetSchemaParserTest, NullPointersAreRefused)
{
    NmcCDSBrixGetSchemaParser parser;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, parser.Parse(Properties(kTitle).c_str(), nullptr));
    NmcCDSBrixGetSchemaResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Parse(Properties(kTitle + kGenre), response));
    // A null text is refused before the records are touched.
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, parser.Parse(nullptr, &response));
    // Contrast with an empty text, which gives the same status but clears the earlier records.
    EXPECT_EQ(2u, Count(response));

    NmcString text;
    unsigned int number = 0;
    const NmcOpStatus::nmcStatus kNull = NmcOpStatus::eERR_POINTER_IS_NULL;
    EXPECT_EQ(kNull, response.GetNumberOfPropertyInfo(nullptr));
    // Index 9 is out of range as well, so this status shows that the pointer is checked before the
    // index.
    EXPECT_EQ(kNull, response.GetPropertyNameByIndex(9, nullptr));
    EXPECT_EQ(kNull, response.GetMinOccurredByIndex(9, nullptr));
    EXPECT_EQ(kNull, response.GetMaxOccurredByIndex(0, nullptr));
    EXPECT_EQ(kNull, response.GetOperationCodeByIndex(0, nullptr));
    EXPECT_EQ(kNull, response.GetAllowedValueRangeByIndex(0, &text, &text, nullptr));
    // The array may be null to ask for the count, but the count pointer may not.
    EXPECT_EQ(kNull, response.GetAllowdValueListByIndex(1, nullptr, nullptr));
    EXPECT_EQ(kNull, response.GetMinOccurredByName(nullptr, &number));
    // The out-pointer is also checked before the name is looked up, or this would report an
    // unknown name.
    EXPECT_EQ(kNull, response.GetMinOccurredByName(L"unknown", nullptr));
    EXPECT_EQ(kNull, response.GetMaxOccurredByName(L"dc:title", nullptr));
    EXPECT_EQ(kNull, response.GetOperationCodeByName(nullptr, &text));
    EXPECT_EQ(kNull, response.GetAllowedValueRangeByName(L"dc:title", nullptr, &text, &text));
    EXPECT_EQ(kNull, response.GetAllowdValueListByName(L"upnp:genre", &text, nullptr));

    // Two records are held, so 2 is the first index past the end.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, response.GetPropertyNameByIndex(2, &text));
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, response.GetMinOccurredByIndex(2, &number));
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, response.GetAllowdValueListByIndex(2, nullptr, &number));
    EXPECT_EQ(NmcOpStatus::eERR_PROPERTYNAME_NOT_FOUND, response.GetMinOccurredByName(L"unknown", &number));
}

TEST(NmcCDSBrixGetSchemaParserTest, TheBuilderRefusesAMissingTargetAndAForeignRoot)
{
    NmcCDSBrixGetSchemaBuilder builder;
    // Without SetTarget the builder has no list to fill and refuses at the start of the document.
    // The message is compared character for character.
    EXPECT_EQ(E_FAIL, builder.StartDocument());
    EXPECT_EQ(L"pointer to CDSBrixGetSchemaRespons is null.", builder.GetErrorMessage());

    NmcCDSBrixGetSchemaBuilder rooted;
    rooted.SetTarget(boost::make_shared<NmcPropertyInfoList>());
    const std::wstring uri = L"urn:schemas-brix-com:av";
    int skip = 9;
    // Each name is passed with its length: "PropertiesInfo" has 14 characters. The local and the
    // qualified name are equal, so there is no "av" prefix, and the vendor URI alone does not
    // qualify the root.
    EXPECT_EQ(E_FAIL, rooted.StartElement(uri.c_str(), static_cast<int>(uri.size()), L"PropertiesInfo", 14,
                                          L"PropertiesInfo", 14, nullptr, NmcXMLElementStack{L"PropertiesInfo"},
                                          &skip));
    EXPECT_EQ(L"invalid namespase = urn:schemas-brix-com:av\nvalid namespace = av", rooted.GetErrorMessage());
}

}  // namespace
