/*
 * Answers queries on a list of PropertyInfo records that a parser fills through GetList. The
 * ByIndex getters fetch their record through record(), which checks the output pointers and then
 * the index, and read the wanted field from it. The ByName getters go through byName(), which
 * turns the name into an index and calls the matching ByIndex getter, so both forms treat missing
 * fields alike. Where a field holds several values, the last one counts.
 */
#include "av/NmcCDSBrixGetSchemaResponseImpl.h"

#include <boost/make_shared.hpp>

#include "foundation/NmcElementHolder.h"

// The list exists from construction on, so the getters use m_list without a null test and an
// unfilled response simply has no records.
NmcCDSBrixGetSchemaResponseImpl::NmcCDSBrixGetSchemaResponseImpl() : m_list(boost::make_shared<NmcPropertyInfoList>())
{
}

NmcCDSBrixGetSchemaResponseImpl::~NmcCDSBrixGetSchemaResponseImpl() {}

// The pointer stays owned by the response: do not delete it or keep it longer than the response.
// It is not const even though the response is, which lets a parse reach the list.
NmcCDSBrixGetSchemaResponseImpl* NmcCDSBrixGetSchemaResponseImpl::Of(const NmcCDSBrixGetSchemaResponse& response)
{
    return response.m_pImpl.get();
}

// A caller that copies this pointer holds the same list, not a copy of the records, so whatever it
// adds or clears shows up in the getters here.
const boost::shared_ptr<NmcPropertyInfoList>& NmcCDSBrixGetSchemaResponseImpl::GetList() const
{
    return m_list;
}

// Linear search with an exact, case-sensitive comparison. For records named "a", "b", "b", looking
// up "b" gives index 1. On a miss index keeps its old value. The name must not be null, since
// std::wstring cannot be compared with a null pointer; byName() checks that first.
int NmcCDSBrixGetSchemaResponseImpl::findPropertyInfo(const wchar_t* propertyName, unsigned int& index) const
{
    for (unsigned int i = 0; i < m_list->GetCount(); ++i) {
        const NmcElementField<std::wstring>& name = m_list->At(i)->PropertyName;
        // A record may lack a PropertyName, so the count is tested before GetLast() is
        // dereferenced; such a record never matches.
        if (name.GetCount() != 0 && *name.GetLast() == propertyName) {
            index = i;
            return 1;
        }
    }
    return 0;
}

// The outputs are tested before the index, so a null output with a bad index reports
// eERR_POINTER_IS_NULL. The record is borrowed from the list and must not be used after the list
// is cleared, as happens when a new parse starts.
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::record(unsigned int index, bool outputsGiven,
                                                               const NmcPropertyInfoElement*& found) const
{
    if (!outputsGiven)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Relies on At() giving an empty pointer for an index past the end; that is the whole range
    // check.
    found = m_list->At(index).get();
    return found != nullptr ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_INVALID_INDEX;
}

