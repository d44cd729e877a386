#include "platform/NmcSAXReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iconv.h>
#include <mutex>
#include <string>
#include <vector>

// Debian's expat is built with DTD support, which brings its protection against
// entity amplification; the header declares that protection's setters only when
// told so.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include "platform/NmcCodePage.h"
#include "platform/NmcCom.h"
#include "platform/NmcWideText.h"

namespace {

// Expat joins namespace URI, local name and prefix with this byte. It never occurs
// in the UTF-8 that expat hands out, so a name splits without ambiguity.
const XML_Char kNameSeparator = '\xFF';

// XML_Parse takes an int length; longer input goes in pieces of this size.
const size_t kParseChunk = 1u << 30;

// The first size of the buffer for the wide text of one event; it grows as needed
// and is kept for the whole parse.
const size_t kInitialTextBuffer = 1024;
// Character data is handed on once this many characters are gathered, so that the
// buffer stays small however long a text is.
const size_t kTextPiece = 16 * 1024;

// An encoding that expat does not know, described to it from iconv. Expat needs to
// know, for every first byte, the character it stands for or the length of the
// sequence it starts (two to four bytes), and converts each longer sequence through
// a callback. That covers the single-byte code pages and the multi-byte encodings
// whose lead byte fixes the length (Shift_JIS, EUC-JP, EUC-KR, Big5, GBK). An
// encoding that does not fit (stateful ones, GB18030's four-byte forms) fails on
// its first sequence that does not convert: a refused document, never a misread
// one. Expat itself checks that the ASCII bytes keep their meaning.
//
// Decoding in place, rather than converting the whole body to UTF-8 first, leaves
// the declaration to expat, reports errors at their place in the original bytes and
// needs no second copy of the document.
class IconvEncoding {
public:
    static int XMLCALL Describe(void* data, const XML_Char* name, XML_Encoding* info);

private:
    enum Outcome { kCharacter, kIncomplete, kInvalid };

    explicit IconvEncoding(iconv_t cd) : m_cd(cd) {}
    ~IconvEncoding() { iconv_close(m_cd); }

    void FillMap();
    int LeadLength(unsigned char lead);
    Outcome Convert(const char* bytes, size_t length, int& character);

    static int XMLCALL ConvertSequence(void* data, const char* bytes);
    static void XMLCALL Release(void* data);

    iconv_t m_cd;
    int m_map[256];
};

// The byte maps of the encodings met so far, by the name the documents gave.
class EncodingMaps {
public:
    static EncodingMaps& Get()
    {
        static EncodingMaps maps;
        return maps;
    }

    bool Find(const char* name, int* map)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& entry : m_entries) {
            if (entry.name == name) {
                memcpy(map, entry.map, sizeof(entry.map));
                return true;
            }
        }
        return false;
    }

    void Store(const char* name, const int* map)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() >= kNmcSAXCachedEncodings)
            return;
        m_entries.push_back(Entry());
        m_entries.back().name = name;
        memcpy(m_entries.back().map, map, sizeof(m_entries.back().map));
    }

