/*
 * Turns the XML description of a UPnP service into an SCPDElement model and checks it against the
 * rules for such descriptions. Load fetches the text and passes it to Build, which parses it and
 * then validates the result. During the parse, NmcSCPDBuilder creates a part when a container
 * element starts, fills it as the children end, and hands it to its parent when the container
 * itself ends. The parts under construction live in the builder's members, so the callbacks depend
 * on document order and on SetTarget having supplied a model first.
 */
#include "discovery/NmcSCPDLoader.h"

#include <boost/make_shared.hpp>
#include <cwchar>

#include "NmcHTTPMessage.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionFetch.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcServicePropertyImpl.h"

const wchar_t* const kNmcSCPDNamespace = L"urn:schemas-upnp-org:service-1-0";

namespace {

// The values double as indices into kPaths, and MatchPathTable's result is compared with them
// directly, so both lists must keep the same order. eACTION is 5, for instance, and kPaths[5] is
// /scpd/actionList/action. A new path needs an entry at the same position in each.
enum scpdPath {
    eSCPD,
    eSPEC_VERSION,
    eMAJOR,
    eMINOR,
    eACTION_LIST,
    eACTION,
    eACTION_NAME,
    eARGUMENT_LIST,
    eARGUMENT,
    eARGUMENT_NAME,
    eDIRECTION,
    eRETVAL,
    eRELATED_STATE_VARIABLE,
    eSTATE_TABLE,
    eSTATE_VARIABLE,
    eSTATE_VARIABLE_NAME,
    eDATA_TYPE,
    eDEFAULT_VALUE,
    eALLOWED_VALUE_LIST,
    eALLOWED_VALUE,
    eALLOWED_VALUE_RANGE,
    eMINIMUM,
    eMAXIMUM,
    eSTEP,
    ePATH_COUNT
};

// Every path is absolute: it selects an element only at exactly that depth.
const wchar_t* const kPaths[ePATH_COUNT] = {
    L"/scpd",
    L"/scpd/specVersion",
    L"/scpd/specVersion/major",
    L"/scpd/specVersion/minor",
    L"/scpd/actionList",
    L"/scpd/actionList/action",
    L"/scpd/actionList/action/name",
    L"/scpd/actionList/action/argumentList",
    L"/scpd/actionList/action/argumentList/argument",
    L"/scpd/actionList/action/argumentList/argument/name",
    L"/scpd/actionList/action/argumentList/argument/direction",
    L"/scpd/actionList/action/argumentList/argument/retval",
    L"/scpd/actionList/action/argumentList/argument/relatedStateVariable",
    L"/scpd/serviceStateTable",
    L"/scpd/serviceStateTable/stateVariable",
    L"/scpd/serviceStateTable/stateVariable/name",
    L"/scpd/serviceStateTable/stateVariable/dataType",
    L"/scpd/serviceStateTable/stateVariable/defaultValue",
    L"/scpd/serviceStateTable/stateVariable/allowedValueList",
    L"/scpd/serviceStateTable/stateVariable/allowedValueList/allowedValue",
    L"/scpd/serviceStateTable/stateVariable/allowedValueRange",
    L"/scpd/serviceStateTable/stateVariable/allowedValueRange/minimum",
    L"/scpd/serviceStateTable/stateVariable/allowedValueRange/maximum",
    L"/scpd/serviceStateTable/stateVariable/allowedValueRange/step",
};

// The text comes with a length and need not end in NUL. Lengths are compared first, so wmemcmp
// reads no further than the text goes, and a negative length is refused before the cast could make
// it huge.
bool NamesEqual(const wchar_t* text, int length, const wchar_t* expected)
{
    const size_t expectedLength = wcslen(expected);
    return length >= 0 && static_cast<size_t>(length) == expectedLength && wmemcmp(text, expected, expectedLength) == 0;
}

// The counts are tested before the texts, because NmcTextIs dereferences the last value and needs
// the field to be present. The direction must match exactly, so surrounding spaces make the
// argument invalid.
int ValidateArgument(const NmcArgumentElement& argument)
{
    if (!NmcIsOnce(argument.name.GetCount()) || !NmcIsOnce(argument.direction.GetCount()))
        return 0;
    if (!NmcTextIs(argument.direction, L"in") && !NmcTextIs(argument.direction, L"out"))
        return 0;
    return NmcIsAtMostOnce(argument.retval.GetCount()) && NmcIsOnce(argument.relatedStateVariable.GetCount()) ? 1 : 0;
}

int ValidateAction(const NmcActionElement& action)
{
    if (!NmcIsOnce(action.name.GetCount()) || !NmcIsAtMostOnce(action.argumentList.GetCount()))
        return 0;
    // An action without an argument list is valid, and so is one whose list is empty, since the
    // loop below then has nothing to reject.
    if (action.argumentList.GetCount() == 0)
        return 1;
    const NmcArgumentList& arguments = *action.argumentList.GetLast();
    for (unsigned int i = 0; i < arguments.GetCount(); ++i) {
        if (!ValidateArgument(*arguments.At(i)))
            return 0;
    }
    return 1;
}

// Takes the variable by non-const reference because it completes the model as well as checking it:
// a missing sendEvents is stored as yes, so later readers find a value there.
int ValidateStateVariable(NmcStateVariableElement& variable)
{
    if (variable.sendEvents.GetCount() == 0)
        variable.sendEvents.Set(L"yes");
    else if (!NmcTextIs(variable.sendEvents, L"yes") && !NmcTextIs(variable.sendEvents, L"no"))
        return 0;
    if (!NmcIsOnce(variable.name.GetCount()) || !NmcIsOnce(variable.dataType.GetCount()))
        return 0;
    if (NmcServicePropertyImpl::FindDataType(variable.dataType.GetLast()->c_str()) < 0)
        return 0;
    if (!NmcIsAtMostOnce(variable.defaultValue.GetCount()) || !NmcIsAtMostOnce(variable.allowedValueList.GetCount()) ||
        !NmcIsAtMostOnce(variable.allowedValueRange.GetCount()))
        return 0;
    // A list of allowed values and a range exclude each other; having neither is fine.
    if (variable.allowedValueList.GetCount() != 0 && variable.allowedValueRange.GetCount() != 0)
        return 0;
    if (variable.allowedValueRange.GetCount() == 0)
        return 1;
    const NmcAllowedValueRangeElement& range = *variable.allowedValueRange.GetLast();
    // A range needs both of its ends, while the step may be left out.
    return NmcIsOnce(range.minimum.GetCount()) && NmcIsOnce(range.maximum.GetCount()) &&
                   NmcIsAtMostOnce(range.step.GetCount())
               ? 1
               : 0;
}

}  // namespace

