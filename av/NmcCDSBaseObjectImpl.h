#ifndef NMC_AV_CDS_BASE_OBJECT_IMPL_H
#define NMC_AV_CDS_BASE_OBJECT_IMPL_H

#include <string>
#include <string_view>
#include <vector>

#include "NmcCDSBaseObject.h"

// The namespace names of DIDL-Lite documents, as the object's keys use them.
extern const wchar_t* const kNmcDIDLLiteNamespace;      // with the trailing slash
extern const wchar_t* const kNmcDublinCoreNamespace;    // the Dublin Core element set 1.1
extern const wchar_t* const kNmcUPnPMetadataNamespace;  // the upnp prefix
extern const wchar_t* const kNmcDLNAMetadataNamespace;  // the dlna prefix, without slash
// The vendor's elements and attributes are known by their prefix, whatever URI a
// document binds it to, and keyed by the prefix text itself.
extern const wchar_t* const kNmcVendorNamespace;

// A piece of an object's text buffer.
struct NmcCDSTextSpan {
    size_t offset;
    size_t length;
};

// A stored key (namespace part, ":" and local name) and its value. An attribute
// without a namespace has its element's key as namespace part.
struct NmcCDSEntry {
    NmcCDSTextSpan key;
    NmcCDSTextSpan value;
};

// One direct child element of the item or container. Its attributes are the
// entries from firstAttribute up to the next child's.
struct NmcCDSChildElement {
    NmcCDSEntry element;
    size_t firstAttribute;
};

// How much parsed data an object holds: text characters and entries.
struct NmcCDSObjectSize {
    size_t text;
    size_t objectAttributes;
    size_t childElements;
    size_t childAttributes;
};

// A name and value the application set for the DIDL-Lite writer; the value is
// already escaped.
struct NmcCDSNewProperty {
    std::wstring name;
    std::wstring value;
};

// The data of an NmcCDSBaseObject. Every parsed key and value is in one text
// buffer, each value followed by a NUL, so that an object costs a few allocations
// however many properties it has. A look-up finds the first value of a key.
class NmcCDSBaseObjectImpl {
public:
    NmcCDSBaseObjectImpl();
    virtual ~NmcCDSBaseObjectImpl();

    static NmcCDSBaseObjectImpl* Of(const NmcCDSBaseObject& object);

    // Holder type and parsed data of the other object; new properties are not copied.
    NmcCDSBaseObjectImpl(const NmcCDSBaseObjectImpl& other);
    NmcCDSBaseObjectImpl& operator=(const NmcCDSBaseObjectImpl&) = delete;

    NmcOpStatus::nmcStatus GetPropertyValue(const wchar_t* propertyName, unsigned int index, NmcString* value) const;
    NmcOpStatus::nmcStatus GetNumberOfProperty(const wchar_t* propertyName, unsigned int* count) const;
    NmcOpStatus::nmcStatus GetElementIndexByPropertyName(const wchar_t* propertyName, unsigned int index,
                                                         unsigned int* elementIndex) const;
    NmcOpStatus::nmcStatus GetTotalNumberOfObjectAttributes(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetTotalNumberOfElements(unsigned int* count) const;
    NmcOpStatus::nmcStatus SetHolderType(NmcCDSBaseObject::nmcCdsHolderType type);
    NmcOpStatus::nmcStatus SetNewPropertyAndValue(const wchar_t* name, const wchar_t* value);
    NmcOpStatus::nmcStatus IsItemOrContainer(NmcCDSBaseObject::nmcCdsHolderType* type) const;

    // The reader's operations. A child element needs a namespace and a local name
    // (eERR_ADD_CDS_ELEM); an attribute needs a local name (eERR_ADD_CDS_ATTR), and
    // one of a child element goes to the child added last (eERR_ADD_CDS_ATTR while
    // there is none). An empty namespace part makes a key that begins with ":".
    NmcOpStatus::nmcStatus addChildElement(std::wstring_view namespaceURI, std::wstring_view localName,
                                           std::wstring_view text);
    NmcOpStatus::nmcStatus addAttrOfChildElement(std::wstring_view namespacePart, std::wstring_view localName,
                                                 std::wstring_view value);
    NmcOpStatus::nmcStatus addAttrOfObject(std::wstring_view namespacePart, std::wstring_view localName,
                                           std::wstring_view value);
    // Replaces the text of the child added last (eERR_ADD_CDS_ELEM while there is
    // none): the reader adds a child at its start tag, with its attributes, and has
    // its text at the end tag.
    NmcOpStatus::nmcStatus setLastChildText(std::wstring_view text);

    // The reader makes room in each object for as much as the one before it held:
    // the objects of one document are much alike, so most fill without regrowing.
    NmcCDSObjectSize size() const;
    void reserve(const NmcCDSObjectSize& size);

    // The writer's view: the holder type (false while unset) and the new properties
    // in the order they were set.
    bool GetHolderType(NmcCDSBaseObject::nmcCdsHolderType& type) const;
    const std::vector<NmcCDSNewProperty>& GetNewProperties() const;

    // The namespace part a prefix stands for: the table of dc, upnp, av and dlna,
    // compared exactly; any other prefix gives the empty text.
    static const wchar_t* getNamespaceByPrefix(std::wstring_view prefix);
    // The property-name syntax check of the getters: eSUCCESS or the status of the
    // first rule the name breaks.
    static NmcOpStatus::nmcStatus checkPropertyName(const std::wstring& propertyName);
    // "&" first, so that no entity a later step inserts is escaped again.
    static std::wstring escapeValue(const wchar_t* value);

private:
    // The keys a checked property name stands for.
    struct PropertyKeys {
        bool objectAttribute;   // @attr forms
        bool elementOnly;       // name and prefix:name forms
        std::wstring element;   // empty for the @attr forms
        std::wstring attribute; // empty for the element-only forms
    };
    PropertyKeys makeKeys(const std::wstring& propertyName) const;
    // The value and element position the name and index select; 0, 86 or 87. The
    // value points into the text buffer.
    NmcOpStatus::nmcStatus lookUp(const std::wstring& propertyName, unsigned int index, const wchar_t*& value,
                                  unsigned int& elementIndex) const;

    NmcCDSTextSpan appendKey(std::wstring_view namespacePart, std::wstring_view localName);
    NmcCDSTextSpan appendValue(std::wstring_view value);
    bool keyEquals(const NmcCDSTextSpan& key, const std::wstring& text) const;
    // The first entry of [first, last) with that key, or null.
    const NmcCDSEntry* find(const NmcCDSEntry* first, const NmcCDSEntry* last, const std::wstring& key) const;
    // The attributes of the index-th child element.
    const NmcCDSEntry* attributesBegin(size_t child) const;
    const NmcCDSEntry* attributesEnd(size_t child) const;

    std::wstring m_text;
    std::vector<NmcCDSEntry> m_objectAttributes;
    std::vector<NmcCDSChildElement> m_childElements;
    // The attributes of every child element, child after child.
    std::vector<NmcCDSEntry> m_childAttributes;
    std::vector<NmcCDSNewProperty> m_newProperties;
    bool m_holderTypeSet;
    NmcCDSBaseObject::nmcCdsHolderType m_holderType;
};

#endif
