#include "av/NmcDIDLLiteBuilder.h"

#include <cwchar>

#include "av/NmcAVLimits.h"
#include "av/NmcCDSBaseObjectImpl.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool IsObjectPath(const NmcXMLUtil& util, const NmcXMLElementStack& stack)
{
    return util.MatchPath(L"/DIDL-Lite/item", stack) || util.MatchPath(L"/DIDL-Lite/container", stack);
}

bool IsChildPath(const NmcXMLUtil& util, const NmcXMLElementStack& stack)
{
    return util.MatchPath(L"/DIDL-Lite/item/*", stack) || util.MatchPath(L"/DIDL-Lite/container/*", stack);
}

}  // namespace

NmcDIDLLiteBuilder::NmcDIDLLiteBuilder() : m_childElements(0) {}

NmcDIDLLiteBuilder::~NmcDIDLLiteBuilder() {}

void NmcDIDLLiteBuilder::SetTarget(const boost::shared_ptr<NmcCDSResultList>& target)
{
    m_target = target;
}

std::wstring NmcDIDLLiteBuilder::repairNamespace(const std::wstring& uri, const std::wstring& localName,
                                                 const std::wstring& qName)
{
    if (uri == kNmcDIDLLiteNamespace || uri == kNmcDublinCoreNamespace || uri == kNmcUPnPMetadataNamespace ||
        uri == kNmcDLNAMetadataNamespace || uri == kNmcVendorNamespace)
        return uri;
    if (qName == localName)
        return kNmcDIDLLiteNamespace;
    if (StartsWith(qName, L"dc:"))
        return kNmcDublinCoreNamespace;
    if (StartsWith(qName, L"upnp:"))
        return kNmcUPnPMetadataNamespace;
    if (StartsWith(qName, L"av:"))
        return kNmcVendorNamespace;
    if (StartsWith(qName, L"dlna:"))
        return kNmcDLNAMetadataNamespace;
    return uri;
}

HRESULT NmcDIDLLiteBuilder::StartDocument()
{
    if (!m_target)
        return RefuseNullTarget(L"ContentDirectory");
    return S_OK;
}

HRESULT NmcDIDLLiteBuilder::EndDocument()
{
    return S_OK;
}

void NmcDIDLLiteBuilder::collectAttributes(const NmcSAXAttributes* attributes, const std::wstring& elementURI,
                                           const std::wstring& elementLocalName,
                                           boost::shared_ptr<NmcXMLAttributeMap>& map) const
{
    NmcXMLAttributeList list;
    m_xmlUtil.GetAttributes(attributes, list);
    for (const boost::shared_ptr<NmcXMLAttribute>& attribute : list) {
        // An attribute without a namespace stays without one: it is keyed by its element.
        if (!attribute->uri.empty())
            attribute->uri = repairNamespace(attribute->uri, attribute->localName, attribute->qName);
    }
    m_xmlUtil.MakeAttributeMap(map, elementURI, elementLocalName, list);
}

HRESULT NmcDIDLLiteBuilder::refuse(const wchar_t* message)
{
    m_object.reset();
    m_errorMessage = message;
    return E_FAIL;
}

