/*
 * Turns the SAX events of a LastChange document into a tree of InstanceID records, each with its
 * state variables. StartElement decides by path and namespace whether an element is refused,
 * skipped or opened as the current m_instance or m_variable. EndElement adds the text, hands a
 * finished variable to the open instance and a finished instance to the target. SetTarget has to
 * come before the parse, because StartDocument refuses to run without a target.
 */
#include "control/NmcLastChangeParser.h"

#include <boost/make_shared.hpp>

#include "control/NmcControlLimits.h"
#include "foundation/NmcElementHolder.h"

const wchar_t* const kNmcLastChangeNamespace = L"urn:schemas-upnp-org:metadata-1-0/AVT_RCS";

namespace {

const wchar_t* const kAVTransportNamespace = L"urn:schemas-upnp-org:metadata-1-0/AVT/";
const wchar_t* const kRenderingControlNamespace = L"urn:schemas-upnp-org:metadata-1-0/RCS/";
const wchar_t* const kAcceptedNamespaces =
    L"urn:schemas-upnp-org:metadata-1-0/AVT/ or urn:schemas-upnp-org:metadata-1-0/RCS/";

// The comparison is exact, final slash included. A URI that is already the common one passes
// through unchanged and is accepted too.
std::wstring Normalise(const std::wstring& uri)
{
    if (uri == kAVTransportNamespace || uri == kRenderingControlNamespace)
        return kNmcLastChangeNamespace;
    return uri;
}

}  // namespace

NmcLastChangeBuilder::NmcLastChangeBuilder() {}

NmcLastChangeBuilder::~NmcLastChangeBuilder() {}

void NmcLastChangeBuilder::SetTarget(const boost::shared_ptr<EventElement>& target)
{
    m_target = target;
    if (m_target)
        m_target->Clear();
}

HRESULT NmcLastChangeBuilder::StartDocument()
{
    if (!m_target)
        return RefuseNullTarget(L"EventElement");
    return S_OK;
}

HRESULT NmcLastChangeBuilder::EndDocument()
{
    return S_OK;
}

HRESULT NmcLastChangeBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                           int localNameLength, const wchar_t* qName, int qNameLength,
                                           const NmcSAXAttributes* attributes, const NmcXMLElementStack& stack,
                                           int* skip)
{
    *skip = 0;
    std::wstring elementURI, elementLocalName, elementQName;
    m_xmlUtil.GetElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength, elementURI,
                              elementLocalName, elementQName);
    // This has to come before the namespace test and before MakeAttributeMap: the map is made with
    // this URI, and later queries look attributes up under the common namespace only.
    elementURI = Normalise(elementURI);
    const bool inNamespace = elementURI == kNmcLastChangeNamespace;
    if (m_xmlUtil.MatchPath(L"/Event", stack))
        return inNamespace ? S_OK : RefuseRootNamespace(elementURI, kAcceptedNamespaces);
    const bool instance = m_xmlUtil.MatchPath(L"/Event/InstanceID", stack) != 0;
    const bool variable = !instance && m_xmlUtil.MatchPath(L"/Event/InstanceID/*", stack) != 0;
    if (!inNamespace || (!instance && !variable)) {
        *skip = 1;
        return S_OK;
    }
    NmcXMLAttributeList list;
    m_xmlUtil.GetAttributes(attributes, list);
    boost::shared_ptr<NmcXMLAttributeMap> map;
    m_xmlUtil.MakeAttributeMap(map, elementURI, elementLocalName, list);
    if (instance) {
        if (!NmcBeginItem(m_target, kNmcLastChangeMaxInstances, m_instance))
            return RefuseBeyondLimit(L"InstanceID elements", kNmcLastChangeMaxInstances,
                                     kNmcLastChangeErrorTooManyEntries);
        m_instance->attributes.SetShared(map);
        return S_OK;
    }
    // The variable being opened is not yet in the count, since EndElement appends it. With a limit
    // of 3, the third start tag sees 2 and passes, and the fourth sees 3 and stops the parse.
    if (m_instance && m_instance->stateVariables.GetCount() >= kNmcLastChangeMaxVariables)
        return RefuseBeyondLimit(L"state variables in an instance", kNmcLastChangeMaxVariables,
                                 kNmcLastChangeErrorTooManyEntries);
    m_variable = boost::make_shared<NmcLastChangeVariableElement>();
    m_variable->attributes.SetShared(map);
    m_variable->name.Set(elementLocalName.c_str());
    return S_OK;
}

HRESULT NmcLastChangeBuilder::EndElement(const wchar_t* /*uri*/, int /*uriLength*/, const wchar_t* /*localName*/,
                                         int /*localNameLength*/, const wchar_t* /*qName*/, int /*qNameLength*/,
                                         const NmcXMLElementStack& stack, const wchar_t* text)
{
    // Inner end tags come first, so the instance already holds its variables when it is handed
    // over here.
    if (m_xmlUtil.MatchPath(L"/Event/InstanceID", stack)) {
        NmcAppendTo(m_target, m_instance);
    } else if (m_xmlUtil.MatchPath(L"/Event/InstanceID/*", stack)) {
        NmcSetIn(m_variable, &NmcLastChangeVariableElement::value, text);
        if (m_instance && m_variable)
            m_instance->stateVariables.AppendShared(m_variable);
        // Dropping the pointer leaves the instance as the variable's holder and keeps a later end
        // tag from appending the same record again.
        m_variable.reset();
    }
    return S_OK;
}

NmcLastChangeParser::NmcLastChangeParser() {}

NmcLastChangeParser::~NmcLastChangeParser() {}
