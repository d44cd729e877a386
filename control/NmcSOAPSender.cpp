#include "NmcSOAPSender.h"

#include <chrono>

#include "NmcDeviceDescription.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcHTTPMessage.h"
#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "control/NmcControlLimits.h"
#include "control/NmcSOAPEnvelopeBuilder.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcRootDeviceTable.h"
#include "transport/NmcTCPConnection.h"

namespace {

const int kEncodingShiftJIS = 2;
const unsigned int kCodePageSystem = 0;
const unsigned int kCodePageUTF8 = 65001;
const unsigned int kCodePageShiftJIS = 932;
const char kShiftJISDeclaration[] = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";

// Text that goes unescaped into the envelope's markup or into a header line must
// not be able to end a tag, open one, start an entity or a new line.
bool IsSafeMarkupText(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c == L'"' || c == L'<' || c == L'>' || c == L'&' || c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return false;
    }
    return true;
}

bool IsSafeRequest(const NmcSOAPActionRequest& request)
{
    if (!IsSafeMarkupText(request.GetActionName()) || !IsSafeMarkupText(request.GetServiceType().value.c_str()))
        return false;
    std::wstring name, value;
    for (unsigned int i = 0; request.GetArgument(i, name, value); ++i) {
        if (!IsSafeMarkupText(name))
            return false;
    }
    return true;
}

// Descriptions are often pretty-printed and the device model keeps its texts as
// they came, so the type loses the white space around it.
void TrimServiceType(nmcServiceType& type)
{
    for (NmcString* part : {&type.value, &type.simpleValue, &type.version}) {
        std::wstring text = part->c_str();
        (void)m_gStringUtil.Trim(text);  // always 1
        *part = text.c_str();
    }
}

// The code page the body is written in, to match its declaration.
unsigned int BodyCodePage(const NmcSOAPRequest& request)
{
    return request.GetEncoding() == kEncodingShiftJIS ? kCodePageShiftJIS : kCodePageUTF8;
}

// A device that names Shift_JIS in its Content-Type may still declare another
// encoding in the body, or none; the declaration the reader goes by then says
// Shift_JIS. A declaration of the body's own is replaced, not doubled: two are not
// well-formed.
void DeclareShiftJIS(std::string& body)
{
    if (body.compare(0, 5, "<?xml") == 0) {
        const size_t end = body.find("?>");
        if (end != std::string::npos) {
            body.replace(0, end + 2, kShiftJISDeclaration);
            return;
        }
    }
    body.insert(0, std::string(kShiftJISDeclaration) + "\r\n");
}

bool IsCode(const std::wstring& code, const wchar_t* expected)
{
    return code == expected;
}

bool IsConnectFailure(NmcOpStatus::nmcStatus status)
{
    return status == NmcOpStatus::eERR_SOCK_CONNECT_FAILED || status == NmcOpStatus::eERR_SOCK_CONNECTSELECT_FAILED ||
           status == NmcOpStatus::eERR_SOCK_CONNECT_TIMEOUT;
}

bool GoesOn(NmcOpStatus::nmcStatus status)
{
    return status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_SOCK_DISCONNECTED;
}

}  // namespace

NmcSOAPSender::NmcSOAPSender()
    : m_currentMessage(nullptr),
      m_actionRunning(false),
      m_cancelled(false)
{
}

NmcSOAPSender::~NmcSOAPSender()
{
    std::lock_guard<std::mutex> guard(m_lock);
    delete m_currentMessage;
    m_currentMessage = nullptr;
}

NmcOpStatus::nmcStatus NmcSOAPSender::SendActionRequest(NmcSOAPActionRequest* request,
                                                        NmcSOAPActionResponse* response)
{
    if (request == nullptr || response == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_actionRunning)
            return NmcOpStatus::eERR_UNDEFINED;
        m_actionRunning = true;
        m_cancelled = false;
    }
    const NmcOpStatus::nmcStatus status = sendActionRequestImpl(request, response);
    std::lock_guard<std::mutex> guard(m_lock);
    m_actionRunning = false;
    m_cancelled = false;
    return status;
}

