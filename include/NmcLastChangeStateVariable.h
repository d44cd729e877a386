#ifndef NMC_LAST_CHANGE_STATE_VARIABLE_H
#define NMC_LAST_CHANGE_STATE_VARIABLE_H

#include "NmcDeepPtr.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcLastChangeStateVariableImpl;

// The value of an AVTransport or RenderingControl LastChange variable, as an event
// callback receives it: an Event document with one InstanceID element per service
// instance and, inside each, one element per changed state variable, usually with
// its value in a val attribute.
//
// Names of the queries: "Volume@val" is the val attribute of the Volume element,
// "TransportState" that element's text, "@val" an attribute of the InstanceID
// element itself; names with a prefix find nothing. When several elements of the
// name are present the last one answers.
//
// Copies share the parsed document: a later Parse through any of them is seen by
// all. Nothing is synchronised; no sharer may be read while one of them parses.
class NMC_EXPORT NmcLastChangeStateVariable {
public:
    // No instances.
    NmcLastChangeStateVariable();
    NmcLastChangeStateVariable(const NmcLastChangeStateVariable& other);
    virtual ~NmcLastChangeStateVariable();
    NmcLastChangeStateVariable& operator=(const NmcLastChangeStateVariable& other);

    // Replaces the content by the document's: eSUCCESS, eERR_XML_SYNTAX_ERROR (the
    // instances read before the failure stay), eERR_POINTER_IS_NULL.
    NmcOpStatus::nmcStatus Parse(const wchar_t* text);
    NmcOpStatus::nmcStatus GetNumberOfInstanceID(unsigned int* count) const;
    // The instance at index in document order: eERR_INVALID_INDEX past the end,
    // eERR_LASTCHANGE_PROPERTY_NOT_FOUND (value untouched) when it lacks the name.
    NmcOpStatus::nmcStatus GetStateVariableByInstanceIDIndex(unsigned int index, const wchar_t* name,
                                                             NmcString* value) const;
    // The first instance whose val attribute equals the instance ID exactly.
    NmcOpStatus::nmcStatus GetStateVariableByInstanceIDVal(const wchar_t* instanceID, const wchar_t* name,
                                                           NmcString* value) const;

private:
    NmcDeepPtr<NmcLastChangeStateVariableImpl> m_pImpl;
};

#endif
