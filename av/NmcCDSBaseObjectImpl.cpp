/*
 * Stores the attributes and child elements of one DIDL-Lite item or container and answers look-ups
 * by names such as "dc:title", "res@duration" or "@id". The adders append each key and value to
 * m_text and keep only offsets in the entry vectors. The getters check the name's syntax, turn it
 * into full keys and scan the entries in the order they were added. A child must be added before
 * its attributes, and the holder type must be set before a plain "@attr" name can find a key built
 * from it. Properties set by the application go to a separate list that the getters do not read.
 */
#include "av/NmcCDSBaseObjectImpl.h"

#include <algorithm>

const wchar_t* const kNmcDIDLLiteNamespace = L"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/";
const wchar_t* const kNmcDublinCoreNamespace = L"http://purl.org/dc/elements/1.1/";
const wchar_t* const kNmcUPnPMetadataNamespace = L"urn:schemas-upnp-org:metadata-1-0/upnp/";
const wchar_t* const kNmcDLNAMetadataNamespace = L"urn:schemas-dlna-org:metadata-1-0";
const wchar_t* const kNmcVendorNamespace = L"av";

namespace {

// The key of the element part of a property name: name alone is in the DIDL-Lite
// namespace, prefix:name in the prefix's; everything after the first ":" is the name.
std::wstring ElementKey(const std::wstring& part)
{
    // "res" gives "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/:res". An unknown prefix, as in
    // "foo:bar", gives ":bar", which no child can match because addChildElement refuses an empty
    // namespace.
    const size_t colon = part.find(L':');
    if (colon == std::wstring::npos)
        return std::wstring(kNmcDIDLLiteNamespace) + L":" + part;
    return NmcCDSBaseObjectImpl::getNamespaceByPrefix(part.substr(0, colon)) + std::wstring(L":") +
           part.substr(colon + 1);
}

// The rule for a prefixed part: a ":" first is a missing prefix, nothing after it a
// missing name.
NmcOpStatus::nmcStatus CheckPrefixedPart(const std::wstring& part, bool prefixRequired)
{
    // A part without a colon passes even when it is empty; that lets "@id", whose element part is
    // empty, through the element check.
    const size_t colon = part.find(L':');
    if (colon == std::wstring::npos)
        return NmcOpStatus::eSUCCESS;
    // ":title" fails here when a prefix is required. A lone ":" is then reported as a missing
    // namespace, otherwise as a missing name.
    if (colon == 0 && prefixRequired)
        return NmcOpStatus::eERR_MISSING_NAMESPACE;
    if (colon + 1 == part.size())
        return NmcOpStatus::eERR_MISSING_NAME;
    return NmcOpStatus::eSUCCESS;
}

}  // namespace

// The container value means nothing until m_holderTypeSet is true; readers of m_holderType test
// the flag first.
NmcCDSBaseObjectImpl::NmcCDSBaseObjectImpl() : m_holderTypeSet(false), m_holderType(NmcCDSBaseObject::eCONTAINER) {}

NmcCDSBaseObjectImpl::~NmcCDSBaseObjectImpl() {}

// The object still owns the result, which is valid only as long as its m_pImpl is. It is not
// const, although the object is.
NmcCDSBaseObjectImpl* NmcCDSBaseObjectImpl::Of(const NmcCDSBaseObject& object)
{
    return object.m_pImpl.get();
}

// Spans are offsets, not pointers, so the copied entries fit the copied text without adjustment.
// The list is written by hand: a new field stays at its default in copies unless it is added here.
NmcCDSBaseObjectImpl::NmcCDSBaseObjectImpl(const NmcCDSBaseObjectImpl& other)
    : m_text(other.m_text),
      m_objectAttributes(other.m_objectAttributes),
      m_childElements(other.m_childElements),
      m_childAttributes(other.m_childAttributes),
      m_holderTypeSet(other.m_holderTypeSet),
      m_holderType(other.m_holderType)
{
}