NmcSCPDBuilder::NmcSCPDBuilder() {}

NmcSCPDBuilder::~NmcSCPDBuilder() {}

void NmcSCPDBuilder::SetTarget(const boost::shared_ptr<SCPDElement>& target)
{
    m_target = target;
}

HRESULT NmcSCPDBuilder::StartDocument()
{
    if (!m_target)
        return RefuseNullTarget(L"SCPDElement");
    return S_OK;
}

// Nothing is checked here: the rules on the finished model are applied by Validate, after the
// parse.
HRESULT NmcSCPDBuilder::EndDocument()
{
    return S_OK;
}

// Creates the part for a container element and enforces the size limits. Leaf texts are not
// available yet, so those elements fall through to the default case and are stored by EndElement.
HRESULT NmcSCPDBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* /*localName*/,
                                     int /*localNameLength*/, const wchar_t* /*qName*/, int /*qNameLength*/,
                                     const NmcSAXAttributes* attributes, const NmcXMLElementStack& stack, int* skip)
{
    *skip = 0;
    const int path = m_xmlUtil.MatchPathTable(kPaths, ePATH_COUNT, stack);
    const bool inNamespace = NamesEqual(uri, uriLength, kNmcSCPDNamespace);
    // A wrong namespace on the root refuses the whole document, whereas deeper down a foreign or
    // unknown element is merely marked to be skipped, which lets vendor extensions pass.
    if (path == eSCPD && !inNamespace) {
        const std::wstring elementURI =
            uri != nullptr && uriLength > 0 ? std::wstring(uri, static_cast<size_t>(uriLength)) : std::wstring();
        return RefuseRootNamespace(elementURI, kNmcSCPDNamespace);
    }
    if (path < 0 || !inNamespace) {
        *skip = 1;
        return S_OK;
    }
    switch (path) {
    case eSPEC_VERSION:
        // Each occurrence gets a fresh object, so a repeated container does not mix its children
        // into the earlier one. The repetition shows up in the field's count instead: two
        // actionList elements give 2, which Validate rejects.
        m_specVersion = boost::make_shared<NmcSpecVersionElement>();
        break;
    case eACTION_LIST:
        m_actionList = boost::make_shared<NmcActionList>();
        break;
    case eACTION:
        if (!NmcBeginItem(m_actionList, kNmcSCPDMaxActions, m_action))
            return RefuseBeyondLimit(L"actions", kNmcSCPDMaxActions, kNmcSCPDErrorTooManyEntries);
        break;
    case eARGUMENT_LIST:
        m_argumentList = boost::make_shared<NmcArgumentList>();
        break;
    case eARGUMENT:
        // The limit applies to each action separately, because every argumentList element starts a
        // new list.
        if (!NmcBeginItem(m_argumentList, kNmcSCPDMaxArguments, m_argument))
            return RefuseBeyondLimit(L"arguments in an action", kNmcSCPDMaxArguments, kNmcSCPDErrorTooManyEntries);
        break;
    case eSTATE_TABLE:
        m_stateTable = boost::make_shared<NmcStateTable>();
        break;
    case eSTATE_VARIABLE:
        if (!NmcBeginItem(m_stateTable, kNmcSCPDMaxStateVariables, m_stateVariable))
            return RefuseBeyondLimit(L"state variables", kNmcSCPDMaxStateVariables, kNmcSCPDErrorTooManyEntries);
        // Has to follow NmcBeginItem, as it writes to m_stateVariable without a null test. The
        // attributes are passed only with the start of the element, so EndElement could not read
        // them.
        ReadSendEvents(attributes);
        break;
    case eALLOWED_VALUE_LIST:
        m_allowedValueList = boost::make_shared<NmcAllowedValueList>();
        break;
    case eALLOWED_VALUE:
        // A value is appended only when its element ends, so the count here covers the earlier
        // ones. With a limit of N, the start of value N + 1 finds N stored and is refused.
        if (m_allowedValueList && m_allowedValueList->GetCount() >= kNmcSCPDMaxAllowedValues)
            return RefuseBeyondLimit(L"allowed values in a state variable", kNmcSCPDMaxAllowedValues,
                                     kNmcSCPDErrorTooManyEntries);
        break;
    case eALLOWED_VALUE_RANGE:
        m_allowedValueRange = boost::make_shared<NmcAllowedValueRangeElement>();
        break;
    default:
        break;
    }
    return S_OK;
}

