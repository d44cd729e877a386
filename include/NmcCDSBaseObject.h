#ifndef NMC_CDS_BASE_OBJECT_H
#define NMC_CDS_BASE_OBJECT_H

#include "NmcDeepPtr.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcCDSBaseObjectImpl;

// One ContentDirectory object, a DIDL-Lite item or container.
//
// It holds two sets of data that never mix. The parsed data (the attributes of the
// item or container element and its direct child elements with their text and
// attributes) comes from a Browse, Search or create result and is read through
// property names:
//   name                 child elements of that name in the DIDL-Lite namespace
//   prefix:name          child elements in the namespace of the prefix
//                        (dc, upnp, av or dlna; any other prefix finds nothing)
//   @attr, @prefix:attr  an attribute of the item or container element
//   element@attr, element@prefix:attr
//                        an attribute of a child element (element as above)
// The new properties are name and value pairs the application appends to describe
// an object a server should create; only the create actions read them, and no
// getter sees them.
//
// Copies are deep but leave the new properties out. Getters change nothing; an
// object is not synchronised, so it is used by one thread at a time.
class NMC_EXPORT NmcCDSBaseObject {
public:
    // Fixed to int, so that any int a caller turns into a holder type is a value of
    // the type, which SetHolderType can then ignore.
    enum nmcCdsHolderType : int {
        eCONTAINER = 0,
        eITEM = 1
    };

    // Empty, with the holder type unset.
    NmcCDSBaseObject();
    NmcCDSBaseObject(const NmcCDSBaseObject& other);
    virtual ~NmcCDSBaseObject();
    // Replaces everything, new properties included, by a copy of the other's parsed
    // data and holder type; assigning an object to itself changes nothing.
    NmcCDSBaseObject& operator=(const NmcCDSBaseObject& other);

    // The index-th value of the named property, counting from 0 among the values of
    // that name (the index is ignored for an attribute of the item or container).
    // The value is written on every path, empty when nothing was found. Statuses:
    // the name's syntax (eERR_EMPTY_PROP_NAME, eERR_MISSING_NAMESPACE,
    // eERR_MISSING_NAME, eERR_MISSING_ATTR), eERR_ELEM_NOT_FOUND, eERR_ATTR_NOT_FOUND,
    // eERR_POINTER_IS_NULL for a null name or value.
    NmcOpStatus::nmcStatus GetPropertyValue(const wchar_t* propertyName, unsigned int index, NmcString* value) const;
    // How many values the name has; the count is 0 on every failure.
    // eERR_INVALID_ELEM_NAMESPACE for an element with a prefix outside the table,
    // eERR_ATTR_NOT_FOUND when elements of the name exist but none carries the
    // attribute.
    NmcOpStatus::nmcStatus GetNumberOfProperty(const wchar_t* propertyName, unsigned int* count) const;
    // The position of the element that GetPropertyValue finds, among the elements of
    // its name: GetPropertyValue with the element part alone and this index reads
    // that element's text. eERR_ELEM_NOT_FOUND for an attribute of the item or
    // container. A failed syntax check leaves the output untouched; a failed lookup
    // sets it to 0.
    NmcOpStatus::nmcStatus GetElementIndexByPropertyName(const wchar_t* propertyName, unsigned int index,
                                                         unsigned int* elementIndex) const;
    NmcOpStatus::nmcStatus GetTotalNumberOfObjectAttributes(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetTotalNumberOfElements(unsigned int* count) const;

    // Any value other than eCONTAINER and eITEM is ignored.
    NmcOpStatus::nmcStatus SetHolderType(nmcCdsHolderType type);
    // Appends a new property. "@attr" names an attribute of the item or container,
    // "element@attr" an attribute of a child element, any other name a child element
    // whose text is the value. The value is stored XML-escaped; the name is stored
    // as given and checked only when the object is written.
    NmcOpStatus::nmcStatus SetNewPropertyAndValue(const wchar_t* name, const wchar_t* value);
    // Writes the holder type when it is set; leaves the output untouched otherwise.
    NmcOpStatus::nmcStatus IsItemOrContainer(nmcCdsHolderType* type) const;

private:
    friend class NmcCDSBaseObjectImpl;

    NmcDeepPtr<NmcCDSBaseObjectImpl> m_pImpl;
};

#endif