private:
    struct Entry {
        std::string name;
        int map[256];
    };

    // Guards m_entries.
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// EncName of the XML declaration; expat has checked it already, this keeps
// anything else away from iconv's module lookup.
bool IsEncodingName(const char* name)
{
    const size_t length = strlen(name);
    if (length == 0 || length > kNmcSAXMaxEncodingName)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool other = (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

int XMLCALL IconvEncoding::Describe(void*, const XML_Char* name, XML_Encoding* info)
{
    if (name == nullptr || !IsEncodingName(name))
        return XML_STATUS_ERROR;
    iconv_t cd = iconv_open("WCHAR_T", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return XML_STATUS_ERROR;
    IconvEncoding* encoding = new IconvEncoding(cd);
    if (!EncodingMaps::Get().Find(name, encoding->m_map)) {
        encoding->FillMap();
        EncodingMaps::Get().Store(name, encoding->m_map);
    }
    memcpy(info->map, encoding->m_map, sizeof(encoding->m_map));
    // Expat calls Release once it is done with the encoding, also when it refuses it.
    info->data = encoding;
    info->convert = &IconvEncoding::ConvertSequence;
    info->release = &IconvEncoding::Release;
    return XML_STATUS_OK;
}

void IconvEncoding::FillMap()
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        int character = -1;
        switch (Convert(&byte, 1, character)) {
        case kCharacter:
            m_map[b] = character;
            break;
        case kIncomplete:
            m_map[b] = -LeadLength(static_cast<unsigned char>(b));
            break;
        case kInvalid:
            m_map[b] = -1;
            break;
        }
    }
}

// The length of the sequences that start with lead: the first byte value that
// completes or extends the sequence decides each further byte. 1, which marks the
// lead as malformed, when no sequence of up to four bytes converts.
int IconvEncoding::LeadLength(unsigned char lead)
{
    char sequence[4] = {static_cast<char>(lead), 0, 0, 0};
    for (int length = 2; length <= 4; ++length) {
        bool extends = false;
        for (int b = 0; b < 256; ++b) {
            sequence[length - 1] = static_cast<char>(b);
            int character = 0;
            const Outcome outcome = Convert(sequence, length, character);
            if (outcome == kCharacter)
                return length;
            if (outcome == kIncomplete) {
                extends = true;
                break;
            }
        }
        if (!extends)
            break;
    }
    return 1;
}

IconvEncoding::Outcome IconvEncoding::Convert(const char* bytes, size_t length, int& character)
{
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(bytes);
    size_t inLeft = length;
    wchar_t output[2];
    char* out = reinterpret_cast<char*>(output);
    size_t outLeft = sizeof(output);
    if (iconv(m_cd, &input, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        return errno == EINVAL ? kIncomplete : kInvalid;
    if (iconv(m_cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
        return kInvalid;
    // Exactly one character, and within the BMP: expat takes no more from a
    // described encoding.
    if (outLeft != sizeof(output) - sizeof(wchar_t))
        return kInvalid;
    const uint32_t c = static_cast<uint32_t>(output[0]);
    if (c > 0xFFFF)
        return kInvalid;
    character = static_cast<int>(c);
    return kCharacter;
}

int XMLCALL IconvEncoding::ConvertSequence(void* data, const char* bytes)
{
    IconvEncoding* encoding = static_cast<IconvEncoding*>(data);
    const int length = -encoding->m_map[static_cast<unsigned char>(bytes[0])];
    int character = -1;
    if (length < 2 || encoding->Convert(bytes, length, character) != kCharacter)
        return -1;
    return character;
}

void XMLCALL IconvEncoding::Release(void* data)
{
    delete static_cast<IconvEncoding*>(data);
}

// A position kept for the error handler.
class FixedLocator : public NmcSAXLocator {
public:
    FixedLocator() : m_line(0), m_column(0) {}
    void Set(int line, int column)
    {
        m_line = line;
        m_column = column;
    }
    HRESULT getLineNumber(int* line) const override
    {
        if (line == nullptr)
            return E_POINTER;
        *line = m_line;
        return S_OK;
    }
    HRESULT getColumnNumber(int* column) const override
    {
        if (column == nullptr)
            return E_POINTER;
        *column = m_column;
        return S_OK;
    }

private:
    int m_line;
    int m_column;
};

// One parse: the expat parser with the state its callbacks share. It is the
// locator and the attributes object it hands to the content handler.
class SAXParse : public NmcSAXLocator, public NmcSAXAttributes {
public:
    SAXParse(NmcSAXContentHandlerInterface* content, NmcSAXErrorHandlerInterface* errors)
        : m_content(content),
          m_errors(errors),
          m_parser(nullptr),
          m_parsing(false),
          m_failure(S_OK),
          m_depth(0),
          m_text(kInitialTextBuffer),
          m_textLength(0),
          m_textPending(false)
    {
    }
    ~SAXParse() override
    {
        if (m_parser != nullptr)
            XML_ParserFree(m_parser);
    }
    SAXParse(const SAXParse&) = delete;
    SAXParse& operator=(const SAXParse&) = delete;

    // encoding: null to let the document decide, else the encoding it is in.
    HRESULT Run(const char* bytes, size_t length, const XML_Char* encoding);

    HRESULT getLineNumber(int* line) const override;
    HRESULT getColumnNumber(int* column) const override;

    HRESULT getLength(int* length) const override;
    HRESULT getURI(int index, const wchar_t** uri, int* length) const override;
    HRESULT getLocalName(int index, const wchar_t** name, int* length) const override;
    HRESULT getQName(int index, const wchar_t** name, int* length) const override;
    HRESULT getValue(int index, const wchar_t** value, int* length) const override;

private:
    // A piece of m_text, or of a cached URI when base is set. Offsets, not
    // pointers: the buffer may move while it fills.
    struct Span {
        const wchar_t* base;
        size_t offset;
        size_t length;
    };
    struct CachedURI {
        std::string bytes;
        std::wstring text;
    };
    struct Name {
        Span uri;
        Span localName;
        Span qName;
    };
    struct Attribute {
        Span uri;
        Span localName;
        Span qName;
        Span value;
    };

    static void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL OnEndElement(void* data, const XML_Char* name);
    static void XMLCALL OnCharacters(void* data, const XML_Char* text, int length);
    static void XMLCALL OnEntityDecl(void* data, const XML_Char* name, int isParameterEntity,
                                     const XML_Char* value, int valueLength, const XML_Char* base,
                                     const XML_Char* systemId, const XML_Char* publicId,
                                     const XML_Char* notationName);

    bool Configure(const XML_Char* encoding);
    Span Append(const char* bytes, size_t length);
    Span AppendURI(const char* bytes, size_t length);
    void Reserve(size_t more);
    Name AppendName(const char* name);
    const wchar_t* At(const Span& span) const
    {
        return (span.base != nullptr ? span.base : m_text.data()) + span.offset;
    }
    static int Length(const Span& span) { return static_cast<int>(span.length); }
    HRESULT GetPart(int index, Span Attribute::*part, const wchar_t** text, int* length) const;
    // Hands the character data gathered in m_text to the content handler: at the
    // next tag, or when a piece is full. Expat splits text at every entity
    // reference, and an escaped document inside an element (a SOAP answer's
    // DIDL-Lite) has several in each of its tags.
    void FlushText();
    // Keeps the first failure with the position of the event at hand (or of
    // expat's error) and stops expat; later events are not delivered.
    void Fail(HRESULT result, const std::wstring& message);
    void Check(HRESULT result);

    NmcSAXContentHandlerInterface* m_content;
    NmcSAXErrorHandlerInterface* m_errors;
    XML_Parser m_parser;
    bool m_parsing;
    HRESULT m_failure;
    std::wstring m_failureMessage;
    FixedLocator m_failurePosition;
    unsigned int m_depth;
    // The wide text of the current event, in m_text[0, m_textLength); kept across
    // events so that it rarely grows.
    std::vector<wchar_t> m_text;
    size_t m_textLength;
    // True while m_text holds character data not yet handed on.
    bool m_textPending;
    // Entries never move or change once made, so spans may point into them.
    std::deque<CachedURI> m_uris;
    std::vector<Attribute> m_attributes;
};

bool SAXParse::Configure(const XML_Char* encoding)
{
    m_parser = XML_ParserCreateNS(encoding, kNameSeparator);
    if (m_parser == nullptr)
        return false;
    XML_SetReturnNSTriplet(m_parser, XML_TRUE);
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &SAXParse::OnStartElement, &SAXParse::OnEndElement);
    XML_SetCharacterDataHandler(m_parser, &SAXParse::OnCharacters);
    XML_SetEntityDeclHandler(m_parser, &SAXParse::OnEntityDecl);
    XML_SetUnknownEncodingHandler(m_parser, &IconvEncoding::Describe, nullptr);
    // No external entity handler is set, so none is ever fetched; the external DTD
    // subset and parameter entities are not read either.
    if (XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER) == 0)
        return false;
    return XML_SetBillionLaughsAttackProtectionMaximumAmplification(m_parser, kNmcSAXMaxAmplification) &&
           XML_SetBillionLaughsAttackProtectionActivationThreshold(m_parser, kNmcSAXAmplificationThreshold);
}

HRESULT SAXParse::Run(const char* bytes, size_t length, const XML_Char* encoding)
{
    if (!Configure(encoding))
        return E_OUTOFMEMORY;
    if (m_content != nullptr) {
        m_content->putDocumentLocator(this);
        Check(m_content->startDocument());
    }
    m_parsing = true;
    size_t done = 0;
    while (SUCCEEDED(m_failure)) {
        const size_t piece = length - done < kParseChunk ? length - done : kParseChunk;
        const bool last = done + piece == length;
        if (XML_Parse(m_parser, bytes + done, static_cast<int>(piece), last) != XML_STATUS_OK) {
            if (SUCCEEDED(m_failure)) {
                const XML_Error code = XML_GetErrorCode(m_parser);
                std::wstring message;
                const XML_LChar* text = XML_ErrorString(code);
                if (text != nullptr)
                    NmcUtf8AppendToWide(text, strlen(text), message);
                Fail(code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH ? kNmcSAXErrorLimit : kNmcSAXErrorSyntax,
                     message);
            }
            break;
        }
        done += piece;
        if (last)
            break;
    }
    m_parsing = false;
    if (SUCCEEDED(m_failure) && m_content != nullptr)
        Check(m_content->endDocument());
    if (FAILED(m_failure) && m_errors != nullptr)
        m_errors->fatalError(&m_failurePosition, m_failureMessage.c_str(), m_failure);
    return m_failure;
}

void SAXParse::Fail(HRESULT result, const std::wstring& message)
{
    if (FAILED(m_failure))
        return;
    m_failure = result;
    m_failureMessage = message;
    int line = 0;
    int column = 0;
    getLineNumber(&line);
    getColumnNumber(&column);
    m_failurePosition.Set(line, column);
    if (m_parsing)
        XML_StopParser(m_parser, XML_FALSE);
}

void SAXParse::Check(HRESULT result)
{
    if (FAILED(result))
        Fail(result, L"the content handler stopped the parse");
}

void SAXParse::Reserve(size_t more)
{
    if (m_textLength + more > m_text.size())
        m_text.resize(std::max(m_text.size() * 2, m_textLength + more));
}

SAXParse::Span SAXParse::Append(const char* bytes, size_t length)
{
    Reserve(length);
    const Span span = {nullptr, m_textLength, NmcUtf8ToWide(bytes, length, m_text.data() + m_textLength)};
    m_textLength += span.length;
    return span;
}

SAXParse::Span SAXParse::AppendURI(const char* bytes, size_t length)
{
    for (const CachedURI& uri : m_uris) {
        if (uri.bytes.size() == length && memcmp(uri.bytes.data(), bytes, length) == 0)
            return {uri.text.c_str(), 0, uri.text.size()};
    }
    if (m_uris.size() >= kNmcSAXCachedURIs)
        return Append(bytes, length);
    m_uris.push_back(CachedURI());
    CachedURI& uri = m_uris.back();
    uri.bytes.assign(bytes, length);
    NmcUtf8AppendToWide(bytes, length, uri.text);
    return {uri.text.c_str(), 0, uri.text.size()};
}

// Expat gives "local", "uri<sep>local" or "uri<sep>local<sep>prefix"; the
// qualified name is written as prefix, colon, local name, so that the local name
// is its tail.
SAXParse::Name SAXParse::AppendName(const char* name)
{
    Name result;
    const size_t length = strlen(name);
    const char* first = static_cast<const char*>(memchr(name, kNameSeparator, length));
    if (first == nullptr) {
        result.uri = {nullptr, m_textLength, 0};
        result.localName = Append(name, length);
        result.qName = result.localName;
        return result;
    }
    result.uri = AppendURI(name, first - name);
    const char* local = first + 1;
    const size_t rest = length - (local - name);
    const char* second = static_cast<const char*>(memchr(local, kNameSeparator, rest));
    if (second == nullptr) {
        result.localName = Append(local, rest);
        result.qName = result.localName;
        return result;
    }
    const size_t start = m_textLength;
    Append(second + 1, rest - (second + 1 - local));
    Reserve(1);
    m_text[m_textLength++] = L':';
    result.localName = Append(local, second - local);
    result.qName = {nullptr, start, m_textLength - start};
    return result;
}

void XMLCALL SAXParse::OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    SAXParse& self = *static_cast<SAXParse*>(data);
    if (FAILED(self.m_failure))
        return;
    if (++self.m_depth > kNmcSAXMaxElementDepth) {
        std::wstring message;
        NmcFormat(message, L"elements are nested deeper than %u levels", kNmcSAXMaxElementDepth);
        self.Fail(kNmcSAXErrorLimit, message);
        return;
    }
    if (self.m_content == nullptr)
        return;
    self.FlushText();
    if (FAILED(self.m_failure))
        return;
    self.m_textLength = 0;
    self.m_attributes.clear();
    const Name element = self.AppendName(name);
    for (size_t i = 0; attributes[i] != nullptr; i += 2) {
        const Name attributeName = self.AppendName(attributes[i]);
        Attribute attribute = {attributeName.uri, attributeName.localName, attributeName.qName, {nullptr, 0, 0}};
        attribute.value = self.Append(attributes[i + 1], strlen(attributes[i + 1]));
        self.m_attributes.push_back(attribute);
    }
    self.Check(self.m_content->startElement(self.At(element.uri), Length(element.uri), self.At(element.localName),
                                            Length(element.localName), self.At(element.qName),
                                            Length(element.qName), &self));
}

void XMLCALL SAXParse::OnEndElement(void* data, const XML_Char* name)
{
    SAXParse& self = *static_cast<SAXParse*>(data);
    if (FAILED(self.m_failure))
        return;
    --self.m_depth;
    if (self.m_content == nullptr)
        return;
    self.FlushText();
    if (FAILED(self.m_failure))
        return;
    self.m_textLength = 0;
    const Name element = self.AppendName(name);
    self.Check(self.m_content->endElement(self.At(element.uri), Length(element.uri), self.At(element.localName),
                                          Length(element.localName), self.At(element.qName),
                                          Length(element.qName)));
}

void XMLCALL SAXParse::OnCharacters(void* data, const XML_Char* text, int length)
{
    SAXParse& self = *static_cast<SAXParse*>(data);
    if (FAILED(self.m_failure) || self.m_content == nullptr)
        return;
    if (!self.m_textPending)
        self.m_textLength = 0;
    self.Append(text, static_cast<size_t>(length));
    self.m_textPending = true;
    if (self.m_textLength >= kTextPiece)
        self.FlushText();
}

void SAXParse::FlushText()
{
    if (!m_textPending)
        return;
    m_textPending = false;
    Check(m_content->characters(m_text.data(), static_cast<int>(m_textLength)));
}

void XMLCALL SAXParse::OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*)
{
    static_cast<SAXParse*>(data)->Fail(kNmcSAXErrorEntityDeclared,
                                       L"the document declares an entity; entity declarations are refused");
}

HRESULT SAXParse::getLineNumber(int* line) const
{
    if (line == nullptr)
        return E_POINTER;
    const XML_Size value = XML_GetCurrentLineNumber(m_parser);
    *line = value > static_cast<XML_Size>(INT_MAX) ? INT_MAX : static_cast<int>(value);
    return S_OK;
}

HRESULT SAXParse::getColumnNumber(int* column) const
{
    if (column == nullptr)
        return E_POINTER;
    // Expat counts columns from 0.
    const XML_Size value = XML_GetCurrentColumnNumber(m_parser);
    *column = value >= static_cast<XML_Size>(INT_MAX) ? INT_MAX : static_cast<int>(value) + 1;
    return S_OK;
}

HRESULT SAXParse::getLength(int* length) const
{
    if (length == nullptr)
        return E_POINTER;
    *length = static_cast<int>(m_attributes.size());
    return S_OK;
}

HRESULT SAXParse::GetPart(int index, Span Attribute::*part, const wchar_t** text, int* length) const
{
    if (text == nullptr || length == nullptr)
        return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= m_attributes.size())
        return E_INVALIDARG;
    const Span& span = m_attributes[index].*part;
    *text = At(span);
    *length = Length(span);
    return S_OK;
}

