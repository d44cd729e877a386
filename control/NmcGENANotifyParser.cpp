/*
 * Turns the XML body of an event NOTIFY into entries of a variable map. The parser's Parse hands
 * the body and the list of a local model to the shared document reader, whose element callbacks in
 * the builder fill that list one property at a time. Only when the whole list has passed its
 * checks are the names and values copied to the caller's map. The builder needs its target list
 * before the document starts, and it shares that list with the model rather than owning a separate
 * one.
 */
#include "control/NmcGENANotifyParser.h"

#include <boost/make_shared.hpp>
#include <cwchar>

#include "NmcLog.h"

const wchar_t* const kNmcGENAEventNamespace = L"urn:schemas-upnp-org:event-1-0";

namespace {

const wchar_t kPropertySetPath[] = L"/propertyset";
const wchar_t kPropertyPath[] = L"/propertyset/property";
const wchar_t kVariablePath[] = L"/propertyset/property/*";

// The text is compared by its given length, so it need not end in a NUL. The expected name has 30
// characters; a URI of 31 that merely begins with it fails on the length. A negative length is
// refused before the cast, which would turn it into a huge number.
bool InEventNamespace(const wchar_t* uri, int uriLength)
{
    const size_t expected = wcslen(kNmcGENAEventNamespace);
    return uri != nullptr && uriLength >= 0 && static_cast<size_t>(uriLength) == expected &&
           wmemcmp(uri, kNmcGENAEventNamespace, expected) == 0;
}

}  // namespace

NmcGENANotify::NmcGENANotify() : m_content(boost::make_shared<NmcGENAPropertyList>()) {}

NmcGENANotify::~NmcGENANotify() {}

unsigned int NmcGENANotify::GetPropertyCount() const
{
    return m_content->GetCount();
}

int NmcGENANotify::GetProperty(unsigned int index, std::wstring* name, std::wstring* value) const
{
    // On a 0 return neither output string has been touched.
    const boost::shared_ptr<NmcGENAProperty>& property = m_content->At(index);
    if (!property || property->m_name.GetCount() == 0 || property->m_value.GetCount() == 0)
        return 0;
    *name = *property->m_name.GetLast();
    *value = *property->m_value.GetLast();
    return 1;
}

NmcGENANotifyBuilder::NmcGENANotifyBuilder() {}

NmcGENANotifyBuilder::~NmcGENANotifyBuilder() {}

void NmcGENANotifyBuilder::SetTarget(const boost::shared_ptr<NmcGENAPropertyList>& target)
{
    m_pGENANotify = target;
    // Assigning an empty list clears the shared object in place, so whoever else holds the pointer
    // sees the same emptied list.
    if (m_pGENANotify)
        *m_pGENANotify = NmcGENAPropertyList();
}

HRESULT NmcGENANotifyBuilder::StartDocument()
{
    // Refusing here stops a parse without a target before EndElement could append to it.
    if (!m_pGENANotify)
        return RefuseNullTarget(L"m_pGENANotify");
    return S_OK;
}

HRESULT NmcGENANotifyBuilder::EndDocument()
{
    return S_OK;
}

HRESULT NmcGENANotifyBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                           int localNameLength, const wchar_t* /*qName*/, int /*qNameLength*/,
                                           const NmcSAXAttributes* /*attributes*/, const NmcXMLElementStack& stack,
                                           int* skip)
{
    *skip = 0;
    // The stack already includes the element being started, so the full path tells the root, a
    // property and a variable apart.
    if (m_xmlUtil.MatchPath(kPropertySetPath, stack)) {
        if (!InEventNamespace(uri, uriLength)) {
            const std::wstring elementURI =
                uri != nullptr && uriLength > 0 ? std::wstring(uri, static_cast<size_t>(uriLength)) : std::wstring();
            return RefuseRootNamespace(elementURI, kNmcGENAEventNamespace);
        }
        return S_OK;
    }
    if (m_xmlUtil.MatchPath(kPropertyPath, stack)) {
        // A fresh object for each property keeps one property's name and value from leaking into
        // the next.
        if (InEventNamespace(uri, uriLength))
            m_property = boost::make_shared<NmcGENAProperty>();
        else
            *skip = 1;
        return S_OK;
    }
    // Each variable element sets the name again, and the field counts the settings. Two variables
    // in one property therefore give a count of 2, which Parse refuses later.
    if (m_xmlUtil.MatchPath(kVariablePath, stack)) {
        // The variable's own namespace is not examined: devices write it unqualified.
        if (m_property)
            m_property->m_name.Set(std::wstring(localName, static_cast<size_t>(localNameLength)).c_str());
        return S_OK;
    }
    // A root of another name, and elements nested inside a variable's value.
    *skip = 1;
    return S_OK;
}

