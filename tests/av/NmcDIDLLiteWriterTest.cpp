/*
 * Checks the text that makeDIDLLite gives for the new properties of an NmcCDSBaseObject. Fill sets
 * the holder type and a list of property names and values, Write turns the object into a document,
 * and the tests compare that with literal text, line ends included. ParseWithExpat reads the
 * result back, so a mistake made in both the writer and the expected string can still show up as
 * malformed XML. The tests for refused names and objects also check that the output string comes
 * back empty.
 */
#include <gtest/gtest.h>

#include <expat.h>
#include <string>
#include <utility>
#include <vector>

#include "NmcCDSBaseObject.h"
#include "av/NmcCDSBaseObjectImpl.h"
#include "av/NmcDIDLLiteWriter.h"
#include "platform/NmcCodePage.h"

namespace {

// A vector of pairs and not a map, because the order of the records and repeated names affect the
// output.
typedef std::vector<std::pair<std::wstring, std::wstring> > Properties;

// Ends in a line break, so the object's start tag can be appended directly. Attribute order and
// CRLF are part of the comparison.
const std::wstring kHeader =
    L"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\r\n"
    L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"\r\n"
    L"xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite\"\r\n"
    L"xmlns:av=\"urn:schemas-brix-com:av\">\r\n";
// The dlna declaration stands before the av one, so this text and kHeader part at the fourth line
// and no document can begin with both.
const std::wstring kHeaderWithDLNA =
    L"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\r\n"
    L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"\r\n"
    L"xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite\"\r\n"
    L"xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"\r\n"
    L"xmlns:av=\"urn:schemas-brix-com:av\">\r\n";
const std::wstring kRootEnd = L"</DIDL-Lite>\r\n";

// ASSERT needs a function that returns void, and a failure here leaves only Fill. The calling test
// goes on with a partly filled object, so the first failure in the log is the one to read.
void Fill(NmcCDSBaseObject& object, NmcCDSBaseObject::nmcCdsHolderType type, const Properties& properties)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(type));
    for (const auto& property : properties)
        ASSERT_EQ(NmcOpStatus::eSUCCESS,
                  object.SetNewPropertyAndValue(property.first.c_str(), property.second.c_str()));
}

// Returns a value, so it can use EXPECT but not ASSERT. After a failed write the caller still
// compares whatever the string holds.
std::wstring Write(const NmcCDSBaseObject& object)
{
    std::wstring document;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, makeDIDLLite(&object, document));
    return document;
}

// Parses the document with expat in namespace mode, as a server's parser would,
// and lists every element and attribute by its expanded name "uri|local".
struct ExpatResult {
    bool wellFormed;
    std::string error;
    std::vector<std::string> names;
};

// The names come in document order, each element followed by its own attributes, which carry a
// leading "@". Tests rely on that order when they index the list.
ExpatResult ParseWithExpat(const std::wstring& document)
{
    std::string bytes;
    // The document has no XML declaration, so by the XML standard a parser takes the bytes as
    // UTF-8.
    EXPECT_EQ(0, NmcWideToCodePage(kNmcCodePageUtf8, document.data(), document.size(), bytes));
    ExpatResult result;
    // An attribute without a prefix belongs to no namespace, not even the default one, so it is
    // reported without a uri: id on the item becomes "@id".
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    XML_SetUserData(parser, &result);
    // Expat takes a plain function pointer, which a lambda gives only if it captures nothing. The
    // result therefore travels through the user data.
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
        ExpatResult& r = *static_cast<ExpatResult*>(data);
        r.names.push_back(name);
        // The array alternates names and values and ends with a null, so a step of two visits the
        // names alone.
        for (const XML_Char** a = attributes; *a != nullptr; a += 2)
            r.names.push_back(std::string("@") + a[0]);
    });
    // The final 1 marks the end of the input. Without it an element left open would not count as
    // an error.
    result.wellFormed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    // The error code lives in the parser, so it has to be read before the parser is freed.
    if (!result.wellFormed)
        result.error = XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return result;
}