HRESULT SAXParse::getURI(int index, const wchar_t** uri, int* length) const
{
    return GetPart(index, &Attribute::uri, uri, length);
}

HRESULT SAXParse::getLocalName(int index, const wchar_t** name, int* length) const
{
    return GetPart(index, &Attribute::localName, name, length);
}

HRESULT SAXParse::getQName(int index, const wchar_t** name, int* length) const
{
    return GetPart(index, &Attribute::qName, name, length);
}

HRESULT SAXParse::getValue(int index, const wchar_t** value, int* length) const
{
    return GetPart(index, &Attribute::value, value, length);
}

}  // namespace

HRESULT NmcSAXReader::CreateInstance(std::unique_ptr<NmcSAXReader>& reader)
{
    if (NmcComInitCount() == 0)
        return CO_E_NOTINITIALIZED;
    reader.reset(new NmcSAXReader());
    return S_OK;
}

NmcSAXReader::NmcSAXReader() : m_contentHandler(nullptr), m_errorHandler(nullptr) {}

NmcSAXReader::~NmcSAXReader() {}

void NmcSAXReader::putContentHandler(NmcSAXContentHandlerInterface* handler)
{
    m_contentHandler = handler;
}

void NmcSAXReader::putErrorHandler(NmcSAXErrorHandlerInterface* handler)
{
    m_errorHandler = handler;
}

HRESULT NmcSAXReader::parseBytes(const char* bytes, size_t length)
{
    if (bytes == nullptr && length > 0)
        return E_POINTER;
    SAXParse parse(m_contentHandler, m_errorHandler);
    return parse.Run(bytes == nullptr ? "" : bytes, length, nullptr);
}

HRESULT NmcSAXReader::parseText(const wchar_t* text, size_t length)
{
    if (text == nullptr && length > 0)
        return E_POINTER;
    std::string utf8;
    NmcWideToCodePage(kNmcCodePageUtf8, text == nullptr ? L"" : text, length, utf8);
    SAXParse parse(m_contentHandler, m_errorHandler);
    return parse.Run(utf8.data(), utf8.size(), "UTF-8");
}
