#ifndef NMC_FOUNDATION_SAX_CONTENT_HANDLER_H
#define NMC_FOUNDATION_SAX_CONTENT_HANDLER_H

#include <string>

#include "NmcTypes.h"
#include "NmcXMLParserErrorInfo.h"
#include "foundation/NmcXMLUtil.h"
#include "foundation/XMLRootElementBuilder.h"
#include "platform/NmcSAXReader.h"

// What both handlers share: the caller's error record and the reader's locator.
// Neither is owned.
class NmcSAXErrorReporter {
public:
    NmcSAXErrorReporter();
    virtual ~NmcSAXErrorReporter();

    // Attaches the record and clears it (0, 0, empty, 0); null detaches.
    void SetErrorRecord(nmcXMLParserErrorInfo* record);
    // With a record attached: the locator's position when one was kept, the message
    // (empty for null) and E_FAIL, whatever the result was, so that the error
    // handler knows the failure is recorded already.
    void ReportError(const wchar_t* message, HRESULT result);

protected:
    nmcXMLParserErrorInfo* m_errorInfo;
    const NmcSAXLocator* m_locator;
};

// Turns the reader's events into builder calls. It keeps the local names of the
// open elements and the character data since the last start or end tag; inside a
// subtree that a builder asked to skip, nothing reaches the builder.
class NmcSAXContentHandler : public NmcSAXContentHandlerInterface, public NmcSAXErrorReporter {
public:
    NmcSAXContentHandler();
    ~NmcSAXContentHandler() override;

    NmcSAXContentHandler(const NmcSAXContentHandler&) = delete;
    NmcSAXContentHandler& operator=(const NmcSAXContentHandler&) = delete;

    // Not owned.
    void SetBuilder(XMLRootElementBuilder* builder);
    // Makes room for the character data of one element of a document of this many
    // characters or bytes (no element's text is longer), so that a long text, which
    // expat splits at every entity reference, is collected without regrowing.
    void ReserveText(size_t documentLength);

    HRESULT putDocumentLocator(const NmcSAXLocator* locator) override;
    HRESULT startDocument() override;
    HRESULT endDocument() override;
    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;

private:
    HRESULT Checked(HRESULT result);
    void pushElement(const wchar_t* localName, int localNameLength);
    void popElement();

    // Open elements below and including the one whose StartElement asked to skip;
    // 0 outside a skipped subtree.
    unsigned int m_skipDepth;
    NmcXMLElementStack m_elementStack;
    // The names of elements closed already, whose buffers the next open elements
    // take over.
    NmcXMLElementStack m_closedNames;
    std::wstring m_text;
    XMLRootElementBuilder* m_builder;
};

// Records the reader's fatal error, unless it is E_FAIL: that is a builder's
// refusal, which the content handler has recorded with the builder's text.
class NmcSAXErrorHandler : public NmcSAXErrorHandlerInterface, public NmcSAXErrorReporter {
public:
    NmcSAXErrorHandler();
    ~NmcSAXErrorHandler() override;

    HRESULT fatalError(const NmcSAXLocator* locator, const wchar_t* message, HRESULT result) override;
};

#endif
