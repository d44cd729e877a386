/*
 * Gives access to the answer of a SOAP exchange at two levels: the HTTP message with its headers
 * and status code, and the envelope records parsed from the body. NmcSOAPSender has the raw header
 * and body strings filled in place, hands over the finished message through SetHTTPMessage, and
 * for codes 200 and 500 has the body parsed into the envelope. The getters then walk down from the
 * envelope and return 0 where a record on the way is absent, so results are meaningful only after
 * those steps.
 */
#include "NmcSOAPResponse.h"

#include <boost/make_shared.hpp>
#include <cwctype>
#include <limits>

#include "NmcStringUtil.h"

namespace {

// The text of a present text field.
int CopyField(const NmcElementField<std::wstring>& field, std::wstring& value)
{
    if (field.GetCount() == 0 || !field.GetLast())
        return 0;
    value = *field.GetLast();
    return 1;
}

// The record of a present record field, or null.
template <typename Record>
const Record* Present(const NmcElementField<Record>& field)
{
    return field.GetCount() != 0 ? field.GetLast().get() : nullptr;
}

}  // namespace

NmcSOAPResponse::NmcSOAPResponse()
    : m_envelope(boost::make_shared<NmcSOAPEnvelopeElement>()), m_responseType(eACTION_RESPONSE)
{
    // A second owner of the same envelope, typed const. The const GetEnvelope returns a reference
    // to a shared pointer, which needs a member of that exact type; converting m_envelope there
    // would return a reference to a temporary.
    m_constEnvelope = m_envelope;
}

NmcSOAPResponse::~NmcSOAPResponse() {}

// Judged by the stored HTTP message, not by m_responseCode, so SetResponseCode does not change the
// answer.
int NmcSOAPResponse::IsSuccess() const
{
    return m_httpMessage.IsOK();
}

const std::wstring& NmcSOAPResponse::GetResponseCode() const
{
    return m_responseCode;
}

void NmcSOAPResponse::SetResponseCode(const wchar_t* code)
{
    if (code != nullptr)
        m_responseCode = code;
}

std::string& NmcSOAPResponse::GetResponseHeader()
{
    return m_responseHeader;
}

std::string& NmcSOAPResponse::GetResponseBody()
{
    return m_responseBody;
}

NmcSOAPResponse::nmcSOAPResponseType NmcSOAPResponse::GetResponseType() const
{
    return m_responseType;
}

void NmcSOAPResponse::SetServiceType(const nmcServiceType& type)
{
    m_serviceType = type;
}

const nmcServiceType& NmcSOAPResponse::GetServiceType() const
{
    return m_serviceType;
}

const boost::shared_ptr<const NmcSOAPEnvelopeElement>& NmcSOAPResponse::GetEnvelope() const
{
    return m_constEnvelope;
}

// Callers may fill the envelope but cannot swap the pointer, which keeps m_constEnvelope on the
// same object.
const boost::shared_ptr<NmcSOAPEnvelopeElement>& NmcSOAPResponse::GetEnvelope()
{
    return m_envelope;
}

// Takes a copy because the sender deletes its message at the end of the exchange. The response
// code is refreshed from it, replacing one set by SetResponseCode.
void NmcSOAPResponse::SetHTTPMessage(const NmcHTTPMessage* message)
{
    if (message == nullptr)
        return;
    m_httpMessage = *message;
    m_httpMessage.GetStatusCode(m_responseCode);
}

// A missing header and a length of 0 both give 0. Text after the digits is ignored: " +42abc"
// gives 42, while "-5" gives 0 because the minus sign ends the scan before a digit is read.
unsigned int NmcSOAPResponse::GetContentLength() const
{
    std::wstring text;
    if (!m_httpMessage.GetHeaderValue(L"Content-Length", text))
        return 0;
    // Leading white space and digits, as atoi reads a length; a value too large for
    // the result stops at its largest.
    size_t i = 0;
    while (i < text.size() && iswspace(text[i]))
        ++i;
    if (i < text.size() && text[i] == L'+')
        ++i;
    unsigned long long length = 0;
    const unsigned long long largest = std::numeric_limits<unsigned int>::max();
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // The length is at most the largest unsigned int before each step, so this cannot overflow
        // 64 bits. With a 32-bit result, 4294967296 passes the limit at its last digit and returns
        // 4294967295.
        length = length * 10 + static_cast<unsigned long long>(text[i] - L'0');
        if (length > largest)
            return static_cast<unsigned int>(largest);
    }
    return static_cast<unsigned int>(length);
}

// Lower case lets the sender compare the media type and look for shift_jis with plain string
// searches, however the device spelled them.
int NmcSOAPResponse::GetContentTypeLowerCase(std::wstring& value) const
{
    std::wstring text;
    if (!m_httpMessage.GetHeaderValue(L"Content-Type", text))
        return 0;
    return m_gStringUtil.MakeLower(value, text.c_str());
}

int NmcSOAPResponse::GetDate(NmcString& value) const
{
    return m_httpMessage.GetHeaderValue(L"Date", value);
}

int NmcSOAPResponse::GetDate(std::wstring& value) const
{
    return m_httpMessage.GetHeaderValue(L"Date", value);
}

int NmcSOAPResponse::GetServer(NmcString& value) const
{
    return m_httpMessage.GetHeaderValue(L"Server", value);
}

int NmcSOAPResponse::GetServer(std::wstring& value) const
{
    return m_httpMessage.GetHeaderValue(L"Server", value);
}

int NmcSOAPResponse::GetWWWAuthenticate(NmcString& value) const
{
    return m_httpMessage.GetHeaderValue(L"WWW-Authenticate", value);
}