HRESULT NmcDIDLLiteBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                         int localNameLength, const wchar_t* qName, int qNameLength,
                                         const NmcSAXAttributes* attributes, const NmcXMLElementStack& stack,
                                         int* skip)
{
    *skip = 0;
    std::wstring elementURI, elementLocalName, elementQName;
    m_xmlUtil.GetElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength, elementURI,
                              elementLocalName, elementQName);
    elementURI = repairNamespace(elementURI, elementLocalName, elementQName);
    const bool inDIDLLite = elementURI == kNmcDIDLLiteNamespace;
    if (m_xmlUtil.MatchPath(L"/DIDL-Lite", stack))
        return inDIDLLite ? S_OK : RefuseRootNamespace(elementURI, kNmcDIDLLiteNamespace);
    if (IsObjectPath(m_xmlUtil, stack)) {
        if (!inDIDLLite) {
            *skip = 1;
            return S_OK;
        }
        if (m_target->GetCount() >= kNmcDIDLLiteMaxObjects)
            return RefuseBeyondLimit(L"items and containers", kNmcDIDLLiteMaxObjects,
                                     kNmcDIDLLiteErrorTooManyEntries);
        m_object.reset(new NmcCDSBaseObject());
        (void)m_object->SetHolderType(elementLocalName == L"item" ? NmcCDSBaseObject::eITEM
                                                                  : NmcCDSBaseObject::eCONTAINER);  // always eSUCCESS
        m_childElements = 0;
        collectAttributes(attributes, elementURI, elementLocalName, m_objectAttributes);
        return S_OK;
    }
    if (IsChildPath(m_xmlUtil, stack)) {
        if (++m_childElements > kNmcDIDLLiteMaxChildElements)
            return RefuseBeyondLimit(L"child elements in an object", kNmcDIDLLiteMaxChildElements,
                                     kNmcDIDLLiteErrorTooManyEntries);
        collectAttributes(attributes, elementURI, elementLocalName, m_childAttributes);
        return S_OK;
    }
    *skip = 1;
    return S_OK;
}

HRESULT NmcDIDLLiteBuilder::EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                       int localNameLength, const wchar_t* qName, int qNameLength,
                                       const NmcXMLElementStack& stack, const wchar_t* text)
{
    if (!m_object)
        return S_OK;
    std::wstring elementURI, elementLocalName, elementQName;
    m_xmlUtil.GetElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength, elementURI,
                              elementLocalName, elementQName);
    elementURI = repairNamespace(elementURI, elementLocalName, elementQName);
    NmcCDSBaseObjectImpl& object = *NmcCDSBaseObjectImpl::Of(*m_object);
    std::wstring namespacePart, name;
    if (IsChildPath(m_xmlUtil, stack)) {
        if (object.addChildElement(elementURI, elementLocalName, text) != NmcOpStatus::eSUCCESS)
            return refuse(L"NmcCDSBaseObject::addChildElement failed.");
        for (const NmcXMLAttributeMap::value_type& entry : *m_childAttributes) {
            NmcXMLUtil::SplitAttributeKey(*entry.first, namespacePart, name);
            if (object.addAttrOfChildElement(namespacePart, name, *entry.second) != NmcOpStatus::eSUCCESS)
                return refuse(L"NmcCDSBaseObject::addAttrOfChildElement failed.");
        }
        return S_OK;
    }
    if (!IsObjectPath(m_xmlUtil, stack))
        return S_OK;
    for (const NmcXMLAttributeMap::value_type& entry : *m_objectAttributes) {
        NmcXMLUtil::SplitAttributeKey(*entry.first, namespacePart, name);
        if (object.addAttrOfObject(namespacePart, name, *entry.second) != NmcOpStatus::eSUCCESS)
            return refuse(L"NmcCDSBaseObject::addAttrOfObject failed.");
    }
    const bool item = elementLocalName == L"item";
    NmcCDSBaseObject* handed = m_object.get();
    const NmcOpStatus::nmcStatus added = item ? m_target->addItem(handed) : m_target->addContainer(handed);
    if (added != NmcOpStatus::eSUCCESS)
        return refuse(item ? L"NmcCDSBaseObject::addItem failed." : L"NmcCDSBaseObject::addContainer failed.");
    // The result list owns the object now.
    (void)m_object.release();
    return S_OK;
}

namespace {

typedef NmcDocumentParse<NmcDIDLLiteBuilder, NmcCDSResultList, kNmcDIDLLiteErrorTooManyEntries,
                         NmcOpStatus::eERR_XML_SYNTAX_ERROR>
    NmcDIDLLiteDocumentParse;

}  // namespace

NmcOpStatus::nmcStatus NmcParseDIDLLite(const boost::shared_ptr<NmcCDSResultList>& target, const wchar_t* text)
{
    return NmcDIDLLiteDocumentParse().Parse(text, target);
}
