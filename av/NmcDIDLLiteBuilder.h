#ifndef NMC_AV_DIDL_LITE_BUILDER_H
#define NMC_AV_DIDL_LITE_BUILDER_H

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "NmcCDSBaseObject.h"
#include "NmcOpStatus.h"
#include "NmcTypes.h"
#include "av/NmcCDSBaseObjectImpl.h"
#include "av/NmcCDSResultList.h"
#include "foundation/NmcDocumentParse.h"
#include "foundation/XMLRootElementBuilder.h"

// The failure with which the builder stops a document beyond the DIDL-Lite limits.
const HRESULT kNmcDIDLLiteErrorTooManyEntries = (HRESULT)0x80040221;

// Reads the first-level item and container elements of a DIDL-Lite document into
// objects: the attributes of the item or container, and the text and attributes of
// each direct child element; everything deeper, and every other first-level
// element, is skipped. Each completed object goes to the target's result list.
//
// A namespace URI that is none of the known ones (DIDL-Lite, Dublin Core, upnp,
// dlna, "av") is replaced by the one the qualified name's prefix stands for, since
// servers declare them in many spellings (upnp without its trailing slash, dlna
// with one).
class NmcDIDLLiteBuilder : public XMLRootElementBuilder {
public:
    NmcDIDLLiteBuilder();
    ~NmcDIDLLiteBuilder() override;

    void SetTarget(const boost::shared_ptr<NmcCDSResultList>& target);

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;

    // A known namespace URI as it is; for any other the one the prefix of the
    // qualified name stands for (none: DIDL-Lite), or the URI itself for a prefix
    // outside the table.
    static std::wstring_view repairNamespace(std::wstring_view uri, std::wstring_view localName,
                                             std::wstring_view qName);

private:
    // The element's names from the reader, its URI repaired.
    std::wstring_view readElementNames(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                       int localNameLength, const wchar_t* qName, int qNameLength);
    // Adds the tag's attributes, their URIs repaired, to the object being built or
    // to its last child element.
    HRESULT addAttributes(const NmcSAXAttributes* attributes, std::wstring_view elementURI, bool ofObject);
    // Deletes the object being built and stops the parse with the message.
    HRESULT refuse(const wchar_t* message);

    // The object being built, from the start tag of its item or container until
    // it is handed to the target.
    std::unique_ptr<NmcCDSBaseObject> m_object;
    // What the object completed last held.
    NmcCDSObjectSize m_lastObjectSize;
    boost::shared_ptr<NmcCDSResultList> m_target;
    unsigned int m_childElements;
    // The names of the element at hand and its key, kept between calls so that
    // their buffers are allocated once per parse.
    std::wstring m_elementURI;
    std::wstring m_elementLocalName;
    std::wstring m_elementQName;
    std::wstring m_elementKey;
};

// Parses DIDL-Lite text into a result list: eSUCCESS, eERR_XML_SYNTAX_ERROR (also
// for a null target or text, and for a document beyond the limits). The reader
// never removes objects: those completed before a failure stay in the list.
NmcOpStatus::nmcStatus NmcParseDIDLLite(const boost::shared_ptr<NmcCDSResultList>& target, const wchar_t* text);

#endif
