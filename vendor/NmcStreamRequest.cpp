/*
 * Builds an HTTP/1.1 request and sends it over a connection it is given but does not own. SetURL
 * supplies scheme, host and path, Setup the method, headers and body, and both come before Send.
 * Send lets the gateway manager prepare the connection, settles TLS by mode, reconnects, then
 * writes the text as one block. When the connect fails, the caller can pass Send's status on to
 * have the device dropped from the device table.
 */
#include "vendor/NmcStreamRequest.h"

#include <ctime>

#include "NmcGatewayConnectionManager.h"
#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "discovery/NmcRootDeviceTable.h"
#include "platform/NmcCodePage.h"
#include "platform/NmcClock.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcVendorLimits.h"

namespace {

const char kCRLF[] = "\r\n";

// The Date line of a POST: "Sun 6 Nov 1994 8:49:37 GMT". Peers read this form, so
// it stays as it is (numbers without leading zeros, no comma), in English whatever
// the locale.
std::string dateText()
{
    // Indexed by tm_wday and tm_mon, which both count from 0 with Sunday and January first, so the
    // order of the names matters.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = NmcClock::Get()->WallSeconds();
    tm utc = {};
    gmtime_r(&now, &utc);
    // tm_year counts from 1900, so 94 is written as 1994.
    return std::string(kDays[utc.tm_wday]) + " " + std::to_string(utc.tm_mday) + " " + kMonths[utc.tm_mon] + " "
           + std::to_string(utc.tm_year + 1900) + " " + std::to_string(utc.tm_hour) + ":" + std::to_string(utc.tm_min)
           + ":" + std::to_string(utc.tm_sec) + " GMT";
}

}  // namespace

NmcStreamRequest::NmcStreamRequest(NmcTCPConnection* connection)
    : m_connection(connection),
      m_method(eGET),
      m_protocol(ePROTOCOL_NOT_SET),
      m_targetForm(0),
      m_setUp(false),
      m_gatewayUsed(false)
{
}

NmcStreamRequest::~NmcStreamRequest() {}