NmcOpStatus::nmcStatus NmcSOAPSender::sendActionRequestImpl(NmcSOAPActionRequest* request,
                                                            NmcSOAPActionResponse* response)
{
    const wchar_t* uuid = request->GetUUID().c_str();
    const wchar_t* serviceId = request->GetServiceId().c_str();
    NmcDeviceManagerImpl* manager = NmcDeviceManagerImpl::GetInstance();
    NmcOpStatus::nmcStatus status =
        manager->CheckServiceAvailable(uuid, serviceId, request->GetActionName().c_str(), 1);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcDeviceDescription device;
    if (manager->GetDeviceDescriptionByID(uuid, &device) != NmcOpStatus::eSUCCESS)
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    NmcDeviceLocationType locationType = eLOCATION_LOCAL;
    (void)device.GetLocationType(&locationType);  // always eSUCCESS
    NmcURL url;
    if (device.GetControlURLByServiceId(serviceId, &url) != NmcOpStatus::eSUCCESS)
        return NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND;
    request->SetURL(url);
    nmcServiceType type;
    status = device.GetServiceTypeByServiceId(serviceId, &type);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    TrimServiceType(type);
    request->SetServiceType(type);
    response->SetServiceType(type);
    if (!IsSafeRequest(*request))
        return NmcOpStatus::eERR_INVALID_PARAM;

    std::string body;
    std::string head;
    if (makeRequestBody(request, body) != NmcOpStatus::eSUCCESS || body.empty())
        return NmcOpStatus::eERR_MEMORY_ALLOCATION_ERROR;
    if (makePOSTRequestHeader(body.size(), request, head) != NmcOpStatus::eSUCCESS || head.empty())
        return NmcOpStatus::eERR_MEMORY_ALLOCATION_ERROR;
    if (!isActionGoingOn())
        return kCancelledStatus;
    status = SendReceive("POST", request->GetURL(), head.c_str(), body.c_str(), request->GetTimeout(), nullptr,
                         locationType, uuid, response);
    if (!GoesOn(status))
        return status;

    // A device that wants the extension framework of RFC 2774 refuses the plain
    // POST with 405; it gets the same body once more as M-POST.
    if (IsCode(response->GetResponseCode(), L"405")) {
        if (m_beforeMPOST)
            m_beforeMPOST();
        if (makeMPOSTRequestHeader(body.size(), request, head) != NmcOpStatus::eSUCCESS || head.empty())
            return NmcOpStatus::eERR_MEMORY_ALLOCATION_ERROR;
        if (!isActionGoingOn())
            return kCancelledStatus;
        status = SendReceive("M-POST", request->GetURL(), head.c_str(), body.c_str(), request->GetTimeout(), nullptr,
                             locationType, uuid, response);
        if (!GoesOn(status))
            return status;
    }
    if (IsCode(response->GetResponseCode(), L"200") || IsCode(response->GetResponseCode(), L"500"))
        return parse(response->GetResponseBody().c_str(), response);
    return status;
}

