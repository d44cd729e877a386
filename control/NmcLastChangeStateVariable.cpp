/*
 * Forwards every parse and query to the implementation object behind m_pImpl and returns its
 * status unchanged.
 */
#include "NmcLastChangeStateVariable.h"

#include "control/NmcLastChangeStateVariableImpl.h"

// The special members are defaulted here, where the implementation header is included, so that
// m_pImpl is created, copied and destroyed with the complete type in view.
NmcLastChangeStateVariable::NmcLastChangeStateVariable() = default;
NmcLastChangeStateVariable::NmcLastChangeStateVariable(const NmcLastChangeStateVariable& other) = default;
NmcLastChangeStateVariable::~NmcLastChangeStateVariable() = default;
NmcLastChangeStateVariable& NmcLastChangeStateVariable::operator=(const NmcLastChangeStateVariable& other) = default;

NmcOpStatus::nmcStatus NmcLastChangeStateVariable::Parse(const wchar_t* text)
{
    return m_pImpl->Parse(text);
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariable::GetNumberOfInstanceID(unsigned int* count) const
{
    return m_pImpl->GetNumberOfInstanceID(count);
}

// The index is the position of the InstanceID element in the document, counted from 0, and not its
// val attribute.
NmcOpStatus::nmcStatus NmcLastChangeStateVariable::GetStateVariableByInstanceIDIndex(unsigned int index,
                                                                                     const wchar_t* name,
                                                                                     NmcString* value) const
{
    return m_pImpl->GetStateVariableByInstanceIDIndex(index, name, value);
}

// The instanceID is compared as text with the val attribute, so "0" does not find an instance
// whose val is "00".
NmcOpStatus::nmcStatus NmcLastChangeStateVariable::GetStateVariableByInstanceIDVal(const wchar_t* instanceID,
                                                                                   const wchar_t* name,
                                                                                   NmcString* value) const
{
    return m_pImpl->GetStateVariableByInstanceIDVal(instanceID, name, value);
}
