/*
 * Keeps one parsed LastChange document, which Parse fills and the const query methods read.
 */
#ifndef NMC_CONTROL_LAST_CHANGE_STATE_VARIABLE_IMPL_H
#define NMC_CONTROL_LAST_CHANGE_STATE_VARIABLE_IMPL_H

#include <boost/shared_ptr.hpp>

#include "NmcLastChangeStateVariable.h"
#include "control/NmcLastChangeParser.h"

// The parsed document of an NmcLastChangeStateVariable, shared by its copies.
class NmcLastChangeStateVariableImpl {
public:
    NmcLastChangeStateVariableImpl();
    virtual ~NmcLastChangeStateVariableImpl();

    // Shares the other's document.
    NmcLastChangeStateVariableImpl(const NmcLastChangeStateVariableImpl& other) = default;
    // Without assignment, an existing object cannot be switched to another's document; sharing is
    // settled at construction.
    NmcLastChangeStateVariableImpl& operator=(const NmcLastChangeStateVariableImpl&) = delete;

    NmcOpStatus::nmcStatus Parse(const wchar_t* text);
    NmcOpStatus::nmcStatus GetNumberOfInstanceID(unsigned int* count) const;
    // The value is written only on success, so a caller's default survives a failed query.
    NmcOpStatus::nmcStatus GetStateVariableByInstanceIDIndex(unsigned int index, const wchar_t* name,
                                                             NmcString* value) const;
    NmcOpStatus::nmcStatus GetStateVariableByInstanceIDVal(const wchar_t* instanceID, const wchar_t* name,
                                                           NmcString* value) const;

private:
    // Set by the constructor; a copy takes the pointer and not the tree.
    boost::shared_ptr<EventElement> m_event;
};

#endif
