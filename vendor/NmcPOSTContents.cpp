/*
 * Uploads a body of announced length to a URL by HTTP POST, taking the bytes from one or more
 * Write calls. The first Write connects and sends the head built from the stored URL, type, length
 * and passwords, so these must be set before it; later calls add body bytes, counted in
 * m_bytesSent. After the head and after each piece the code looks for an answer, so a refusal can
 * stop the upload before the whole body is sent. NmcPOSTContents is a thin front that passes its
 * calls to NmcPOSTContentsImpl, where the state lives.
 */
#include "NmcPOSTContents.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "NmcGatewayConnectionManager.h"
#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "platform/NmcCodePage.h"
#include "vendor/NmcPOSTContentsImpl.h"
#include "vendor/NmcVendorLimits.h"

namespace {

const char kHeadEnd[] = "\r\n\r\n";

timeval secondsLimit(long seconds)
{
    return {static_cast<time_t>(seconds), 0};
}

bool holdsLineEnd(const wchar_t* text)
{
    return wcspbrk(text, L"\r\n") != nullptr;
}

}  // namespace

NmcOpStatus::nmcStatus NmcReadUploadAnswer(NmcTCPConnection* connection, bool bodyComplete, std::string* code,
                                           std::string* challenge)
{
    // The short look is given in microseconds: a wait of 20 ms would become 20 * 1000 = 20000. The
    // seconds field is 0, so the constant has to stay below 1000 ms.
    const timeval first = bodyComplete ? secondsLimit(kNmcUploadAnswerWaitSeconds)
                                       : timeval{0, kNmcUploadEarlyAnswerWaitMilliseconds * 1000};
    const timeval piece = secondsLimit(kNmcUploadAnswerWaitSeconds);
    NmcOpStatus::nmcStatus status = connection->WaitReadable(&first);
    // A timeout keeps its own status because NmcPOSTContentsImpl::Write reads it as "no answer
    // yet"; other failures of the wait become one status.
    if (status != NmcOpStatus::eSUCCESS)
        return status == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT ? status : NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED;
    std::string collected;
    // The whole text is searched again after each read, so an end mark split over two reads is
    // still found. The size is checked before a read, so the collected text can pass the limit by
    // less than one buffer.
    while (collected.find(kHeadEnd) == std::string::npos) {
        if (collected.size() >= kNmcMaxResponseHeadSize)
            return NmcOpStatus::eERR_HTTP_RESPONSE_HEADER_TOO_LONG;
        status = connection->WaitReadable(&piece);
        if (status != NmcOpStatus::eSUCCESS)
            return status == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT ? status : NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED;
        char buffer[kNmcUploadAnswerReadBytes];
        unsigned int received = 0;
        if (connection->Receive(buffer, sizeof buffer, &received) != NmcOpStatus::eSUCCESS) {
            m_gStringUtil.PrintErrorString(errno);
            return NmcOpStatus::eERR_SOCK_RECV_FAILED;
        }
        if (received == 0)
            return NmcOpStatus::eERR_SOCK_DISCONNECTED;
        collected.append(buffer, received);
    }
    std::map<std::string, std::string> headers;
    // The head parser reads a C string: a NUL in the head would hide part of it.
    const size_t end = collected.find(kHeadEnd);
    // Without a NUL, find gives npos, which is above end, and the test passes. A NUL in body bytes
    // that arrived behind the head also lies beyond end and is accepted.
    if (collected.find('\0') < end
        || !m_gStringUtil.ParseHTTPResponseHeader(collected.c_str(), nullptr, code, nullptr, &headers))
        return NmcOpStatus::eERR_UNEXPECTED_HTTP_RESPONSE;
    *challenge = m_gStringUtil.GetHeaderValue("WWW-AUTHENTICATE", &headers);
    return NmcOpStatus::eSUCCESS;
}

NmcPOSTContentsImpl::NmcPOSTContentsImpl()
    : m_contentLength(0),
      m_headSent(false),
      m_bytesSent(0),
      m_connection(new NmcTCPConnection()),
      m_passwordsSet(false)
{
}

