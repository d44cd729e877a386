/*
 * Gives document builders their shared fallback and refusals: a refusal helper stores its reason
 * in m_errorMessage and hands back an HRESULT, so a builder can return the call's result directly.
 */
#include "foundation/XMLRootElementBuilder.h"

#include "platform/NmcWideText.h"

XMLRootElementBuilder::XMLRootElementBuilder() {}

XMLRootElementBuilder::~XMLRootElementBuilder() {}

HRESULT XMLRootElementBuilder::EndElementTakingText(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                                    int localNameLength, const wchar_t* qName, int qNameLength,
                                                    const NmcXMLElementStack& stack, std::wstring& text)
{
    // Dispatches to the derived builder's EndElement; the pointer stays valid only while text is
    // unchanged, so a builder copies what it keeps.
    return EndElement(uri, uriLength, localName, localNameLength, qName, qNameLength, stack, text.c_str());
}

const std::wstring& XMLRootElementBuilder::GetErrorMessage() const
{
    return m_errorMessage;
}

HRESULT XMLRootElementBuilder::RefuseNullTarget(const wchar_t* targetName)
{
    m_errorMessage = L"pointer to ";
    m_errorMessage += targetName;
    m_errorMessage += L" is null.";
    return E_FAIL;
}

HRESULT XMLRootElementBuilder::RefuseBeyondLimit(const wchar_t* what, size_t limit, HRESULT failure)
{
    // The cast matches %lu, whose argument must be an unsigned long; limit 100 with "items" reads
    // "more than 100 items".
    NmcFormat(m_errorMessage, L"more than %lu %ls", static_cast<unsigned long>(limit), what);
    return failure;
}

// Does no comparison itself: the caller decides on the mismatch first, and expected must not be
// null.
HRESULT XMLRootElementBuilder::RefuseRootNamespace(const std::wstring& uri, const wchar_t* expected)
{
    m_errorMessage = L"invalid namespase = ";
    m_errorMessage += uri;
    m_errorMessage += L"\nvalid namespace = ";
    m_errorMessage += expected;
    return E_FAIL;
}
