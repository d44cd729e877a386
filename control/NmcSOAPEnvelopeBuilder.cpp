/*
 * Reads the SOAP answer to a UPnP action into the response's envelope tree and checks that the
 * tree is complete. For each start tag the builder finds the element's row in a path table, then
 * opens a current record or asks for a skip; at the end tag it stores the text or attaches the
 * record to its parent. The reader runs this parse and afterwards judges the element counts
 * against the HTTP response code. Init has to supply the envelope and the service type before the
 * parse starts.
 */
#include "control/NmcSOAPEnvelopeBuilder.h"

#include <boost/make_shared.hpp>
#include <cwchar>
#include <utility>

#include "NmcSOAPResponse.h"
#include "foundation/NmcElementHolder.h"
#include "foundation/NmcXMLUtil.h"
#include "platform/NmcCom.h"

const wchar_t* const kNmcSOAPEnvelopeNamespace = L"http://schemas.xmlsoap.org/soap/envelope/";
const wchar_t* const kNmcSOAPEncodingNamespace = L"http://schemas.xmlsoap.org/soap/encoding/";
const wchar_t* const kNmcUPnPControlNamespace = L"urn:schemas-upnp-org:control-1-0";

namespace {

// These values are the row numbers of kPaths, so a new path needs its enumerator at the same
// position in both lists.
enum envelopePath {
    eENVELOPE,
    eBODY,
    eFAULT,
    eFAULTCODE,
    eFAULTSTRING,
    eDETAIL,
    eUPNP_ERROR,
    eERROR_CODE,
    eERROR_DESCRIPTION,
    eRESPONSE,
    eARGUMENT,
    ePATH_COUNT
};

// Tried in this order; paths are of local names, so prefixes play no part. The
// response element is any child of the Body whose name ends in "Response".
const wchar_t* const kPaths[ePATH_COUNT] = {
    L"/Envelope",
    L"/Envelope/Body",
    L"/Envelope/Body/Fault",
    L"/Envelope/Body/Fault/faultcode",
    L"/Envelope/Body/Fault/faultstring",
    L"/Envelope/Body/Fault/detail",
    L"/Envelope/Body/Fault/detail/UPnPError",
    L"/Envelope/Body/Fault/detail/UPnPError/errorCode",
    L"/Envelope/Body/Fault/detail/UPnPError/errorDescription",
    L"/Envelope/Body/*Response",
    L"/Envelope/Body/*Response/*",
};

const size_t kResponseSuffixLength = 8;  // "Response"

// Opens a new record of the element's kind when the element is in the namespace
// its row requires; otherwise asks for the element to be skipped (1).
template <typename Record>
int OpenIf(bool inNamespace, boost::shared_ptr<Record>& current)
{
    // On a skip the current pointer is left as it was.
    if (!inNamespace)
        return 1;
    current = boost::make_shared<Record>();
    return 0;
}

std::wstring Text(const wchar_t* text, int length)
{
    // SAX strings come with a length and need not end in a null character, so the length bounds
    // the copy. A null pointer or a length of 0 gives empty text.
    return text != nullptr && length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

}  // namespace

NmcSOAPEnvelopeBuilder::NmcSOAPEnvelopeBuilder() {}

NmcSOAPEnvelopeBuilder::~NmcSOAPEnvelopeBuilder() {}

void NmcSOAPEnvelopeBuilder::Init(const boost::shared_ptr<NmcSOAPEnvelopeElement>& envelope,
                                  const nmcServiceType& serviceType)
{
    m_envelope = envelope;
    // Validate counts elements, so a Body left from an earlier parse would make a good answer look
    // as if it had two.
    if (m_envelope)
        m_envelope->Clear();
    m_serviceType = serviceType;
}

HRESULT NmcSOAPEnvelopeBuilder::StartDocument()
{
    // ReadEnvelope uses m_envelope without a test and relies on this refusal.
    if (!m_envelope)
        return RefuseNullTarget(L"SoapReponse");
    return S_OK;
}

// UPnP puts the response element in the namespace of the service type; any
// version is taken, so a newer device answers an older control point.
bool NmcSOAPEnvelopeBuilder::InResponseNamespace(const std::wstring& uri) const
{
    // For a simpleValue of "AVTransport" the prefix ends in ":AVTransport:", which takes both
    // "...:AVTransport:1" and "...:AVTransport:2". The closing colon keeps out a longer type name
    // that merely begins the same way.
    const std::wstring prefix = std::wstring(L"urn:schemas-upnp-org:service:") + m_serviceType.simpleValue.c_str() + L":";
    return uri.compare(0, prefix.size(), prefix) == 0;
}

HRESULT NmcSOAPEnvelopeBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                             int localNameLength, const wchar_t* qName, int qNameLength,
                                             const NmcSAXAttributes* attributes, const NmcXMLElementStack& stack,
                                             int* skip)
{
    *skip = 0;
    const int path = m_xmlUtil.MatchPathTable(kPaths, ePATH_COUNT, stack);
    const std::wstring elementURI = Text(uri, uriLength);
    const bool inEnvelopeNamespace = elementURI == kNmcSOAPEnvelopeNamespace;
    const bool inControlNamespace = elementURI == kNmcUPnPControlNamespace;
    switch (path) {
    // Only the root stops the parse over a wrong namespace; further down, an element that fails
    // its namespace test is just skipped.
    case eENVELOPE:
        if (!inEnvelopeNamespace)
            return RefuseRootNamespace(elementURI, kNmcSOAPEnvelopeNamespace);
        ReadEnvelope(Text(qName, qNameLength), attributes);
        break;
    case eBODY:
        *skip = OpenIf(inEnvelopeNamespace, m_body);
        break;
    case eFAULT:
        *skip = OpenIf(inEnvelopeNamespace, m_fault);
        break;
    // No namespace is asked of detail, faultcode and faultstring, because SOAP 1.1 leaves these
    // children of Fault unqualified.
    case eDETAIL:
        m_detail = boost::make_shared<NmcSOAPDetailElement>();
        break;
    case eUPNP_ERROR:
        *skip = OpenIf(inControlNamespace, m_upnpError);
        break;
    case eERROR_CODE:
    case eERROR_DESCRIPTION:
        *skip = !inControlNamespace;
        break;
    case eRESPONSE:
        if (!InResponseNamespace(elementURI)) {
            *skip = 1;
            break;
        }
        // The argument map is made together with the response, so an action without output
        // arguments has an empty map and not a null one.
        m_response = boost::make_shared<NmcSOAPResponseElement>();
        m_response->arguments = boost::make_shared<NmcSOAPArgumentMap>();
        // Cutting the suffix gives the action: "GetVolumeResponse" has 17 characters, and the
        // first 9 are "GetVolume".
        m_response->actionName.Set(
            Text(localName, localNameLength - static_cast<int>(kResponseSuffixLength)).c_str());
        break;
    case eARGUMENT:
        // The name waits here for the end tag, where the text is complete and the pair goes into
        // the map.
        m_argumentName = Text(localName, localNameLength);
        break;
    // These two carry text only, so nothing is opened and EndElement stores the text in the
    // current fault.
    case eFAULTCODE:
    case eFAULTSTRING:
        break;
    // Whatever has no row, such as a SOAP Header, is skipped and does not fail the parse.
    default:
        *skip = 1;
        break;
    }
    return S_OK;
}