TEST(NmcDIDLLiteWriterTest, WritesTheItemDocumentByteForByte)
{
    NmcCDSBaseObject object;
    // res@protocolInfo is set before res, yet both belong to one res element. The ampersand in the
    // title must come out escaped.
    Fill(object, NmcCDSBaseObject::eITEM,
         {{L"@id", L"18"},
          {L"@parentID", L"0"},
          {L"@restricted", L"0"},
          {L"dc:title", L"Holiday & friends"},
          {L"upnp:class", L"object.item.imageItem.photo"},
          {L"res@protocolInfo", L"http-get:*:image/jpeg:*"},
          {L"res", L"http://192.0.2.1/p.jpg"}});
    const std::wstring expected =
        L"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\r\n"
        L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"\r\n"
        L"xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite\"\r\n"
        L"xmlns:av=\"urn:schemas-brix-com:av\">\r\n"
        L"<item id=\"18\" parentID=\"0\" restricted=\"0\">\r\n"
        L"<dc:title>Holiday &amp; friends</dc:title>\r\n"
        L"<upnp:class>object.item.imageItem.photo</upnp:class>\r\n"
        L"<res protocolInfo=\"http-get:*:image/jpeg:*\">http://192.0.2.1/p.jpg</res>\r\n"
        L"</item>\r\n"
        L"</DIDL-Lite>\r\n";
    const std::wstring document = Write(object);
    EXPECT_EQ(expected, document);
    // The object is unchanged by a write.
    EXPECT_EQ(document, Write(object));
    const ExpatResult parsed = ParseWithExpat(document);
    EXPECT_TRUE(parsed.wellFormed) << parsed.error;
    // The nine are DIDL-Lite, item, its three attributes, title, class, res and @protocolInfo.
    // Namespace declarations are not reported as attributes, so title has index 5.
    ASSERT_EQ(9u, parsed.names.size());
    EXPECT_EQ("urn:schemas-upnp-org:metadata-1-0/DIDL-Lite|item", parsed.names[1]);
    EXPECT_EQ("http://purl.org/dc/elements/1.1/|title", parsed.names[5]);
}

struct SequenceCase {
    const char* what;
    NmcCDSBaseObject::nmcCdsHolderType type;
    Properties properties;
    std::wstring body;  // between the root start tag and the root end tag
};

// Lets the test framework print a failing case by its description. It must stay in the namespace
// of SequenceCase, where argument lookup finds it.
std::ostream& operator<<(std::ostream& out, const SequenceCase& c)
{
    return out << c.what;
}

class NmcDIDLLiteSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(NmcDIDLLiteSequenceTest, RecordsOfOneElementMakeOneElement)
{
    NmcCDSBaseObject object;
    Fill(object, GetParam().type, GetParam().properties);
    const std::wstring document = Write(object);
    // The plain header fits because no case here uses the dlna prefix. A case that does needs
    // kHeaderWithDLNA instead.
    EXPECT_EQ(kHeader + GetParam().body + kRootEnd, document);
    const ExpatResult parsed = ParseWithExpat(document);
    EXPECT_TRUE(parsed.wellFormed) << parsed.error;
}

