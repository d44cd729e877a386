#ifndef NMC_SOAP_RESPONSE_H
#define NMC_SOAP_RESPONSE_H

#include <boost/shared_ptr.hpp>
#include <string>

#include "NmcDeviceTypes.h"
#include "NmcExport.h"
#include "NmcHTTPMessage.h"
#include "NmcSOAPEnvelopeElement.h"
#include "NmcString.h"

// Everything that came back for one SOAP request: the HTTP status code, the raw
// head and body, a copy of the HTTP message with its parsed header lines, and the
// parsed envelope. The readers that return int give 1 when the value is present
// and was copied into the output, and 0 with the output untouched when it is
// absent. Only derived responses exist.
class NMC_EXPORT NmcSOAPResponse {
public:
    enum nmcSOAPResponseType {
        eACTION_RESPONSE = 0
    };

    // A copy shares the envelope object with its source.
    NmcSOAPResponse(const NmcSOAPResponse& other) = default;
    NmcSOAPResponse& operator=(const NmcSOAPResponse& other) = default;

    // 1 when the HTTP status code is exactly "200".
    int IsSuccess() const;
    const std::wstring& GetResponseCode() const;
    // A null text changes nothing.
    void SetResponseCode(const wchar_t* code);
    // The strings an exchange receives the head and the body into.
    std::string& GetResponseHeader();
    std::string& GetResponseBody();
    nmcSOAPResponseType GetResponseType() const;
    void SetServiceType(const nmcServiceType& type);
    const nmcServiceType& GetServiceType() const;
    // The envelope object is made once and refilled by every parse.
    const boost::shared_ptr<const NmcSOAPEnvelopeElement>& GetEnvelope() const;
    const boost::shared_ptr<NmcSOAPEnvelopeElement>& GetEnvelope();
    // Copies the message's request, status line, header lines and settings (never
    // its connection) and takes its status code as the response code. A null
    // message changes nothing.
    void SetHTTPMessage(const NmcHTTPMessage* message);

    // Header readers: the name matches without regard to case, the value is read
    // in the system code page.
    // The leading decimal digits of Content-Length; 0 when absent.
    unsigned int GetContentLength() const;
    // The Content-Type value in lower case.
    int GetContentTypeLowerCase(std::wstring& value) const;
    int GetDate(NmcString& value) const;
    int GetDate(std::wstring& value) const;
    int GetServer(NmcString& value) const;
    int GetServer(std::wstring& value) const;
    int GetWWWAuthenticate(NmcString& value) const;
    // 0 when either pointer is null.
    int GetHeaderValue(const wchar_t* name, NmcString* value) const;

    // Envelope readers; each needs every record on its path to be present.
    int GetEncodingStyle(std::wstring& value) const;
    int GetPrefix(std::wstring& value) const;
    int GetFaultcode(std::wstring& value) const;
    int GetFaultstring(std::wstring& value) const;
    // The UPnP error number as the device wrote it, such as "701".
    int GetErrorCode(std::wstring& value) const;
    int GetErrorDescription(std::wstring& value) const;

    // What a response of a given kind can answer; here they all give 0.
    virtual int GetActionName(std::wstring& name) const;
    virtual int GetNameSpaceOfActionName(std::wstring& nameSpace) const;
    virtual unsigned int GetNumberOfArgument() const;
    virtual int GetArgument(unsigned int index, std::wstring& name, std::wstring& value) const;
    virtual int GetArgumentValue(const wchar_t* name, std::wstring& value) const;
    virtual int GetReturn(std::wstring& value) const;

protected:
    NmcSOAPResponse();
    virtual ~NmcSOAPResponse();

    // Makes the envelope's children absent.
    void Clear();
    // The parsed response element, or null when the Body or the response element
    // is absent.
    const NmcSOAPResponseElement* getResponseElement() const;

private:
    // The UPnPError record of the Fault, or null when any record on the way is
    // absent.
    const NmcUPnPErrorElement* getUPnPError() const;
    const NmcSOAPFaultElement* getFault() const;

    boost::shared_ptr<const NmcSOAPEnvelopeElement> m_constEnvelope;
    boost::shared_ptr<NmcSOAPEnvelopeElement> m_envelope;
    NmcHTTPMessage m_httpMessage;
    nmcServiceType m_serviceType;
    nmcSOAPResponseType m_responseType;
    std::string m_responseHeader;
    std::string m_responseBody;
    std::wstring m_responseCode;
};

// The response to a control action: the action name of the response element and
// the out-arguments, by name or by position in name order.
class NMC_EXPORT NmcSOAPActionResponse : public NmcSOAPResponse {
public:
    NmcSOAPActionResponse();
    ~NmcSOAPActionResponse() override;
    NmcSOAPActionResponse(const NmcSOAPActionResponse& other) = default;
    NmcSOAPActionResponse& operator=(const NmcSOAPActionResponse& other) = default;

    int GetActionName(std::wstring& name) const override;
    unsigned int GetNumberOfArgument() const override;
    // Position in the order of the names (code unit by code unit), not in the
    // order of the document.
    int GetArgument(unsigned int index, std::wstring& name, std::wstring& value) const override;
    // The name matches exactly, case counting.
    int GetArgumentValue(const wchar_t* name, std::wstring& value) const override;
};

#endif
