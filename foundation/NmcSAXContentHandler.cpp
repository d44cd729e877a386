/*
 * Feeds an XMLRootElementBuilder from SAX events and leaves details of a failure in a record the
 * caller supplies. A start tag pushes a name and empties the text buffer, character events append
 * to that buffer, and an end tag hands it to the builder before the name is popped. Failed builder
 * results pass through Checked, which records the builder's message and returns the code
 * unchanged. A builder must be set before startDocument, the one event that tests for it.
 */
#include "foundation/NmcSAXContentHandler.h"

#include <algorithm>

#include "foundation/NmcLimits.h"

namespace {

void ClearRecord(nmcXMLParserErrorInfo& record)
{
    record.line = 0;
    record.column = 0;
    record.message.erase();
    record.result = S_OK;
}

// The position (when there is a locator), the message (empty for null) and the result.
void Record(const NmcSAXLocator* locator, const wchar_t* message, HRESULT result, nmcXMLParserErrorInfo& record)
{
    // Without a locator, or when a getter fails, line and column keep what the record already
    // held.
    if (locator != nullptr) {
        int line = 0;
        int column = 0;
        if (SUCCEEDED(locator->getLineNumber(&line)))
            record.line = line;
        if (SUCCEEDED(locator->getColumnNumber(&column)))
            record.column = column;
    }
    record.message = message != nullptr ? message : L"";
    record.result = result;
}

}  // namespace

NmcSAXErrorReporter::NmcSAXErrorReporter() : m_errorInfo(nullptr), m_locator(nullptr) {}

NmcSAXErrorReporter::~NmcSAXErrorReporter() {}

void NmcSAXErrorReporter::SetErrorRecord(nmcXMLParserErrorInfo* record)
{
    m_errorInfo = record;
    // Attaching wipes earlier results, so attach the record to both handlers before parsing
    // starts.
    if (m_errorInfo != nullptr)
        ClearRecord(*m_errorInfo);
}

void NmcSAXErrorReporter::ReportError(const wchar_t* message, HRESULT)
{
    if (m_errorInfo != nullptr)
        Record(m_locator, message, E_FAIL, *m_errorInfo);
}

NmcSAXContentHandler::NmcSAXContentHandler() : m_skipDepth(0), m_builder(nullptr) {}

NmcSAXContentHandler::~NmcSAXContentHandler() {}

void NmcSAXContentHandler::SetBuilder(XMLRootElementBuilder* builder)
{
    m_builder = builder;
}

void NmcSAXContentHandler::ReserveText(size_t documentLength)
{
    // The cap limits what a huge document claims up front; longer text still fits because append
    // grows the buffer.
    m_text.reserve(std::min(documentLength, kNmcXMLMaxReservedText));
}

HRESULT NmcSAXContentHandler::Checked(HRESULT result)
{
    if (FAILED(result))
        ReportError(m_builder->GetErrorMessage().c_str(), result);
    return result;
}

void NmcSAXContentHandler::pushElement(const wchar_t* localName, int localNameLength)
{
    // A new string is made only when no closed one is left, so the number held follows the deepest
    // nesting, not the element count.
    if (m_closedNames.empty()) {
        m_elementStack.emplace_back(localName, localNameLength);
        return;
    }
    m_elementStack.push_back(std::move(m_closedNames.back()));
    m_closedNames.pop_back();
    m_elementStack.back().assign(localName, localNameLength);
}

void NmcSAXContentHandler::popElement()
{
    m_closedNames.push_back(std::move(m_elementStack.back()));
    m_elementStack.pop_back();
}

HRESULT NmcSAXContentHandler::putDocumentLocator(const NmcSAXLocator* locator)
{
    m_locator = locator;
    return S_OK;
}

HRESULT NmcSAXContentHandler::startDocument()
{
    if (m_builder == nullptr) {
        ReportError(L"pointer to XMLRootElementBuilder is null.", E_FAIL);
        return E_FAIL;
    }
    const HRESULT result = Checked(m_builder->StartDocument());
    // A parse that stopped midway leaves names and a skip depth behind, as their end tags never
    // came.
    m_elementStack.clear();
    m_skipDepth = 0;
    return result;
}

HRESULT NmcSAXContentHandler::endDocument()
{
    return Checked(m_builder->EndDocument());
}

HRESULT NmcSAXContentHandler::startElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                           int localNameLength, const wchar_t* qName, int qNameLength,
                                           const NmcSAXAttributes* attributes)
{
    // Pushed even inside a skipped subtree, because endElement pops in both of its branches.
    pushElement(localName, localNameLength);
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return S_OK;
    }
    // Text before a child is dropped: for "one", a child, then "three", the parent's end tag
    // delivers only "three".
    m_text.clear();
    int skip = 0;
    const HRESULT result = Checked(m_builder->StartElement(uri, uriLength, localName, localNameLength, qName,
                                                           qNameLength, attributes, m_elementStack, &skip));
    // If a asks to skip and contains b, the depth runs 1, 2, 1, 0, and the builder gets no end
    // call for either.
    if (skip != 0)
        ++m_skipDepth;
    return result;
}

HRESULT NmcSAXContentHandler::endElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                         int localNameLength, const wchar_t* qName, int qNameLength)
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        popElement();
        return S_OK;
    }
    const HRESULT result = Checked(m_builder->EndElementTakingText(uri, uriLength, localName, localNameLength,
                                                                   qName, qNameLength, m_elementStack, m_text));
    popElement();
    m_text.clear();
    return result;
}

HRESULT NmcSAXContentHandler::characters(const wchar_t* text, int length)
{
    if (m_skipDepth == 0)
        m_text.append(text, length);
    return S_OK;
}

NmcSAXErrorHandler::NmcSAXErrorHandler() {}

NmcSAXErrorHandler::~NmcSAXErrorHandler() {}

HRESULT NmcSAXErrorHandler::fatalError(const NmcSAXLocator* locator, const wchar_t* message, HRESULT result)
{
    // Leaving E_FAIL alone preserves the builder's message only when both handlers share one
    // record.
    if (result != E_FAIL && m_errorInfo != nullptr)
        Record(locator, message, result, *m_errorInfo);
    return S_OK;
}
