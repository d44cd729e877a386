#ifndef NMC_XML_PARSER_ERROR_INFO_H
#define NMC_XML_PARSER_ERROR_INFO_H

#include <cstdint>

#include "NmcExport.h"
#include "NmcString.h"
#include "NmcTypes.h"

// Where and why an XML parse failed: the reader's line and column (from 1), the
// reader's or the document builder's text, and the failure's HRESULT (E_FAIL when
// a builder refused the document). A fresh record reads 0, 0, empty, 0.
struct NMC_EXPORT nmcXMLParserErrorInfo {
    nmcXMLParserErrorInfo() : line(0), column(0), result(S_OK) {}

    int32_t line;
    int32_t column;
    NmcString message;
    HRESULT result;
};

#endif