// UPnP's sendEvents is an attribute without namespace; a prefixed attribute of the
// same local name belongs to someone else and is not taken.
void NmcSCPDBuilder::ReadSendEvents(const NmcSAXAttributes* attributes)
{
    std::wstring text;
    // Without the attribute the field keeps a count of 0, which validation later replaces with
    // yes.
    if (m_xmlUtil.FindAttribute(attributes, L"", L"sendEvents", text))
        m_stateVariable->sendEvents.Set(text.c_str());
}

// Stores the text of leaf elements and passes finished containers upward. Children end before
// their parents, so a part is complete when attached: an argument joins m_argumentList, that list
// joins m_action, and the action then joins m_actionList. Namespaces are not tested again, which
// relies on StartElement having marked foreign elements to be skipped.
HRESULT NmcSCPDBuilder::EndElement(const wchar_t* /*uri*/, int /*uriLength*/, const wchar_t* /*localName*/,
                                   int /*localNameLength*/, const wchar_t* /*qName*/, int /*qNameLength*/,
                                   const NmcXMLElementStack& stack, const wchar_t* text)
{
    switch (m_xmlUtil.MatchPathTable(kPaths, ePATH_COUNT, stack)) {
    case eSPEC_VERSION:
        NmcAttachTo(m_target, &SCPDElement::specVersion, m_specVersion);
        break;
    case eMAJOR:
        NmcSetNumberIn(m_specVersion, &NmcSpecVersionElement::major, text);
        break;
    case eMINOR:
        NmcSetNumberIn(m_specVersion, &NmcSpecVersionElement::minor, text);
        break;
    case eACTION_LIST:
        NmcAttachTo(m_target, &SCPDElement::actionList, m_actionList);
        break;
    case eACTION:
        NmcAppendTo(m_actionList, m_action);
        break;
    case eACTION_NAME:
        NmcSetIn(m_action, &NmcActionElement::name, text);
        break;
    case eARGUMENT_LIST:
        NmcAttachTo(m_action, &NmcActionElement::argumentList, m_argumentList);
        break;
    case eARGUMENT:
        NmcAppendTo(m_argumentList, m_argument);
        break;
    case eARGUMENT_NAME:
        NmcSetIn(m_argument, &NmcArgumentElement::name, text);
        break;
    case eDIRECTION:
        NmcSetIn(m_argument, &NmcArgumentElement::direction, text);
        break;
    case eRETVAL:
        // The value 0 carries no meaning; Set is called to raise the count, which ValidateArgument
        // limits to one.
        if (m_argument)
            m_argument->retval.Set(0);
        break;
    case eRELATED_STATE_VARIABLE:
        NmcSetIn(m_argument, &NmcArgumentElement::relatedStateVariable, text);
        break;
    case eSTATE_TABLE:
        NmcAttachTo(m_target, &SCPDElement::serviceStateTable, m_stateTable);
        break;
    case eSTATE_VARIABLE:
        NmcAppendTo(m_stateTable, m_stateVariable);
        break;
    case eSTATE_VARIABLE_NAME:
        NmcSetIn(m_stateVariable, &NmcStateVariableElement::name, text);
        break;
    case eDATA_TYPE:
        NmcSetIn(m_stateVariable, &NmcStateVariableElement::dataType, text);
        break;
    case eDEFAULT_VALUE:
        NmcSetIn(m_stateVariable, &NmcStateVariableElement::defaultValue, text);
        break;
    case eALLOWED_VALUE_LIST:
        NmcAttachTo(m_stateVariable, &NmcStateVariableElement::allowedValueList, m_allowedValueList);
        break;
    case eALLOWED_VALUE:
        if (m_allowedValueList)
            m_allowedValueList->Append(text);
        break;
    case eALLOWED_VALUE_RANGE:
        NmcAttachTo(m_stateVariable, &NmcStateVariableElement::allowedValueRange, m_allowedValueRange);
        break;
    case eMINIMUM:
        NmcSetIn(m_allowedValueRange, &NmcAllowedValueRangeElement::minimum, text);
        break;
    case eMAXIMUM:
        NmcSetIn(m_allowedValueRange, &NmcAllowedValueRangeElement::maximum, text);
        break;
    case eSTEP:
        NmcSetIn(m_allowedValueRange, &NmcAllowedValueRangeElement::step, text);
        break;
    // Reached by the root element too, which has nothing to hand over because its children were
    // attached to m_target directly.
    default:
        break;
    }
    return S_OK;
}

