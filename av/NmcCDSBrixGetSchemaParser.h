#ifndef NMC_AV_CDS_BRIX_GET_SCHEMA_PARSER_H
#define NMC_AV_CDS_BRIX_GET_SCHEMA_PARSER_H

#include <boost/shared_ptr.hpp>

#include "NmcCDSBrixGetSchemaResponse.h"
#include "NmcOpStatus.h"
#include "NmcTypes.h"
#include "av/NmcCDSBrixGetSchemaResponseImpl.h"
#include "foundation/NmcDocumentParse.h"
#include "foundation/XMLRootElementBuilder.h"

// The failure with which the builder stops a document beyond the schema limits.
const HRESULT kNmcSchemaErrorTooManyEntries = (HRESULT)0x80040220;

// Reads the vendor's Properties document into a PropertyInfo list. Every element
// must be in the vendor namespace: a qualified name with the prefix "av" (whatever
// URI the document binds it to) or the namespace URI "av". A root PropertiesInfo
// in another namespace stops the parse; other elements outside the known paths or
// the namespace are skipped with their subtree, so a root of another name gives an
// empty list.
class NmcCDSBrixGetSchemaBuilder : public XMLRootElementBuilder {
public:
    NmcCDSBrixGetSchemaBuilder();
    ~NmcCDSBrixGetSchemaBuilder() override;

    // Shares the list and empties it at once, before the parse starts: the records
    // of an earlier parse are gone even when this one fails.
    void SetTarget(const boost::shared_ptr<NmcPropertyInfoList>& target);

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;

private:

    boost::shared_ptr<NmcPropertyInfoList> m_target;
    boost::shared_ptr<NmcPropertyInfoElement> m_record;
    boost::shared_ptr<NmcAllowedValueRangeElement> m_range;
    boost::shared_ptr<NmcAllowedValueList> m_valueList;
};

// Parses the Properties text of X_BrixGetSchema into a response; made on the
// caller's stack for one parse.
class NmcCDSBrixGetSchemaParser
    : private NmcDocumentParse<NmcCDSBrixGetSchemaBuilder, NmcPropertyInfoList, kNmcSchemaErrorTooManyEntries,
                               NmcOpStatus::eERR_XML_SYNTAX_ERROR> {
public:
    NmcCDSBrixGetSchemaParser();
    virtual ~NmcCDSBrixGetSchemaParser();

    // eSUCCESS, eERR_XML_SYNTAX_ERROR (also for a null text or a document beyond the
    // limits), eERR_POINTER_IS_NULL for a null response. Every response that shares
    // the records sees the new ones.
    NmcOpStatus::nmcStatus Parse(const wchar_t* text, NmcCDSBrixGetSchemaResponse* response);
};

#endif