NmcOpStatus::nmcStatus NmcStreamRequest::SetURL(const wchar_t* url, std::string* urlText)
{
    // Only the parts' texts are used here; the connection looks the host up when it
    // connects.
    NmcURL parsed;
    // A URL that does not parse leaves the request as it was.
    if (!parsed.Set(url, 0))
        return NmcOpStatus::eERR_INVALID_URL;
    std::string scheme;
    m_gStringUtil.MakeLower(scheme, parsed.GetCharProtocol());
    if (scheme == "http") {
        m_protocol = eHTTP;
    } else if (scheme == "https") {
        m_protocol = eHTTPS;
    } else {
        // An unknown scheme clears the protocol, while host and path keep the values of the last
        // accepted URL.
        m_protocol = ePROTOCOL_NOT_SET;
        return NmcOpStatus::eERR_UNKNOWN_URL_SCHEME;
    }
    const char* host = parsed.GetCharHostname();
    const char* port = parsed.GetCharPort();
    // The colon is written even when a part is missing. The same text serves as the connect
    // address and as the Host header.
    m_hostText = std::string(host != nullptr ? host : "") + ":" + (port != nullptr ? port : "");
    const char* path = parsed.GetCharPath();
    m_path = path != nullptr ? path : "";
    m_gStringUtil.Replace(std::string("%20"), std::string(" "), m_path);
    if (urlText != nullptr) {
        const char* value = parsed.GetCharValue();
        *urlText = value != nullptr ? value : "";
    }
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcStreamRequest::Setup(nmcMethod method, int targetForm, const std::string& headers1,
                                               const std::string& headers2, const std::string& body)
{
    // The header texts go into the request unchanged, so each line in them must bring its own CR
    // LF.
    m_method = method;
    m_targetForm = targetForm;
    m_headers1 = headers1;
    m_headers2 = headers2;
    m_body = body;
    m_setUp = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcStreamRequest::Send()
{
    // Setup has to have run once; its values are kept, so later calls of Send can reuse them.
    if (!m_setUp)
        return NmcOpStatus::eERR_REQUEST_INFO_NOT_SET;
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    // This comes before the TLS choice below, which in normal mode has the last word on the
    // connection.
    NmcOpStatus::nmcStatus status = manager->SetCurrentConnectionProperty(m_connection);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcGatewayConnectionManager::nmcMode mode = NmcGatewayConnectionManager::eNORMAL;
    status = manager->GetMode(&mode);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    if (mode == NmcGatewayConnectionManager::eNORMAL) {
        // With no protocol set, the TLS setting is left as the gateway manager made it.
        if (m_protocol == eHTTP || m_protocol == eHTTPS)
            m_connection->SetSSL(m_protocol == eHTTPS ? 1 : 0);
        m_gatewayUsed = false;
    } else if (mode == NmcGatewayConnectionManager::eMOBILE) {
        // The gateway manager has set TLS for the gateway.
        m_gatewayUsed = true;
    }
    // Drops whatever stream an earlier request left, so each Send starts on a new one.
    m_connection->Disconnect();
    status = m_connection->Connect(m_hostText.c_str(), nullptr);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // Built anew for each Send, so the Date line of a POST carries the current time.
    buildRequestText();
    return m_connection->Send(m_requestText.data(), static_cast<unsigned int>(m_requestText.size()));
}

void NmcStreamRequest::buildRequestText()
{
    static const char* const kMethods[] = {"POST ", "GET ", "HEAD "};
    // Indexed by the method's value, so the table must follow the order of nmcMethod. Each name
    // brings the space that separates it from the path.
    m_requestText = kMethods[m_method];
    // Every caller asks for the origin form (RFC 9112, 3.2.1), and it is the only
    // form written.
    m_requestText += m_path;
    m_requestText += " HTTP/1.1";
    m_requestText += kCRLF;
    // Folded before it is appended, because FoldHeaderLine works on one header line at a time.
    std::string host = "Host: " + m_hostText + kCRLF;
    (void)FoldHeaderLine(host);  // folding cannot fail
    m_requestText += host;
    m_requestText += "Connection: close";
    m_requestText += kCRLF;
    if (m_method == ePOST)
        m_requestText += "Date: " + dateText() + kCRLF;
    m_requestText += m_headers1;
    m_requestText += m_headers2;
    m_gStringUtil.AddAVVersionHeader(m_requestText);
    m_gStringUtil.AddAVPhysicalUnitInfoHeader(m_requestText);
    // The length counts the body's bytes. A POST with an empty body gets no such line.
    if (m_method == ePOST && !m_body.empty())
        m_requestText += "Content-Length: " + std::to_string(m_body.size()) + kCRLF;
    // The empty line ends the headers, so whatever adds a header must come before it.
    m_requestText += kCRLF;
    if (m_method == ePOST)
        m_requestText += m_body;
}

// Tells how the last Send that got past the mode query was routed; false before the first.
NmcOpStatus::nmcStatus NmcStreamRequest::IsGatewayUsed(bool* used) const
{
    if (used == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *used = m_gatewayUsed;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcStreamRequest::GetProtocol(int* protocol) const
{
    if (protocol == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *protocol = m_protocol;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcStreamRequest::FoldHeaderLine(std::string& line) const
{
    // The closing CR LF does not count towards the length. A line that fits is returned untouched,
    // with or without one.
    const size_t end = line.size() >= 2 && line.compare(line.size() - 2, 2, kCRLF) == 0 ? line.size() - 2
                                                                                          : line.size();
    if (end <= kNmcStreamFoldLength)
        return NmcOpStatus::eSUCCESS;
    std::string folded;
    size_t at = 0;
    // With a limit of L, a text of 2L + 5 characters becomes pieces of L, L and 5, each
    // continuation starting with a space. Since the test is "greater than", the last piece is
    // never empty: a text of 2L gives two pieces.
    while (end - at > kNmcStreamFoldLength) {
        folded.append(line, at, kNmcStreamFoldLength);
        folded += "\r\n ";
        at += kNmcStreamFoldLength;
    }
    folded.append(line, at, end - at);
    folded += kCRLF;
    line = folded;
    return NmcOpStatus::eSUCCESS;
}

void NmcStreamRequest::ForgetUnreachableDevice(NmcOpStatus::nmcStatus sendStatus, const wchar_t* deviceUUID,
                                               const std::string& urlText) const
{
    // These are failures to connect. Any other failure, such as one while sending, does not show
    // that the device is gone, so its entry stays.
    const bool refused = sendStatus == NmcOpStatus::eERR_SOCK_CONNECT_FAILED
                         || sendStatus == NmcOpStatus::eERR_SOCK_CONNECTSELECT_FAILED
                         || sendStatus == NmcOpStatus::eERR_SOCK_CONNECT_TIMEOUT;
    // Through the gateway, a failed connect says nothing about the device itself. Without a UUID
    // there is no entry to look for.
    if (!refused || deviceUUID == nullptr || m_gatewayUsed)
        return;
    std::wstring address;
    // The table takes wide text; if the address cannot be converted, the entry stays.
    if (NmcCodePageToWide(kNmcCodePageAnsi, urlText.data(), urlText.size(), address) == 0)
        (void)NmcRootDeviceTable::GetInstance()->DeleteDevice(deviceUUID, address.c_str());  // gone already: nothing to do
}
