/*
 * Answers questions about one UPnP service from two shared structures: the service entry of the
 * device description and the model of the service's SCPD. Copying an object is what triggers the
 * SCPD load, once for all objects that share the state. Each getter that needs the SCPD starts
 * from ValidModel, which gives null until that load has ended well, and then answers
 * eERR_INVALID_SD. By-name getters check their pointers, then hand a lambda down to ReadIn, which
 * finds the entry and calls the lambda on it. The service type, the service ID and the URLs come
 * from the service entry and need no load.
 */
#include "discovery/NmcServicePropertyImpl.h"

#include <boost/make_shared.hpp>
#include <cwchar>

#include "NmcURL.h"
#include "discovery/NmcSCPDLoader.h"
#include "foundation/NmcElementHolder.h"

namespace {

// The UPnP data type texts in the order of NmcServiceProperty::nmcDataType.
const wchar_t* const kDataTypeTexts[] = {
    L"ui1",         L"ui2",    L"ui4",        L"i1",      L"i2",         L"i4",      L"int",  L"r4",
    L"r8",          L"number", L"fixed.14.4", L"float",   L"char",       L"string",  L"date", L"dateTime",
    L"dateTime.tz", L"time",   L"time.tz",    L"boolean", L"bin.base64", L"bin.hex", L"uri",  L"uuid",
};
// Taken from the array itself, so the search and the range check below follow the table when it
// grows.
const int kDataTypeCount = static_cast<int>(sizeof(kDataTypeTexts) / sizeof(kDataTypeTexts[0]));
// The position in the table is the enum value, so eUUID, at 23, closes a table of 24 texts. Only
// the count is checked here: two texts in swapped places would still compile and give wrong types.
static_assert(kDataTypeCount == NmcServiceProperty::eUUID + 1, "one text per data type");

// Copies the value that GetLast gives. On either error *out keeps what the caller had in it.
template <typename T>
NmcOpStatus::nmcStatus CopyField(const NmcElementField<T>& field, T* out)
{
    // Tested ahead of the field, so a null pointer is reported even when the element is absent
    // too.
    if (out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (field.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    *out = *field.GetLast();
    return NmcOpStatus::eSUCCESS;
}

// The name of entry index of a list of named records: eERR_INVALID_INDEX when the
// list is absent or too short, eERR_ELEMENT_DOES_NOT_EXIST when the entry has no
// name.
template <typename T>
NmcOpStatus::nmcStatus NameByIndex(const NmcElementField<NmcElementList<T> >& list, unsigned int index, NmcString* name)
{
    // The count comes first because GetLast is dereferenced right after it. With 3 entries,
    // indexes 0 to 2 pass and 3 is refused.
    if (list.GetCount() == 0 || index >= list.GetLast()->GetCount())
        return NmcOpStatus::eERR_INVALID_INDEX;
    return NmcCopyText(list.GetLast()->At(index)->name, name);
}

// A linear search where the first match wins. The caller supplies notFound, so one body can report
// a missing action and a missing state variable differently. *index is written only on success.
template <typename T>
NmcOpStatus::nmcStatus FindByName(const NmcElementField<NmcElementList<T> >& list, const wchar_t* name,
                                  NmcOpStatus::nmcStatus notFound, unsigned int* index)
{
    if (list.GetCount() == 0)
        return notFound;
    const NmcElementList<T>& items = *list.GetLast();
    for (unsigned int i = 0; i < items.GetCount(); ++i) {
        const T& item = *items.At(i);
        // With the names "Play", none, "Stop", a search for "Play" gives 0, but a search for
        // "Stop" ends here at entry 1 with the error.
        if (item.name.GetCount() == 0)
            return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
        if (NmcTextIs(item.name, name)) {
            *index = i;
            return NmcOpStatus::eSUCCESS;
        }
    }
    return notFound;
}

// An absent list counts as 0, so a caller that has tested index < CountOf(list) may dereference
// GetLast() without another check.
template <typename T>
unsigned int CountOf(const NmcElementField<NmcElementList<T> >& list)
{
    return list.GetCount() == 0 ? 0 : list.GetLast()->GetCount();
}

// The checks and answers shared by the getters of one of the model's lists.
template <typename T>
NmcOpStatus::nmcStatus CountIn(const SCPDElement* model, NmcElementField<NmcElementList<T> > SCPDElement::*list,
                               unsigned int* count)
{
    // The null pointer takes precedence over an invalid model. Past both checks, an absent list is
    // a success with 0.
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (model == nullptr)
        return NmcOpStatus::eERR_INVALID_SD;
    *count = CountOf(model->*list);
    return NmcOpStatus::eSUCCESS;
}

// The pointer to member selects the list and also fixes T, so this one body serves actions and
// state variables although their element types differ.
template <typename T>
NmcOpStatus::nmcStatus NameIn(const SCPDElement* model, NmcElementField<NmcElementList<T> > SCPDElement::*list,
                              unsigned int index, NmcString* name)
{
    // The order of errors is the same as in CountIn: null pointer, then invalid model, then
    // whatever the list itself gives.
    if (name == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (model == nullptr)
        return NmcOpStatus::eERR_INVALID_SD;
    return NameByIndex(model->*list, index, name);
}

// A getter's answer from the entry that the lookup findIndex finds in the model's
// list: read's status, or the lookup's when there is no such entry, or
// eERR_INVALID_SD without a valid model.
template <typename T, typename Read>
NmcOpStatus::nmcStatus ReadIn(const SCPDElement* model, NmcElementField<NmcElementList<T> > SCPDElement::*list,
                              NmcOpStatus::nmcStatus (*findIndex)(const SCPDElement&, const wchar_t*, unsigned int*),
                              const wchar_t* name, const Read& read)
{
    // Must come before the lookup, which takes the model by reference.
    if (model == nullptr)
        return NmcOpStatus::eERR_INVALID_SD;
    unsigned int index = 0;
    // Success here proves that the list exists and that index lies within it, which is why the
    // read below needs no checks. This holds only if findIndex searches the same list that the
    // list argument names.
    const NmcOpStatus::nmcStatus status = findIndex(*model, name, &index);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return read(*(model->*list).GetLast()->At(index));
}

// Pairs actionList with its own lookup. A mismatched pair would use a position found in one list
// to index the other.
template <typename Read>
NmcOpStatus::nmcStatus ReadAction(const SCPDElement* model, const wchar_t* name, const Read& read)
{
    return ReadIn(model, &SCPDElement::actionList, &NmcServicePropertyImpl::FindActionIndex, name, read);
}

// The same pairing for the state variables; read receives the variable found and its status
// becomes the getter's.
template <typename Read>
NmcOpStatus::nmcStatus ReadStateVariable(const SCPDElement* model, const wchar_t* name, const Read& read)
{
    return ReadIn(model, &SCPDElement::serviceStateTable, &NmcServicePropertyImpl::FindStateVariableIndex, name, read);
}

// The state variable's allowedValueList for read; eERR_ELEMENT_DOES_NOT_EXIST when
// the variable has none.
template <typename Read>
NmcOpStatus::nmcStatus ReadAllowedValues(const SCPDElement* model, const wchar_t* name, const Read& read)
{
    // Capturing read by reference is enough, since the lambda runs before ReadStateVariable
    // returns and is not kept.
    return ReadStateVariable(model, name, [&read](const NmcStateVariableElement& variable) -> NmcOpStatus::nmcStatus {
        if (variable.allowedValueList.GetCount() == 0)
            return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
        return read(*variable.allowedValueList.GetLast());
    });
}

}  // namespace

// Starts with an empty service entry and an SCPD state that has not been loaded. Nothing is
// fetched here, so the SCPD getters of a new object answer eERR_INVALID_SD until a copy of it has
// been made.
NmcServicePropertyImpl::NmcServicePropertyImpl()
    : m_serviceElement(boost::make_shared<NmcServiceElement>()),
      m_scpd(boost::make_shared<NmcSCPDState>()),
      m_locationType(eLOCATION_LOCAL)
{
}

NmcServicePropertyImpl::~NmcServicePropertyImpl() {}

// The pointer is borrowed: the property's m_pImpl keeps ownership and the caller must not delete
// it.
NmcServicePropertyImpl* NmcServicePropertyImpl::Of(const NmcServiceProperty& property)
{
    return property.m_pImpl.get();
}

// Changes made through this pointer reach every copy. SCPDURL has to be in its final form before
// the first copy is made, because the load reads it once.
const boost::shared_ptr<NmcServiceElement>& NmcServicePropertyImpl::GetServiceElement() const
{
    return m_serviceElement;
}

// Unlike the two shared structures, this value belongs to the single object. The load uses the
// value of the object being copied, so a change after the first copy no longer affects the fetch.
void NmcServicePropertyImpl::SetLocationType(NmcDeviceLocationType type)
{
    m_locationType = type;
}

NmcDeviceLocationType NmcServicePropertyImpl::GetLocationType() const
{
    return m_locationType;
}

// The copy takes the shared pointers and not their contents, so the load below serves source, this
// copy and all others alike.
NmcServicePropertyImpl::NmcServicePropertyImpl(const NmcServicePropertyImpl& source)
    : m_serviceElement(source.m_serviceElement), m_scpd(source.m_scpd), m_locationType(source.m_locationType)
{
    // Only the status of the first attempt counts; the copy learns it from the
    // shared state, and the cause is not kept.
    NmcSCPDState& state = *m_scpd;
    // Nothing that the load calls may copy this same property, as a nested call_once on one flag
    // can deadlock. Later copies skip the lambda and cost only the pointer copies.
    std::call_once(state.loadOnce, [&source, &state]() {
        state.valid = source.LoadSCPD() == NmcOpStatus::eSUCCESS ? 1 : 0;
        // Pairs with the acquire in ValidModel. Getters do not go through call_once, so this store
        // is what makes model and valid visible to a thread that reads the source object; stored
        // earlier, it could expose a valid that is not yet written.
        state.loaded.store(true, std::memory_order_release);
    });
}

// Sets neither valid nor loaded; the copy constructor turns the returned status into those. A
// direct call alone therefore does not open the model to the getters.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::LoadSCPD() const
{
    if (m_scpd->model)
        return NmcOpStatus::eSUCCESS;
    // The model is installed before the fetch, so a failed attempt leaves one too
    // and is never repeated.
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    // The state and the loader share one object, so content parsed before a failure may remain in
    // it. The valid flag, not the presence of a model, keeps that content from the getters.
    m_scpd->model = model;
    // Nothing is fetched in this case, and the service ends up with an empty model that counts as
    // invalid.
    if (m_serviceElement->SCPDURL.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    NmcSCPDLoader loader;
    return loader.Load(*m_serviceElement->SCPDURL.GetLast(), m_locationType, model);
}

// Gives 0 both while no load has finished and after a failed one; the two cases look the same
// here.
int NmcServicePropertyImpl::IsSCPDValid() const
{
    return ValidModel() != nullptr ? 1 : 0;
}

// The gate in front of every SCPD getter. The raw pointer needs no lock, since the model is not
// replaced once loaded and this object's m_scpd keeps it alive.
const SCPDElement* NmcServicePropertyImpl::ValidModel() const
{
    // The order matters: valid is a plain int that the loading thread may still be writing, and
    // the short circuit avoids reading it until loaded is true.
    if (!m_scpd->loaded.load(std::memory_order_acquire) || m_scpd->valid == 0)
        return nullptr;
    return m_scpd->model.get();
}

// This getter and the next four read the service entry, so they keep answering when the SCPD could
// not be loaded.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetServiceType(nmcServiceType* type) const
{
    return CopyField(m_serviceElement->serviceType, type);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetServiceId(nmcServiceId* id) const
{
    return CopyField(m_serviceElement->serviceId, id);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetSCPDURL(NmcURL* url) const
{
    return CopyField(m_serviceElement->SCPDURL, url);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetControlURL(NmcURL* url) const
{
    return CopyField(m_serviceElement->controlURL, url);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetEventsubURL(NmcURL* url) const
{
    return CopyField(m_serviceElement->eventSubURL, url);
}

// A valid SCPD without an actionList gives eSUCCESS and 0.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetNumberOfAction(unsigned int* count) const
{
    return CountIn(ValidModel(), &SCPDElement::actionList, count);
}

// Takes positions 0 to GetNumberOfAction minus 1, in the order that FindActionIndex scans.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetActionNameByIndex(unsigned int index, NmcString* name) const
{
    return NameIn(ValidModel(), &SCPDElement::actionList, index, name);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::IsActionAvailable(const wchar_t* actionName) const
{
    if (actionName == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The lookup's status is the whole answer: the lambda runs only when the action was found and
    // merely adds eSUCCESS.
    return ReadAction(ValidModel(), actionName, [](const NmcActionElement&) { return NmcOpStatus::eSUCCESS; });
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetNumberOfArgumentByActionName(const wchar_t* actionName,
                                                                               unsigned int* count) const
{
    // The name is checked here because ReadIn passes it to the lookup without a test.
    if (actionName == nullptr || count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadAction(ValidModel(), actionName, [count](const NmcActionElement& action) {
        *count = CountOf(action.argumentList);
        return NmcOpStatus::eSUCCESS;
    });
}

// The outputs are written one after another, so they count only on eSUCCESS: a direction of
// "inout" gives eERR_UNDEFINED with name already replaced and the other three untouched. The
// retval element is a mere marker, whose presence means true whatever text it holds.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetArgumentByActionNameAndIndex(
    const wchar_t* actionName, unsigned int index, NmcString* name, NmcServiceProperty::nmcDirection* direction,
    bool* retval, NmcString* relatedStateVariable) const
{
    if (actionName == nullptr || name == nullptr || direction == nullptr || retval == nullptr ||
        relatedStateVariable == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadAction(ValidModel(), actionName, [&](const NmcActionElement& action) {
        // The bound depends on the action, so it can be tested only after the lookup. An action
        // without an argumentList refuses every index.
        if (index >= CountOf(action.argumentList))
            return NmcOpStatus::eERR_INVALID_INDEX;
        const NmcArgumentElement& argument = *action.argumentList.GetLast()->At(index);
        const NmcOpStatus::nmcStatus status = NmcCopyText(argument.name, name);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        // Keeps a missing direction apart from an unknown one, which gets eERR_UNDEFINED below.
        if (argument.direction.GetCount() == 0)
            return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
        if (NmcTextIs(argument.direction, L"in"))
            *direction = NmcServiceProperty::eIN;
        else if (NmcTextIs(argument.direction, L"out"))
            *direction = NmcServiceProperty::eOUT;
        else
            return NmcOpStatus::eERR_UNDEFINED;
        *retval = argument.retval.GetCount() != 0;
        return NmcCopyText(argument.relatedStateVariable, relatedStateVariable);
    });
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetNumberOfStateVariable(unsigned int* count) const
{
    return CountIn(ValidModel(), &SCPDElement::serviceStateTable, count);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetStateVariableNameByIndex(unsigned int index, NmcString* name) const
{
    return NameIn(ValidModel(), &SCPDElement::serviceStateTable, index, name);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetSendEventsByStateVariableName(const wchar_t* name,
                                                                                bool* sendEvents) const
{
    if (name == nullptr || sendEvents == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadStateVariable(ValidModel(), name, [sendEvents](const NmcStateVariableElement& variable) {
        // An absent attribute is reported and not replaced by a default. It has its own error code
        // because sendEvents is an attribute, not an element.
        if (variable.sendEvents.GetCount() == 0)
            return NmcOpStatus::eERR_ATTRIBUTE_DOES_NOT_EXIST;
        if (NmcTextIs(variable.sendEvents, L"yes"))
            *sendEvents = true;
        else if (NmcTextIs(variable.sendEvents, L"no"))
            *sendEvents = false;
        else
            return NmcOpStatus::eERR_UNDEFINED;
        return NmcOpStatus::eSUCCESS;
    });
}

// Being static, it can be passed to ReadIn as a plain function pointer; its signature must stay
// equal to that of FindStateVariableIndex.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::FindActionIndex(const SCPDElement& model, const wchar_t* name,
                                                               unsigned int* index)
{
    return FindByName(model.actionList, name, NmcOpStatus::eERR_ACTION_NOT_FOUND, index);
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::FindStateVariableIndex(const SCPDElement& model, const wchar_t* name,
                                                                      unsigned int* index)
{
    return FindByName(model.serviceStateTable, name, NmcOpStatus::eERR_STATEVARIABLE_NOT_FOUND, index);
}

// The text must not be null, as wcscmp reads it. "ui1" gives 0, "string" 13 and "uuid" 23, while
// "String" gives -1.
int NmcServicePropertyImpl::FindDataType(const wchar_t* text)
{
    for (int i = 0; i < kDataTypeCount; ++i) {
        if (wcscmp(kDataTypeTexts[i], text) == 0)
            return i;
    }
    return -1;
}

// The reverse of FindDataType, whose -1 may be passed straight in and gives the empty text. The
// result is a literal that the caller must not free.
const wchar_t* NmcServicePropertyImpl::GetDataTypeText(int type)
{
    return type >= 0 && type < kDataTypeCount ? kDataTypeTexts[type] : L"";
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetDataTypeByStateVariableName(
    const wchar_t* name, NmcServiceProperty::nmcDataType* dataType) const
{
    if (name == nullptr || dataType == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadStateVariable(ValidModel(), name, [dataType](const NmcStateVariableElement& variable) {
        if (variable.dataType.GetCount() == 0)
            return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
        const int type = FindDataType(variable.dataType.GetLast()->c_str());
        // Has to precede the cast, since -1 is no data type; *dataType then stays as it was.
        if (type < 0)
            return NmcOpStatus::eERR_INVALID_DATATYPE;
        *dataType = static_cast<NmcServiceProperty::nmcDataType>(type);
        return NmcOpStatus::eSUCCESS;
    });
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetDefaultValueByStateVariableName(const wchar_t* name,
                                                                                  NmcString* defaultValue) const
{
    if (name == nullptr || defaultValue == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadStateVariable(ValidModel(), name, [defaultValue](const NmcStateVariableElement& variable) {
        return NmcCopyText(variable.defaultValue, defaultValue);
    });
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetAllowedValueRangeByStateVariableName(const wchar_t* name,
                                                                                       NmcString* minimum,
                                                                                       NmcString* maximum,
                                                                                       NmcString* step) const
{
    if (name == nullptr || minimum == nullptr || maximum == nullptr || step == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadStateVariable(ValidModel(), name, [&](const NmcStateVariableElement& variable) {
        if (variable.allowedValueRange.GetCount() == 0)
            return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
        const NmcAllowedValueRangeElement& range = *variable.allowedValueRange.GetLast();
        // The || stops at the first missing bound: without a minimum nothing is written, without a
        // maximum the minimum already is. A half range thus gets eERR_UNDEFINED, unlike no range
        // at all.
        if (NmcCopyText(range.minimum, minimum) != NmcOpStatus::eSUCCESS ||
            NmcCopyText(range.maximum, maximum) != NmcOpStatus::eSUCCESS)
            return NmcOpStatus::eERR_UNDEFINED;
        // The step is optional. A range of 0 to 100 without one succeeds with "0", "100" and an
        // empty text, which also clears what the caller's string held before.
        if (NmcCopyText(range.step, step) != NmcOpStatus::eSUCCESS)
            step->erase();
        return NmcOpStatus::eSUCCESS;
    });
}

// A variable without an allowedValueList gives an error here, not a count of 0 as an absent
// actionList does.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetNumberOfAllowedValueByStateVariableName(const wchar_t* name,
                                                                                          unsigned int* count) const
{
    if (name == nullptr || count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadAllowedValues(ValidModel(), name, [count](const NmcAllowedValueList& list) {
        *count = list.GetCount();
        return NmcOpStatus::eSUCCESS;
    });
}

// On entry *count is the number of strings that values can hold, on return the number written.
// With 3 allowed values, a *count of 10 becomes 3, and a *count of 2 stays 2 and leaves out the
// third without an error.
NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetAllowedValueByStateVariableName(const wchar_t* name,
                                                                                  NmcString* values,
                                                                                  unsigned int* count) const
{
    if (name == nullptr || values == nullptr || count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return ReadAllowedValues(ValidModel(), name, [values, count](const NmcAllowedValueList& list) {
        // Taking the smaller number keeps the loop inside both the list and the caller's array.
        if (list.GetCount() < *count)
            *count = list.GetCount();
        for (unsigned int i = 0; i < *count; ++i)
            values[i].assign(list.At(i)->c_str());
        return NmcOpStatus::eSUCCESS;
    });
}

NmcOpStatus::nmcStatus NmcServicePropertyImpl::GetSpecVersion(unsigned int* major, unsigned int* minor) const
{
    if (major == nullptr || minor == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The helpers above handle lists only, so this getter tests the model itself.
    const SCPDElement* model = ValidModel();
    if (model == nullptr)
        return NmcOpStatus::eERR_INVALID_SD;
    return NmcGetSpecVersion(model->specVersion, major, minor);
}