// Neighbouring records of one element name share an element, in whichever order text and attribute
// come. A second text replaces the first, so res A then res B leaves B, while a dc:title between
// them gives two res elements. Records that begin with "@" go to the item's start tag and do not
// separate their neighbours: res, @id, res@size still makes a single res with size 9.
INSTANTIATE_TEST_SUITE_P(
    Sequences, NmcDIDLLiteSequenceTest,
    ::testing::Values(
        SequenceCase{"no new properties", NmcCDSBaseObject::eITEM, {}, L"<item>\r\n</item>\r\n"},
        SequenceCase{"a container", NmcCDSBaseObject::eCONTAINER,
                     {{L"dc:title", L"Album"}, {L"@childCount", L"0"}},
                     L"<container childCount=\"0\">\r\n<dc:title>Album</dc:title>\r\n</container>\r\n"},
        SequenceCase{"res then res@protocolInfo", NmcCDSBaseObject::eITEM,
                     {{L"res", L"U"}, {L"res@protocolInfo", L"P"}},
                     L"<item>\r\n<res protocolInfo=\"P\">U</res>\r\n</item>\r\n"},
        SequenceCase{"res@protocolInfo then res", NmcCDSBaseObject::eITEM,
                     {{L"res@protocolInfo", L"P"}, {L"res", L"U"}},
                     L"<item>\r\n<res protocolInfo=\"P\">U</res>\r\n</item>\r\n"},
        SequenceCase{"a res with attributes only is closed without text", NmcCDSBaseObject::eITEM,
                     {{L"dc:title", L"T"}, {L"res@protocolInfo", L"P"}, {L"desc@id", L"D"}},
                     L"<item>\r\n<dc:title>T</dc:title>\r\n<res protocolInfo=\"P\"></res>\r\n"
                     L"<desc id=\"D\"></desc>\r\n</item>\r\n"},
        SequenceCase{"the same with a prefixed third name", NmcCDSBaseObject::eITEM,
                     {{L"dc:title", L"T"}, {L"res@protocolInfo", L"P"}, {L"upnp:icon@id", L"D"}},
                     L"<item>\r\n<dc:title>T</dc:title>\r\n<res protocolInfo=\"P\"></res>\r\n"
                     L"<upnp:icon id=\"D\"></upnp:icon>\r\n</item>\r\n"},
        SequenceCase{"res A then res B", NmcCDSBaseObject::eITEM, {{L"res", L"A"}, {L"res", L"B"}},
                     L"<item>\r\n<res>B</res>\r\n</item>\r\n"},
        SequenceCase{"two elements of one name need another between them", NmcCDSBaseObject::eITEM,
                     {{L"res", L"A"}, {L"dc:title", L"T"}, {L"res", L"B"}},
                     L"<item>\r\n<res>A</res>\r\n<dc:title>T</dc:title>\r\n<res>B</res>\r\n</item>\r\n"},
        SequenceCase{"item attributes anywhere in the list", NmcCDSBaseObject::eITEM,
                     {{L"res", L"U"}, {L"@id", L"1"}, {L"res@size", L"9"}, {L"@av:flag", L"x"}},
                     L"<item id=\"1\" av:flag=\"x\">\r\n<res size=\"9\">U</res>\r\n</item>\r\n"},
        SequenceCase{"escaped values, names as set", NmcCDSBaseObject::eITEM,
                     {{L"dc:title", L"a<b&c"}, {L"res@protocolInfo", L"\"'>"}},
                     L"<item>\r\n<dc:title>a&lt;b&amp;c</dc:title>\r\n"
                     L"<res protocolInfo=\"&quot;&apos;&gt;\"></res>\r\n</item>\r\n"}));

TEST(NmcDIDLLiteWriterTest, AParsedObjectWithoutNewPropertiesGivesAnEmptyElement)
{
    NmcCDSBaseObject parsed;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, parsed.SetHolderType(NmcCDSBaseObject::eCONTAINER));
    NmcCDSBaseObjectImpl& impl = *NmcCDSBaseObjectImpl::Of(parsed);
    // Puts an attribute and a child into the object the way parsed content is held, apart from the
    // new properties set by name below.
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              impl.addAttrOfObject(std::wstring(kNmcDIDLLiteNamespace) + L":container", L"id", L"4"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, impl.addChildElement(kNmcDublinCoreNamespace, L"title", L"Music"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, parsed.SetNewPropertyAndValue(L"dc:title", L"dropped by the copy"));
    // The copy does not take over new properties, and parsed content is not written, so nothing
    // but the empty container is left.
    const NmcCDSBaseObject copy(parsed);
    EXPECT_EQ(kHeader + L"<container>\r\n</container>\r\n" + kRootEnd, Write(copy));
}

