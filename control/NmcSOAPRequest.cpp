/*
 * Holds what a SOAP action call needs before it goes out: target device and service, control URL,
 * timeout, encoding, extra header lines and the argument list. The caller names the device,
 * service, action and arguments; NmcSOAPSender then fills in the URL and service type from the
 * device description and reads the rest back to build header and body. Argument values are escaped
 * on the way in, so the sender can put them into the markup unchanged.
 */
#include "NmcSOAPRequest.h"

#include "NmcStringUtil.h"

namespace {

const wchar_t* const kUTF8ContentType = L"text/xml; charset=\"utf-8\"";
const wchar_t* const kShiftJISContentType = L"text/xml; charset=Shift_JIS";
const int kEncodingShiftJIS = 2;
const long kDefaultTimeoutSeconds = 30;

// Argument values travel as element text, so every markup character is escaped;
// the ampersand goes first, so the entities written later stay as they are.
std::wstring Escaped(const std::wstring& value)
{
    std::wstring escaped = value;
    (void)m_gStringUtil.XMLEscape(escaped, NmcStringUtil::eESCAPE_ALL);  // the new length is not needed
    return escaped;
}

}  // namespace

NmcSOAPRequest::NmcSOAPRequest() : m_encoding(1), m_timeout(kDefaultTimeoutSeconds)
{
    // Goes through the setter so that m_contentType starts out matching the encoding; the
    // initializer list alone would leave it empty.
    SetEncoding(1);
}

NmcSOAPRequest::~NmcSOAPRequest() {}

void NmcSOAPRequest::SetUUID(const wchar_t* uuid)
{
    m_uuid.assign(uuid);
}

const NmcString& NmcSOAPRequest::GetUUID() const
{
    return m_uuid;
}

void NmcSOAPRequest::SetServiceId(const wchar_t* serviceId)
{
    m_serviceId.assign(serviceId);
}

const NmcString& NmcSOAPRequest::GetServiceId() const
{
    return m_serviceId;
}

void NmcSOAPRequest::SetServiceType(const nmcServiceType& type)
{
    m_serviceType = type;
}

// Builds the full URN from its parts: ContentDirectory and 1 give
// urn:schemas-upnp-org:service:ContentDirectory:1. If either part is null, the earlier type stays.
void NmcSOAPRequest::SetServiceType(const wchar_t* type, const wchar_t* version)
{
    if (type == nullptr || version == nullptr)
        return;
    const std::wstring value = std::wstring(L"urn:schemas-upnp-org:service:") + type + L":" + version;
    m_serviceType.value = value.c_str();
    m_serviceType.simpleValue = type;
    m_serviceType.version = version;
}

const nmcServiceType& NmcSOAPRequest::GetServiceType() const
{
    return m_serviceType;
}

void NmcSOAPRequest::SetURL(const NmcURL& url)
{
    m_url = url;
}

const NmcURL& NmcSOAPRequest::GetURL() const
{
    return m_url;
}

void NmcSOAPRequest::SetTimeout(long seconds)
{
    m_timeout = seconds;
}

long NmcSOAPRequest::GetTimeout() const
{
    return m_timeout;
}

int NmcSOAPRequest::GetEncoding() const
{
    return m_encoding;
}

// Only 2 selects Shift_JIS; other numbers get the UTF-8 type. This also replaces a type given to
// SetContentType, so a custom one has to be set after the encoding.
void NmcSOAPRequest::SetEncoding(int encoding)
{
    m_encoding = encoding;
    m_contentType = encoding == kEncodingShiftJIS ? kShiftJISContentType : kUTF8ContentType;
}

const std::wstring& NmcSOAPRequest::GetContentType() const
{
    return m_contentType;
}

void NmcSOAPRequest::SetContentType(const wchar_t* contentType)
{
    if (contentType != nullptr)
        m_contentType = contentType;
}

void NmcSOAPRequest::SetAdditionalHeaders(const char* headers)
{
    if (headers == nullptr)
        return;
    // A failed conversion leaves the previous lines; code page 0 (UTF-8 here) turns
    // invalid bytes into U+FFFD and does not fail.
    (void)m_gStringUtil.ConvertToUNICODE(0, m_additionalHeaders, headers);
}

const NmcString& NmcSOAPRequest::GetAdditionalHeaders() const
{
    return m_additionalHeaders;
}

NmcSOAPActionRequest::NmcSOAPActionRequest() {}

NmcSOAPActionRequest::~NmcSOAPActionRequest() {}

void NmcSOAPActionRequest::SetActionName(const wchar_t* actionName)
{
    if (actionName != nullptr)
        m_actionName = actionName;
}

const std::wstring& NmcSOAPActionRequest::GetActionName() const
{
    return m_actionName;
}

// Appends without looking for the name, so a repeated name becomes two elements, written in call
// order. Only the value is escaped.
void NmcSOAPActionRequest::SetArgument(const wchar_t* name, const wchar_t* value)
{
    if (name == nullptr || value == nullptr)
        return;
    m_arguments.emplace_back(name, Escaped(value));
}

// Replaces an existing entry: with two arguments, index 2 returns 0 and adds nothing. Text taken
// from GetArgument is already escaped and would be escaped a second time here.
int NmcSOAPActionRequest::SetArgument(unsigned int index, const std::wstring& name, const std::wstring& value)
{
    if (index >= m_arguments.size())
        return 0;
    m_arguments[index] = std::make_pair(name, Escaped(value));
    return 1;
}

// The 0 past the end is what stops the sender's loops, which count up from index 0.
int NmcSOAPActionRequest::GetArgument(unsigned int index, std::wstring& name, std::wstring& value) const
{
    if (index >= m_arguments.size())
        return 0;
    name = m_arguments[index].first;
    value = m_arguments[index].second;
    return 1;
}

unsigned int NmcSOAPActionRequest::GetNumberOfArgument() const
{
    return static_cast<unsigned int>(m_arguments.size());
}

void NmcSOAPActionRequest::ClearArgument()
{
    m_arguments.clear();
}
