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
    // The document, bytes up to their first NUL or NUL-terminated wide text, parsed
    // with COM initialised around it: eSUCCESS, eERR_XML_SYNTAX_ERROR,
    // eERR_COINITIALIZE_IS_NOT_CALLED, or LimitStatus for a document beyond the
    // builder's limits.
    template <typename Character>
    NmcOpStatus::nmcStatus Parse(const Character* document, const boost::shared_ptr<Target>& target)
    {
        CoInitialize(nullptr);
        nmcXMLParserErrorInfo record;
        const HRESULT result = ParseDocument(document, &record, target);
        CoUninitialize();
        return result == LimitResult ? LimitStatus : NmcXMLUtil().ConvertHResult(result);
    }
    // The reader's result, on the calling thread's COM. A null document fails before
    // the builder meets the target.
    template <typename Character>
    static HRESULT ParseDocument(const Character* document, nmcXMLParserErrorInfo* record,
                                 const boost::shared_ptr<Target>& target)
    {
        if (document == nullptr)
            return E_FAIL;
        Builder builder;
        builder.SetTarget(target);
        return Read(document, &builder, record);
    }

private:
    static HRESULT Read(const char* body, Builder* builder, nmcXMLParserErrorInfo* record)
    {
        return NmcXMLUtil().ParseBytes(body, builder, record);
    }
    static HRESULT Read(const wchar_t* text, Builder* builder, nmcXMLParserErrorInfo* record)
    {
        return NmcXMLUtil().ParseText(text, builder, record);
    }
};

#endif
