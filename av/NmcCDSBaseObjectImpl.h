#ifndef NMC_AV_CDS_BASE_OBJECT_IMPL_H
#define NMC_AV_CDS_BASE_OBJECT_IMPL_H

#include <map>
#include <string>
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

// One direct child element of the item or container. Its name and its attributes'
// names are keys: namespace part, ":" and local name (an attribute without a
// namespace has its element's key as namespace part).
struct NmcCDSChildElement {
    std::wstring name;
    std::wstring value;
    std::map<std::wstring, std::wstring> attributes;
};

// A name and value the application set for the DIDL-Lite writer; the value is
// already escaped.
struct NmcCDSNewProperty {
    std::wstring name;
    std::wstring value;
};

// The data of an NmcCDSBaseObject. The keyed maps keep the first value of a key.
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
    NmcOpStatus::nmcStatus addChildElement(const std::wstring& namespaceURI, const std::wstring& localName,
                                           const std::wstring& text);
    NmcOpStatus::nmcStatus addAttrOfChildElement(const std::wstring& namespacePart, const std::wstring& localName,
                                                 const std::wstring& value);
    NmcOpStatus::nmcStatus addAttrOfObject(const std::wstring& namespacePart, const std::wstring& localName,
                                           const std::wstring& value);

    // The writer's view: the holder type (false while unset) and the new properties
    // in the order they were set.
    bool GetHolderType(NmcCDSBaseObject::nmcCdsHolderType& type) const;
    const std::vector<NmcCDSNewProperty>& GetNewProperties() const;

    // The namespace part a prefix stands for: the table of dc, upnp, av and dlna,
    // compared exactly; any other prefix gives the empty text.
    static const wchar_t* getNamespaceByPrefix(const std::wstring& prefix);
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
    // The value and element position the name and index select; 0, 86 or 87.
    NmcOpStatus::nmcStatus lookUp(const std::wstring& propertyName, unsigned int index, std::wstring& value,
                                  unsigned int& elementIndex) const;

    std::map<std::wstring, std::wstring> m_objectAttributes;
    std::vector<NmcCDSChildElement> m_childElements;
    std::vector<NmcCDSNewProperty> m_newProperties;
    bool m_holderTypeSet;
    NmcCDSBaseObject::nmcCdsHolderType m_holderType;
};

#endif
