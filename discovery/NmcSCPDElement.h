#ifndef NMC_DISCOVERY_SCPD_ELEMENT_H
#define NMC_DISCOVERY_SCPD_ELEMENT_H

#include <string>

#include "discovery/NmcSpecVersionElement.h"
#include "foundation/NmcElementHolder.h"

// The model of a service description (SCPD). Every field counts how often its
// element occurred (0 = absent); texts are kept as the parse delivered them,
// untrimmed. Lists keep document order. Once the model has been loaded it is only
// read.

struct NmcArgumentElement {
    NmcElementField<std::wstring> name;
    // "in" or "out" once validated.
    NmcElementField<std::wstring> direction;
    // Always 0: only the count matters, and it records an (empty) retval element.
    NmcElementField<int> retval;
    NmcElementField<std::wstring> relatedStateVariable;
};

typedef NmcElementList<NmcArgumentElement> NmcArgumentList;

struct NmcActionElement {
    NmcElementField<std::wstring> name;
    NmcElementField<NmcArgumentList> argumentList;
};

typedef NmcElementList<NmcActionElement> NmcActionList;

struct NmcStateVariableElement {
    // From the attribute; "yes" or "no" once validated, which fills in "yes" when
    // the attribute was absent.
    NmcElementField<std::wstring> sendEvents;
    NmcElementField<std::wstring> name;
    NmcElementField<std::wstring> dataType;
    NmcElementField<std::wstring> defaultValue;
    NmcElementField<NmcAllowedValueList> allowedValueList;
    NmcElementField<NmcAllowedValueRangeElement> allowedValueRange;
};

typedef NmcElementList<NmcStateVariableElement> NmcStateTable;

// Exact comparison of a present text field with a NUL-terminated text.
inline bool NmcTextIs(const NmcElementField<std::wstring>& field, const wchar_t* text)
{
    return field.GetLast()->compare(text) == 0;
}

struct SCPDElement {
    NmcElementField<NmcSpecVersionElement> specVersion;
    NmcElementField<NmcActionList> actionList;
    NmcElementField<NmcStateTable> serviceStateTable;
};

#endif
