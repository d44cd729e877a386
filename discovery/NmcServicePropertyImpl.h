#ifndef NMC_DISCOVERY_SERVICE_PROPERTY_IMPL_H
#define NMC_DISCOVERY_SERVICE_PROPERTY_IMPL_H

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <mutex>

#include "NmcDeviceTypes.h"
#include "NmcOpStatus.h"
#include "NmcServiceProperty.h"
#include "discovery/NmcSCPDElement.h"
#include "foundation/NmcElementHolder.h"

class NmcURL;

// The service entry of a device description, filled by the description parser.
// The root device replaces the three URLs by their resolved forms before the
// property is published.
struct NmcServiceElement {
    NmcElementField<nmcServiceType> serviceType;
    NmcElementField<nmcServiceId> serviceId;
    NmcElementField<NmcURL> SCPDURL;
    NmcElementField<NmcURL> controlURL;
    NmcElementField<NmcURL> eventSubURL;
};

// The SCPD side of one stored property, shared by every copy of it. The load runs
// once: concurrent first copies wait on the guard until it has finished, and all
// of them then see its one result.
struct NmcSCPDState {
    NmcSCPDState() : valid(0), loaded(false) {}

    std::once_flag loadOnce;
    // Empty until the load starts; set once, then only read.
    boost::shared_ptr<SCPDElement> model;
    // 1 only when the SCPD was fetched, parsed and validated.
    int valid;
    // Set last by the load (release): model and valid may be read once it is true.
    std::atomic<bool> loaded;
};

// The implementation of one NmcServiceProperty; no two objects share one, but
// copies share the service element and the SCPD state.
class NmcServicePropertyImpl {
public:
    NmcServicePropertyImpl();
    virtual ~NmcServicePropertyImpl();

    // A copy of source, whose SCPD is loaded first unless that was done already (it
    // may block; see NmcServiceProperty).
    NmcServicePropertyImpl(const NmcServicePropertyImpl& source);
    NmcServicePropertyImpl& operator=(const NmcServicePropertyImpl&) = delete;

    // The implementation behind an exported property (for the device model).
    static NmcServicePropertyImpl* Of(const NmcServiceProperty& property);

    // The service entry, which the description parser fills and the root device
    // resolves; copies share it.
    const boost::shared_ptr<NmcServiceElement>& GetServiceElement() const;
    // Given by the device description; the SCPD load uses it to route the fetch.
    void SetLocationType(NmcDeviceLocationType type);
    NmcDeviceLocationType GetLocationType() const;

    // The load attempt itself: installs a new empty model, then fetches, parses and
    // validates the SCPD into it. eSUCCESS at once when a model is held already;
    // eERR_ELEMENT_DOES_NOT_EXIST without an SCPDURL; otherwise the loader's status.
    // Const: it changes only the SCPD state that every copy shares.
    NmcOpStatus::nmcStatus LoadSCPD() const;
    // 1 when the SCPD was loaded and is valid.
    int IsSCPDValid() const;

    NmcOpStatus::nmcStatus GetServiceType(nmcServiceType* type) const;
    NmcOpStatus::nmcStatus GetServiceId(nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetSCPDURL(NmcURL* url) const;
    NmcOpStatus::nmcStatus GetControlURL(NmcURL* url) const;
    NmcOpStatus::nmcStatus GetEventsubURL(NmcURL* url) const;

    NmcOpStatus::nmcStatus GetNumberOfAction(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetActionNameByIndex(unsigned int index, NmcString* name) const;
    NmcOpStatus::nmcStatus IsActionAvailable(const wchar_t* actionName) const;
    NmcOpStatus::nmcStatus GetNumberOfArgumentByActionName(const wchar_t* actionName, unsigned int* count) const;
    NmcOpStatus::nmcStatus GetArgumentByActionNameAndIndex(const wchar_t* actionName, unsigned int index,
                                                           NmcString* name, NmcServiceProperty::nmcDirection* direction,
                                                           bool* retval, NmcString* relatedStateVariable) const;
    NmcOpStatus::nmcStatus GetNumberOfStateVariable(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetStateVariableNameByIndex(unsigned int index, NmcString* name) const;
    NmcOpStatus::nmcStatus GetSendEventsByStateVariableName(const wchar_t* name, bool* sendEvents) const;
    NmcOpStatus::nmcStatus GetDataTypeByStateVariableName(const wchar_t* name,
                                                          NmcServiceProperty::nmcDataType* dataType) const;
    NmcOpStatus::nmcStatus GetDefaultValueByStateVariableName(const wchar_t* name, NmcString* defaultValue) const;
    NmcOpStatus::nmcStatus GetAllowedValueRangeByStateVariableName(const wchar_t* name, NmcString* minimum,
                                                                   NmcString* maximum, NmcString* step) const;
    NmcOpStatus::nmcStatus GetNumberOfAllowedValueByStateVariableName(const wchar_t* name, unsigned int* count) const;
    NmcOpStatus::nmcStatus GetAllowedValueByStateVariableName(const wchar_t* name, NmcString* values,
                                                              unsigned int* count) const;
    NmcOpStatus::nmcStatus GetSpecVersion(unsigned int* major, unsigned int* minor) const;

    // The index of the first action, or state variable, whose name equals the text
    // (same length, case-sensitive), scanned in document order:
    // eERR_ACTION_NOT_FOUND or eERR_STATEVARIABLE_NOT_FOUND when there is none (or
    // no list), eERR_ELEMENT_DOES_NOT_EXIST when an entry without a name comes
    // first: the search ends there.
    static NmcOpStatus::nmcStatus FindActionIndex(const SCPDElement& model, const wchar_t* name, unsigned int* index);
    static NmcOpStatus::nmcStatus FindStateVariableIndex(const SCPDElement& model, const wchar_t* name,
                                                         unsigned int* index);
    // The table value of a dataType text (exact, case-sensitive), or -1.
    static int FindDataType(const wchar_t* text);
    // The dataType text of a table value; the empty text outside the table.
    static const wchar_t* GetDataTypeText(int type);

private:
    // The model when it was loaded and is valid, else null.
    const SCPDElement* ValidModel() const;

    boost::shared_ptr<NmcServiceElement> m_serviceElement;
    boost::shared_ptr<NmcSCPDState> m_scpd;
    NmcDeviceLocationType m_locationType;
};

#endif
