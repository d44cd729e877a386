#include "av/NmcDIDLLiteWriter.h"

#include <vector>

#include "av/NmcCDSBaseObjectImpl.h"

namespace {

// The four fixed lines of the root start tag. The default namespace is written
// without the trailing slash that the reader's DIDL-Lite namespace name has:
// servers have always been sent this form.
const wchar_t* const kHeaderDublinCore = L"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\r\n";
const wchar_t* const kHeaderUPnP = L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"\r\n";
const wchar_t* const kHeaderDefault = L"xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite\"\r\n";
const wchar_t* const kHeaderVendor = L"xmlns:av=\"urn:schemas-brix-com:av\">\r\n";
// Declared only for a document that uses the prefix, in the form DLNA documents use.
const wchar_t* const kHeaderDLNA = L"xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"\r\n";
const wchar_t* const kRootEnd = L"</DIDL-Lite>\r\n";

// NameStartChar and NameChar of XML 1.0 (fifth edition), without ":".
bool IsNameStartChar(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(wchar_t c)
{
    return IsNameStartChar(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsNCName(const std::wstring& text, size_t begin, size_t end)
{
    if (begin >= end || !IsNameStartChar(text[begin]))
        return false;
    for (size_t i = begin + 1; i < end; ++i) {
        if (!IsNameChar(text[i]))
            return false;
    }
    return true;
}

// NCName, or NCName ":" NCName.
bool IsQName(const std::wstring& part)
{
    const size_t colon = part.find(L':');
    if (colon == std::wstring::npos)
        return IsNCName(part, 0, part.size());
    return IsNCName(part, 0, colon) && IsNCName(part, colon + 1, part.size());
}

bool HasDLNAPrefix(const std::wstring& part)
{
    return part.compare(0, 5, L"dlna:") == 0;
}

// A name splits at its first "@" into an element part (empty for an attribute of
// the item or container) and an attribute part; a name without "@" is all element.
struct NameParts {
    std::wstring element;
    std::wstring attribute;
    bool hasAttribute;
};

NameParts Split(const std::wstring& name)
{
    const size_t at = name.find(L'@');
    if (at == std::wstring::npos)
        return NameParts{name, std::wstring(), false};
    return NameParts{name.substr(0, at), name.substr(at + 1), true};
}

// Whether every name can be written, and whether one uses the dlna prefix.
bool CheckNames(const std::vector<NmcCDSNewProperty>& properties, bool& usesDLNA)
{
    usesDLNA = false;
    for (const NmcCDSNewProperty& property : properties) {
        const NameParts parts = Split(property.name);
        const bool objectAttribute = parts.hasAttribute && parts.element.empty();
        if ((!objectAttribute && !IsQName(parts.element)) || (parts.hasAttribute && !IsQName(parts.attribute)))
            return false;
        usesDLNA = usesDLNA || HasDLNAPrefix(parts.element) || HasDLNAPrefix(parts.attribute);
    }
    return true;
}

void AppendAttribute(std::wstring& document, const std::wstring& name, const std::wstring& value)
{
    document += L" ";
    document += name;
    document += L"=\"";
    document += value;
    document += L"\"";
}

// The child element whose start tag is still open, with the text it will get.
class OpenElement {
public:
    explicit OpenElement(std::wstring& document) : m_document(document) {}

    bool Is(const std::wstring& name) const { return m_open && m_name == name; }
    void Open(const std::wstring& name)
    {
        Close();
        m_document += L"<";
        m_document += name;
        m_name = name;
        m_text.clear();
        m_open = true;
    }
    void SetText(const std::wstring& text) { m_text = text; }
    void Close()
    {
        if (!m_open)
            return;
        m_document += L">";
        m_document += m_text;
        m_document += L"</";
        m_document += m_name;
        m_document += L">\r\n";
        m_open = false;
    }

private:
    std::wstring& m_document;
    std::wstring m_name;
    std::wstring m_text;
    bool m_open = false;
};

}  // namespace

NmcOpStatus::nmcStatus makeDIDLLite(const NmcCDSBaseObject* object, std::wstring& document)
{
    document.clear();
    if (object == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcCDSBaseObjectImpl* impl = NmcCDSBaseObjectImpl::Of(*object);
    NmcCDSBaseObject::nmcCdsHolderType holderType = NmcCDSBaseObject::eITEM;
    const std::vector<NmcCDSNewProperty>& properties = impl->GetNewProperties();
    bool usesDLNA = false;
    if (!impl->GetHolderType(holderType) || !CheckNames(properties, usesDLNA))
        return NmcOpStatus::eERR_INVALID_PARAM;
    const wchar_t* typeName = holderType == NmcCDSBaseObject::eITEM ? L"item" : L"container";

    document = kHeaderDublinCore;
    document += kHeaderUPnP;
    document += kHeaderDefault;
    if (usesDLNA)
        document += kHeaderDLNA;
    document += kHeaderVendor;
    document += L"<";
    document += typeName;
    for (const NmcCDSNewProperty& property : properties) {
        if (property.name[0] == L'@')
            AppendAttribute(document, property.name.substr(1), property.value);
    }
    document += L">\r\n";

    OpenElement open(document);
    for (const NmcCDSNewProperty& property : properties) {
        if (property.name[0] == L'@')
            continue;
        const NameParts parts = Split(property.name);
        if (!open.Is(parts.element))
            open.Open(parts.element);
        if (parts.hasAttribute)
            AppendAttribute(document, parts.attribute, property.value);
        else
            open.SetText(property.value);
    }
    open.Close();
    document += L"</";
    document += typeName;
    document += L">\r\n";
    document += kRootEnd;
    return NmcOpStatus::eSUCCESS;
}