// Outs is deduced from both the getter's signature and the outputs passed, so the two must agree
// exactly in type and order.
template <typename... Outs>
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::byName(
    const wchar_t* propertyName, bool outputsGiven,
    NmcOpStatus::nmcStatus (NmcCDSBrixGetSchemaResponseImpl::*byIndex)(unsigned int, Outs...) const,
    Outs... outputs) const
{
    // Testing the outputs before the search makes a null output report eERR_POINTER_IS_NULL even
    // when the name is unknown.
    if (propertyName == nullptr || !outputsGiven)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    unsigned int index = 0;
    if (!findPropertyInfo(propertyName, index))
        return NmcOpStatus::eERR_PROPERTYNAME_NOT_FOUND;
    return (this->*byIndex)(index, outputs...);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetNumberOfPropertyInfo(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = m_list->GetCount();
    return NmcOpStatus::eSUCCESS;
}

// The member pointer selects which text field to read, so the name and operation code getters
// share one path. What an absent field yields is decided by NmcCopyText, whose status is passed
// on.
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::getText(
    unsigned int index, NmcElementField<std::wstring> NmcPropertyInfoElement::*field, NmcString* text) const
{
    const NmcPropertyInfoElement* info = nullptr;
    const NmcOpStatus::nmcStatus status = record(index, text != nullptr, info);
    // info is still null when record() fails, so the field may be touched on success only.
    return status != NmcOpStatus::eSUCCESS ? status : NmcCopyText(info->*field, text);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetPropertyNameByIndex(unsigned int index,
                                                                               NmcString* name) const
{
    return getText(index, &NmcPropertyInfoElement::PropertyName, name);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetOperationCodeByIndex(unsigned int index,
                                                                                NmcString* code) const
{
    return getText(index, &NmcPropertyInfoElement::OperationCode, code);
}

// Same scheme as getText() for the int fields. The stored int is cast to unsigned, so a stored -1
// would come out as 4294967295 where int has 32 bits.
NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::getNumber(unsigned int index,
                                                                  NmcElementField<int> NmcPropertyInfoElement::*field,
                                                                  unsigned int* value) const
{
    const NmcPropertyInfoElement* info = nullptr;
    const NmcOpStatus::nmcStatus status = record(index, value != nullptr, info);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    const NmcElementField<int>& number = info->*field;
    if (number.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    *value = static_cast<unsigned int>(*number.GetLast());
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetMinOccurredByIndex(unsigned int index,
                                                                              unsigned int* value) const
{
    return getNumber(index, &NmcPropertyInfoElement::MinOccurred, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetMaxOccurredByIndex(unsigned int index,
                                                                              unsigned int* value) const
{
    return getNumber(index, &NmcPropertyInfoElement::MaxOccurred, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetAllowedValueRangeByIndex(unsigned int index,
                                                                                    NmcString* minimum,
                                                                                    NmcString* maximum,
                                                                                    NmcString* step) const
{
    const NmcPropertyInfoElement* info = nullptr;
    const NmcOpStatus::nmcStatus status =
        record(index, minimum != nullptr && maximum != nullptr && step != nullptr, info);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    if (info->AllowedValueRange.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    const NmcAllowedValueRangeElement& range = *info->AllowedValueRange.GetLast();
    NmcString* const outputs[] = {minimum, maximum, step};
    const NmcElementField<std::wstring>* const fields[] = {&range.minimum, &range.maximum, &range.step};
    // The two arrays pair up by position. A part that cannot be copied is emptied, so the caller's
    // old text is not taken for schema data, and the call still succeeds: if only the step fails,
    // minimum and maximum are filled, step is empty and the status is eSUCCESS.
    for (int i = 0; i < 3; ++i) {
        if (NmcCopyText(*fields[i], outputs[i]) != NmcOpStatus::eSUCCESS)
            outputs[i]->erase();
    }
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetAllowdValueListByIndex(unsigned int index,
                                                                                  NmcString* values,
                                                                                  unsigned int* count) const
{
    const NmcPropertyInfoElement* info = nullptr;
    // Only count is required here; null values is a valid request for the size.
    const NmcOpStatus::nmcStatus status = record(index, count != nullptr, info);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    if (info->AllowedValueList.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    const NmcAllowedValueList& list = *info->AllowedValueList.GetLast();
    const unsigned int number = list.GetCount();
    if (values != nullptr) {
        // On input count is the capacity of values. With room for 2 and 3 allowed values, nothing
        // is copied and count stays 2, so the needed size must be asked for with null values.
        if (*count < number)
            return NmcOpStatus::eERR_NOT_ENOUGH_MEMORY;
        for (unsigned int i = 0; i < number; ++i)
            values[i] = list.At(i)->c_str();
    }
    *count = number;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetMinOccurredByName(const wchar_t* propertyName,
                                                                             unsigned int* value) const
{
    return byName(propertyName, value != nullptr, &NmcCDSBrixGetSchemaResponseImpl::GetMinOccurredByIndex, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetMaxOccurredByName(const wchar_t* propertyName,
                                                                             unsigned int* value) const
{
    return byName(propertyName, value != nullptr, &NmcCDSBrixGetSchemaResponseImpl::GetMaxOccurredByIndex, value);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetOperationCodeByName(const wchar_t* propertyName,
                                                                               NmcString* code) const
{
    return byName(propertyName, code != nullptr, &NmcCDSBrixGetSchemaResponseImpl::GetOperationCodeByIndex, code);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetAllowedValueRangeByName(const wchar_t* propertyName,
                                                                                   NmcString* minimum,
                                                                                   NmcString* maximum,
                                                                                   NmcString* step) const
{
    return byName(propertyName, minimum != nullptr && maximum != nullptr && step != nullptr,
                  &NmcCDSBrixGetSchemaResponseImpl::GetAllowedValueRangeByIndex, minimum, maximum, step);
}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaResponseImpl::GetAllowdValueListByName(const wchar_t* propertyName,
                                                                                 NmcString* values,
                                                                                 unsigned int* count) const
{
    // values is left out of the pointer test on purpose of the size request, which works by name
    // as it does by index.
    return byName(propertyName, count != nullptr, &NmcCDSBrixGetSchemaResponseImpl::GetAllowdValueListByIndex,
                  values, count);
}
