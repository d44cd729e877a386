#include "NmcLastChangeStateVariable.h"

#include "control/NmcLastChangeStateVariableImpl.h"

NmcLastChangeStateVariable::NmcLastChangeStateVariable() : m_pImpl(new NmcLastChangeStateVariableImpl()) {}

NmcLastChangeStateVariable::NmcLastChangeStateVariable(const NmcLastChangeStateVariable& other)
    : m_pImpl(new NmcLastChangeStateVariableImpl())
{
    m_pImpl->Share(*other.m_pImpl);
}

NmcLastChangeStateVariable::~NmcLastChangeStateVariable()
{
    delete m_pImpl;
}

NmcLastChangeStateVariable& NmcLastChangeStateVariable::operator=(const NmcLastChangeStateVariable& other)
{
    if (&other == this)
        return *this;
    NmcLastChangeStateVariableImpl* impl = new NmcLastChangeStateVariableImpl();
    impl->Share(*other.m_pImpl);
    delete m_pImpl;
    m_pImpl = impl;
    return *this;
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariable::Parse(const wchar_t* text)
{
    return m_pImpl->Parse(text);
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariable::GetNumberOfInstanceID(unsigned int* count) const
{
    return m_pImpl->GetNumberOfInstanceID(count);
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariable::GetStateVariableByInstanceIDIndex(unsigned int index,
                                                                                     const wchar_t* name,
                                                                                     NmcString* value) const
{
    return m_pImpl->GetStateVariableByInstanceIDIndex(index, name, value);
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariable::GetStateVariableByInstanceIDVal(const wchar_t* instanceID,
                                                                                   const wchar_t* name,
                                                                                   NmcString* value) const
{
    return m_pImpl->GetStateVariableByInstanceIDVal(instanceID, name, value);
}
