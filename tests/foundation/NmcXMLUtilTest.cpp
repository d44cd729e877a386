/*
 * Exercises NmcXMLUtil from its small helpers up to whole parses. The plain tests build their own
 * NmcXMLUtil and feed it tables of input and expected output, covering path matching, attribute
 * collecting, key building, name splitting and status mapping. The fixture tests send byte or wide
 * text through a parse, which reports elements to a recording builder and errors to a record, and
 * then check both. Those parses need COM to be initialized on the calling thread, which the
 * fixture's first member sees to.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NmcXMLUtil.h"
#include "platform/NmcCom.h"
#include "support/NmcXMLTestSupport.h"

namespace {

// One row of the path table. The stack lists the open elements from the outermost inwards, and
// expected is the exact int MatchPath must return.
struct PathCase {
    const wchar_t* pattern;
    NmcXMLElementStack stack;
    int expected;
};

TEST(NmcXMLUtil, MatchPathFollowsTheStepRules)
{
    const PathCase cases[] = {
        {L"/root/device/UDN", {L"root", L"device", L"UDN"}, 1},
        {L"/root/device/UDN", {L"root", L"device", L"UDN", L"x"}, 0},
        {L"/root/device/UDN", {L"x", L"root", L"device", L"UDN"}, 0},
        {L"/root/device/UDN", {L"root", L"device"}, 0},
        {L"/a", {L"a"}, 1},
        {L"/a", {L"a", L"b"}, 0},
        {L"device/deviceList/device/UDN", {L"root", L"device", L"deviceList", L"device", L"UDN"}, 1},
        {L"device/deviceList/device/UDN", {L"device", L"deviceList", L"device", L"UDN"}, 1},
        {L"device/UDN", {L"UDN"}, 0},
        {L"UDN", {L"root", L"device", L"UDN"}, 1},
        {L"UDN", {}, 0},
        {L"/DIDL-Lite/item/*", {L"DIDL-Lite", L"item", L"title"}, 1},
        {L"/DIDL-Lite/item/*", {L"DIDL-Lite", L"item"}, 0},
        {L"/DIDL-Lite/item/*", {L"DIDL-Lite", L"item", L"res", L"x"}, 0},
        {L"/Envelope/Body/*Response", {L"Envelope", L"Body", L"BrowseResponse"}, 1},
        {L"/Envelope/Body/*Response", {L"Envelope", L"Body", L"Response"}, 1},
        {L"/Envelope/Body/*Response", {L"Envelope", L"Body", L"Resp"}, 0},
        {L"/Envelope/Body/*Response", {L"Envelope", L"Body", L"BrowseResponses"}, 0},
        {L"*", {L"x"}, 1},
        {L"*", {}, 0},
        {L"/root", {L"Root"}, 0},
        {L"/Root", {L"root"}, 0},
        {L"/", {}, 0},
        {L"/", {L"a"}, 0},
        {L"", {L"a"}, 0},
        {L"/a/", {L"a"}, 0},
        {L"/a/", {L"a", L"b"}, 0},
        {L"a//b", {L"a", L"x", L"b"}, 0},
        {L"*/*", {L"a", L"b", L"c"}, 1},
    };
    NmcXMLUtil util;
    for (const PathCase& c : cases) {
        // Joined only for the failure message. The narrowing below copies character by character,
        // which suits the table because its names are plain ASCII.
        std::wstring stack;
        for (const std::wstring& name : c.stack)
            stack += L"/" + name;
        EXPECT_EQ(c.expected, util.MatchPath(c.pattern, c.stack))
            << std::string(c.pattern, c.pattern + wcslen(c.pattern)) << " on "
            << std::string(stack.begin(), stack.end());
    }
    EXPECT_EQ(0, util.MatchPath(nullptr, {L"a"}));
}

// Attributes as a reader would give them.
class FakeAttributes : public NmcSAXAttributes {
public:
    // Keeps its own attributes, so the pointers the getters hand out stay valid for as long as
    // this object lives.
    explicit FakeAttributes(std::vector<NmcXMLAttribute> attributes) : m_attributes(std::move(attributes)) {}

