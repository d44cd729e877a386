/*
 * Forwards each call on a DIDL-Lite object to the implementation behind m_pImpl and hands its
 * status back unchanged. Argument checks, property-name syntax and storage are all handled there,
 * so a change of behaviour belongs in the implementation and a change of signature must be made in
 * both classes.
 */
#include "NmcCDSBaseObject.h"

#include "av/NmcCDSBaseObjectImpl.h"

// The include above makes the implementation a complete type here, which a smart pointer that
// deletes it needs. Copying and assigning act on m_pImpl by that member's own rules; no line here
// calls the implementation's copy constructor.
NmcCDSBaseObject::NmcCDSBaseObject() = default;
NmcCDSBaseObject::NmcCDSBaseObject(const NmcCDSBaseObject& other) = default;
NmcCDSBaseObject::~NmcCDSBaseObject() = default;
NmcCDSBaseObject& NmcCDSBaseObject::operator=(const NmcCDSBaseObject& other) = default;

NmcOpStatus::nmcStatus NmcCDSBaseObject::GetPropertyValue(const wchar_t* propertyName, unsigned int index,
                                                          NmcString* value) const
{
    return m_pImpl->GetPropertyValue(propertyName, index, value);
}

NmcOpStatus::nmcStatus NmcCDSBaseObject::GetNumberOfProperty(const wchar_t* propertyName, unsigned int* count) const
{
    return m_pImpl->GetNumberOfProperty(propertyName, count);
}

NmcOpStatus::nmcStatus NmcCDSBaseObject::GetElementIndexByPropertyName(const wchar_t* propertyName,
                                                                       unsigned int index,
                                                                       unsigned int* elementIndex) const
{
    return m_pImpl->GetElementIndexByPropertyName(propertyName, index, elementIndex);
}

NmcOpStatus::nmcStatus NmcCDSBaseObject::GetTotalNumberOfObjectAttributes(unsigned int* count) const
{
    return m_pImpl->GetTotalNumberOfObjectAttributes(count);
}

NmcOpStatus::nmcStatus NmcCDSBaseObject::GetTotalNumberOfElements(unsigned int* count) const
{
    return m_pImpl->GetTotalNumberOfElements(count);
}

NmcOpStatus::nmcStatus NmcCDSBaseObject::SetHolderType(nmcCdsHolderType type)
{
    return m_pImpl->SetHolderType(type);
}

NmcOpStatus::nmcStatus NmcCDSBaseObject::SetNewPropertyAndValue(const wchar_t* name, const wchar_t* value)
{
    return m_pImpl->SetNewPropertyAndValue(name, value);
}

NmcOpStatus::nmcStatus NmcCDSBaseObject::IsItemOrContainer(nmcCdsHolderType* type) const
{
    return m_pImpl->IsItemOrContainer(type);
}