// A valid URL also starts a new upload: with m_headSent cleared, the next Write connects and sends
// a head again. After a null or unparsable text the former URL and the progress of the upload stay
// as they were.
NmcOpStatus::nmcStatus NmcPOSTContentsImpl::SetURL(const wchar_t* url)
{
    if (url == nullptr)
        return NmcOpStatus::eERR_NULL_URL;
    // Only the parts' texts are used; the connection looks the host up.
    NmcURL parsed;
    if (!parsed.Set(url, 0))
        return NmcOpStatus::eERR_INVALID_URL;
    m_uploadURL = parsed;
    m_headSent = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcPOSTContentsImpl::SetContentType(const wchar_t* contentType)
{
    if (contentType == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The type goes into a header line, which it must not end.
    if (holdsLineEnd(contentType))
        return NmcOpStatus::eERR_INVALID_PARAM;
    m_contentType = contentType;
    return NmcOpStatus::eSUCCESS;
}

// The length is used twice: it is printed into the head, and Write measures the body against it.
// It therefore belongs before the first Write, or the two would disagree.
NmcOpStatus::nmcStatus NmcPOSTContentsImpl::SetContentLength(unsigned int length)
{
    m_contentLength = length;
    return NmcOpStatus::eSUCCESS;
}

// Missing URL parts and a type that cannot be converted become empty text, so the header lines
// keep their shape.
void NmcPOSTContentsImpl::constructHTTPHeader(std::string& head)
{
    const char* path = m_uploadURL.GetCharPath();
    const char* host = m_uploadURL.GetCharHostname();
    const char* port = m_uploadURL.GetCharPort();
    std::string type;
    if (m_gStringUtil.ConvertFromUNICODE(kNmcCodePageAnsi, type, m_contentType.c_str()) < 0)
        type.clear();
    head = std::string("POST ") + (path != nullptr ? path : "") + " HTTP/1.1\r\n";
    head += std::string("HOST: ") + (host != nullptr ? host : "") + ":" + (port != nullptr ? port : "") + "\r\n";
    head += "CONTENT-TYPE: " + type + "\r\n";
    head += "CONTENT-LENGTH: " + std::to_string(m_contentLength) + "\r\n";
    m_gStringUtil.AddAVVersionHeader(head);
    m_gStringUtil.AddAVPhysicalUnitInfoHeader(head);
    // Both conditions are needed: SetPasswordInfo(nullptr) sets the flag but leaves no settings,
    // while CancelPasswordInfo clears the flag but keeps the settings. If no header can be made,
    // the request goes out without one. The text is appended as it comes, so it has to bring its
    // own line end.
    if (m_passwordsSet && m_passwords) {
        std::string authorization;
        if (m_authorization.MakeHeader(m_passwords.get(), &authorization) == NmcOpStatus::eSUCCESS)
            head += authorization;
    }
    // The empty line ends the head; further header lines must be added above it.
    head += "\r\n";
}

// Resets the connection's properties and applies the manager's current ones before connecting, so
// a setting changed between two uploads takes effect with the next head. A failure leaves
// m_headSent false, and the next Write starts over from here.
NmcOpStatus::nmcStatus NmcPOSTContentsImpl::sendHead(bool mobile)
{
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    m_connection->ResetConnectionProperty();
    NmcOpStatus::nmcStatus status = manager->SetCurrentConnectionProperty(m_connection.get());
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // This comes after the manager's properties so that the URL's scheme decides about SSL outside
    // mobile mode. The comparison is exact and case-sensitive.
    if (!mobile)
        m_connection->SetSSL(wcscmp(m_uploadURL.GetProtocol().c_str(), L"https") == 0 ? 1 : 0);
    m_connection->Disconnect();
    const std::wstring target =
        std::wstring(m_uploadURL.GetHostname().c_str()) + L":" + m_uploadURL.GetPort().c_str();
    status = m_connection->Connect(target.c_str(), nullptr);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    std::string head;
    constructHTTPHeader(head);
    return sendPiece(head.data(), static_cast<unsigned int>(head.size()), mobile);
}

NmcOpStatus::nmcStatus NmcPOSTContentsImpl::sendPiece(const char* data, unsigned int length, bool mobile)
{
    if (!mobile) {
        const timeval wait = secondsLimit(kNmcUploadWritableWaitSeconds);
        const NmcOpStatus::nmcStatus status = m_connection->WaitWritable(&wait);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
    }
    return m_connection->Send(data, length);
}

// Returns eSUCCESS while part of the body is still due and no answer has come. An answer ends the
// call with its own result, and the rest of data is not sent. Once the body is complete, a missing
// answer is the error eERR_SOCK_RECV_TIMEOUT.
NmcOpStatus::nmcStatus NmcPOSTContentsImpl::Write(const char* data, unsigned int length, NmcString* statusCode)
{
    if (data == nullptr && length > 0)
        return NmcOpStatus::eERR_NULL_BUFFER_POINTER;
    // Bytes beyond the announced length would reach the server as the start of
    // another request.
    const unsigned int sent = m_headSent ? m_bytesSent : 0;
    // The difference is compared because a sum of both lengths could wrap round. With 100 bytes
    // announced and 60 sent, 40 more pass and 41 are refused.
    if (length > m_contentLength - sent)
        return NmcOpStatus::eERR_INVALID_PARAM;
    NmcGatewayConnectionManager::nmcMode mode = NmcGatewayConnectionManager::eNORMAL;
    NmcOpStatus::nmcStatus status = NmcGatewayConnectionManager::GetInstance()->GetMode(&mode);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    const bool mobile = mode == NmcGatewayConnectionManager::eMOBILE;
    NmcOpStatus::nmcStatus received = NmcOpStatus::eERR_SOCK_RECV_TIMEOUT;
    if (!m_headSent) {
        status = sendHead(mobile);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        // The count must be reset before receiveResponse, which compares it with the announced
        // length to choose the wait. An announced length of 0 makes the body complete here
        // already, so the long wait applies.
        m_bytesSent = 0;
        m_headSent = true;
        received = receiveResponse(statusCode);
        if (received != NmcOpStatus::eERR_SOCK_RECV_TIMEOUT)
            return received;
    } else if (length == 0) {
        return NmcOpStatus::eSUCCESS;
    }
    for (unsigned int at = 0; at < length && received == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT;) {
        // If a piece were 4096 bytes, a length of 10000 would go out as 4096, 4096 and 1808, with
        // a look for an answer after each.
        const unsigned int piece = length - at < kNmcUploadPieceBytes ? length - at : kNmcUploadPieceBytes;
        status = sendPiece(data + at, piece, mobile);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        m_bytesSent += piece;
        at += piece;
        received = receiveResponse(statusCode);
    }
    if (m_bytesSent == m_contentLength || received != NmcOpStatus::eERR_SOCK_RECV_TIMEOUT)
        return received;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcPOSTContentsImpl::receiveResponse(NmcString* statusCode)
{
    std::string code;
    std::string challenge;
    const NmcOpStatus::nmcStatus status =
        NmcReadUploadAnswer(m_connection.get(), m_bytesSent == m_contentLength, &code, &challenge);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // Replaced by each parsed answer, so a challenge from an earlier answer does not linger;
    // without the header it becomes empty.
    if (m_gStringUtil.ConvertToUNICODE(kNmcCodePageAnsi, m_challenge, challenge.c_str()) < 0)
        m_challenge = L"";
    if (statusCode != nullptr && m_gStringUtil.ConvertToUNICODE(kNmcCodePageAnsi, *statusCode, code.c_str()) < 0)
        *statusCode = L"";
    // Tested after the outputs are filled, so that the caller can read the code and the challenge
    // of a 401.
    if (code == "401")
        return NmcOpStatus::eERR_AUTH_REQD;
    if (statusCode != nullptr)
        return NmcOpStatus::eSUCCESS;
    // Without an output the caller would not see a refusal otherwise.
    const int number = atoi(code.c_str());
    return number >= 400 && number <= 599 ? NmcOpStatus::eERR_HTTP_ERROR : NmcOpStatus::eSUCCESS;
}

// Closes the connection but keeps m_headSent; SetURL is what prepares the next upload.
NmcOpStatus::nmcStatus NmcPOSTContentsImpl::WriteEnd()
{
    m_connection->Disconnect();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcPOSTContentsImpl::GetAuthChallengeText(NmcString* challenge)
{
    if (challenge == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (m_challenge.size() == 0)
        return NmcOpStatus::eERR_NO_HTTP_CHALLENGE;
    *challenge = m_challenge;
    return NmcOpStatus::eSUCCESS;
}

// Keeps a copy, so the caller's object may go away afterwards. Null drops the stored settings, and
// later heads carry no authorization.
NmcOpStatus::nmcStatus NmcPOSTContentsImpl::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    m_passwords.reset(passwords != nullptr ? new NmcPasswordSetting(*passwords) : nullptr);
    m_passwordsSet = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcPOSTContentsImpl::CancelPasswordInfo()
{
    m_passwordsSet = false;
    return NmcOpStatus::eSUCCESS;
}

NmcPOSTContents::NmcPOSTContents() : m_pImpl(new NmcPOSTContentsImpl()) {}

NmcPOSTContents::~NmcPOSTContents() = default;

// This and the methods below add no checks of their own: null pointers and lengths are judged by
// NmcPOSTContentsImpl.
NmcOpStatus::nmcStatus NmcPOSTContents::SetURL(const wchar_t* url)
{
    return m_pImpl->SetURL(url);
}

NmcOpStatus::nmcStatus NmcPOSTContents::SetContentType(const wchar_t* contentType)
{
    return m_pImpl->SetContentType(contentType);
}

NmcOpStatus::nmcStatus NmcPOSTContents::SetContentLength(unsigned int length)
{
    return m_pImpl->SetContentLength(length);
}

NmcOpStatus::nmcStatus NmcPOSTContents::Write(const char* data, unsigned int length, NmcString* statusCode)
{
    return m_pImpl->Write(data, length, statusCode);
}

NmcOpStatus::nmcStatus NmcPOSTContents::WriteEnd()
{
    return m_pImpl->WriteEnd();
}

NmcOpStatus::nmcStatus NmcPOSTContents::GetAuthChallengeText(NmcString* challenge)
{
    return m_pImpl->GetAuthChallengeText(challenge);
}

NmcOpStatus::nmcStatus NmcPOSTContents::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    return m_pImpl->SetPasswordInfo(passwords);
}

NmcOpStatus::nmcStatus NmcPOSTContents::CancelPasswordInfo()
{
    return m_pImpl->CancelPasswordInfo();
}