NmcSCPDLoader::NmcSCPDLoader() {}

NmcSCPDLoader::~NmcSCPDLoader() {}

// Parts are attached to the target while parsing, so after a failure it may be partly filled; only
// eSUCCESS means a complete, validated model. A parse error is returned as it is, and a broken
// rule becomes eERR_SCPD_SYNTAX_ERROR.
NmcOpStatus::nmcStatus NmcSCPDLoader::Build(const char* body, const boost::shared_ptr<SCPDElement>& target)
{
    const NmcOpStatus::nmcStatus status = Parse(body, target);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return Validate(target) ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_SCPD_SYNTAX_ERROR;
}

// Stops at the first broken rule. Besides checking, it writes the default sendEvents into the
// target, so a model must pass through here before it is read.
int NmcSCPDLoader::Validate(const boost::shared_ptr<SCPDElement>& target)
{
    if (!target || !NmcIsValidSpecVersion(target->specVersion))
        return 0;

    if (!NmcIsAtMostOnce(target->actionList.GetCount()))
        return 0;
    if (target->actionList.GetCount() == 1) {
        const NmcActionList& actions = *target->actionList.GetLast();
        for (unsigned int i = 0; i < actions.GetCount(); ++i) {
            if (!ValidateAction(*actions.At(i)))
                return 0;
        }
    }

    // Unlike the action list, the state table must be present exactly once, though it may be
    // empty. The count is tested first because GetLast is dereferenced right after.
    if (!NmcIsOnce(target->serviceStateTable.GetCount()))
        return 0;
    const NmcStateTable& variables = *target->serviceStateTable.GetLast();
    for (unsigned int i = 0; i < variables.GetCount(); ++i) {
        if (!ValidateStateVariable(*variables.At(i)))
            return 0;
    }
    return 1;
}

// A failed fetch returns its own status and leaves the target untouched, so the caller can tell it
// from a document that arrived but was not valid.
NmcOpStatus::nmcStatus NmcSCPDLoader::Load(const NmcURL& url, NmcDeviceLocationType locationType,
                                           const boost::shared_ptr<SCPDElement>& target)
{
    NmcHTTPMessage message;
    std::string body;
    const NmcOpStatus::nmcStatus status = NmcDescriptionFetch::Get(message, url, locationType, body);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return Build(body.c_str(), target);
}
