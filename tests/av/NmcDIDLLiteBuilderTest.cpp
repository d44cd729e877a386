/*
 * Checks how DIDL-Lite XML text becomes a list of objects, how those objects answer property
 * queries, and how the reader and the writer agree. Most tests build or load a document as wide
 * text, run it through Parse, which gives a fresh list to NmcParseDIDLLite, and then query the
 * objects with Value and Type. The status and the list are checked separately, because a parse
 * that fails can still leave the objects it read earlier in the list. The tests share only
 * constant strings, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "NmcCDSBaseObject.h"
#include "av/NmcAVLimits.h"
#include "av/NmcCDSResultList.h"
#include "av/NmcDIDLLiteBuilder.h"
#include "av/NmcDIDLLiteWriter.h"
#include "platform/NmcCodePage.h"
#include "support/NmcFixtureFile.h"

namespace {

// This is only the opening tag, so text built on it needs the closing tag that Didl adds. It
// declares the default, dc and upnp prefixes; a document that uses av or another prefix has to
// declare it itself.
const std::wstring kRootStart =
    L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
    L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";

std::wstring Didl(const std::wstring& objects)
{
    return kRootStart + objects + L"</DIDL-Lite>";
}

// Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value. A missing
// or badly encoded fixture is therefore recorded as a failure here, and the caller still goes on
// to parse whatever text there is.
std::wstring Fixture(const std::string& name)
{
    const std::string bytes = NmcReadFixture(__FILE__, name);
    EXPECT_FALSE(bytes.empty()) << name;
    std::wstring text;
    EXPECT_EQ(0, NmcCodePageToWide(kNmcCodePageUtf8, bytes.data(), bytes.size(), text));
    return text;
}

// Keeps the status next to the list so that a test can look at the objects that survived a failed
// parse.
struct Read {
    NmcOpStatus::nmcStatus status;
    boost::shared_ptr<NmcCDSResultList> list;
};

Read Parse(const std::wstring& text)
{
    // The list has to exist before the call, since a null target is itself an error. A new one for
    // each call keeps the counts exact, because parsing adds to what a list already holds.
    Read read{NmcOpStatus::eSUCCESS, boost::make_shared<NmcCDSResultList>()};
    read.status = NmcParseDIDLLite(read.list, text.c_str());
    return read;
}

// A failed lookup comes back as its status number in angle brackets, so a status of 86 reads
// "<86>". Tests can thus expect an absent property with the same comparison they use for a value,
// and a mismatch shows the status. The index is zero-based and picks among repeated properties of
// one name.
std::wstring Value(const NmcCDSBaseObject& object, const wchar_t* name, unsigned int index = 0)
{
    NmcString value;
    const NmcOpStatus::nmcStatus status = object.GetPropertyValue(name, index, &value);
    return status == NmcOpStatus::eSUCCESS ? std::wstring(value.c_str()) : L"<" + std::to_wstring(status) + L">";
}

NmcCDSBaseObject::nmcCdsHolderType Type(const NmcCDSBaseObject& object)
{
    NmcCDSBaseObject::nmcCdsHolderType type = static_cast<NmcCDSBaseObject::nmcCdsHolderType>(9);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.IsItemOrContainer(&type));
    return type;
}

TEST(NmcDIDLLiteBuilderTest, ReadsTheItemsOfAServerSearchResult)
{
    const Read read = Parse(Fixture("minidlna-search-items.xml"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, read.status);
    // ASSERT is needed here, since At returns null past the end and the lines below dereference
    // its result.
    ASSERT_EQ(6u, read.list->GetCount());
    const NmcCDSBaseObject& first = *read.list->At(0);
    EXPECT_EQ(NmcCDSBaseObject::eITEM, Type(first));
    EXPECT_EQ(L"64$0$0$0$0$0$0", Value(first, L"@id"));
    EXPECT_EQ(L"64$0$0$0$0$0", Value(first, L"@parentID"));
    EXPECT_EQ(L"1", Value(first, L"@restricted"));
    EXPECT_EQ(L"Deep Tone", Value(first, L"dc:title"));
    EXPECT_EQ(L"object.item.audioItem.musicTrack", Value(first, L"upnp:class"));
    EXPECT_EQ(L"0:00:03.030", Value(first, L"res@duration"));
    EXPECT_EQ(L"http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
              L"DLNA.ORG_FLAGS=01700000000000000000000000000000",
              Value(first, L"res@protocolInfo"));
    EXPECT_EQ(L"http://10.99.19.10:8200/MediaItems/27.mp3", Value(first, L"res"));
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, first.GetTotalNumberOfObjectAttributes(&count));
    // The three are @id, @parentID and @restricted, read above. Attributes of a child, such as
    // res@duration, are not part of this count.
    EXPECT_EQ(3u, count);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, first.GetTotalNumberOfElements(&count));
    EXPECT_EQ(5u, count);

    // Entities resolved, non-ASCII text kept.
    const NmcCDSBaseObject& escaped = *read.list->At(4);
    EXPECT_EQ(L"Tone 660 & <co> \x00FC", Value(escaped, L"dc:title"));
    // A \x escape takes every hex digit that follows it, so it ends here only because "r" is not
    // one. A name going on with a letter from a to f would need the literal split after the
    // escape.
    EXPECT_EQ(L"\x00C4rtist & <Two>", Value(escaped, L"upnp:artist"));

    const NmcCDSBaseObject& photo = *read.list->At(5);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, photo.GetNumberOfProperty(L"res", &count));
    EXPECT_EQ(2u, count);
    // Index 1 is the second res element, and an attribute lookup takes the same index as the
    // element it belongs to. The second res has no size attribute, which is why that lookup below
    // yields a status instead of falling back to the first res.
    EXPECT_EQ(L"160x120", Value(photo, L"res@resolution", 1));
    EXPECT_EQ(L"http://10.99.19.10:8200/Resized/47.jpg?width=160,height=120", Value(photo, L"res", 1));
    EXPECT_EQ(L"<86>", Value(photo, L"res@size", 1));
}

TEST(NmcDIDLLiteBuilderTest, ReadsTheContainersOfAServerBrowseResult)
{
    const Read read = Parse(Fixture("minidlna-browse-root.xml"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, read.status);
    ASSERT_EQ(4u, read.list->GetCount());
    // The titles are in document order, and the list is expected to keep it.
    const wchar_t* const titles[] = {L"Browse Folders", L"Music", L"Pictures", L"Video"};
    for (unsigned int i = 0; i < 4; ++i) {
        const NmcCDSBaseObject& container = *read.list->At(i);
        EXPECT_EQ(NmcCDSBaseObject::eCONTAINER, Type(container));
        EXPECT_EQ(titles[i], Value(container, L"dc:title"));
        EXPECT_EQ(L"1", Value(container, L"@searchable"));
        EXPECT_EQ(L"-1", Value(container, L"upnp:storageUsed"));
    }
    EXPECT_EQ(L"7", Value(*read.list->At(1), L"@childCount"));
}

struct DocumentCase {
    const char* what;
    std::wstring text;
    NmcOpStatus::nmcStatus status;
    std::wstring titles;  // the dc:title of each object read, each followed by "|"
};

// The test framework prints a parameter through this operator, so a failing case is named by its
// description instead of a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const DocumentCase& c)
{
    return out << c.what;
}

class NmcDIDLLiteDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(NmcDIDLLiteDocumentTest, KeepsTheFirstLevelObjectsOfTheDIDLLiteNamespace)
{
    // The status is not asserted as a precondition, because the failing documents also state which
    // objects must remain. Joining the titles checks number, order and content at once: "A|B|"
    // means exactly two objects, A before B.
    const Read read = Parse(GetParam().text);
    EXPECT_EQ(GetParam().status, read.status);
    std::wstring titles;
    for (unsigned int i = 0; i < read.list->GetCount(); ++i)
        titles += Value(*read.list->At(i), L"dc:title") + L"|";
    EXPECT_EQ(GetParam().titles, titles);
}

// The dc prefix is used but not declared here, so these items only fit inside a root that declares
// it.
const std::wstring kItemA = L"<item id=\"a\"><dc:title>A</dc:title></item>";
const std::wstring kItemB = L"<item id=\"b\"><dc:title>B</dc:title></item>";
const NmcOpStatus::nmcStatus kXML = NmcOpStatus::eERR_XML_SYNTAX_ERROR;

// The items are empty, so a title lookup on each gives "<86>" while the number of objects can
// still be checked.
std::wstring Objects(size_t count)
{
    std::wstring objects;
    for (size_t i = 0; i < count; ++i)
        objects += L"<item/>";
    return Didl(objects);
}

// Puts all the children in a single item, so the limit per object is reached while the object
// count stays at one.
std::wstring Children(size_t count)
{
    std::wstring children;
    for (size_t i = 0; i < count; ++i)
        children += L"<res/>";
    return Didl(L"<item>" + children + L"</item>");
}

// An object that fails partway is left out, while those finished before it stay: an error inside
// the third item still gives "A|B|", and one child too many in the only item gives an empty list.
// A root of another name is not an error, it just yields no objects, whereas dc:DIDL-Lite as root
// is a syntax error. Only direct children of the root count, so an item inside a group element is
// passed over.
INSTANTIATE_TEST_SUITE_P(
    Documents, NmcDIDLLiteDocumentTest,
    ::testing::Values(
        DocumentCase{"an empty result", Didl(L""), NmcOpStatus::eSUCCESS, L""},
        DocumentCase{"a root without namespace declaration",
                     L"<DIDL-Lite><item><dc:title xmlns:dc=\"urn:x\">A</dc:title></item></DIDL-Lite>",
                     NmcOpStatus::eSUCCESS, L"A|"},
        DocumentCase{"a root written dc:DIDL-Lite",
                     L"<dc:DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + kItemA + L"</dc:DIDL-Lite>",
                     kXML, L""},
        DocumentCase{"a root of another name",
                     L"<Result xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + kItemA + L"</Result>",
                     NmcOpStatus::eSUCCESS, L""},
        DocumentCase{"an item of another namespace is skipped",
                     Didl(kItemA + L"<av:item xmlns:av=\"urn:schemas-brix-com:av\"><dc:title>X</dc:title></av:item>" +
                          kItemB),
                     NmcOpStatus::eSUCCESS, L"A|B|"},
        DocumentCase{"an item below another element is skipped", Didl(L"<group>" + kItemA + L"</group>" + kItemB),
                     NmcOpStatus::eSUCCESS, L"B|"},
        DocumentCase{"two items and a syntax error inside the third",
                     Didl(kItemA + kItemB + L"<item><dc:title>C</dc:title><res></item>"), kXML, L"A|B|"},
        DocumentCase{"a DOCTYPE that declares an entity",
                     L"<!DOCTYPE DIDL-Lite [<!ENTITY x \"y\">]>" + Didl(kItemA), kXML, L""},
        DocumentCase{"objects up to the limit", Objects(kNmcDIDLLiteMaxObjects), NmcOpStatus::eSUCCESS,
                     [] {
                         // Builds one "<86>|" per object, as none of the generated items has a
                         // title.
                         std::wstring titles;
                         for (size_t i = 0; i < kNmcDIDLLiteMaxObjects; ++i)
                             titles += L"<86>|";
                         return titles;
                     }()},
        DocumentCase{"children up to the limit", Children(kNmcDIDLLiteMaxChildElements), NmcOpStatus::eSUCCESS,
                     L"<86>|"},
        DocumentCase{"one child beyond the limit", Children(kNmcDIDLLiteMaxChildElements + 1), kXML, L""}));

TEST(NmcDIDLLiteBuilderTest, OneObjectBeyondTheLimitStopsTheParseAndKeepsTheRest)
{
    const Read read = Parse(Objects(kNmcDIDLLiteMaxObjects + 1));
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, read.status);
    // The object over the limit is dropped, but the full allowance read before it stays in the
    // list.
    EXPECT_EQ(kNmcDIDLLiteMaxObjects, read.list->GetCount());
}

TEST(NmcDIDLLiteBuilderTest, NamespacesAreRepairedByThePrefix)
{
    // The dc URI is wrong and the upnp one lacks its final slash, yet both prefixes must work in
    // property names. The x prefix is the contrast, being one the reader does not know.
    const Read read = Parse(
        L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"urn:dc-wrong\" "
        L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp\" xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\" "
        L"xmlns:av=\"urn:schemas-brix-com:av\" xmlns:x=\"urn:other\">"
        L"<item id=\"1\" av:flag=\"f\" dlna:dlnaManaged=\"m\" x:own=\"o\">"
        L"<dc:title>T</dc:title><upnp:class>object.item</upnp:class>"
        L"<upnp:albumArtURI dlna:profileID=\"JPEG_TN\">http://a/art</upnp:albumArtURI>"
        L"<av:X_Vendor>v</av:X_Vendor><x:other>x</x:other>"
        L"<desc id=\"d\" nameSpace=\"urn:x\"><x:inner>deep</x:inner>after</desc>"
        L"<res>first<x:b>nested</x:b>last</res></item></DIDL-Lite>");
    ASSERT_EQ(NmcOpStatus::eSUCCESS, read.status);
    ASSERT_EQ(1u, read.list->GetCount());
    const NmcCDSBaseObject& item = *read.list->At(0);
    EXPECT_EQ(L"T", Value(item, L"dc:title"));
    EXPECT_EQ(L"object.item", Value(item, L"upnp:class"));
    EXPECT_EQ(L"JPEG_TN", Value(item, L"upnp:albumArtURI@dlna:profileID"));
    EXPECT_EQ(L"v", Value(item, L"av:X_Vendor"));
    EXPECT_EQ(L"f", Value(item, L"@av:flag"));
    EXPECT_EQ(L"m", Value(item, L"@dlna:dlnaManaged"));
    // An unknown prefix keeps its own URI, so no property name reaches it.
    EXPECT_EQ(L"<86>", Value(item, L"x:other"));
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, item.GetTotalNumberOfObjectAttributes(&count));
    // The four are id, av:flag, dlna:dlnaManaged and x:own, so an attribute with an unknown prefix
    // is counted even though no name can look it up.
    EXPECT_EQ(4u, count);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, item.GetTotalNumberOfElements(&count));
    // The seven are the item's direct children, x:other included; x:inner and x:b lie deeper and
    // do not count.
    EXPECT_EQ(7u, count);
    // A child's descendants add nothing; the text after a nested element is kept.
    EXPECT_EQ(L"d", Value(item, L"desc@id"));
    EXPECT_EQ(L"after", Value(item, L"desc"));
    // Text before the nested element is lost, not joined: "first" is replaced by "last".
    EXPECT_EQ(L"last", Value(item, L"res"));
}

TEST(NmcDIDLLiteBuilderTest, ReadsBackWhatTheWriterWrites)
{
    NmcCDSBaseObject object;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(NmcCDSBaseObject::eCONTAINER));
    // The title holds characters that XML must escape, so it only survives if the writer escapes
    // them and the reader resolves them again. The res attributes are set before the res value
    // itself, and all three must end up on one element.
    const wchar_t* const properties[][2] = {
        {L"@id", L"18"}, {L"@parentID", L"0"}, {L"dc:title", L"a<b&c"}, {L"upnp:class", L"object.container"},
        {L"res@protocolInfo", L"http-get:*:*:*"}, {L"res@dlna:profileID", L"JPEG_TN"}, {L"res", L"http://a/b"},
        {L"av:X_Flag", L"1"},
    };
    for (const auto& property : properties)
        ASSERT_EQ(NmcOpStatus::eSUCCESS, object.SetNewPropertyAndValue(property[0], property[1]));
    std::wstring document;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, makeDIDLLite(&object, document));
    // The writer's default namespace lacks the trailing slash; it is repaired.
    const Read read = Parse(document);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, read.status);
    ASSERT_EQ(1u, read.list->GetCount());
    const NmcCDSBaseObject& back = *read.list->At(0);
    EXPECT_EQ(NmcCDSBaseObject::eCONTAINER, Type(back));
    EXPECT_EQ(L"18", Value(back, L"@id"));
    EXPECT_EQ(L"a<b&c", Value(back, L"dc:title"));
    EXPECT_EQ(L"JPEG_TN", Value(back, L"res@dlna:profileID"));
    EXPECT_EQ(L"http-get:*:*:*", Value(back, L"res@protocolInfo"));
    EXPECT_EQ(L"http://a/b", Value(back, L"res"));
    EXPECT_EQ(L"1", Value(back, L"av:X_Flag"));
}

TEST(NmcDIDLLiteBuilderTest, ANullTargetOrTextIsASyntaxError)
{
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR,
              NmcParseDIDLLite(boost::shared_ptr<NmcCDSResultList>(), Didl(kItemA).c_str()));
    const boost::shared_ptr<NmcCDSResultList> list = boost::make_shared<NmcCDSResultList>();
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, NmcParseDIDLLite(list, nullptr));
    // The failed call with null text must leave the list empty, as the count of two further down
    // relies on it.
    EXPECT_EQ(0u, list->GetCount());
    // The reader never empties the list: a second document adds to it.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcParseDIDLLite(list, Didl(kItemA).c_str()));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcParseDIDLLite(list, Didl(kItemB).c_str()));
    EXPECT_EQ(2u, list->GetCount());

    // A builder that was given no list refuses at the start of the document, before any element
    // could need somewhere to go, and leaves a message that explains the failure.
    NmcDIDLLiteBuilder builder;
    EXPECT_EQ(E_FAIL, builder.StartDocument());
    EXPECT_EQ(L"pointer to ContentDirectory is null.", builder.GetErrorMessage());
}

TEST(NmcDIDLLiteBuilderTest, TheResultListRefusesANullObject)
{
    NmcCDSResultList list;
    EXPECT_EQ(NmcOpStatus::eERR_NULL_CDS_BASE_OBJ, list.addItem(nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_NULL_CDS_BASE_OBJ, list.addContainer(nullptr));
    EXPECT_EQ(0u, list.GetCount());
    // The test sets no holder type on the object, yet it must read back as a container once added
    // this way.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, list.addContainer(new NmcCDSBaseObject()));
    EXPECT_EQ(NmcCDSBaseObject::eCONTAINER, Type(*list.At(0)));
    // With one object in the list, index 1 is just past the end and gives null, so callers must
    // check the count or the pointer.
    EXPECT_EQ(nullptr, list.At(1));
}

}  // namespace