TEST(NmcDIDLLiteWriterTest, TheDLNAPrefixIsDeclaredOnlyWhenANameUsesIt)
{
    // The prefix counts in an element name, in an element's attribute and in an attribute of the
    // item itself. The text "dlna:" inside a value does not count, nor does a local name such as
    // upnp:dlna or dlnaProfile.
    const struct {
        Properties properties;
        bool declared;
    } cases[] = {
        {{{L"res@dlna:profileID", L"JPEG_TN"}, {L"res", L"U"}}, true},
        {{{L"@dlna:dlnaManaged", L"1"}}, true},
        {{{L"dlna:containerType", L"Tuner_1_0"}}, true},
        {{{L"upnp:albumArtURI@dlna:profileID", L"JPEG_TN"}}, true},
        {{{L"dc:title", L"dlna:in a value"}, {L"res@protocolInfo", L"DLNA.ORG_PN=JPEG_TN"}}, false},
        {{{L"upnp:dlna", L"not the prefix"}, {L"res@dlnaProfile", L"x"}}, false},
    };
    for (const auto& c : cases) {
        NmcCDSBaseObject object;
        Fill(object, NmcCDSBaseObject::eITEM, c.properties);
        const std::wstring document = Write(object);
        EXPECT_EQ(c.declared, document.compare(0, kHeaderWithDLNA.size(), kHeaderWithDLNA) == 0)
            << c.properties[0].second.size();
        // Being without the DLNA header is not enough, since a damaged header would pass that too.
        // The plain one must be there in full.
        if (!c.declared) {
            EXPECT_EQ(0, document.compare(0, kHeader.size(), kHeader));
        }
        // Expat in namespace mode rejects a prefix that was not declared, so a missing declaration
        // fails here as well.
        const ExpatResult parsed = ParseWithExpat(document);
        EXPECT_TRUE(parsed.wellFormed) << parsed.error;
    }
    NmcCDSBaseObject object;
    Fill(object, NmcCDSBaseObject::eITEM, {{L"res@dlna:profileID", L"JPEG_TN"}, {L"res", L"U"}});
    const ExpatResult parsed = ParseWithExpat(Write(object));
    // The four are DIDL-Lite, item, res and the attribute, which proves that dlna is bound to the
    // right uri.
    ASSERT_EQ(4u, parsed.names.size());
    EXPECT_EQ("@urn:schemas-dlna-org:metadata-1-0/|profileID", parsed.names[3]);
}

TEST(NmcDIDLLiteWriterTest, AnObjectWithANameThatIsNoQualifiedNameIsNotWritten)
{
    // The groups are an empty part before or after "@" or ":", a second "@" or ":" in one part,
    // white space, markup and control characters, and a first character that cannot start a name.
    // A hex escape takes in every hex digit after it, so a letter from a to f must not directly
    // follow one.
    const wchar_t* const refused[] = {
        L"",          L"@",           L"res@",          L"dc:",        L":title",      L"dc:ti:tle",
        L"res@a:b:c", L"res@x@y",     L"a b",           L"res@a b",    L"@id x",       L"dc:title\t",
        L"ti\"tle",   L"@i\"d",       L"res@p\"x=\"1\"", L"a<b",       L"a>b",         L"a&b",
        L"a=b",       L"@a=b",        L"res\x01",       L"1title",     L"-x",          L"res@.a",
        L"@:id",      L"\x7Fres",     L"dc:title>",     L"res@'p'",
    };
    for (const wchar_t* name : refused) {
        NmcCDSBaseObject object;
        // Setting the bad name succeeds, so it is the writer that refuses it. The valid title
        // before it shows that one bad name stops the whole document and is not just skipped.
        Fill(object, NmcCDSBaseObject::eITEM, {{L"dc:title", L"T"}, {name, L"v"}});
        // Starts with text, so the check below proves that a refused write clears the string.
        std::wstring document = L"old";
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, makeDIDLLite(&object, document)) << std::wstring(name).size();
        EXPECT_TRUE(document.empty());
    }
    // Digits, "-" and "." are allowed after the first character, and letters outside ASCII too.
    // The form of the name decides and not its prefix, so these documents are not parsed.
    const wchar_t* const accepted[] = {L"title", L"dc:title", L"res@dlna:profileID", L"@id", L"@av:x",
                                       L"upnp:album_art-2.x", L"x@y", L"Titel\x00E9", L"_a:_b"};
    for (const wchar_t* name : accepted) {
        NmcCDSBaseObject object;
        Fill(object, NmcCDSBaseObject::eCONTAINER, {{name, L"v"}});
        std::wstring document;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, makeDIDLLite(&object, document)) << std::wstring(name).size();
    }
}

TEST(NmcDIDLLiteWriterTest, AnObjectWithoutHolderTypeOrAnObjectPointerIsNotWritten)
{
    NmcCDSBaseObject object;
    // A property can be set before the holder type. Only the write needs the type, to choose
    // between item and container.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, object.SetNewPropertyAndValue(L"dc:title", L"T"));
    std::wstring document = L"old";
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, makeDIDLLite(&object, document));
    EXPECT_TRUE(document.empty());
    // Filled again, because the first call emptied it and the second must be seen to clear it by
    // itself.
    document = L"old";
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, makeDIDLLite(nullptr, document));
    EXPECT_TRUE(document.empty());
}

}  // namespace
