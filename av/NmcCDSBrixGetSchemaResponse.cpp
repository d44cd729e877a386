/*
 * Forwards the public schema getters to the impl object behind m_pImpl, so callers depend on
 * neither the record types nor the list. NmcCDSBrixGetSchemaParser fills the records, and these
 * getters then read them either by position or by property name. Results come back through the
 * pointers passed in, and the returned status tells whether they were set. Copies of a response
 * see the same records, so a new parse into one of them changes what the others report.
 */
#include "NmcCDSBrixGetSchemaResponse.h"

#include "av/NmcCDSBrixGetSchemaResponseImpl.h"

// The special members are defaulted here, where the impl header is included and the impl is a
// complete type, so code that copies or destroys a response does not need that header.
NmcCDSBrixGetSchemaResponse::NmcCDSBrixGetSchemaResponse() = default;
NmcCDSBrixGetSchemaResponse::NmcCDSBrixGetSchemaResponse(const NmcCDSBrixGetSchemaResponse& other) = default;
NmcCDSBrixGetSchemaResponse::~NmcCDSBrixGetSchemaResponse() = default;
NmcCDSBrixGetSchemaResponse& NmcCDSBrixGetSchemaResponse::operator=(const NmcCDSBrixGetSchemaResponse& other) = default;

// Gives 0 before a parse has filled the records. With a count of 3, the ByIndex getters accept 0
// to 2 and answer eERR_INVALID_INDEX from 3 on.
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetNumberOfPropertyInfo(unsigned int* count) const
{
    return m_pImpl->GetNumberOfPropertyInfo(count);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetPropertyNameByIndex(unsigned int index, NmcString* name) const
{
    return m_pImpl->GetPropertyNameByIndex(index, name);
}

// A record without this element gives eERR_ELEMENT_DOES_NOT_EXIST and leaves value untouched, so
// check the status before using it.
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetMinOccurredByIndex(unsigned int index,
                                                                          unsigned int* value) const
{
    return m_pImpl->GetMinOccurredByIndex(index, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetMaxOccurredByIndex(unsigned int index,
                                                                          unsigned int* value) const
{
    return m_pImpl->GetMaxOccurredByIndex(index, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetOperationCodeByIndex(unsigned int index, NmcString* code) const
{
    return m_pImpl->GetOperationCodeByIndex(index, code);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetAllowedValueRangeByIndex(unsigned int index,
                                                                                NmcString* minimum,
                                                                                NmcString* maximum,
                                                                                NmcString* step) const
{
    return m_pImpl->GetAllowedValueRangeByIndex(index, minimum, maximum, step);
}

// Meant for two calls: first with null values to learn the count, then with an array of that many
// strings and count set to its size.
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetAllowdValueListByIndex(unsigned int index, NmcString* values,
                                                                              unsigned int* count) const
{
    return m_pImpl->GetAllowdValueListByIndex(index, values, count);
}

// The ByName getters answer for the first record of that name; a later duplicate can be reached by
// index only.
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetMinOccurredByName(const wchar_t* propertyName,
                                                                         unsigned int* value) const
{
    return m_pImpl->GetMinOccurredByName(propertyName, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetMaxOccurredByName(const wchar_t* propertyName,
                                                                         unsigned int* value) const
{
    return m_pImpl->GetMaxOccurredByName(propertyName, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetOperationCodeByName(const wchar_t* propertyName,
                                                                           NmcString* code) const
{
    return m_pImpl->GetOperationCodeByName(propertyName, code);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetAllowedValueRangeByName(const wchar_t* propertyName,
                                                                               NmcString* minimum,
                                                                               NmcString* maximum,
                                                                               NmcString* step) const
{
    return m_pImpl->GetAllowedValueRangeByName(propertyName, minimum, maximum, step);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponse::GetAllowdValueListByName(const wchar_t* propertyName,
                                                                             NmcString* values,
                                                                             unsigned int* count) const
{
    return m_pImpl->GetAllowdValueListByName(propertyName, values, count);
}