int NmcSOAPResponse::GetHeaderValue(const wchar_t* name, NmcString* value) const
{
    if (name == nullptr || value == nullptr)
        return 0;
    return m_httpMessage.GetHeaderValue(name, *value);
}

int NmcSOAPResponse::GetEncodingStyle(std::wstring& value) const
{
    return CopyField(m_envelope->encodingStyle, value);
}

int NmcSOAPResponse::GetPrefix(std::wstring& value) const
{
    return CopyField(m_envelope->prefix, value);
}

// Null when the envelope has no Body or the Body has no Fault; the fault getters turn that into 0.
const NmcSOAPFaultElement* NmcSOAPResponse::getFault() const
{
    const NmcSOAPBodyElement* body = Present(m_envelope->Body);
    return body != nullptr ? Present(body->Fault) : nullptr;
}

// Goes one level further, through the fault's detail to its UPnPError. A fault without a detail
// gives null here, although GetFaultcode can still succeed.
const NmcUPnPErrorElement* NmcSOAPResponse::getUPnPError() const
{
    const NmcSOAPFaultElement* fault = getFault();
    const NmcSOAPDetailElement* detail = fault != nullptr ? Present(fault->detail) : nullptr;
    return detail != nullptr ? Present(detail->UPnPError) : nullptr;
}

const NmcSOAPResponseElement* NmcSOAPResponse::getResponseElement() const
{
    const NmcSOAPBodyElement* body = Present(m_envelope->Body);
    return body != nullptr ? Present(body->Response) : nullptr;
}

// A result of 0 does not tell a response without a fault from a fault that lacks this field;
// getFault tells them apart.
int NmcSOAPResponse::GetFaultcode(std::wstring& value) const
{
    const NmcSOAPFaultElement* fault = getFault();
    return fault != nullptr ? CopyField(fault->faultcode, value) : 0;
}

int NmcSOAPResponse::GetFaultstring(std::wstring& value) const
{
    const NmcSOAPFaultElement* fault = getFault();
    return fault != nullptr ? CopyField(fault->faultstring, value) : 0;
}

int NmcSOAPResponse::GetErrorCode(std::wstring& value) const
{
    const NmcUPnPErrorElement* error = getUPnPError();
    return error != nullptr ? CopyField(error->errorCode, value) : 0;
}

int NmcSOAPResponse::GetErrorDescription(std::wstring& value) const
{
    const NmcUPnPErrorElement* error = getUPnPError();
    return error != nullptr ? CopyField(error->errorDescription, value) : 0;
}

// Empties the parsed records only. The HTTP message, response code and raw strings stay, and so
// does the envelope object itself, so pointers from GetEnvelope remain valid.
void NmcSOAPResponse::Clear()
{
    m_envelope->Clear();
}

// This class reports no action or arguments: this getter and the ones below return 0 and leave
// their outputs untouched. NmcSOAPActionResponse has its own versions that read the envelope.
int NmcSOAPResponse::GetActionName(std::wstring& /*name*/) const
{
    return 0;
}

int NmcSOAPResponse::GetNameSpaceOfActionName(std::wstring& /*nameSpace*/) const
{
    return 0;
}

unsigned int NmcSOAPResponse::GetNumberOfArgument() const
{
    return 0;
}

int NmcSOAPResponse::GetArgument(unsigned int /*index*/, std::wstring& /*name*/, std::wstring& /*value*/) const
{
    return 0;
}

int NmcSOAPResponse::GetArgumentValue(const wchar_t* /*name*/, std::wstring& /*value*/) const
{
    return 0;
}

int NmcSOAPResponse::GetReturn(std::wstring& /*value*/) const
{
    return 0;
}

NmcSOAPActionResponse::NmcSOAPActionResponse() {}

NmcSOAPActionResponse::~NmcSOAPActionResponse() {}

int NmcSOAPActionResponse::GetActionName(std::wstring& name) const
{
    const NmcSOAPResponseElement* response = getResponseElement();
    return response != nullptr ? CopyField(response->actionName, name) : 0;
}

// Counts the entries of the argument map; a response element without a map counts as having none.
unsigned int NmcSOAPActionResponse::GetNumberOfArgument() const
{
    const NmcSOAPResponseElement* response = getResponseElement();
    if (response == nullptr || !response->arguments)
        return 0;
    return static_cast<unsigned int>(response->arguments->size());
}

// The index is a position in the map's iteration order, so it should not be taken for the order of
// the elements in the body.
int NmcSOAPActionResponse::GetArgument(unsigned int index, std::wstring& name, std::wstring& value) const
{
    if (index >= GetNumberOfArgument())
        return 0;
    // The range check above also covers the null cases: a count above the index means that the
    // response element and its map exist.
    NmcSOAPArgumentMap::const_iterator entry = getResponseElement()->arguments->begin();
    std::advance(entry, index);
    name = *entry->first;
    value = *entry->second;
    return 1;
}

int NmcSOAPActionResponse::GetArgumentValue(const wchar_t* name, std::wstring& value) const
{
    const NmcSOAPResponseElement* response = getResponseElement();
    if (name == nullptr || response == nullptr || !response->arguments)
        return 0;
    // The map is keyed by shared pointers to strings, so the name is wrapped in a new one. The
    // lookup relies on the map comparing the strings pointed to, since this pointer equals no
    // stored key.
    const NmcSOAPArgumentMap::const_iterator entry = response->arguments->find(boost::make_shared<std::wstring>(name));
    if (entry == response->arguments->end())
        return 0;
    value = *entry->second;
    return 1;
}
