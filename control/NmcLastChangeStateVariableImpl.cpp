/*
 * Answers queries on a parsed LastChange document by element name, attribute name or both. A query
 * name is split into its two sides, and an attribute is then looked up under a key of the form
 * namespace:element:attribute, in the common namespace the parser stores. The lookup by val only
 * finds the position of the instance and leaves the rest to the lookup by index.
 */
#include "control/NmcLastChangeStateVariableImpl.h"

#include <boost/make_shared.hpp>
#include <string>

namespace {

// A query name: [element prefix ":"] element ["@" [attribute prefix ":"] attribute],
// split at the first "@" and then at the first ":" of each part.
struct QueryName {
    // A prefix is only noted, not kept, because its mere presence makes the query fail.
    bool elementPrefix;
    std::wstring element;
    bool attributePrefix;
    std::wstring attribute;
};

// The local part of one side of the name; whether it had a prefix.
std::wstring LocalPart(const std::wstring& part, bool& prefixed)
{
    // Only the first colon splits, so "a:b:c" gives "b:c" with prefixed set.
    const size_t colon = part.find(L':');
    prefixed = colon != std::wstring::npos;
    return prefixed ? part.substr(colon + 1) : part;
}

// "Volume@channel" gives the element "Volume" and the attribute "channel", and "@val" gives an
// empty element. "Volume" and "Volume@" come out alike, with an empty attribute.
QueryName Split(const std::wstring& name)
{
    QueryName query;
    const size_t at = name.find(L'@');
    query.element = LocalPart(name.substr(0, at), query.elementPrefix);
    query.attributePrefix = false;
    if (at != std::wstring::npos)
        query.attribute = LocalPart(name.substr(at + 1), query.attributePrefix);
    return query;
}

// 1 with the value when the element's attributes hold the key, else 0.
int FindAttribute(const NmcElementField<NmcXMLAttributeMap>& attributes, const std::wstring& key, NmcString* value)
{
    const NmcXMLAttributeMap* map = attributes.GetLast().get();
    if (map == nullptr)
        return 0;
    // The key is a newly made pointer, so a hit depends on the map ordering its keys by the text
    // they point to and not by address.
    const NmcXMLAttributeMap::const_iterator found = map->find(boost::make_shared<std::wstring>(key));
    if (found == map->end())
        return 0;
    *value = found->second ? found->second->c_str() : L"";
    // An attribute stored with a null value still counts as found and gives empty text. When 0 is
    // returned, the caller's value has not been touched.
    return 1;
}

}  // namespace

// Starting with a document object of its own lets the queries run before the first Parse.
NmcLastChangeStateVariableImpl::NmcLastChangeStateVariableImpl() : m_event(boost::make_shared<EventElement>()) {}

NmcLastChangeStateVariableImpl::~NmcLastChangeStateVariableImpl() {}

NmcOpStatus::nmcStatus NmcLastChangeStateVariableImpl::Parse(const wchar_t* text)
{
    // A null text is turned away before the parser runs, so the document held so far stays as it
    // is.
    if (text == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcLastChangeParser parser;
    return parser.Parse(text, m_event);
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariableImpl::GetNumberOfInstanceID(unsigned int* count) const
{
    if (count == nullptr || !m_event)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = m_event->GetCount();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariableImpl::GetStateVariableByInstanceIDIndex(unsigned int index,
                                                                                         const wchar_t* name,
                                                                                         NmcString* value) const
{
    if (name == nullptr || value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcInstanceIDElement* instance = m_event ? m_event->At(index).get() : nullptr;
    if (instance == nullptr)
        return NmcOpStatus::eERR_INVALID_INDEX;
    const QueryName query = Split(name);
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_LASTCHANGE_PROPERTY_NOT_FOUND;
    // A prefixed query such as "x:Volume" is reported as not found; no prefix is resolved to a
    // namespace.
    if (query.elementPrefix || query.attributePrefix)
        return status;
    // "@val" looks up the key ending in ":InstanceID:val". An empty name or a lone "@" has neither
    // side and stays not found.
    if (query.element.empty()) {
        // An attribute of the InstanceID element itself.
        if (!query.attribute.empty() &&
            FindAttribute(instance->attributes,
                          std::wstring(kNmcLastChangeNamespace) + L":InstanceID:" + query.attribute, value))
            status = NmcOpStatus::eSUCCESS;
        return status;
    }
    const std::wstring key = std::wstring(kNmcLastChangeNamespace) + L":" + query.element + L":" + query.attribute;
    const NmcElementList<NmcLastChangeVariableElement>& variables = instance->stateVariables;
    // Every element of the name is visited, so the last one answers.
    for (unsigned int i = 0; i < variables.GetCount(); ++i) {
        const NmcLastChangeVariableElement& variable = *variables.At(i);
        // GetLast is dereferenced without a test here and below. This relies on the builder, which
        // sets the name at the start tag and the value at the end tag before it appends the
        // variable.
        if (*variable.name.GetLast() != query.element)
            continue;
        // With two Volume elements of texts 10 and 20, "Volume" gives 20. "Volume@channel" is
        // answered by the last of them that has a channel attribute, since one without it leaves
        // the value alone.
        if (query.attribute.empty()) {
            *value = variable.value.GetLast()->c_str();
            status = NmcOpStatus::eSUCCESS;
        } else if (FindAttribute(variable.attributes, key, value)) {
            status = NmcOpStatus::eSUCCESS;
        }
    }
    return status;
}

NmcOpStatus::nmcStatus NmcLastChangeStateVariableImpl::GetStateVariableByInstanceIDVal(const wchar_t* instanceID,
                                                                                       const wchar_t* name,
                                                                                       NmcString* value) const
{
    if (instanceID == nullptr || name == nullptr || value == nullptr || !m_event)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const std::wstring key = std::wstring(kNmcLastChangeNamespace) + L":InstanceID:val";
    for (unsigned int i = 0; i < m_event->GetCount(); ++i) {
        const NmcInstanceIDElement* instance = m_event->At(i).get();
        NmcString id;
        // The first instance with this val decides. When it lacks the variable the answer is not
        // found, even if a later instance with the same val has it.
        if (instance != nullptr && FindAttribute(instance->attributes, key, &id) && id.compare(instanceID) == 0)
            return GetStateVariableByInstanceIDIndex(i, name, value);
    }
    return NmcOpStatus::eERR_LASTCHANGE_PROPERTY_NOT_FOUND;
}
