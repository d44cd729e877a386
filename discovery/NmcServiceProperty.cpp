/*
 * Forwards each query about a service to the implementation object behind m_pImpl and returns its
 * status unchanged. Arguments pass through untouched, so the checks of names, indexes and output
 * pointers, and the rules for what is written on failure, belong to the implementation. Callers
 * usually start from a count, turn an index into a name, and use that name to ask for the details
 * of an action or a state variable.
 */
#include "NmcServiceProperty.h"

#include "discovery/NmcServicePropertyImpl.h"

// The constructors, the destructor and the assignment are defaulted here, after the include that
// defines the implementation class. They do what m_pImpl's own operations do, so its type decides
// what a copy shares with its source. The queries below use m_pImpl without testing it, so it has
// to point at an object by then.
NmcServiceProperty::NmcServiceProperty() = default;
NmcServiceProperty::NmcServiceProperty(const NmcServiceProperty& other) = default;
NmcServiceProperty::~NmcServiceProperty() = default;
NmcServiceProperty& NmcServiceProperty::operator=(const NmcServiceProperty& other) = default;

NmcOpStatus::nmcStatus NmcServiceProperty::GetServiceType(nmcServiceType* type) const
{
    return m_pImpl->GetServiceType(type);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetServiceId(nmcServiceId* id) const
{
    return m_pImpl->GetServiceId(id);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetSCPDURL(NmcURL* url) const
{
    return m_pImpl->GetSCPDURL(url);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetControlURL(NmcURL* url) const
{
    return m_pImpl->GetControlURL(url);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetEventsubURL(NmcURL* url) const
{
    return m_pImpl->GetEventsubURL(url);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetNumberOfAction(unsigned int* count) const
{
    return m_pImpl->GetNumberOfAction(count);
}

// The index goes on as given, with no range test at this level.
NmcOpStatus::nmcStatus NmcServiceProperty::GetActionNameByIndex(unsigned int index, NmcString* name) const
{
    return m_pImpl->GetActionNameByIndex(index, name);
}

NmcOpStatus::nmcStatus NmcServiceProperty::IsActionAvailable(const wchar_t* actionName) const
{
    return m_pImpl->IsActionAvailable(actionName);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetNumberOfArgumentByActionName(const wchar_t* actionName,
                                                                           unsigned int* count) const
{
    return m_pImpl->GetNumberOfArgumentByActionName(actionName, count);
}

// Needs both keys, the action's name and the argument's position. All four results come from one
// call, so they describe the same argument.
NmcOpStatus::nmcStatus NmcServiceProperty::GetArgumentByActionNameAndIndex(const wchar_t* actionName,
                                                                           unsigned int index, NmcString* name,
                                                                           nmcDirection* direction, bool* retval,
                                                                           NmcString* relatedStateVariable) const
{
    return m_pImpl->GetArgumentByActionNameAndIndex(actionName, index, name, direction, retval, relatedStateVariable);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetNumberOfStateVariable(unsigned int* count) const
{
    return m_pImpl->GetNumberOfStateVariable(count);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetStateVariableNameByIndex(unsigned int index, NmcString* name) const
{
    return m_pImpl->GetStateVariableNameByIndex(index, name);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetSendEventsByStateVariableName(const wchar_t* name, bool* sendEvents) const
{
    return m_pImpl->GetSendEventsByStateVariableName(name, sendEvents);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetDataTypeByStateVariableName(const wchar_t* name,
                                                                          nmcDataType* dataType) const
{
    return m_pImpl->GetDataTypeByStateVariableName(name, dataType);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetDefaultValueByStateVariableName(const wchar_t* name,
                                                                              NmcString* defaultValue) const
{
    return m_pImpl->GetDefaultValueByStateVariableName(name, defaultValue);
}

// The three bounds are delivered as text; a caller that wants to compare numbers has to convert
// them, with the data type of the same variable as a guide.
NmcOpStatus::nmcStatus NmcServiceProperty::GetAllowedValueRangeByStateVariableName(const wchar_t* name,
                                                                                   NmcString* minimum,
                                                                                   NmcString* maximum,
                                                                                   NmcString* step) const
{
    return m_pImpl->GetAllowedValueRangeByStateVariableName(name, minimum, maximum, step);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetNumberOfAllowedValueByStateVariableName(const wchar_t* name,
                                                                                      unsigned int* count) const
{
    return m_pImpl->GetNumberOfAllowedValueByStateVariableName(name, count);
}

// This layer neither reads nor changes count and does not look at the size of the values array;
// both pointers reach the implementation as the caller gave them.
NmcOpStatus::nmcStatus NmcServiceProperty::GetAllowedValueByStateVariableName(const wchar_t* name, NmcString* values,
                                                                              unsigned int* count) const
{
    return m_pImpl->GetAllowedValueByStateVariableName(name, values, count);
}

NmcOpStatus::nmcStatus NmcServiceProperty::GetSpecVersion(unsigned int* major, unsigned int* minor) const
{
    return m_pImpl->GetSpecVersion(major, minor);
}
