// The XML reader layer and the SAX adapter under arbitrary documents, in both
// forms, with a builder that selects a few paths, skips one subtree and refuses
// another. The first byte chooses the form; the rest is the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/NmcXMLUtil.h"
#include "foundation/XMLRootElementBuilder.h"
#include "platform/NmcCodePage.h"
#include "platform/NmcCom.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        abort();
}

// Checks the order of the adapter's callbacks while it receives them. m_depth counts the elements
// that were started and are still open, and each callback compares it with the stack it is given.
class FuzzBuilder : public XMLRootElementBuilder {
public:
    HRESULT StartDocument() override
    {
        Require(m_depth == 0);
        return S_OK;
    }
    HRESULT EndDocument() override
    {
        // Each counted start must have been matched by an end before the document closes.
        Require(m_depth == 0);
        return S_OK;
    }
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override
    {
        // The stack already holds the element being started, but m_depth does not count it yet.
        // For a device inside root, the stack has 2 entries while m_depth is 1.
        Require(stack.size() == m_depth + 1);
        Require(stack.back() == std::wstring(localName, localNameLength));
        std::wstring elementURI, elementLocalName, elementQName;
        m_xmlUtil.GetElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength, elementURI,
                                  elementLocalName, elementQName);
        // A qualified name is the local name with an optional prefix, so it can't be shorter:
        // "a:b" has 3 characters, "b" has 1.
        Require(elementQName.size() >= elementLocalName.size());
        *skip = m_xmlUtil.MatchPath(L"*/skip", stack);
        // Returning here leaves m_depth unchanged. That does no harm to later inputs, since each
        // one gets its own builder.
        if (m_xmlUtil.MatchPath(L"*/fail", stack)) {
            m_errorMessage = L"refused";
            return E_FAIL;
        }
        if (m_xmlUtil.MatchPath(L"/DIDL-Lite/item", stack) || m_xmlUtil.MatchPath(L"/DIDL-Lite/item/*", stack) ||
            m_xmlUtil.MatchPath(L"*Response", stack)) {
            NmcXMLAttributeList list;
            m_xmlUtil.GetAttributes(attributes, list);
            m_xmlUtil.MakeAttributeMap(m_map, elementURI, elementLocalName, list);
            std::wstring namespacePart, name, value;
            unsigned int entries = 0;
            while (m_xmlUtil.GetAttributeByIndex(m_map, entries, namespacePart, name, value))
                ++entries;
            // The index walk must reach every entry of the map and then stop. The map may be
            // smaller than the list but not larger; as m_map is kept between elements, this also
            // fails if entries of an earlier element pile up in it.
            Require(entries == m_map->size() && entries <= list.size());
        }
        // A skipped element must get no EndElement call, so it is not counted. Counting it would
        // make the size check of the next end tag fail.
        if (*skip == 0)
            ++m_depth;
        return S_OK;
    }
    HRESULT EndElement(const wchar_t*, int, const wchar_t* localName, int localNameLength, const wchar_t*, int,
                       const NmcXMLElementStack& stack, const wchar_t* text) override
    {
        Require(text != nullptr);
        // At an end tag the closing element is still on the stack and still counted, so the sizes
        // are equal here, unlike in StartElement. The decrement comes after the checks.
        Require(stack.size() == m_depth);
        Require(stack.back() == std::wstring(localName, localNameLength));
        if (m_xmlUtil.MatchPath(L"/root/device/UDN", stack) || m_xmlUtil.MatchPath(L"/DIDL-Lite/item/*", stack))
            m_kept = text;
        --m_depth;
        return S_OK;
    }

private:
    size_t m_depth = 0;
    boost::shared_ptr<NmcXMLAttributeMap> m_map;
    std::wstring m_kept;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Done once per process, before any input is parsed.
    CoInitialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool textForm = (data[0] & 1) != 0;
    // An input of one byte gives an empty document, which is parsed too. Both parse calls take a
    // bare pointer, so the document ends at its first NUL in either form.
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    NmcXMLUtil util;
    FuzzBuilder builder;
    nmcXMLParserErrorInfo record;
    HRESULT result;
    if (textForm) {
        std::wstring text;
        NmcCodePageToWide(kNmcCodePageUtf8, body.data(), body.size(), text);
        result = util.ParseText(text.c_str(), &builder, &record);
    } else {
        result = util.ParseBytes(body.c_str(), &builder, &record);
    }
    // A failed parse always says why.
    Require(SUCCEEDED(result) || FAILED(record.result));
    // This adds the other direction: a successful parse must not leave a failure in the record.
    Require(SUCCEEDED(result) == SUCCEEDED(record.result));
    return 0;
}