    HRESULT getLength(int* length) const override
    {
        *length = static_cast<int>(m_attributes.size());
        return S_OK;
    }
    HRESULT getURI(int index, const wchar_t** text, int* length) const override
    {
        return Give(index, &NmcXMLAttribute::uri, text, length);
    }
    HRESULT getLocalName(int index, const wchar_t** text, int* length) const override
    {
        return Give(index, &NmcXMLAttribute::localName, text, length);
    }
    HRESULT getQName(int index, const wchar_t** text, int* length) const override
    {
        return Give(index, &NmcXMLAttribute::qName, text, length);
    }
    HRESULT getValue(int index, const wchar_t** text, int* length) const override
    {
        return Give(index, &NmcXMLAttribute::value, text, length);
    }

private:
    // The pointer to member picks which of the four strings to give, so the getters share one
    // range check. A bad index returns before text or length is written.
    HRESULT Give(int index, std::wstring NmcXMLAttribute::*part, const wchar_t** text, int* length) const
    {
        if (index < 0 || index >= static_cast<int>(m_attributes.size()))
            return E_INVALIDARG;
        *text = (m_attributes[index].*part).c_str();
        *length = static_cast<int>((m_attributes[index].*part).size());
        return S_OK;
    }

    std::vector<NmcXMLAttribute> m_attributes;
};

TEST(NmcXMLUtil, GetAttributesLeavesOutNamesBeginningWithXML)
{
    // The filter goes by the qualified name and ignores case: "xmlns:dc" is dropped although its
    // local name is just "dc", and "xMlx" goes too. "xm" stays, being one letter short of the
    // prefix.
    const FakeAttributes attributes({
        {L"http://www.w3.org/XML/1998/namespace", L"lang", L"xml:lang", L"en"},
        {L"", L"id", L"id", L"7"},
        {L"", L"XMLfoo", L"XMLfoo", L"1"},
        {L"", L"dc", L"xmlns:dc", L"urn:dc"},
        {L"", L"xm", L"xm", L"2"},
        {L"urn:av", L"flag", L"av:flag", L"3"},
        {L"", L"xMlx", L"xMlx", L"4"},
    });
    NmcXMLUtil util;
    NmcXMLAttributeList list;
    // An entry already in the list shows that GetAttributes appends and does not clear. The return
    // value counts only what was added, so it is 3 while the list holds 4.
    list.push_back(boost::make_shared<NmcXMLAttribute>(NmcXMLAttribute{L"", L"old", L"old", L"0"}));
    EXPECT_EQ(3u, util.GetAttributes(&attributes, list));
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(L"old", list[0]->localName);
    EXPECT_EQ(L"id", list[1]->qName);
    EXPECT_EQ(L"7", list[1]->value);
    EXPECT_EQ(L"xm", list[2]->localName);
    EXPECT_EQ(L"urn:av", list[3]->uri);
    EXPECT_EQ(L"flag", list[3]->localName);
    EXPECT_EQ(L"av:flag", list[3]->qName);
    EXPECT_EQ(L"3", list[3]->value);
    EXPECT_EQ(0u, util.GetAttributes(nullptr, list));
}

// Shows one entry as "key=value". Keys and values are held by pointer, hence the double
// dereference. The index must be below the map's size, because advancing past the end is
// undefined; the callers assert the size first.
std::wstring Key(const NmcXMLAttributeMap& map, size_t index)
{
    NmcXMLAttributeMap::const_iterator entry = map.begin();
    std::advance(entry, index);
    return *entry->first + L"=" + *entry->second;
}

