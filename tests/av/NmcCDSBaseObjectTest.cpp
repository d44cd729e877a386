/*
 * Tests a content-directory object from both sides: the implementation's add operations fill it as
 * the reader would, and the public getters read it back. Object attributes, child elements and the
 * attributes of those children are kept apart, and the tests pin how a property name such as
 * "@id", "res" or "res@protocolInfo" selects among them. Properties set by the application form a
 * separate list that the getters do not search. Further tests fix the rules for copies, duplicate
 * keys and null pointers.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcCDSBaseObject.h"
#include "av/NmcCDSBaseObjectImpl.h"

namespace {

// Joined with a colon and an element name, this makes the prefix under which an attribute is
// stored, such as the one ending in ":item".
const std::wstring kDIDL = kNmcDIDLLiteNamespace;

// Opens the way from the public object to the add operations and the new-property list. The
// reference is used only while the object lives.
NmcCDSBaseObjectImpl& Impl(NmcCDSBaseObject& object)
{
    return *NmcCDSBaseObjectImpl::Of(object);
}

// An item as the reader leaves it: id and restricted on the item, a title, and two
// res elements of which only the second has a protocolInfo attribute.
void FillTwoResItem(NmcCDSBaseObject& object)
{
    // The holder type comes into the key when "@id" is looked up, so without it the two attributes
    // added below would not be found.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(NmcCDSBaseObject::eITEM));
    NmcCDSBaseObjectImpl& impl = Impl(object);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, impl.addAttrOfObject(kDIDL + L":item", L"id", L"18"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, impl.addAttrOfObject(kDIDL + L":item", L"restricted", L"0"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, impl.addChildElement(kNmcDublinCoreNamespace, L"title", L"Song"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, impl.addChildElement(kDIDL, L"res", L"http://a/1"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, impl.addChildElement(kDIDL, L"res", L"http://a/2"));
    // An attribute goes to the child added last, here the second res, so the order of these calls
    // matters. An attribute without a prefix is stored under the element's own name, one with a
    // prefix under its namespace.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, impl.addAttrOfChildElement(kDIDL + L":res", L"protocolInfo", L"http-get:*:a:*"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              impl.addAttrOfChildElement(kNmcDLNAMetadataNamespace, L"profileID", L"JPEG_TN"));
}

// A property name with two expectations: the verdict of the syntax check, and the result of
// looking the name up. When the syntax is bad, the look-up returns that same error.
struct NameCase {
    const wchar_t* name;
    NmcOpStatus::nmcStatus syntax;
    NmcOpStatus::nmcStatus lookup;  // GetPropertyValue on the two-res item
};

// Narrows the name character by character for googletest's output, which is enough because the
// names in the table are ASCII.
std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    std::wstring name(c.name);
    return out << std::string(name.begin(), name.end());
}

class NmcCDSPropertyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NmcCDSPropertyNameTest, TheSyntaxCheckDecidesBeforeAnyLookup)
{
    NmcCDSBaseObject object;
    FillTwoResItem(object);
    EXPECT_EQ(GetParam().syntax, NmcCDSBaseObjectImpl::checkPropertyName(GetParam().name));
    // The old text makes it visible that a failed look-up empties the out-value.
    NmcString value(L"old");
    EXPECT_EQ(GetParam().lookup, object.GetPropertyValue(GetParam().name, 0, &value));
    if (GetParam().lookup != NmcOpStatus::eSUCCESS) {
        EXPECT_STREQ(L"", value.c_str());
    }
}

const NmcOpStatus::nmcStatus kOk = NmcOpStatus::eSUCCESS;

// "@:x" passes the syntax check although ":x@y" does not: an empty namespace is tolerated in an
// object attribute but not in an element. An unknown prefix, as in "foo:title", is no syntax error
// either and fails only in the look-up. "res@size" reports a missing element, not a missing
// attribute, because the look-up searches for a res that carries size.
INSTANTIATE_TEST_SUITE_P(
    Names, NmcCDSPropertyNameTest,
    ::testing::Values(NameCase{L"", NmcOpStatus::eERR_EMPTY_PROP_NAME, NmcOpStatus::eERR_EMPTY_PROP_NAME},
                      NameCase{L":", NmcOpStatus::eERR_MISSING_NAMESPACE, NmcOpStatus::eERR_MISSING_NAMESPACE},
                      NameCase{L"dc:", NmcOpStatus::eERR_MISSING_NAME, NmcOpStatus::eERR_MISSING_NAME},
                      NameCase{L"@", NmcOpStatus::eERR_MISSING_ATTR, NmcOpStatus::eERR_MISSING_ATTR},
                      NameCase{L"res@", NmcOpStatus::eERR_MISSING_ATTR, NmcOpStatus::eERR_MISSING_ATTR},
                      NameCase{L"res@dlna:", NmcOpStatus::eERR_MISSING_NAME, NmcOpStatus::eERR_MISSING_NAME},
                      NameCase{L":x@y", NmcOpStatus::eERR_MISSING_NAMESPACE, NmcOpStatus::eERR_MISSING_NAMESPACE},
                      NameCase{L"dc:@y", NmcOpStatus::eERR_MISSING_NAME, NmcOpStatus::eERR_MISSING_NAME},
                      NameCase{L"@:x", kOk, NmcOpStatus::eERR_ATTR_NOT_FOUND},
                      NameCase{L"@id", kOk, kOk},
                      NameCase{L"@parentID", kOk, NmcOpStatus::eERR_ATTR_NOT_FOUND},
                      NameCase{L"res", kOk, kOk},
                      NameCase{L"dc:title", kOk, kOk},
                      NameCase{L"upnp:class", kOk, NmcOpStatus::eERR_ELEM_NOT_FOUND},
                      NameCase{L"res@dlna:profileID", kOk, kOk},
                      NameCase{L"res@protocolInfo", kOk, kOk},
                      NameCase{L"res@size", kOk, NmcOpStatus::eERR_ELEM_NOT_FOUND},
                      NameCase{L"foo:title", kOk, NmcOpStatus::eERR_ELEM_NOT_FOUND}));

TEST(NmcCDSBaseObjectTest, AFreshObjectHoldsNothingAndHasNoHolderType)
{
    NmcCDSBaseObject object;
    // Preset so that the 0 has to come from the call.
    unsigned int count = 7;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetTotalNumberOfObjectAttributes(&count));
    EXPECT_EQ(0u, count);
    count = 7;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetTotalNumberOfElements(&count));
    EXPECT_EQ(0u, count);
    // With no holder type set, the getter succeeds and leaves its argument untouched. The status
    // alone therefore does not tell a caller whether a type was written.
    NmcCDSBaseObject::nmcCdsHolderType type = static_cast<NmcCDSBaseObject::nmcCdsHolderType>(9);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.IsItemOrContainer(&type));
    EXPECT_EQ(9, static_cast<int>(type));
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eERR_ATTR_NOT_FOUND, object.GetPropertyValue(L"@id", 0, &value));
}

TEST(NmcCDSBaseObjectTest, AHolderTypeOutsideTheEnumIsIgnored)
{
    NmcCDSBaseObject object;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(NmcCDSBaseObject::eITEM));
    // The value 2 is neither item nor container. The call reports success, yet the earlier type
    // stays.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(static_cast<NmcCDSBaseObject::nmcCdsHolderType>(2)));
    // Starts as the other type, so reading eITEM proves that the getter wrote it.
    NmcCDSBaseObject::nmcCdsHolderType type = NmcCDSBaseObject::eCONTAINER;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.IsItemOrContainer(&type));
    EXPECT_EQ(NmcCDSBaseObject::eITEM, type);
}

TEST(NmcCDSBaseObjectTest, AnAttributeLookupCountsOnlyTheElementsThatCarryIt)
{
    NmcCDSBaseObject object;
    FillTwoResItem(object);
    NmcString value;
    unsigned int elementIndex = 9;
    // Index 0 means the first res that has protocolInfo. The first res lacks it, so the value
    // comes from the second.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetPropertyValue(L"res@protocolInfo", 0, &value));
    EXPECT_STREQ(L"http-get:*:a:*", value.c_str());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetElementIndexByPropertyName(L"res@protocolInfo", 0, &elementIndex));
    // The returned position counts all res elements, including the one that was passed over: match
    // 0 is element 1.
    EXPECT_EQ(1u, elementIndex);
    // The element index reads the same element's text.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetPropertyValue(L"res", elementIndex, &value));
    EXPECT_STREQ(L"http://a/2", value.c_str());

    // Two res elements exist but only one carries the attribute, so index 1 is already past the
    // end.
    EXPECT_EQ(NmcOpStatus::eERR_ELEM_NOT_FOUND, object.GetPropertyValue(L"res@protocolInfo", 1, &value));
    EXPECT_STREQ(L"", value.c_str());
    elementIndex = 9;
    EXPECT_EQ(NmcOpStatus::eERR_ELEM_NOT_FOUND,
              object.GetElementIndexByPropertyName(L"res@protocolInfo", 1, &elementIndex));
    // A failed search resets the index to 0, which is also the position of a real first element.
    // The status has to be checked before the index is used.
    EXPECT_EQ(0u, elementIndex);

    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetNumberOfProperty(L"res@protocolInfo", &count));
    EXPECT_EQ(1u, count);
    // Without an attribute in the name both elements count, against one for "res@protocolInfo".
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetNumberOfProperty(L"res", &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetPropertyValue(L"res", 1, &value));
    EXPECT_STREQ(L"http://a/2", value.c_str());
}

TEST(NmcCDSBaseObjectTest, TheCountGetterTellsAbsentElementsFromAbsentAttributes)
{
    NmcCDSBaseObject object;
    FillTwoResItem(object);
    // The count getter is more exact than GetPropertyValue. An unknown prefix, an absent element
    // and an absent attribute each have their own error, so "res@size" is a missing attribute
    // here. With "upnp:class@x" the absent element is reported first.
    struct {
        const wchar_t* name;
        NmcOpStatus::nmcStatus status;
        unsigned int count;
    } const cases[] = {
        {L"foo:title", NmcOpStatus::eERR_INVALID_ELEM_NAMESPACE, 0},
        {L"upnp:class", NmcOpStatus::eERR_ELEM_NOT_FOUND, 0},
        {L"upnp:class@x", NmcOpStatus::eERR_ELEM_NOT_FOUND, 0},
        {L"res@size", NmcOpStatus::eERR_ATTR_NOT_FOUND, 0},
        {L"@id", NmcOpStatus::eSUCCESS, 1},
        {L"@parentID", NmcOpStatus::eERR_ATTR_NOT_FOUND, 0},
        {L"dc:title", NmcOpStatus::eSUCCESS, 1},
        {L"res@dlna:profileID", NmcOpStatus::eSUCCESS, 1},
        {L"dc:", NmcOpStatus::eERR_MISSING_NAME, 0},
    };
    for (const auto& c : cases) {
        // Preset to 99 so that the failing rows show that the count is reset to 0.
        unsigned int count = 99;
        EXPECT_EQ(c.status, object.GetNumberOfProperty(c.name, &count)) << std::wstring(c.name).size();
        EXPECT_EQ(c.count, count);
    }
}

TEST(NmcCDSBaseObjectTest, AnObjectAttributeIsKeyedByTheHolderType)
{
    NmcCDSBaseObject object;
    // The full key is passed in, so an attribute can be stored before the holder type is known.
    // Only the look-up builds its key from the type.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Impl(object).addAttrOfObject(kDIDL + L":container", L"id", L"7"));
    NmcString value;
    // Unset, the key lacks the element part; as an item it names the wrong element.
    EXPECT_EQ(NmcOpStatus::eERR_ATTR_NOT_FOUND, object.GetPropertyValue(L"@id", 0, &value));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(NmcCDSBaseObject::eITEM));
    EXPECT_EQ(NmcOpStatus::eERR_ATTR_NOT_FOUND, object.GetPropertyValue(L"@id", 0, &value));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(NmcCDSBaseObject::eCONTAINER));
    // An object attribute exists at most once per key, and the index 3 is ignored.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetPropertyValue(L"@id", 3, &value));
    EXPECT_STREQ(L"7", value.c_str());
    // An object attribute belongs to no child element, so the search fails. This time the
    // out-value keeps its 5, unlike the failed search for a child's attribute, which writes 0.
    unsigned int elementIndex = 5;
    EXPECT_EQ(NmcOpStatus::eERR_ELEM_NOT_FOUND, object.GetElementIndexByPropertyName(L"@id", 0, &elementIndex));
    EXPECT_EQ(5u, elementIndex);
}

TEST(NmcCDSBaseObjectTest, TheKeyedMapsKeepTheFirstValue)
{
    NmcCDSBaseObject object;
    FillTwoResItem(object);
    // A second value for the same key is accepted with success but dropped: id stays 18, not 19.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Impl(object).addAttrOfObject(kDIDL + L":item", L"id", L"19"));
    // The second res is still the last child, so this meets the protocolInfo it already has.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Impl(object).addAttrOfChildElement(kDIDL + L":res", L"protocolInfo", L"x"));
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetPropertyValue(L"@id", 0, &value));
    EXPECT_STREQ(L"18", value.c_str());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetPropertyValue(L"res@protocolInfo", 0, &value));
    EXPECT_STREQ(L"http-get:*:a:*", value.c_str());
}

TEST(NmcCDSBaseObjectTest, TheReaderOperationsRefuseIncompleteNames)
{
    NmcCDSBaseObject object;
    NmcCDSBaseObjectImpl& impl = Impl(object);
    // There is no child yet to which the attribute could belong.
    EXPECT_EQ(NmcOpStatus::eERR_ADD_CDS_ATTR, impl.addAttrOfChildElement(kDIDL, L"x", L"no child yet"));
    // A child needs both a namespace and a name, while its text may be empty, as the later
    // successful call shows.
    EXPECT_EQ(NmcOpStatus::eERR_ADD_CDS_ELEM, impl.addChildElement(L"", L"res", L""));
    EXPECT_EQ(NmcOpStatus::eERR_ADD_CDS_ELEM, impl.addChildElement(kDIDL, L"", L""));
    EXPECT_EQ(NmcOpStatus::eERR_ADD_CDS_ATTR, impl.addAttrOfObject(kDIDL, L"", L"v"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, impl.addChildElement(kDIDL, L"res", L""));
    // A child exists by now, so the empty name is the reason for this refusal.
    EXPECT_EQ(NmcOpStatus::eERR_ADD_CDS_ATTR, impl.addAttrOfChildElement(kDIDL, L"", L"v"));
    // An empty namespace part is allowed and makes a key that begins with ":".
    EXPECT_EQ(NmcOpStatus::eSUCCESS, impl.addAttrOfObject(L"", L"x", L"v"));
    NmcString value;
    // No holder type is set, so the name is looked up without an element part and matches the key
    // ":x".
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetPropertyValue(L"@:x", 0, &value));
    EXPECT_STREQ(L"v", value.c_str());
    // One element and one attribute: the refused calls left nothing behind.
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetTotalNumberOfElements(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetTotalNumberOfObjectAttributes(&count));
    EXPECT_EQ(1u, count);
}

TEST(NmcCDSBaseObjectTest, NewPropertiesAreStoredEscapedAndNoGetterSeesThem)
{
    NmcCDSBaseObject object;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetHolderType(NmcCDSBaseObject::eITEM));
    // Markup characters are replaced on the way in, so the stored value is already fit for XML
    // text and must not be escaped a second time.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetNewPropertyAndValue(L"dc:title", L"a<b&c"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetNewPropertyAndValue(L"@id", L"\"x'>"));
    // The name is not checked when it is set.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.SetNewPropertyAndValue(L"a b", L""));
    // Entries keep the order in which they were set, which the checks by position rely on.
    const std::vector<NmcCDSNewProperty>& stored = Impl(object).GetNewProperties();
    ASSERT_EQ(3u, stored.size());
    EXPECT_EQ(L"a&lt;b&amp;c", stored[0].value);
    EXPECT_EQ(L"&quot;x&apos;&gt;", stored[1].value);
    EXPECT_EQ(L"a b", stored[2].name);
    NmcString value;
    unsigned int count = 5;
    // The object has no parsed title or id. Both look-ups fail although new properties with these
    // names are stored.
    EXPECT_EQ(NmcOpStatus::eERR_ELEM_NOT_FOUND, object.GetPropertyValue(L"dc:title", 0, &value));
    EXPECT_EQ(NmcOpStatus::eERR_ATTR_NOT_FOUND, object.GetPropertyValue(L"@id", 0, &value));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, object.GetTotalNumberOfElements(&count));
    EXPECT_EQ(0u, count);
}

TEST(NmcCDSBaseObjectTest, CopiesAreDeepAndLeaveNewPropertiesBehind)
{
    NmcCDSBaseObject parsed;
    FillTwoResItem(parsed);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, parsed.SetNewPropertyAndValue(L"dc:title", L"new"));

    NmcCDSBaseObject target;
    // Gives the target a new property of its own, so the empty list after the assignment shows
    // that the old one is discarded and the source's is not taken over.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, target.SetNewPropertyAndValue(L"upnp:class", L"object.item"));
    target = parsed;
    EXPECT_TRUE(Impl(target).GetNewProperties().empty());
    NmcCDSBaseObject::nmcCdsHolderType type = NmcCDSBaseObject::eCONTAINER;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, target.IsItemOrContainer(&type));
    EXPECT_EQ(NmcCDSBaseObject::eITEM, type);

    NmcCDSBaseObject copy(parsed);
    EXPECT_TRUE(Impl(copy).GetNewProperties().empty());
    // The copy shares nothing: a child added to the source is not in it.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Impl(parsed).addChildElement(kDIDL, L"res", L"http://a/3"));
    // The copy still counts two res elements after the source has received its third.
    unsigned int count = 0;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, copy.GetNumberOfProperty(L"res", &count));
    EXPECT_EQ(2u, count);
    NmcString value;
    // Child attributes and object attributes came across in the assignment together with their
    // keys.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, target.GetPropertyValue(L"res@protocolInfo", 0, &value));
    EXPECT_STREQ(L"http-get:*:a:*", value.c_str());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, target.GetPropertyValue(L"@restricted", 0, &value));
    EXPECT_STREQ(L"0", value.c_str());

    NmcCDSBaseObject& self = parsed;
    // Self-assignment must change nothing. An ordinary assignment would leave the new-property
    // list empty, but here its one entry stays, along with the three res elements.
    parsed = self;
    EXPECT_EQ(1u, Impl(parsed).GetNewProperties().size());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, parsed.GetNumberOfProperty(L"res", &count));
    EXPECT_EQ(3u, count);
}

TEST(NmcCDSBaseObjectTest, NullPointersFromTheApplicationAreRefused)
{
    NmcCDSBaseObject object;
    FillTwoResItem(object);
    NmcString value(L"old");
    unsigned int number = 4;
    // The out-value is cleared even when it is the name that is null.
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetPropertyValue(nullptr, 0, &value));
    EXPECT_STREQ(L"", value.c_str());
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetPropertyValue(L"res", 0, nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetNumberOfProperty(nullptr, &number));
    // The count is likewise set to 0 from its preset 4.
    EXPECT_EQ(0u, number);
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetNumberOfProperty(L"res", nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetElementIndexByPropertyName(nullptr, 0, &number));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetElementIndexByPropertyName(L"res", 0, nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetTotalNumberOfObjectAttributes(nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.GetTotalNumberOfElements(nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.IsItemOrContainer(nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.SetNewPropertyAndValue(nullptr, L"v"));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, object.SetNewPropertyAndValue(L"dc:title", nullptr));
    // Neither half of a name and value pair is stored when the other is null.
    EXPECT_TRUE(Impl(object).GetNewProperties().empty());
}

}  // namespace