NmcOpStatus::nmcStatus NmcSOAPSender::makeRequestBody(const NmcSOAPActionRequest* request, std::string& body)
{
    const std::wstring& action = request->GetActionName();
    std::wstring text = request->GetEncoding() == kEncodingShiftJIS
                            ? L"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                            : L"<?xml version=\"1.0\"?>\r\n";
    text += std::wstring(L"<s:Envelope xmlns:s=\"") + kNmcSOAPEnvelopeNamespace + L"\"\r\n s:encodingStyle=\"" +
            kNmcSOAPEncodingNamespace + L"\">\r\n\t<s:Body>\r\n";
    text += L"\t\t<u:" + action + L" xmlns:u=\"" + request->GetServiceType().value.c_str() + L"\">\r\n";
    std::wstring name, value;
    for (unsigned int i = 0; request->GetArgument(i, name, value); ++i)
        text += L"\t\t\t<" + name + L">" + value + L"</" + name + L">\r\n";
    text += L"\t\t</u:" + action + L">\r\n\t</s:Body>\r\n</s:Envelope>\r\n";
    body.clear();
    // A failed conversion leaves the body empty, which the caller refuses.
    (void)m_gStringUtil.ConvertFromUNICODE(BodyCodePage(*request), body, text.c_str());
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcSOAPSender::makePOSTRequestHeader(size_t bodyLength, const NmcSOAPActionRequest* request,
                                                            std::string& head)
{
    return makeRequestHeader(bodyLength, request, false, head);
}

NmcOpStatus::nmcStatus NmcSOAPSender::makeMPOSTRequestHeader(size_t bodyLength, const NmcSOAPActionRequest* request,
                                                             std::string& head)
{
    return makeRequestHeader(bodyLength, request, true, head);
}

// The M-POST names the SOAP envelope as its mandatory extension (RFC 2774) and
// carries SOAPACTION under that extension's prefix.
NmcOpStatus::nmcStatus NmcSOAPSender::makeRequestHeader(size_t bodyLength, const NmcSOAPActionRequest* request,
                                                        bool extended, std::string& head)
{
    const std::wstring soapAction = std::wstring(L"\"") + request->GetServiceType().value.c_str() + L"#" +
                                    request->GetActionName() + L"\"\r\n";
    std::wstring text = L"CONTENT-LENGTH: " + std::to_wstring(bodyLength) + L"\r\n";
    text += L"CONTENT-TYPE: " + request->GetContentType() + L"\r\n";
    if (extended) {
        text += std::wstring(L"MAN: \"") + kNmcSOAPEnvelopeNamespace + L"\"; ns=01\r\n";
        text += L"01-SOAPACTION: " + soapAction;
    } else {
        text += L"SOAPACTION: " + soapAction;
    }
    text += request->GetAdditionalHeaders().c_str();
    (void)m_gStringUtil.AddAVVersionHeader(text);           // 0 when the value is not set
    (void)m_gStringUtil.AddAVPhysicalUnitInfoHeader(text);  // likewise
    (void)m_gStringUtil.AddUserAgentHeader(text);           // likewise
    text += L"\r\n";
    head.clear();
    // A failed conversion leaves the head empty, which the caller refuses.
    (void)m_gStringUtil.ConvertFromUNICODE(kCodePageSystem, head, text.c_str());
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcSOAPSender::parse(const char* body, NmcSOAPResponse* response)
{
    return NmcSOAPEnvelopeReader::Parse(body, response);
}

NmcOpStatus::nmcStatus NmcSOAPSender::SendReceive(const char* method, const NmcURL& url, const char* head,
                                                  const char* body, long timeout, const char* reserved,
                                                  NmcDeviceLocationType locationType, const wchar_t* uuid,
                                                  NmcSOAPResponse* response)
{
    if (method == nullptr || response == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (!newHTTPMessage())
        return NmcOpStatus::eERR_UNDEFINED;
    NmcHTTPMessage* message = m_currentMessage;
    response->GetResponseHeader().clear();
    response->GetResponseBody().clear();
    message->SetTimeout(timeout, 0);
    message->SetResponseHeader(&response->GetResponseHeader());
    message->SetResponseBody(&response->GetResponseBody());
    // The URL layer already keeps control characters out of a URL's parts; a request
    // line that could still not be written is not sent.
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_INVALID_URL;
    if (message->SetRequest(method, "HTTP/1.1", &url, head, body, reserved))
        status = exchange(message, locationType);
    if (GoesOn(status)) {
        response->SetHTTPMessage(message);
        const std::wstring& code = response->GetResponseCode();
        std::wstring contentType;
        if (IsCode(code, L"401")) {
            status = NmcOpStatus::eERR_AUTH_REQD;
        } else if ((IsCode(code, L"200") || IsCode(code, L"500")) &&
                   response->GetContentTypeLowerCase(contentType)) {
            if (contentType.compare(0, 8, L"text/xml") != 0 && contentType.compare(0, 15, L"application/xml") != 0)
                status = NmcOpStatus::eERR_INVALID_CONTENT_TYPE;
            else if (contentType.find(L"shift_jis") != std::wstring::npos)
                DeclareShiftJIS(response->GetResponseBody());
        }
    }
    // A local device that cannot be reached is gone; one behind the gateway only
    // shows that the gateway is not reachable now.
    if (IsConnectFailure(status) && locationType == eLOCATION_LOCAL && uuid != nullptr)
        (void)NmcRootDeviceTable::GetInstance()->DeleteDevice(uuid, nullptr);  // 0 when it is already gone
    (void)deleteHTTPMessage();  // the slot is this exchange's
    return status;
}

// Every exchange with a device behind the gateway holds the RMAP session's and the
// control connection's locks from before its routing is set until the answer is
// read, so such exchanges run one after the other across the process.
NmcOpStatus::nmcStatus NmcSOAPSender::exchange(NmcHTTPMessage* message, NmcDeviceLocationType locationType)
{
    if (locationType != eLOCATION_REMOTE)
        return message->Go(nullptr);
    NmcGatewayExchangeLock gateway;
    return message->Go(gateway.Connection());
}

NmcOpStatus::nmcStatus NmcSOAPSender::CancelAction()
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_actionRunning)
        m_cancelled = true;
    // The close is repeated while the sending thread holds its message: a message
    // still setting up its connection has nothing to close yet.
    while (m_currentMessage != nullptr) {
        (void)closeHTTPMessage();  // always 1
        m_messageReturned.wait_for(guard, std::chrono::milliseconds(kNmcSOAPCancelRecloseMilliseconds));
    }
    return NmcOpStatus::eSUCCESS;
}

int NmcSOAPSender::isActionGoingOn()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cancelled ? 0 : 1;
}