TEST(NmcXMLUtil, AttributeKeysFollowPrefixNamespaceOrElement)
{
    // A qualified name starting with "av:" gives the key "av:" plus the local name, whatever the
    // namespace. Otherwise a namespace gives "urn:x:flag", and without one the element's URI and
    // name stand in, as in "U:item:id". "avflag" lacks the colon, so it falls under the last rule.
    const NmcXMLAttributeList list = {
        boost::make_shared<NmcXMLAttribute>(NmcXMLAttribute{L"urn:av", L"flag", L"av:flag", L"1"}),
        boost::make_shared<NmcXMLAttribute>(NmcXMLAttribute{L"urn:x", L"flag", L"x:flag", L"2"}),
        boost::make_shared<NmcXMLAttribute>(NmcXMLAttribute{L"", L"id", L"id", L"3"}),
        boost::make_shared<NmcXMLAttribute>(NmcXMLAttribute{L"", L"flag", L"avflag", L"4"}),
        boost::make_shared<NmcXMLAttribute>(NmcXMLAttribute{L"urn:other", L"flag", L"av:flag", L"5"}),
    };
    NmcXMLUtil util;
    boost::shared_ptr<NmcXMLAttributeMap> map;
    util.MakeAttributeMap(map, L"U", L"item", list);
    ASSERT_TRUE(map);
    // Five attributes make four entries, since the first and the last both get the key "av:flag"
    // although their namespaces differ.
    ASSERT_EQ(4u, map->size());
    // Plain order of the key text: upper case before lower case.
    EXPECT_EQ(L"U:item:flag=4", Key(*map, 0));
    EXPECT_EQ(L"U:item:id=3", Key(*map, 1));
    EXPECT_EQ(L"av:flag=5", Key(*map, 2));  // the later of two equal keys wins
    EXPECT_EQ(L"urn:x:flag=2", Key(*map, 3));

    const NmcXMLAttributeList other = {
        boost::make_shared<NmcXMLAttribute>(NmcXMLAttribute{L"", L"val", L"val", L"9"}),
    };
    // This second reference keeps the first map alive, so equal pointers below prove that the same
    // object was emptied and refilled, not that a new one took its address.
    const boost::shared_ptr<NmcXMLAttributeMap> same = map;
    util.MakeAttributeMap(map, L"urn:e", L"InstanceID", other);
    EXPECT_EQ(same, map);
    ASSERT_EQ(1u, map->size());
    EXPECT_EQ(L"urn:e:InstanceID:val=9", Key(*map, 0));
}

TEST(NmcXMLUtil, GetAttributeByIndexSplitsTheKeyAtItsLastColon)
{
    // The index follows key order, which is by text: "U:item:id", then "av:flag", then "plain".
    boost::shared_ptr<NmcXMLAttributeMap> map = boost::make_shared<NmcXMLAttributeMap>();
    (*map)[boost::make_shared<std::wstring>(L"U:item:id")] = boost::make_shared<std::wstring>(L"7");
    (*map)[boost::make_shared<std::wstring>(L"av:flag")] = boost::make_shared<std::wstring>(L"1");
    (*map)[boost::make_shared<std::wstring>(L"plain")] = boost::make_shared<std::wstring>(L"");
    struct Case {
        unsigned int index;
        int found;
        std::wstring namespacePart, localName, value;
    };
    // "U:item:id" splits into "U:item" and "id", and a key without a colon gets an empty namespace
    // part. The empty value of "plain" still counts as found, so callers must look at the return
    // value and not at the text. Index 3 is one past the end and leaves the outputs as they were.
    const Case cases[] = {
        {0, 1, L"U:item", L"id", L"7"},
        {1, 1, L"av", L"flag", L"1"},
        {2, 1, L"", L"plain", L""},
        {3, 0, L"ns", L"x:y", L"v"},
    };
    NmcXMLUtil util;
    for (const Case& c : cases) {
        // Starting from non-empty text shows both that a hit overwrites all three outputs, even
        // with empty strings, and that a miss touches none.
        std::wstring namespacePart = L"ns", localName = L"x:y", value = L"v";
        EXPECT_EQ(c.found, util.GetAttributeByIndex(map, c.index, namespacePart, localName, value));
        EXPECT_EQ(c.namespacePart, namespacePart) << c.index;
        EXPECT_EQ(c.localName, localName) << c.index;
        EXPECT_EQ(c.value, value) << c.index;
    }
    std::wstring a, b, c;
    EXPECT_EQ(0, util.GetAttributeByIndex(boost::shared_ptr<NmcXMLAttributeMap>(), 0, a, b, c));
}

TEST(NmcXMLUtil, GetElementNamesGivesTheVendorPrefixItsOwnURI)
{
    // One buffer holds every part, so none of the pieces passed below ends in a NUL, except the
    // last name. Reading beyond a given length would show up as extra text in the results.
    const wchar_t names[] = L"urn:x/av:Xflag/Xavx:a";
    NmcXMLUtil util;
    std::wstring uri, localName, qName;
    // Offset 6 with length 8 is "av:Xflag", whose prefix turns the URI into "av". Offset 16 with
    // length 5 is "avx:a", which keeps "urn:x" because the prefix has to be exactly "av".
    util.GetElementNames(names, 5, names + 9, 5, names + 6, 8, uri, localName, qName);
    EXPECT_EQ(L"av", uri);
    EXPECT_EQ(L"Xflag", localName);
    EXPECT_EQ(L"av:Xflag", qName);
    util.GetElementNames(names, 5, names + 20, 1, names + 16, 5, uri, localName, qName);
    EXPECT_EQ(L"urn:x", uri);
    EXPECT_EQ(L"a", localName);
    EXPECT_EQ(L"avx:a", qName);
}

