#ifndef NMC_CONTROL_SOAP_ENVELOPE_BUILDER_H
#define NMC_CONTROL_SOAP_ENVELOPE_BUILDER_H

#include <boost/shared_ptr.hpp>
#include <string>

#include "NmcDeviceTypes.h"
#include "NmcOpStatus.h"
#include "NmcSOAPEnvelopeElement.h"
#include "NmcTypes.h"
#include "foundation/XMLRootElementBuilder.h"

class NmcSOAPResponse;

// The namespaces SOAP 1.1 gives its envelope and its encoding rules, and the one
// of UPnP's control errors.
extern const wchar_t* const kNmcSOAPEnvelopeNamespace;
extern const wchar_t* const kNmcSOAPEncodingNamespace;
extern const wchar_t* const kNmcUPnPControlNamespace;

// Reads a SOAP response body into the envelope records: the Body with the
// action's response element and its out-arguments, or a Fault with the UPnP
// error. Elements are selected by their path of local names; anything else in the
// document (a Header, vendor elements, children of an argument) is skipped with its
// subtree. An Envelope in another namespace stops the parse.
class NmcSOAPEnvelopeBuilder : public XMLRootElementBuilder {
public:
    NmcSOAPEnvelopeBuilder();
    ~NmcSOAPEnvelopeBuilder() override;

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;
    // The Result of a Browse is the whole DIDL-Lite document: an argument's text is
    // moved into the argument map, not copied.
    HRESULT EndElementTakingText(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                                 const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                                 std::wstring& text) override;
    // Keeps the envelope to fill (emptying it first) and the type of the service
    // the action went to, whose name the response element's namespace must carry.
    virtual void Init(const boost::shared_ptr<NmcSOAPEnvelopeElement>& envelope, const nmcServiceType& serviceType);

private:
    void ReadEnvelope(const std::wstring& qName, const NmcSAXAttributes* attributes);
    bool InResponseNamespace(const std::wstring& uri) const;

    boost::shared_ptr<NmcSOAPEnvelopeElement> m_envelope;
    nmcServiceType m_serviceType;
    boost::shared_ptr<NmcSOAPBodyElement> m_body;
    boost::shared_ptr<NmcSOAPFaultElement> m_fault;
    boost::shared_ptr<NmcSOAPDetailElement> m_detail;
    boost::shared_ptr<NmcUPnPErrorElement> m_upnpError;
    boost::shared_ptr<NmcSOAPResponseElement> m_response;
    std::wstring m_argumentName;
};

// The parse step of a SOAP exchange: the body (up to its first NUL, its own
// declaration choosing the encoding) through the envelope builder into the
// response's envelope, then the checks UPnP control puts on its shape.
class NmcSOAPEnvelopeReader {
public:
    // eSUCCESS; eERR_XML_SYNTAX_ERROR for a body that is not well-formed or whose
    // Envelope is in another namespace; eERR_SOAP_SYNTAX_ERROR for a well-formed
    // body of the wrong shape (a null body counts as not well-formed);
    // eERR_POINTER_IS_NULL without a response. The
    // envelope keeps what the parse stored, also after a failure.
    static NmcOpStatus::nmcStatus Parse(const char* body, NmcSOAPResponse* response);
    // 1 when the envelope has the shape its response code calls for, else 0.
    static int Validate(const NmcSOAPResponse& response);
};

#endif