// The prefix of the Envelope's qualified name, and its encodingStyle: only an
// attribute in the envelope namespace counts, since one without a prefix is in no
// namespace at all.
void NmcSOAPEnvelopeBuilder::ReadEnvelope(const std::wstring& qName, const NmcSAXAttributes* attributes)
{
    const size_t colon = qName.find(L':');
    // "s:Envelope" gives the prefix "s", and a plain "Envelope" gives an empty one.
    m_envelope->prefix.Set(colon == std::wstring::npos ? L"" : qName.substr(0, colon).c_str());
    std::wstring style;
    // A missing encodingStyle is not an error at this point, but the field then stays unset and
    // Validate rejects the envelope.
    if (m_xmlUtil.FindAttribute(attributes, kNmcSOAPEnvelopeNamespace, L"encodingStyle", style))
        m_envelope->encodingStyle.Set(style.c_str());
}

HRESULT NmcSOAPEnvelopeBuilder::EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                           int localNameLength, const wchar_t* qName, int qNameLength,
                                           const NmcXMLElementStack& stack, const wchar_t* text)
{
    // The text arrives as const, while the function below may move from its string, so it gets a
    // copy of its own.
    std::wstring collected(text);
    return EndElementTakingText(uri, uriLength, localName, localNameLength, qName, qNameLength, stack, collected);
}

