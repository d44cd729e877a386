#ifndef NMC_PLATFORM_SAX_READER_H
#define NMC_PLATFORM_SAX_READER_H

#include <cstddef>
#include <memory>

#include "NmcTypes.h"

// A SAX2 reader over expat. Names and text reach the handlers as wide text with
// their lengths in characters; the pointers are valid only during the call and are
// not NUL-terminated. Elements carry their namespace URI, local name and qualified
// name (prefix, colon, local name); namespace declarations are consumed by the
// reader and are not reported as attributes.
//
// Device documents never need a DTD, so the reader loads none, never fetches an
// external entity, and refuses a document whose DOCTYPE declares an entity the
// moment the declaration is read; expat's amplification limits stay on beneath that.

// Failures the reader reports to the error handler and returns from a parse.
const HRESULT kNmcSAXErrorSyntax = (HRESULT)0x80040201;          // not well-formed
const HRESULT kNmcSAXErrorEntityDeclared = (HRESULT)0x80040202;  // DOCTYPE declares an entity
const HRESULT kNmcSAXErrorLimit = (HRESULT)0x80040203;           // a limit below was reached

// Elements may be nested this deep; a deeper document is refused.
const unsigned int kNmcSAXMaxElementDepth = 256;
// Expat's protection against entity amplification: beyond the activation
// threshold of output, output may be at most this many times the input.
const float kNmcSAXMaxAmplification = 100.0f;
const unsigned long long kNmcSAXAmplificationThreshold = 8ull << 20;
// The longest encoding name handed to iconv.
const size_t kNmcSAXMaxEncodingName = 64;
// Encodings whose byte map (see parseBytes) is kept for the process: probing a
// multi-byte encoding's lead bytes costs a few hundred microseconds.
const size_t kNmcSAXCachedEncodings = 8;
// Namespace URIs whose wide form is kept for one parse: a document uses a few, in
// nearly every name.
const size_t kNmcSAXCachedURIs = 16;

// The position of the event being delivered: line and column, both from 1.
class NmcSAXLocator {
public:
    virtual ~NmcSAXLocator() {}
    virtual HRESULT getLineNumber(int* line) const = 0;
    virtual HRESULT getColumnNumber(int* column) const = 0;
};

// The attributes of one start tag, in document order. An index outside 0 to
// length - 1 gives E_INVALIDARG, a null output E_POINTER; outputs are then
// untouched. An attribute without a prefix has an empty URI.
class NmcSAXAttributes {
public:
    virtual ~NmcSAXAttributes() {}
    virtual HRESULT getLength(int* length) const = 0;
    virtual HRESULT getURI(int index, const wchar_t** uri, int* length) const = 0;
    virtual HRESULT getLocalName(int index, const wchar_t** name, int* length) const = 0;
    virtual HRESULT getQName(int index, const wchar_t** name, int* length) const = 0;
    virtual HRESULT getValue(int index, const wchar_t** value, int* length) const = 0;
};

// A failure from any method stops the parse; the reader then calls the error
// handler with that result and returns it.
class NmcSAXContentHandlerInterface {
public:
    virtual ~NmcSAXContentHandlerInterface() {}
    // Called once before startDocument; the locator lives until the parse returns.
    virtual HRESULT putDocumentLocator(const NmcSAXLocator* locator) = 0;
    virtual HRESULT startDocument() = 0;
    // Called only when the whole document was read without failure.
    virtual HRESULT endDocument() = 0;
    virtual HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                                 const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes) = 0;
    virtual HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                               const wchar_t* qName, int qNameLength) = 0;
    // Character data may arrive in several pieces; CDATA sections are included.
    virtual HRESULT characters(const wchar_t* text, int length) = 0;
};

class NmcSAXErrorHandlerInterface {
public:
    virtual ~NmcSAXErrorHandlerInterface() {}
    // The one failure of a parse: the reader's own (a kNmcSAXError value, with
    // expat's text for a syntax error) or a handler's. The locator gives its position.
    virtual HRESULT fatalError(const NmcSAXLocator* locator, const wchar_t* message, HRESULT result) = 0;
};

class NmcSAXReader {
public:
    // CO_E_NOTINITIALIZED when the calling thread has not initialised COM.
    static HRESULT CreateInstance(std::unique_ptr<NmcSAXReader>& reader);
    ~NmcSAXReader();

    NmcSAXReader(const NmcSAXReader&) = delete;
    NmcSAXReader& operator=(const NmcSAXReader&) = delete;

    // The handlers are not owned; either may be null.
    void putContentHandler(NmcSAXContentHandlerInterface* handler);
    void putErrorHandler(NmcSAXErrorHandlerInterface* handler);

    // Byte form: the document decides its encoding (byte-order mark, then the
    // encoding declaration, else UTF-8). UTF-8, UTF-16, ISO-8859-1 and US-ASCII are
    // expat's own; any other encoding that iconv knows and whose characters are
    // told apart by their first byte (Shift_JIS, EUC-JP, the single-byte code pages)
    // is decoded through iconv; others fail.
    HRESULT parseBytes(const char* bytes, size_t length);
    // Text form: the text is already decoded, so an encoding declaration is ignored.
    HRESULT parseText(const wchar_t* text, size_t length);

private:
    NmcSAXReader();

    NmcSAXContentHandlerInterface* m_contentHandler;
    NmcSAXErrorHandlerInterface* m_errorHandler;
};

#endif
