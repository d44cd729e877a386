/*
 * Turns the reader's start and end tag events into objects in a result list. The start tag of a
 * first-level item or container creates m_object, the start tags of its direct children add to it,
 * their end tags bring the text, and its own end tag hands it to the target. One object at most is
 * under construction, and m_object is null before the first and between two, which is how
 * EndElement recognises tags that do not concern it. The target has to be set before the document
 * starts.
 */
#include "av/NmcDIDLLiteBuilder.h"

#include <cwchar>

#include "av/NmcAVLimits.h"
#include "av/NmcCDSBaseObjectImpl.h"

namespace {

// The paths of the root, of an item or container and of one of its children;
// compared step by step, since every tag of a document asks.
bool IsRootPath(const NmcXMLElementStack& stack)
{
    return stack.size() == 1 && stack[0] == L"DIDL-Lite";
}

// Reads two steps without looking at the size, so callers must test the size first; the order of
// the && operands below does that.
bool IsObjectPathPrefix(const NmcXMLElementStack& stack)
{
    return stack[0] == L"DIDL-Lite" && (stack[1] == L"item" || stack[1] == L"container");
}

bool IsObjectPath(const NmcXMLElementStack& stack)
{
    return stack.size() == 2 && IsObjectPathPrefix(stack);
}

bool IsChildPath(const NmcXMLElementStack& stack)
{
    // The steps DIDL-Lite, item, res match, while anything inside res has four steps and does not.
    return stack.size() == 3 && IsObjectPathPrefix(stack);
}

}  // namespace

// With all sizes zero the first object reserves no room; each later one takes the size of the
// object before it as its estimate.
NmcDIDLLiteBuilder::NmcDIDLLiteBuilder() : m_lastObjectSize{0, 0, 0, 0}, m_childElements(0) {}

NmcDIDLLiteBuilder::~NmcDIDLLiteBuilder() {}

void NmcDIDLLiteBuilder::SetTarget(const boost::shared_ptr<NmcCDSResultList>& target)
{
    m_target = target;
}

std::wstring_view NmcDIDLLiteBuilder::repairNamespace(std::wstring_view uri, std::wstring_view localName,
                                                      std::wstring_view qName)
{
    // The view returned refers to the argument or to a constant, never to a copy, so it lasts only
    // as long as the caller's string.
    if (uri == kNmcDIDLLiteNamespace || uri == kNmcDublinCoreNamespace || uri == kNmcUPnPMetadataNamespace ||
        uri == kNmcDLNAMetadataNamespace || uri == kNmcVendorNamespace)
        return uri;
    // Equal names mean there is no prefix.
    if (qName == localName)
        return kNmcDIDLLiteNamespace;
    // For "upnp:class" the colon is at 4 and the prefix is "upnp". Without a colon, find gives
    // npos and substr takes the whole name, which is harmless.
    const size_t colon = qName.find(L':');
    const wchar_t* byPrefix = NmcCDSBaseObjectImpl::getNamespaceByPrefix(qName.substr(0, colon));
    return *byPrefix != L'\0' ? std::wstring_view(byPrefix) : uri;
}

HRESULT NmcDIDLLiteBuilder::StartDocument()
{
    // StartElement uses m_target without a check, so a missing target has to end the parse here.
    if (!m_target)
        return RefuseNullTarget(L"ContentDirectory");
    return S_OK;
}

HRESULT NmcDIDLLiteBuilder::EndDocument()
{
    return S_OK;
}

std::wstring_view NmcDIDLLiteBuilder::readElementNames(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                                       int localNameLength, const wchar_t* qName, int qNameLength)
{
    // Fills the members first, because the result may point into m_elementURI. It is valid until
    // the next call, and m_elementLocalName is read later by StartElement and addAttributes.
    m_xmlUtil.GetElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength, m_elementURI,
                              m_elementLocalName, m_elementQName);
    return repairNamespace(m_elementURI, m_elementLocalName, m_elementQName);
}