// The result is never null, so makeKeys and ElementKey can join it to a wstring without a test.
const wchar_t* NmcCDSBaseObjectImpl::getNamespaceByPrefix(std::wstring_view prefix)
{
    if (prefix == L"dc")
        return kNmcDublinCoreNamespace;
    if (prefix == L"upnp")
        return kNmcUPnPMetadataNamespace;
    if (prefix == L"av")
        return kNmcVendorNamespace;
    if (prefix == L"dlna")
        return kNmcDLNAMetadataNamespace;
    return L"";
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::checkPropertyName(const std::wstring& propertyName)
{
    if (propertyName.empty())
        return NmcOpStatus::eERR_EMPTY_PROP_NAME;
    // The first "@" splits the name and a later one stays in the attribute. "dc:@id" fails on its
    // element part with eERR_MISSING_NAME, before the attribute is looked at; "res@" fails with
    // eERR_MISSING_ATTR.
    const size_t at = propertyName.find(L'@');
    if (at == std::wstring::npos)
        return CheckPrefixedPart(propertyName, true);
    const NmcOpStatus::nmcStatus element = CheckPrefixedPart(propertyName.substr(0, at), true);
    if (element != NmcOpStatus::eSUCCESS)
        return element;
    const std::wstring attribute = propertyName.substr(at + 1);
    if (attribute.empty())
        return NmcOpStatus::eERR_MISSING_ATTR;
    // An attribute part may begin with ":": the empty prefix finds nothing.
    return CheckPrefixedPart(attribute, false);
}

// The value must not be null. Text that is already escaped is escaped again, "&lt;" becoming
// "&amp;lt;", so callers pass raw text.
std::wstring NmcCDSBaseObjectImpl::escapeValue(const wchar_t* value)
{
    static const struct {
        wchar_t character;
        const wchar_t* entity;
    } kEntities[] = {{L'&', L"&amp;"}, {L'"', L"&quot;"}, {L'\'', L"&apos;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}};
    // One pass gives what replacing "&" first and then each other character would.
    std::wstring escaped;
    for (const wchar_t* c = value; *c != L'\0'; ++c) {
        const wchar_t* entity = nullptr;
        for (const auto& replacement : kEntities) {
            if (replacement.character == *c)
                entity = replacement.entity;
        }
        if (entity != nullptr)
            escaped += entity;
        else
            escaped += *c;
    }
    return escaped;
}

// Expects a name that checkPropertyName has accepted. "dc:title" fills only element, "@id" only
// attribute, and "res@size" both.
NmcCDSBaseObjectImpl::PropertyKeys NmcCDSBaseObjectImpl::makeKeys(const std::wstring& propertyName) const
{
    PropertyKeys keys;
    const size_t at = propertyName.find(L'@');
    keys.objectAttribute = at == 0;
    keys.elementOnly = at == std::wstring::npos;
    if (keys.elementOnly) {
        keys.element = ElementKey(propertyName);
        return keys;
    }
    const std::wstring attribute = propertyName.substr(at + 1);
    if (!keys.objectAttribute)
        keys.element = ElementKey(propertyName.substr(0, at));
    const size_t colon = attribute.find(L':');
    if (colon != std::wstring::npos) {
        // A prefixed attribute is keyed by its own namespace and says nothing of its element:
        // "res@dlna:x" gives "urn:schemas-dlna-org:metadata-1-0:x". The caller ties it to "res" by
        // searching only that child's attributes.
        keys.attribute = getNamespaceByPrefix(attribute.substr(0, colon)) + std::wstring(L":") +
                         attribute.substr(colon + 1);
    } else if (keys.objectAttribute) {
        // An attribute without a namespace is keyed by the element that carries it.
        if (m_holderTypeSet)
            keys.attribute = std::wstring(kNmcDIDLLiteNamespace) +
                             (m_holderType == NmcCDSBaseObject::eCONTAINER ? L":container" : L":item");
        // For an item, "@id" ends as the DIDL-Lite namespace plus ":item:id". While the holder
        // type is unset the key is just ":id", which matches only an attribute added with an empty
        // namespace part.
        keys.attribute += L":" + attribute;
    } else {
        keys.attribute = keys.element + L":" + attribute;
    }
    return keys;
}

// The span is taken before the append, while the size of m_text is still the offset of the new
// key. With "av" and "x" its length is 2 + 1 + 1 = 4. Neither view may point into m_text, since
// the first append can move the buffer.
NmcCDSTextSpan NmcCDSBaseObjectImpl::appendKey(std::wstring_view namespacePart, std::wstring_view localName)
{
    const NmcCDSTextSpan key{m_text.size(), namespacePart.size() + 1 + localName.size()};
    m_text.append(namespacePart).append(1, L':').append(localName);
    return key;
}

// The closing NUL is not in the span's length, but look-ups hand out the value as a C string and
// rely on it. An empty value still gets its NUL and so reads as empty text.
NmcCDSTextSpan NmcCDSBaseObjectImpl::appendValue(std::wstring_view value)
{
    const NmcCDSTextSpan span{m_text.size(), value.size()};
    m_text.append(value).append(1, L'\0');
    return span;
}

// The length test comes before the last-character test, because an empty key or text has no last
// character to read.
bool NmcCDSBaseObjectImpl::keyEquals(const NmcCDSTextSpan& key, const std::wstring& text) const
{
    // Keys share their long namespace parts and differ near the end: the last
    // character rules out most of them before the whole key is compared.
    return key.length == text.size() && key.length > 0 && m_text[key.offset + key.length - 1] == text.back() &&
           m_text.compare(key.offset, key.length, text) == 0;
}

// Scanning forward makes the first of several equal keys win. An empty range returns null without
// touching either pointer.
const NmcCDSEntry* NmcCDSBaseObjectImpl::find(const NmcCDSEntry* first, const NmcCDSEntry* last,
                                              const std::wstring& key) const
{
    for (const NmcCDSEntry* entry = first; entry != last; ++entry) {
        if (keyEquals(entry->key, key))
            return entry;
    }
    return nullptr;
}

// The child index must be valid. When no attribute has followed the child, this is the end of the
// vector and its range is empty.
const NmcCDSEntry* NmcCDSBaseObjectImpl::attributesBegin(size_t child) const
{
    return m_childAttributes.data() + m_childElements[child].firstAttribute;
}

// With firstAttribute values 0, 2, 2 and five attributes in all, child 0 has entries 0 and 1,
// child 1 has none and child 2 has entries 2 to 4.
const NmcCDSEntry* NmcCDSBaseObjectImpl::attributesEnd(size_t child) const
{
    return child + 1 < m_childElements.size() ? attributesBegin(child + 1)
                                              : m_childAttributes.data() + m_childAttributes.size();
}

// The index counts matches, while elementIndex is the position among children with the same
// element key. If only the second and third of three "res" children have a size, "res@size" with
// index 0 selects the second and gives elementIndex 1.
NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::lookUp(const std::wstring& propertyName, unsigned int index,
                                                    const wchar_t*& value, unsigned int& elementIndex) const
{
    const PropertyKeys keys = makeKeys(propertyName);
    if (keys.objectAttribute) {
        // An object attribute is found whatever the index is, and elementIndex keeps the value the
        // caller gave it.
        const NmcCDSEntry* found =
            find(m_objectAttributes.data(), m_objectAttributes.data() + m_objectAttributes.size(), keys.attribute);
        if (found == nullptr)
            return NmcOpStatus::eERR_ATTR_NOT_FOUND;
        value = m_text.data() + found->value.offset;
        return NmcOpStatus::eSUCCESS;
    }
    unsigned int elements = 0;
    unsigned int matches = 0;
    for (size_t child = 0; child < m_childElements.size(); ++child) {
        const NmcCDSEntry& element = m_childElements[child].element;
        if (!keyEquals(element.key, keys.element))
            continue;
        ++elements;
        if (keys.elementOnly) {
            // The count goes up on each match, selected or not, so with index 2 the matches
            // numbered 0 and 1 are passed over.
            if (matches++ == index) {
                value = m_text.data() + element.value.offset;
                elementIndex = index;
                return NmcOpStatus::eSUCCESS;
            }
            continue;
        }
        const NmcCDSEntry* found = find(attributesBegin(child), attributesEnd(child), keys.attribute);
        if (found == nullptr)
            continue;
        if (matches++ == index) {
            value = m_text.data() + found->value.offset;
            elementIndex = elements - 1;
            return NmcOpStatus::eSUCCESS;
        }
    }
    // This status also covers an index past the last match and elements that exist but lack the
    // attribute; GetNumberOfProperty tells the latter apart.
    return NmcOpStatus::eERR_ELEM_NOT_FOUND;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::GetPropertyValue(const wchar_t* propertyName, unsigned int index,
                                                              NmcString* value) const
{
    if (value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Clearing comes before the name is checked, so each failure past the null test above leaves
    // the caller with an empty value.
    value->erase();
    if (propertyName == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus syntax = checkPropertyName(propertyName);
    if (syntax != NmcOpStatus::eSUCCESS)
        return syntax;
    const wchar_t* found = nullptr;
    unsigned int elementIndex = 0;
    const NmcOpStatus::nmcStatus status = lookUp(propertyName, index, found, elementIndex);
    if (status == NmcOpStatus::eSUCCESS)
        *value = found;
    return status;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::GetNumberOfProperty(const wchar_t* propertyName,
                                                                 unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = 0;
    if (propertyName == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus syntax = checkPropertyName(propertyName);
    if (syntax != NmcOpStatus::eSUCCESS)
        return syntax;
    const PropertyKeys keys = makeKeys(propertyName);
    // An object attribute counts as one even if its key was stored twice, since only its presence
    // is tested.
    if (keys.objectAttribute) {
        if (find(m_objectAttributes.data(), m_objectAttributes.data() + m_objectAttributes.size(),
                 keys.attribute) == nullptr)
            return NmcOpStatus::eERR_ATTR_NOT_FOUND;
        *count = 1;
        return NmcOpStatus::eSUCCESS;
    }
    // A prefix outside the table leaves the key without its namespace part.
    if (keys.elementOnly && keys.element[0] == L':')
        return NmcOpStatus::eERR_INVALID_ELEM_NAMESPACE;
    unsigned int elements = 0;
    unsigned int carriers = 0;
    for (size_t child = 0; child < m_childElements.size(); ++child) {
        if (!keyEquals(m_childElements[child].element.key, keys.element))
            continue;
        ++elements;
        // This counts children that have the attribute, not attributes: of three "res" children
        // two with a size give 2 for "res@size", while "res" gives 3.
        if (!keys.elementOnly && find(attributesBegin(child), attributesEnd(child), keys.attribute) != nullptr)
            ++carriers;
    }
    // Testing elements before carriers separates a missing element from one that is there without
    // the attribute. A name like "foo:bar@x" also ends here, since its element key matches no
    // child.
    if (elements == 0)
        return NmcOpStatus::eERR_ELEM_NOT_FOUND;
    if (keys.elementOnly) {
        *count = elements;
        return NmcOpStatus::eSUCCESS;
    }
    if (carriers == 0)
        return NmcOpStatus::eERR_ATTR_NOT_FOUND;
    *count = carriers;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::GetElementIndexByPropertyName(const wchar_t* propertyName,
                                                                           unsigned int index,
                                                                           unsigned int* elementIndex) const
{
    // The output is written only once the look-up has run: null arguments, bad syntax and "@attr"
    // names leave it as it was, and a failed look-up sets it to 0.
    if (propertyName == nullptr || elementIndex == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus syntax = checkPropertyName(propertyName);
    if (syntax != NmcOpStatus::eSUCCESS)
        return syntax;
    // The item or container itself is no element among its children.
    if (propertyName[0] == L'@')
        return NmcOpStatus::eERR_ELEM_NOT_FOUND;
    const wchar_t* value = nullptr;
    unsigned int found = 0;
    const NmcOpStatus::nmcStatus status = lookUp(propertyName, index, value, found);
    *elementIndex = status == NmcOpStatus::eSUCCESS ? found : 0;
    return status;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::GetTotalNumberOfObjectAttributes(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A key added again is stored again but counts once.
    std::vector<std::wstring_view> keys;
    keys.reserve(m_objectAttributes.size());
    for (const NmcCDSEntry& entry : m_objectAttributes)
        keys.emplace_back(m_text.data() + entry.key.offset, entry.key.length);
    // std::unique drops only neighbours, so equal keys must first be sorted together: id,
    // parentID, id becomes id, id, parentID and counts as 2. The views point into m_text, which
    // does not change meanwhile.
    std::sort(keys.begin(), keys.end());
    *count = static_cast<unsigned int>(std::unique(keys.begin(), keys.end()) - keys.begin());
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::GetTotalNumberOfElements(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = static_cast<unsigned int>(m_childElements.size());
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::SetHolderType(NmcCDSBaseObject::nmcCdsHolderType type)
{
    // Other values are ignored, still with eSUCCESS, so a type once set can be changed but not
    // unset. The type is part of the keys for plain "@attr" names.
    if (type == NmcCDSBaseObject::eCONTAINER || type == NmcCDSBaseObject::eITEM) {
        m_holderType = type;
        m_holderTypeSet = true;
    }
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::SetNewPropertyAndValue(const wchar_t* name, const wchar_t* value)
{
    if (name == nullptr || value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The name is stored without a syntax check, and a name set twice is kept twice, in order.
    m_newProperties.push_back(NmcCDSNewProperty{name, escapeValue(value)});
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::IsItemOrContainer(NmcCDSBaseObject::nmcCdsHolderType* type) const
{
    if (type == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // While no type is set the caller's variable is left alone and the status is still eSUCCESS;
    // GetHolderType reports the difference.
    if (m_holderTypeSet)
        *type = m_holderType;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::addChildElement(std::wstring_view namespaceURI,
                                                             std::wstring_view localName, std::wstring_view text)
{
    if (namespaceURI.empty() || localName.empty())
        return NmcOpStatus::eERR_ADD_CDS_ELEM;
    // The key is appended in its own statement so that it precedes the value in m_text. The
    // current attribute count becomes firstAttribute, so attributes added from now on belong to
    // this child.
    const NmcCDSTextSpan key = appendKey(namespaceURI, localName);
    m_childElements.push_back(NmcCDSChildElement{NmcCDSEntry{key, appendValue(text)}, m_childAttributes.size()});
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::setLastChildText(std::wstring_view text)
{
    if (m_childElements.empty())
        return NmcOpStatus::eERR_ADD_CDS_ELEM;
    // The earlier text stays in m_text unreferenced; only the span moves to the new one.
    m_childElements.back().element.value = appendValue(text);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::addAttrOfChildElement(std::wstring_view namespacePart,
                                                                   std::wstring_view localName,
                                                                   std::wstring_view value)
{
    if (localName.empty() || m_childElements.empty())
        return NmcOpStatus::eERR_ADD_CDS_ATTR;
    const NmcCDSTextSpan key = appendKey(namespacePart, localName);
    // Attributes go to the end of one shared vector, so those of a child must all be added before
    // the next child, whose firstAttribute closes the range.
    m_childAttributes.push_back(NmcCDSEntry{key, appendValue(value)});
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBaseObjectImpl::addAttrOfObject(std::wstring_view namespacePart,
                                                             std::wstring_view localName, std::wstring_view value)
{
    if (localName.empty())
        return NmcOpStatus::eERR_ADD_CDS_ATTR;
    const NmcCDSTextSpan key = appendKey(namespacePart, localName);
    // Object attributes have a vector of their own, so they may be added before, between or after
    // the children.
    m_objectAttributes.push_back(NmcCDSEntry{key, appendValue(value)});
    return NmcOpStatus::eSUCCESS;
}

NmcCDSObjectSize NmcCDSBaseObjectImpl::size() const
{
    // The text figure covers keys, values, their NULs and any replaced child text.
    return NmcCDSObjectSize{m_text.size(), m_objectAttributes.size(), m_childElements.size(),
                            m_childAttributes.size()};
}

// Only capacity changes, so a poor estimate costs memory or a regrowth, not correctness. Pointers
// that lookUp gave into m_text may no longer hold afterwards.
void NmcCDSBaseObjectImpl::reserve(const NmcCDSObjectSize& size)
{
    m_text.reserve(size.text);
    m_objectAttributes.reserve(size.objectAttributes);
    m_childElements.reserve(size.childElements);
    m_childAttributes.reserve(size.childAttributes);
}

bool NmcCDSBaseObjectImpl::GetHolderType(NmcCDSBaseObject::nmcCdsHolderType& type) const
{
    if (m_holderTypeSet)
        type = m_holderType;
    return m_holderTypeSet;
}

// The reference lives as long as the object, but the next SetNewPropertyAndValue may move the
// elements it leads to.
const std::vector<NmcCDSNewProperty>& NmcCDSBaseObjectImpl::GetNewProperties() const
{
    return m_newProperties;
}