int NmcSOAPSender::newHTTPMessage()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_currentMessage != nullptr)
        return 0;
    m_currentMessage = new NmcHTTPMessage();
    return 1;
}

int NmcSOAPSender::deleteHTTPMessage()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        delete m_currentMessage;
        m_currentMessage = nullptr;
    }
    m_messageReturned.notify_all();
    return 1;
}

// Called with the lock held.
int NmcSOAPSender::closeHTTPMessage()
{
    if (m_currentMessage != nullptr)
        (void)m_currentMessage->Close();  // always 1
    return 1;
}

int NmcSOAPSender::PrintResult(const NmcSOAPResponse* response)
{
    if (response == nullptr)
        return 1;
    const NmcSOAPEnvelopeElement& envelope = *response->GetEnvelope();
    std::wstring text;
    auto value = [&text](int found) { return found ? text.c_str() : L""; };
    m_gLog.wLog(0, 0, L"%d, <Body>\n", envelope.Body.GetCount());
    m_gLog.wLog(0, 0, L"\t@encodingStyle = %ls\n", value(response->GetEncodingStyle(text)));
    m_gLog.wLog(0, 0, L"\tprefix = %ls\n", value(response->GetPrefix(text)));
    const NmcSOAPBodyElement* body = envelope.Body.GetCount() != 0 ? envelope.Body.GetLast().get() : nullptr;
    if (body == nullptr)
        return 1;
    if (body->Fault.GetCount() != 0) {
        const NmcSOAPFaultElement& fault = *body->Fault.GetLast();
        m_gLog.wLog(0, 0, L"%d,\t<Fault>\n", body->Fault.GetCount());
        m_gLog.wLog(0, 0, L"%d,\t\t<faultcode> = %ls\n", fault.faultcode.GetCount(),
                    value(response->GetFaultcode(text)));
        m_gLog.wLog(0, 0, L"%d,\t\t<faultstring> = %ls\n", fault.faultstring.GetCount(),
                    value(response->GetFaultstring(text)));
        m_gLog.wLog(0, 0, L"%d,\t\t<detail>\n", fault.detail.GetCount());
        if (fault.detail.GetCount() != 0) {
            const NmcSOAPDetailElement& detail = *fault.detail.GetLast();
            m_gLog.wLog(0, 0, L"%d,\t\t\t<UPnPError> \n", detail.UPnPError.GetCount());
            if (detail.UPnPError.GetCount() != 0) {
                const NmcUPnPErrorElement& error = *detail.UPnPError.GetLast();
                m_gLog.wLog(0, 0, L"%d,\t\t\t\t<errorCode> = %ls\n", error.errorCode.GetCount(),
                            value(response->GetErrorCode(text)));
                m_gLog.wLog(0, 0, L"%d,\t\t\t\t<errorDescription> = %ls\n", error.errorDescription.GetCount(),
                            value(response->GetErrorDescription(text)));
            }
        }
    }
    if (body->Response.GetCount() != 0) {
        std::wstring actionName;
        if (!response->GetActionName(actionName))
            actionName.clear();
        m_gLog.wLog(0, 0, L"%d, <%lsResponse> \n", body->Response.GetCount(), actionName.c_str());
        const unsigned int count = response->GetNumberOfArgument();
        m_gLog.wLog(0, 0, L"\t%d Argument\n", count);
        std::wstring name;
        for (unsigned int i = 0; i < count && response->GetArgument(i, name, text); ++i)
            m_gLog.wLog(0, 0, L"\t%ls=%ls\n", name.c_str(), text.c_str());
    }
    return 1;
}
