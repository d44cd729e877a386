#ifndef NMC_FOUNDATION_XML_ROOT_ELEMENT_BUILDER_H
#define NMC_FOUNDATION_XML_ROOT_ELEMENT_BUILDER_H

#include <cstddef>
#include <string>

#include "NmcTypes.h"
#include "foundation/NmcXMLUtil.h"
#include "platform/NmcSAXReader.h"

// The contract of every document reader. The SAX adapter calls StartDocument once,
// StartElement for each element outside a skipped subtree, EndElement for each
// element whose StartElement went on without asking to skip, and EndDocument once
// at the end. S_OK goes on; a failure stops the parse, after the builder has
// written its reason into the error message.
//
// Names are the reader's: not NUL-terminated, lengths in characters. The
// attributes object is valid only during the call.
class XMLRootElementBuilder {
public:
    XMLRootElementBuilder();
    virtual ~XMLRootElementBuilder();

    virtual HRESULT StartDocument() = 0;
    virtual HRESULT EndDocument() = 0;
    // Writes *skip on every call: 0 to go on, non-zero to skip the element with its
    // whole subtree.
    virtual HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                                 const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                                 const NmcXMLElementStack& stack, int* skip) = 0;
    // text: the character data since the last start or end tag outside a skipped
    // subtree, untrimmed; never null.
    virtual HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                               const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                               const wchar_t* text) = 0;
    // The form the SAX adapter calls: text is the collected character data, which a
    // builder that keeps a long text (a SOAP argument holding a whole DIDL-Lite
    // document) may move from instead of copying. By default it is EndElement with
    // the text's characters.
    virtual HRESULT EndElementTakingText(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                         int localNameLength, const wchar_t* qName, int qNameLength,
                                         const NmcXMLElementStack& stack, std::wstring& text);

    const std::wstring& GetErrorMessage() const;

protected:
    // The refusal of a builder whose target was never set: the message "pointer to
    // <target> is null." and E_FAIL.
    HRESULT RefuseNullTarget(const wchar_t* targetName);
    // The refusal of a document beyond one of the builder's limits: the message
    // "more than <limit> <what>" and the builder's own failure.
    HRESULT RefuseBeyondLimit(const wchar_t* what, size_t limit, HRESULT failure);
    // The refusal of a root element in another namespace than the document's: the
    // message "invalid namespase = <uri>\nvalid namespace = <expected>" (spelt as
    // the message always was) and E_FAIL.
    HRESULT RefuseRootNamespace(const std::wstring& uri, const wchar_t* expected);

    NmcXMLUtil m_xmlUtil;
    std::wstring m_errorMessage;
};

#endif
