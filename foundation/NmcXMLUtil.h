#ifndef NMC_FOUNDATION_XML_UTIL_H
#define NMC_FOUNDATION_XML_UTIL_H

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "NmcOpStatus.h"
#include "NmcTypes.h"
#include "NmcXMLParserErrorInfo.h"
#include "platform/NmcSAXReader.h"

class XMLRootElementBuilder;

// The local names (without prefix) of the open elements, outermost first. During a
// builder's StartElement or EndElement its last entry is that call's element.
typedef std::vector<std::wstring> NmcXMLElementStack;

// One attribute of a start tag, copied out of the reader.
struct NmcXMLAttribute {
    std::wstring uri;
    std::wstring localName;
    std::wstring qName;
    std::wstring value;
};

typedef std::vector<boost::shared_ptr<NmcXMLAttribute> > NmcXMLAttributeList;

// One attribute of a start tag as the reader holds it: valid only during the call.
struct NmcXMLAttributeView {
    std::wstring_view uri;
    std::wstring_view localName;
    std::wstring_view qName;
    std::wstring_view value;
};

// Orders shared wide strings by their text.
struct NmcSharedWStringLess {
    bool operator()(const boost::shared_ptr<std::wstring>& a, const boost::shared_ptr<std::wstring>& b) const
    {
        return *a < *b;
    }
};

// Attribute key (see MakeAttributeMap) to value, in plain key order.
typedef std::map<boost::shared_ptr<std::wstring>, boost::shared_ptr<std::wstring>, NmcSharedWStringLess>
    NmcXMLAttributeMap;

// The element-path matcher and the attribute and name operations of the document
// builders, and the parse procedure that every document reader follows. It keeps
// no state.
class NmcXMLUtil {
public:
    virtual ~NmcXMLUtil();

    // 1 when the pattern selects the open elements, else 0. A pattern that starts
    // with '/' is absolute and needs exactly as many open elements as it has steps;
    // a relative one matches the innermost elements at any depth. A step "*" matches
    // any name, "*" followed by text any name that ends with that text; other steps
    // must equal the name. Case counts everywhere.
    int MatchPath(const wchar_t* pattern, const NmcXMLElementStack& stack) const;
    // The index of the first pattern of the table that selects the open elements,
    // or -1.
    int MatchPathTable(const wchar_t* const* patterns, int count, const NmcXMLElementStack& stack) const;

    // Appends the tag's attributes to the list (which is not emptied), leaving out
    // every attribute whose qualified name begins with "xml" in any case (xml:lang,
    // xmlns). Returns the number appended.
    unsigned int GetAttributes(const NmcSAXAttributes* attributes, NmcXMLAttributeList& list) const;
    // The value of the tag's first attribute with this namespace URI (empty for an
    // attribute without prefix, which is in no namespace) and local name: 1, or 0
    // with the value untouched when there is none.
    int FindAttribute(const NmcSAXAttributes* attributes, const wchar_t* uri, const wchar_t* localName,
                      std::wstring& value) const;

    // The index-th attribute of the tag: 1, or 0 when the reader refuses a part of
    // it or its qualified name begins with "xml" in any case (GetAttributes leaves
    // it out).
    static int ReadAttribute(const NmcSAXAttributes* attributes, int index, NmcXMLAttributeView& attribute);
    // The part of an attribute's key before ":" and its local name: "av" for a
    // qualified name beginning "av:", else the URI for an attribute with a
    // namespace, else the element key (the element's URI, ":" and local name).
    static std::wstring_view AttributeNamespacePart(std::wstring_view uri, std::wstring_view qName,
                                                    std::wstring_view elementKey);
    // Empties the map (making one when the holder is empty) and fills it from the
    // list, keyed by AttributeNamespacePart, ":" and the local name. A later
    // attribute with the same key replaces an earlier one.
    void MakeAttributeMap(boost::shared_ptr<NmcXMLAttributeMap>& map, const std::wstring& elementURI,
                          const std::wstring& elementLocalName, const NmcXMLAttributeList& list) const;

    // The index-th entry in key order, its key split at the last ':' into namespace
    // part and local name (a key without ':' gives an empty namespace part). 1, or
    // 0 with the outputs untouched when the index is not below the map's size.
    int GetAttributeByIndex(const boost::shared_ptr<NmcXMLAttributeMap>& map, unsigned int index,
                            std::wstring& namespacePart, std::wstring& localName, std::wstring& value) const;
    // A key of MakeAttributeMap split at its last ':' (none: an empty namespace part).
    static void SplitAttributeKey(const std::wstring& key, std::wstring& namespacePart, std::wstring& localName);

    // Copies the three names. A qualified name that begins "av:" gives the URI
    // "av", whatever the reader reported: the vendor's elements are known by
    // their prefix.
    void GetElementNames(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, std::wstring& outURI, std::wstring& outLocalName,
                         std::wstring& outQName) const;

    NmcOpStatus::nmcStatus ConvertHResult(HRESULT result) const;

    // Called by a document reader after a failed parse, with the record; it does
    // nothing and returns 0.
    int OnParseError(HRESULT result, nmcXMLParserErrorInfo* record, int reserved) const;

    // Writes each open element as "/name" to the log; a debugging aid.
    void PrintElementStack(const NmcXMLElementStack& stack) const;

    // The parse procedure: a fresh reader, an NmcSAXContentHandler driving the
    // builder and an NmcSAXErrorHandler, both reporting into the record. The byte
    // form reads the body up to its first NUL and leaves the encoding to the
    // document (so a UTF-16 body, whose second byte is NUL, fails); the text form
    // reads NUL-terminated wide text. Returns the reader's HRESULT; E_FAIL for a
    // null body, CO_E_NOTINITIALIZED on a thread without COM.
    HRESULT ParseBytes(const char* body, XMLRootElementBuilder* builder, nmcXMLParserErrorInfo* record) const;
    HRESULT ParseText(const wchar_t* text, XMLRootElementBuilder* builder, nmcXMLParserErrorInfo* record) const;
};

#endif
