#ifndef NMC_FOUNDATION_DOCUMENT_PARSE_H
#define NMC_FOUNDATION_DOCUMENT_PARSE_H

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"
#include "NmcTypes.h"
#include "NmcXMLParserErrorInfo.h"
#include "foundation/NmcXMLUtil.h"
#include "platform/NmcCom.h"

// The parse of a loader of one document kind: a fresh Builder reads the document
// into its Target and stops a document beyond its limits with LimitResult, which
// the loader answers with LimitStatus.
template <class Builder, class Target, HRESULT LimitResult, NmcOpStatus::nmcStatus LimitStatus>
class NmcDocumentParse {
public:
    // The body up to its first NUL, parsed with COM initialised around it:
    // eSUCCESS, eERR_XML_SYNTAX_ERROR, eERR_COINITIALIZE_IS_NOT_CALLED, or
    // LimitStatus for a document beyond the builder's limits.
    NmcOpStatus::nmcStatus Parse(const char* body, const boost::shared_ptr<Target>& target)
    {
        CoInitialize(nullptr);
        nmcXMLParserErrorInfo record;
        const HRESULT result = ParseDocument(body, &record, target);
        CoUninitialize();
        return result == LimitResult ? LimitStatus : NmcXMLUtil().ConvertHResult(result);
    }
    // The reader's result, on the calling thread's COM.
    static HRESULT ParseDocument(const char* body, nmcXMLParserErrorInfo* record, const boost::shared_ptr<Target>& target)
    {
        Builder builder;
        builder.SetTarget(target);
        return NmcXMLUtil().ParseBytes(body, &builder, record);
    }
};

#endif