HRESULT NmcGENANotifyBuilder::EndElement(const wchar_t* /*uri*/, int /*uriLength*/, const wchar_t* /*localName*/,
                                         int /*localNameLength*/, const wchar_t* /*qName*/, int /*qNameLength*/,
                                         const NmcXMLElementStack& stack, const wchar_t* text)
{
    // The property joins the list only at its end tag, once its variable has been read. One
    // without a variable is appended too, with a name count of 0, so that Parse can reject the
    // set.
    if (m_xmlUtil.MatchPath(kPropertyPath, stack))
        NmcAppendTo(m_pGENANotify, m_property);
    else if (m_xmlUtil.MatchPath(kVariablePath, stack) && m_property)
        m_property->m_value.Set(text);
    return S_OK;
}

NmcGENANotifyParser::NmcGENANotifyParser() {}

NmcGENANotifyParser::~NmcGENANotifyParser() {}

NmcOpStatus::nmcStatus NmcGENANotifyParser::Parse(const char* body, unsigned long seq,
                                                  boost::shared_ptr<NmcGENAPropertyMap>* out)
{
    if (body == nullptr || out == nullptr || !*out)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcGENANotify notify;
    const NmcOpStatus::nmcStatus status = NmcDocumentParse::Parse(body, notify.GetContent());
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    const NmcGENAPropertyList& properties = *notify.GetContent();
    if (properties.GetCount() == 0)
        return NmcOpStatus::eERR_GENA_SYNTAX_ERROR;
    // All names are checked before the first write below, which is what leaves the caller's map
    // unchanged on failure.
    for (unsigned int i = 0; i < properties.GetCount(); ++i) {
        if (properties.At(i)->m_name.GetCount() != 1)
            return NmcOpStatus::eERR_GENA_SYNTAX_ERROR;
    }
    for (unsigned int i = 0; i < properties.GetCount(); ++i) {
        const NmcGENAProperty& property = *properties.At(i);
        // Indexing creates the entry or reuses an existing one: A=1 followed by A=2 leaves A=2.
        // Variables the body does not mention keep their entries.
        NmcGENAPropertyValue& entry = (**out)[*property.m_name.GetLast()];
        // Where unsigned long has 64 bits, only the low 32 are kept.
        entry.m_seq = static_cast<uint32_t>(seq);
        entry.m_value = property.m_value.GetCount() != 0 ? *property.m_value.GetLast() : std::wstring();
    }
    return NmcOpStatus::eSUCCESS;
}

void NmcGENANotifyParser::DumpNotify(const NmcGENANotify& notify)
{
    // The logged counts matter as much as the texts: a name count other than 1 marks a property
    // that Parse would refuse.
    const NmcGENAPropertyList& properties = *notify.GetContent();
    m_gLog.wLog(0, 0, L"%d, <property>\n", static_cast<int>(properties.GetCount()));
    for (unsigned int i = 0; i < properties.GetCount(); ++i) {
        const NmcGENAProperty& property = *properties.At(i);
        m_gLog.wLog(0, 0, L"\t%d, %ls\n", static_cast<int>(property.m_name.GetCount()),
                    property.m_name.GetCount() != 0 ? property.m_name.GetLast()->c_str() : L"");
        m_gLog.wLog(0, 0, L"\t%d, %ls\n", static_cast<int>(property.m_value.GetCount()),
                    property.m_value.GetCount() != 0 ? property.m_value.GetLast()->c_str() : L"");
    }
}