TEST(NmcXMLUtil, ConvertHResultMapsToStatus)
{
    // S_FALSE counts as success like S_OK. Only the missing COM initialization has an error status
    // of its own; the other failures here, even E_OUTOFMEMORY, become a syntax error.
    const struct {
        HRESULT result;
        NmcOpStatus::nmcStatus status;
    } cases[] = {
        {S_OK, NmcOpStatus::eSUCCESS},
        {S_FALSE, NmcOpStatus::eSUCCESS},
        {CO_E_NOTINITIALIZED, NmcOpStatus::eERR_COINITIALIZE_IS_NOT_CALLED},
        {E_FAIL, NmcOpStatus::eERR_XML_SYNTAX_ERROR},
        {kNmcSAXErrorSyntax, NmcOpStatus::eERR_XML_SYNTAX_ERROR},
        {kNmcSAXErrorEntityDeclared, NmcOpStatus::eERR_XML_SYNTAX_ERROR},
        {E_OUTOFMEMORY, NmcOpStatus::eERR_XML_SYNTAX_ERROR},
    };
    NmcXMLUtil util;
    for (const auto& c : cases)
        EXPECT_EQ(c.status, util.ConvertHResult(c.result)) << std::hex << c.result;
}

TEST(NmcXMLUtil, OnParseErrorLeavesTheRecordAlone)
{
    nmcXMLParserErrorInfo record;
    // Values set beforehand would reveal any write by OnParseError, which must return 0 and change
    // neither field.
    record.line = 3;
    record.message = L"kept";
    EXPECT_EQ(0, NmcXMLUtil().OnParseError(E_FAIL, &record, 0));
    EXPECT_EQ(3, record.line);
    EXPECT_EQ(0, record.message.compare(L"kept"));
}

std::wstring Message(const nmcXMLParserErrorInfo& record)
{
    return record.message.c_str();
}

// The fixture is built anew for each test, but within a test the events and the record carry over
// from one parse to the next.
class NmcXMLParseTest : public ::testing::Test {
protected:
    HRESULT Bytes(const char* body) { return m_util.ParseBytes(body, &m_builder, &m_record); }
    HRESULT Text(const wchar_t* text) { return m_util.ParseText(text, &m_builder, &m_record); }
    // The text of the first element that ended.
    std::wstring FirstText() const
    {
        // An end event looks like "End /a {}a [hi]". The text runs from after the first '[' to
        // before the closing ']': with size 15 and '[' at 11, that is 2 characters from 12.
        for (const std::wstring& event : m_builder.Events()) {
            if (event.compare(0, 4, L"End ") == 0)
                return event.substr(event.find(L'[') + 1, event.size() - event.find(L'[') - 2);
        }
        return L"(none)";
    }

    // Must stay the first member: members are built in order and destroyed in reverse, so COM is
    // up before the others exist and until they are gone.
    NmcScopedCom m_com;
    NmcXMLUtil m_util;
    NmcRecordingBuilder m_builder;
    nmcXMLParserErrorInfo m_record;
};

TEST_F(NmcXMLParseTest, ByteFormReadsTheDocumentsOwnEncoding)
{
    // The first two rows spell the same text in different bytes, so only the declared encoding can
    // make both come out right. In the last row the body ends at the NUL, and "<b>" is not read.
    const struct {
        const char* body;
        std::wstring text;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>gr\xC3\xBC\xC3\x9F</a>", L"gr\u00FC\u00DF"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>gr\xFC\xDF</a>", L"gr\u00FC\u00DF"},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x93\xFA\x96\x7B</a>", L"\u65E5\u672C"},
        {"<a>stops</a>\0<b>", L"stops"},
    };
    for (const auto& c : cases) {
        // A fresh builder per row, because the fixture's own would add this row's events to those
        // of earlier rows and upset the count of four.
        NmcRecordingBuilder builder;
        EXPECT_EQ(S_OK, m_util.ParseBytes(c.body, &builder, &m_record)) << c.body;
        ASSERT_EQ(4u, builder.Events().size()) << c.body;
        EXPECT_EQ(L"End /a {}a [" + c.text + L"]", builder.Events()[2]) << c.body;
    }
}

