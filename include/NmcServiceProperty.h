#ifndef NMC_SERVICE_PROPERTY_H
#define NMC_SERVICE_PROPERTY_H

#include "NmcDeepPtr.h"
#include "NmcDeviceTypes.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcURL;
class NmcServicePropertyImpl;

// The read-only view of one service of a device: the service entry of the device
// description (type, ID and the SCPD, control and event URLs) and the service's own
// description (SCPD: specVersion, actions with their arguments, state variables).
//
// The device model keeps one stored property per service; the application gets
// copies of it. The first copy taken from a stored property fetches, parses and
// validates the SCPD on the calling thread, so that copy may block for the HTTP
// exchange (up to the HTTP message's connect and response timeouts) and the parse.
// Copies made at the same moment by several threads wait for that one fetch. The
// result, valid or not, stays with the stored property: every copy of it shares
// the same model and answers the same, and the SCPD is never fetched again.
//
// The service-entry getters work at once. Every SCPD getter checks its pointer
// arguments first (eERR_POINTER_IS_NULL), then answers eERR_INVALID_SD unless the
// SCPD was fetched with status 200, parsed and valid. Names compare exactly and
// case-sensitively; a lookup by name takes the first entry in document order.
class NMC_EXPORT NmcServiceProperty {
public:
    enum nmcDirection {
        eIN = 0,  // "in"
        eOUT = 1  // "out"
    };

    // The UPnP data types, in the order their texts are searched.
    enum nmcDataType {
        eUI1 = 0,
        eUI2,
        eUI4,
        eI1,
        eI2,
        eI4,
        eINT,
        eR4,
        eR8,
        eNUMBER,
        eFIXED_14_4,
        eFLOAT,
        eCHAR,
        eSTRING,
        eDATE,
        eDATETIME,
        eDATETIME_TZ,
        eTIME,
        eTIME_TZ,
        eBOOLEAN,
        eBIN_BASE64,
        eBIN_HEX,
        eURI,
        eUUID
    };

    NmcServiceProperty();
    // May fetch the source's SCPD (see above).
    NmcServiceProperty(const NmcServiceProperty& other);
    virtual ~NmcServiceProperty();
    // Assigning an object to itself changes and fetches nothing.
    NmcServiceProperty& operator=(const NmcServiceProperty& other);

    // The service entry; eERR_ELEMENT_DOES_NOT_EXIST when the description had none.
    NmcOpStatus::nmcStatus GetServiceType(nmcServiceType* type) const;
    NmcOpStatus::nmcStatus GetServiceId(nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetSCPDURL(NmcURL* url) const;
    NmcOpStatus::nmcStatus GetControlURL(NmcURL* url) const;
    NmcOpStatus::nmcStatus GetEventsubURL(NmcURL* url) const;

    // 0 when the SCPD has no actionList.
    NmcOpStatus::nmcStatus GetNumberOfAction(unsigned int* count) const;
    // eERR_INVALID_INDEX past the end.
    NmcOpStatus::nmcStatus GetActionNameByIndex(unsigned int index, NmcString* name) const;
    // eSUCCESS, or eERR_ACTION_NOT_FOUND.
    NmcOpStatus::nmcStatus IsActionAvailable(const wchar_t* actionName) const;
    // 0 when the action has no argumentList.
    NmcOpStatus::nmcStatus GetNumberOfArgumentByActionName(const wchar_t* actionName, unsigned int* count) const;
    // Writes name, direction, retval (true when a retval element was present) and
    // relatedStateVariable in that order; a failure keeps what was written before
    // it. A direction other than "in" or "out" gives eERR_UNDEFINED.
    NmcOpStatus::nmcStatus GetArgumentByActionNameAndIndex(const wchar_t* actionName, unsigned int index,
                                                           NmcString* name, nmcDirection* direction, bool* retval,
                                                           NmcString* relatedStateVariable) const;

    // 0 when the SCPD has no serviceStateTable.
    NmcOpStatus::nmcStatus GetNumberOfStateVariable(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetStateVariableNameByIndex(unsigned int index, NmcString* name) const;
    // true for "yes", false for "no"; a state variable without the attribute reads
    // "yes". eERR_UNDEFINED for any other text.
    NmcOpStatus::nmcStatus GetSendEventsByStateVariableName(const wchar_t* name, bool* sendEvents) const;
    // eERR_INVALID_DATATYPE for a text outside the UPnP data types.
    NmcOpStatus::nmcStatus GetDataTypeByStateVariableName(const wchar_t* name, nmcDataType* dataType) const;
    NmcOpStatus::nmcStatus GetDefaultValueByStateVariableName(const wchar_t* name, NmcString* defaultValue) const;
    // The texts as written, not read as numbers; step is emptied when the range
    // has none.
    NmcOpStatus::nmcStatus GetAllowedValueRangeByStateVariableName(const wchar_t* name, NmcString* minimum,
                                                                   NmcString* maximum, NmcString* step) const;
    NmcOpStatus::nmcStatus GetNumberOfAllowedValueByStateVariableName(const wchar_t* name, unsigned int* count) const;
    // values has room for *count strings; *count becomes the number written (the
    // smaller of the room and the number of allowed values), in document order.
    NmcOpStatus::nmcStatus GetAllowedValueByStateVariableName(const wchar_t* name, NmcString* values,
                                                              unsigned int* count) const;

    NmcOpStatus::nmcStatus GetSpecVersion(unsigned int* major, unsigned int* minor) const;

private:
    friend class NmcServicePropertyImpl;

    NmcDeepPtr<NmcServicePropertyImpl> m_pImpl;
};

#endif