// An argument's text is moved into the map, which spares a copy of what can be a long string. The
// caller must not count on the content of text afterwards.
HRESULT NmcSOAPEnvelopeBuilder::EndElementTakingText(const wchar_t* /*uri*/, int /*uriLength*/,
                                                     const wchar_t* /*localName*/, int /*localNameLength*/,
                                                     const wchar_t* /*qName*/, int /*qNameLength*/,
                                                     const NmcXMLElementStack& stack, std::wstring& text)
{
    // End tags arrive innermost first, so the chain is joined from below: the UPnPError to the
    // detail, the detail to the fault, the fault to the body and the body to the envelope.
    switch (m_xmlUtil.MatchPathTable(kPaths, ePATH_COUNT, stack)) {
    case eBODY:
        NmcAttachTo(m_envelope, &NmcSOAPEnvelopeElement::Body, m_body);
        break;
    case eFAULT:
        NmcAttachTo(m_body, &NmcSOAPBodyElement::Fault, m_fault);
        break;
    case eFAULTCODE:
        NmcSetIn(m_fault, &NmcSOAPFaultElement::faultcode, text.c_str());
        break;
    case eFAULTSTRING:
        NmcSetIn(m_fault, &NmcSOAPFaultElement::faultstring, text.c_str());
        break;
    case eDETAIL:
        NmcAttachTo(m_fault, &NmcSOAPFaultElement::detail, m_detail);
        break;
    case eUPNP_ERROR:
        NmcAttachTo(m_detail, &NmcSOAPDetailElement::UPnPError, m_upnpError);
        break;
    case eERROR_CODE:
        NmcSetIn(m_upnpError, &NmcUPnPErrorElement::errorCode, text.c_str());
        break;
    case eERROR_DESCRIPTION:
        NmcSetIn(m_upnpError, &NmcUPnPErrorElement::errorDescription, text.c_str());
        break;
    case eRESPONSE:
        NmcAttachTo(m_body, &NmcSOAPBodyElement::Response, m_response);
        break;
    case eARGUMENT:
        // A repeated name keeps its later value.
        if (m_response)
            (*m_response->arguments)[boost::make_shared<std::wstring>(m_argumentName)] =
                boost::make_shared<std::wstring>(std::move(text));
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT NmcSOAPEnvelopeBuilder::EndDocument()
{
    return S_OK;
}

NmcOpStatus::nmcStatus NmcSOAPEnvelopeReader::Parse(const char* body, NmcSOAPResponse* response)
{
    if (response == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // COM is counted up for this parse only, so the caller's thread keeps its own
    // count.
    const HRESULT initialised = CoInitialize(nullptr);
    NmcXMLUtil util;
    nmcXMLParserErrorInfo record;
    HRESULT result;
    {
        NmcSOAPEnvelopeBuilder builder;
        // The builder writes straight into the response's own envelope, so after a failed parse it
        // may hold part of a document.
        builder.Init(response->GetEnvelope(), response->GetServiceType());
        result = util.ParseBytes(body, &builder, &record);
    }
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and
    // needs its matching call. A failed CoInitialize added no count, and undoing it would take
    // away someone else's.
    if (SUCCEEDED(initialised))
        CoUninitialize();
    if (FAILED(result)) {
        (void)util.OnParseError(result, &record, 0);  // a hook that always answers 0
        return util.ConvertHResult(result);
    }
    // Success means a complete answer, not a successful action: a 500 with a full UPnPError passes
    // as well. Well-formed XML that lacks a required element ends as eERR_SOAP_SYNTAX_ERROR.
    return Validate(*response) ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_SOAP_SYNTAX_ERROR;
}

int NmcSOAPEnvelopeReader::Validate(const NmcSOAPResponse& response)
{
    const NmcSOAPEnvelopeElement& envelope = *response.GetEnvelope();
    // Each count is tested before the matching GetLast is dereferenced, here and at every level
    // below; a new check has to keep that order.
    if (!NmcIsOnce(envelope.Body.GetCount()) || !NmcIsOnce(envelope.encodingStyle.GetCount()))
        return 0;
    const NmcSOAPBodyElement& body = *envelope.Body.GetLast();
    if (response.GetResponseCode() == L"500") {
        // UPnP's fault: a complete UPnPError inside the SOAP Fault's detail; a
        // response element beside it does not matter.
        if (!NmcIsOnce(body.Fault.GetCount()))
            return 0;
        const NmcSOAPFaultElement& fault = *body.Fault.GetLast();
        if (!NmcIsOnce(fault.faultcode.GetCount()) || !NmcIsOnce(fault.faultstring.GetCount()) ||
            !NmcIsOnce(fault.detail.GetCount()))
            return 0;
        const NmcSOAPDetailElement& detail = *fault.detail.GetLast();
        if (!NmcIsOnce(detail.UPnPError.GetCount()))
            return 0;
        const NmcUPnPErrorElement& error = *detail.UPnPError.GetLast();
        // The errorCode is required exactly once, while the errorDescription may be absent but not
        // repeated.
        return NmcIsOnce(error.errorCode.GetCount()) && NmcIsAtMostOnce(error.errorDescription.GetCount()) ? 1 : 0;
    }
    // A 200 has to answer an action and hold exactly one response element; a Fault beside it is
    // not looked at.
    if (response.GetResponseCode() == L"200")
        return response.GetResponseType() == NmcSOAPResponse::eACTION_RESPONSE && NmcIsOnce(body.Response.GetCount())
                   ? 1
                   : 0;
    // For any other code the single Body and encodingStyle are enough, so the caller has to look
    // at the response code itself.
    return 1;
}