TEST_F(NmcXMLParseTest, UTF16BodiesFailAtTheirFirstNUL)
{
    // Taken as C strings these end early: the first is a byte order mark and "<", the second only
    // the mark, the third only "<". None holds a complete element.
    const char* bodies[] = {"\xFF\xFE<\0a\0/\0>\0", "\xFE\xFF\0<\0a\0/\0>", "<\0a\0/\0>\0"};
    for (const char* body : bodies) {
        const HRESULT result = Bytes(body);
        EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, m_util.ConvertHResult(result));
        EXPECT_EQ(kNmcSAXErrorSyntax, m_record.result);
        EXPECT_FALSE(Message(m_record).empty());
    }
}

TEST_F(NmcXMLParseTest, TextFormReadsWideText)
{
    // The declaration names UTF-8 although the text is already wide, and it must not cause a
    // second decoding. The last character lies beyond U+FFFF, so it takes a surrogate pair where
    // wchar_t has 16 bits.
    ASSERT_EQ(S_OK, Text(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\u65E5\u00FC\U0001F3B5</a>"));
    EXPECT_EQ(L"\u65E5\u00FC\U0001F3B5", FirstText());
}

TEST_F(NmcXMLParseTest, WithoutCOMTheReaderIsNotMade)
{
    HRESULT result = S_OK;
    // COM is initialized per thread, so the fixture's initialization does not serve this one.
    // Joining at once keeps the captured references valid and lets result be read afterwards.
    std::thread([&] {
        NmcRecordingBuilder builder;
        result = m_util.ParseBytes("<a/>", &builder, &m_record);
        EXPECT_TRUE(builder.Events().empty());
    }).join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, result);
    EXPECT_EQ(NmcOpStatus::eERR_COINITIALIZE_IS_NOT_CALLED, m_util.ConvertHResult(result));
}

TEST_F(NmcXMLParseTest, NoInputIsAFailure)
{
    // A null body is refused with plain E_FAIL before any event, unlike the empty string, which
    // gets as far as the parser's error record.
    EXPECT_EQ(E_FAIL, Bytes(nullptr));
    EXPECT_EQ(E_FAIL, Text(nullptr));
    EXPECT_TRUE(m_builder.Events().empty());
}

TEST_F(NmcXMLParseTest, EmptyAndPlainTextDocumentsFailThroughTheErrorHandler)
{
    const char* bodies[] = {"", "plain text", "   "};
    for (const char* body : bodies) {
        EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, m_util.ConvertHResult(Bytes(body))) << body;
        EXPECT_EQ(kNmcSAXErrorSyntax, m_record.result) << body;
        EXPECT_EQ(1, m_record.line) << body;
        EXPECT_FALSE(Message(m_record).empty()) << body;
    }
}

TEST_F(NmcXMLParseTest, MalformedDocumentsFillTheRecord)
{
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, m_util.ConvertHResult(Bytes("<root>\n  <a>\n</root>")));
    EXPECT_EQ(3, m_record.line);
    EXPECT_EQ(3, m_record.column);
    EXPECT_EQ(L"mismatched tag", Message(m_record));
    EXPECT_EQ(kNmcSAXErrorSyntax, m_record.result);
}

TEST_F(NmcXMLParseTest, HostileDocumentsAreRefusedCheaply)
{
    std::string laughs = "<!DOCTYPE z [<!ENTITY a \"aaaaaaaaaa\">";
    // Each entity repeats the one before it ten times. As "a" is 10 characters and "b" 100, "k"
    // would expand to 10^11 characters from a very short document.
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><z>&k;</z>";
    // All 50000 elements are open at once, which tests nesting depth with only 150000 bytes.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<d>";
    const std::string bodies[] = {
        laughs,
        "<!DOCTYPE z [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><z>&x;</z>",
        deep,
    };
    for (const std::string& body : bodies) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, m_util.ConvertHResult(Bytes(body.c_str())));
        // This is elapsed time, not processor time, and it includes the check above, so a heavily
        // loaded machine counts against the limit.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(100));
        // The exact code is left open because the three bodies break different rules, but it has
        // to say more than E_FAIL.
        EXPECT_NE(E_FAIL, m_record.result);
        EXPECT_FALSE(Message(m_record).empty());
    }
}

}  // namespace