HRESULT NmcDIDLLiteBuilder::addAttributes(const NmcSAXAttributes* attributes, std::wstring_view elementURI,
                                          bool ofObject)
{
    int count = 0;
    // A tag whose attributes are missing or cannot be counted is treated as one without
    // attributes, and the object is kept.
    if (attributes == nullptr || FAILED(attributes->getLength(&count)))
        return S_OK;
    m_elementKey.assign(elementURI).append(L":").append(m_elementLocalName);
    NmcCDSBaseObjectImpl& object = *NmcCDSBaseObjectImpl::Of(*m_object);
    // The object keeps the first value of a key, and within one tag the last one
    // counts (two prefixes may repair to one URI): so the tag's attributes go in
    // last first.
    NmcXMLAttributeView attribute;
    // With three attributes the order is 2, 1, 0: if 0 and 2 end up with the same key, 2 is added
    // first and stays. The index is signed so that a count of 0 skips the loop.
    for (int i = count - 1; i >= 0; --i) {
        if (!NmcXMLUtil::ReadAttribute(attributes, i, attribute))
            continue;
        std::wstring_view uri = attribute.uri;
        // An attribute without a namespace stays without one: it is keyed by its element.
        if (!uri.empty())
            uri = repairNamespace(uri, attribute.localName, attribute.qName);
        const std::wstring_view part = NmcXMLUtil::AttributeNamespacePart(uri, attribute.qName, m_elementKey);
        const NmcOpStatus::nmcStatus added =
            ofObject ? object.addAttrOfObject(part, attribute.localName, attribute.value)
                     : object.addAttrOfChildElement(part, attribute.localName, attribute.value);
        if (added != NmcOpStatus::eSUCCESS)
            return refuse(ofObject ? L"NmcCDSBaseObject::addAttrOfObject failed."
                                   : L"NmcCDSBaseObject::addAttrOfChildElement failed.");
    }
    return S_OK;
}

HRESULT NmcDIDLLiteBuilder::refuse(const wchar_t* message)
{
    // Only the unfinished object is dropped; E_FAIL keeps this case apart from the code used for
    // exceeded limits.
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
    const std::wstring_view elementURI =
        readElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength);
    const bool inDIDLLite = elementURI == kNmcDIDLLiteNamespace;
    // The stack already contains the element being started, so the root has size 1. The test uses
    // the repaired URI: a root without a prefix passes even if its namespace is an unknown one.
    if (IsRootPath(stack))
        return inDIDLLite ? S_OK : RefuseRootNamespace(std::wstring(elementURI), kNmcDIDLLiteNamespace);
    if (IsObjectPath(stack)) {
        if (!inDIDLLite) {
            *skip = 1;
            return S_OK;
        }
        // Counts what the target already holds, including objects from before this parse. Testing
        // before creation admits exactly kNmcDIDLLiteMaxObjects and refuses the next one.
        if (m_target->GetCount() >= kNmcDIDLLiteMaxObjects)
            return RefuseBeyondLimit(L"items and containers", kNmcDIDLLiteMaxObjects,
                                     kNmcDIDLLiteErrorTooManyEntries);
        m_object.reset(new NmcCDSBaseObject());
        NmcCDSBaseObjectImpl::Of(*m_object)->reserve(m_lastObjectSize);
        (void)m_object->SetHolderType(m_elementLocalName == L"item" ? NmcCDSBaseObject::eITEM
                                                                    : NmcCDSBaseObject::eCONTAINER);  // always eSUCCESS
        // The limit on children applies to each object separately, so the count starts again here.
        m_childElements = 0;
        return addAttributes(attributes, elementURI, true);
    }
    if (IsChildPath(stack)) {
        // Counts first and then compares with >, so the child that reaches the limit is still
        // accepted and the one after it is refused.
        if (++m_childElements > kNmcDIDLLiteMaxChildElements)
            return RefuseBeyondLimit(L"child elements in an object", kNmcDIDLLiteMaxChildElements,
                                     kNmcDIDLLiteErrorTooManyEntries);
        // Its text comes with the end tag.
        if (NmcCDSBaseObjectImpl::Of(*m_object)->addChildElement(elementURI, m_elementLocalName, L"") !=
            NmcOpStatus::eSUCCESS)
            return refuse(L"NmcCDSBaseObject::addChildElement failed.");
        // Must follow addChildElement, since attributes go to the child added last.
        return addAttributes(attributes, elementURI, false);
    }
    *skip = 1;
    return S_OK;
}

HRESULT NmcDIDLLiteBuilder::EndElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                                       const NmcXMLElementStack& stack, const wchar_t* text)
{
    // True for the end tag of the root and of skipped first-level elements.
    if (!m_object)
        return S_OK;
    if (IsChildPath(stack)) {
        // Always eSUCCESS: the start tag added the child.
        (void)NmcCDSBaseObjectImpl::Of(*m_object)->setLastChildText(text);
        return S_OK;
    }
    // End tags from deeper levels leave the object open.
    if (!IsObjectPath(stack))
        return S_OK;
    // Taken while m_object still holds the object, because after the handover it belongs to the
    // list.
    m_lastObjectSize = NmcCDSBaseObjectImpl::Of(*m_object)->size();
    const bool item = stack.back() == L"item";
    NmcCDSBaseObject* handed = m_object.get();
    // The unique_ptr keeps the object during the call, so a failed add leaves it here for refuse()
    // to delete, and release() follows only on success.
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
    // The parse object is a temporary and ends with the call; what remains of the document is in
    // the target.
    return NmcDIDLLiteDocumentParse().Parse(text, target);
}
