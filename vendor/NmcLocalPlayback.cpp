/*
 * Fetches one media stream over HTTP and hands its body out piece by piece. The public class
 * forwards each call to NmcLocalPlaybackImpl, which holds the settings, one TCP connection, and
 * the request and response objects bound to it. The usual order is a URL, a play, then reads until
 * the body ends. Setters store values that become header lines when the next request is built, and
 * Play sends one when no response is open and no pause is pending. A reset discards the
 * connection's request and response but keeps the settings, so Play can apply the stored URL
 * again. Pause and cancel reach a running read through atomic flags.
 */
#include "NmcLocalPlayback.h"

#include <cstring>
#include <cwchar>

#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "platform/NmcClock.h"
#include "platform/NmcCodePage.h"
#include "vendor/NmcLocalPlaybackImpl.h"
#include "vendor/NmcTimeSeek.h"
#include "vendor/NmcVendorLimits.h"

namespace {

// The failures of a send after which the head is not read: nothing reached the
// server, or the request did not get out whole.
bool isSendFailure(NmcOpStatus::nmcStatus status)
{
    // Any status not listed, success included, gives false, and sendAndReadHead then goes on to
    // read the head.
    switch (status) {
    case NmcOpStatus::eERR_SOCK_FAILED:
    case NmcOpStatus::eERR_SOCK_BIND_FAILED:
    case NmcOpStatus::eERR_SOCK_CONNECT_FAILED:
    case NmcOpStatus::eERR_SOCK_CONNECTSELECT_FAILED:
    case NmcOpStatus::eERR_SOCK_CONNECT_TIMEOUT:
    case NmcOpStatus::eERR_SOCK_GETSOCKNAME_FAILED:
    case NmcOpStatus::eERR_SOCK_SSL_HANDSHAKE_FAILED:
    case NmcOpStatus::eERR_SOCK_SETBLOCKINGMODE_FAILED:
    case NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED:
        return true;
    default:
        return false;
    }
}

// The line is taken by value because folding works on the copy before it is appended. Each header
// line is folded by itself, so callers pass one line at a time, not a finished block.
void appendFolded(const NmcStreamRequest& request, std::string& block, std::string line)
{
    (void)request.FoldHeaderLine(line);  // folding cannot fail
    block += line;
}

}  // namespace

NmcLocalPlaybackImpl::NmcLocalPlaybackImpl()
    : m_responseTimeout(kNmcStreamResponseTimeoutSeconds),
      m_playStartTime(0),
      m_connection(new NmcTCPConnection()),
      m_urlSet(false),
      m_uuidSet(false),
      m_paused(false),
      m_cancelRequested(false),
      m_responseOpen(false),
      m_sessionIDSet(false),
      m_connectionIDSet(false),
      m_playSpeedSet(false),
      m_contentFeaturesSet(false),
      m_head(false),
      m_passwordsSet(false),
      m_byteOffset(0),
      m_timePosition(kNmcNoPosition),
      m_protocol(NmcStreamRequest::ePROTOCOL_NOT_SET)
{
    // The initializers leave m_request and m_response null; this call creates them. It needs
    // m_connection and m_responseTimeout, which are set by then.
    reset();
}

// The reset closes the connection. The members then go in reverse order of declaration, so the
// request and response are destroyed before the connection they point to.
NmcLocalPlaybackImpl::~NmcLocalPlaybackImpl()
{
    reset();
}

// Returns the transport to its unused state. URL, positions, header settings and passwords
// survive, and so does m_paused. References into the old request or response are dead after this
// call.
void NmcLocalPlaybackImpl::reset()
{
    m_connection->Disconnect();
    m_cancelRequested = false;
    m_responseOpen = false;
    // Both objects get a plain pointer to the same connection, which this class still owns and
    // does not replace during its lifetime.
    m_request.reset(new NmcStreamRequest(m_connection.get()));
    m_response.reset(new NmcStreamResponse(m_connection.get()));
    (void)m_response->SetTimeout(m_responseTimeout);  // only stores
    // This value is also the signal to Play that the new request has no URL yet and that m_url
    // must be applied to it.
    m_protocol = NmcStreamRequest::ePROTOCOL_NOT_SET;
}

// Marks the response as finished without closing the connection or replacing any object. Clearing
// m_head as well means an earlier HEAD no longer holds back the body of the next response.
void NmcLocalPlaybackImpl::dropOpenResponse()
{
    m_responseOpen = false;
    m_head = false;
}

bool NmcLocalPlaybackImpl::toLineText(const wchar_t* text, std::string& out)
{
    // A CR or LF inside the value would end the header line early and turn the rest into a line of
    // its own. Callers rule out null first, since wcspbrk needs a valid string.
    if (wcspbrk(text, L"\r\n") != nullptr)
        return false;
    return m_gStringUtil.ConvertFromUNICODE(kNmcCodePageAnsi, out, text) >= 0;
}

// The UUID is put in no header. It is used when a send fails, to tell ForgetUnreachableDevice
// which device did not answer.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetUUID(const wchar_t* deviceUUID)
{
    if (deviceUUID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    m_deviceUUID = deviceUUID;
    m_uuidSet = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetURL(const wchar_t* url)
{
    if (url == nullptr)
        return NmcOpStatus::eERR_NULL_URL;
    // The request parses the URL and gives back its narrow text in m_urlText, which later serves
    // the SCAP client and ForgetUnreachableDevice.
    const NmcOpStatus::nmcStatus status = m_request->SetURL(url, &m_urlText);
    int protocol = NmcStreamRequest::ePROTOCOL_NOT_SET;
    (void)m_request->GetProtocol(&protocol);  // cannot fail for an output given
    // Copied for a refused URL too, so the atomic mirrors the request object itself. Pause can
    // then test the protocol without touching m_request, which a reset may replace.
    m_protocol = protocol;
    if (status != NmcOpStatus::eSUCCESS) {
        m_urlSet = false;
        return status;
    }
    if (m_scapClient)
        m_scapClient->SetStreamingURL(m_urlText.c_str());
    // m_url is rebuilt from the text the request returned, so applying it again after a reset
    // starts from that form. The caller's text is the fallback when conversion fails.
    if (m_gStringUtil.ConvertToUNICODE(kNmcCodePageAnsi, m_url, m_urlText.c_str()) < 0)
        m_url = url;
    m_urlSet = true;
    m_cancelRequested = false;
    m_responseOpen = false;
    return NmcOpStatus::eSUCCESS;
}

// Decides between sending a new request, resuming after a pause and doing nothing because a
// response is already open. The session step comes before that choice, and its failure returns at
// once with the pause and cancel flags untouched.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::Play(NmcStreamRequest::nmcMethod method)
{
    // Set before anything is sent, since a HEAD response has no body and Read must not wait for
    // one.
    if (method == NmcStreamRequest::eHEAD)
        m_head = true;
    // Every play opens a streaming session first, also one that then sends nothing.
    std::string transactionID;
    if (m_scapClient) {
        const NmcOpStatus::nmcStatus session = m_scapClient->InitiateSession(&transactionID);
        if (session != NmcOpStatus::eSUCCESS)
            return session;
        // The ID goes into a request line, which it must not end.
        if (transactionID.find_first_of("\r\n") != std::string::npos)
            return NmcOpStatus::eERR_UNEXPECTED_SCAP_RESPONSE;
    }
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    // A reset replaced the request: the stored URL goes into the new one.
    if (m_protocol != NmcStreamRequest::eHTTP && !m_url.empty()) {
        // SetURL assigns to m_url while still holding the pointer it was given, so it gets a copy
        // and not m_url's own buffer.
        const std::wstring stored = m_url;
        status = SetURL(stored.c_str());
    }
    if (status != NmcOpStatus::eSUCCESS) {
        // The stored URL is refused again; nothing is sent.
    } else if (m_url.empty() || !m_urlSet) {
        status = NmcOpStatus::eERR_URL_NOT_SET;
    } else if (m_protocol != NmcStreamRequest::eHTTP) {
        // Only http streams are played.
        status = NmcOpStatus::eERR_UNKNOWN_URL_SCHEME;
    } else if (m_paused) {
        // The resume: the open response is read on.
        m_paused = false;
    } else if (!m_responseOpen) {
        status = sendAndReadHead(method, transactionID);
    }
    // Pause raises the cancel flag together with m_paused. Without this line the first Read after
    // a resume would stop at once with no data.
    m_cancelRequested = false;
    if (method == NmcStreamRequest::eGET)
        m_head = false;
    return status;
}

// Runs one exchange: build headers, send, read the head. A failed send resets the transport, while
// a failed head read returns its status and leaves the objects in place, so the response can still
// be asked for its code or challenge.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::sendAndReadHead(NmcStreamRequest::nmcMethod method,
                                                             const std::string& transactionID)
{
    buildRequestHeaders(transactionID);
    NmcOpStatus::nmcStatus status = m_request->Setup(method, 1, m_requestHeaders1, m_requestHeaders2, "");
    if (status == NmcOpStatus::eSUCCESS)
        status = m_request->Send();
    // Taken after the send and before its status is judged, then handed to the response ahead of
    // ReadHead.
    m_playStartTime = NmcClock::Get()->WallSeconds();
    (void)m_response->SetStartTime(m_playStartTime);  // only stores
    if (isSendFailure(status)) {
        // Must come before the reset, which destroys the request this is called on.
        m_request->ForgetUnreachableDevice(status, m_uuidSet ? m_deviceUUID.c_str() : nullptr, m_urlText);
        reset();
        return status;
    }
    status = m_response->ReadHead();
    if (status == NmcOpStatus::eSUCCESS) {
        m_responseOpen = true;
        // A time seek is spent by the first request whose head is read successfully; after a
        // failure it stays for the next attempt. The byte offset is not cleared here and goes into
        // later requests until a seek changes it.
        m_timePosition = kNmcNoPosition;
    } else if (status == NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED || status == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT
               || status == NmcOpStatus::eERR_HTTP_ERROR || status == NmcOpStatus::eERR_AUTH_REQD) {
        m_responseOpen = false;
    }
    return status;
}

// Rebuilds both header blocks from the stored settings for each request. Text values were checked
// for CR and LF when they were set, or in Play for the transaction ID, so they are joined here
// unchecked.
void NmcLocalPlaybackImpl::buildRequestHeaders(const std::string& transactionID)
{
    // The blocks are members filled by appending, so without clearing them a second request would
    // repeat the first one's lines.
    m_requestHeaders1.clear();
    m_requestHeaders2.clear();
    // Offset 0 means the whole stream and sends no Range. An offset of 1000 gives "Range:
    // bytes=1000-", open at the end, so the server is asked for everything from byte 1000 on.
    if (m_byteOffset != 0)
        appendFolded(*m_request, m_requestHeaders1, "Range: bytes=" + std::to_string(m_byteOffset) + "-\r\n");
    if (m_passwordsSet) {
        std::string authorization;
        // When no header can be made, the request goes out without one and the play is not
        // stopped.
        if (m_authorization.MakeHeader(&m_passwords, &authorization) == NmcOpStatus::eSUCCESS && !authorization.empty())
            appendFolded(*m_request, m_requestHeaders1, authorization);
    }
    if (NmcIsTimePositionSet(m_timePosition)) {
        // One value serves both header names.
        const std::string value = NmcTimeSeekValue(m_timePosition);
        appendFolded(*m_request, m_requestHeaders2, "X-Seek-Range: " + value + "\r\n");
        appendFolded(*m_request, m_requestHeaders2, "TimeSeekRange.dlna.org: " + value + "\r\n");
    }
    if (m_playSpeedSet)
        appendFolded(*m_request, m_requestHeaders2, "PlaySpeed.dlna.org: speed=" + m_playSpeed + "\r\n");
    if (m_contentFeaturesSet)
        appendFolded(*m_request, m_requestHeaders2, "getContentFeatures.dlna.org: 1\r\n");
    if (!transactionID.empty())
        appendFolded(*m_request, m_requestHeaders2, "X-QRTTransactionID: " + transactionID + "\r\n");
    if (m_sessionIDSet)
        appendFolded(*m_request, m_requestHeaders2, "X-Rova-SessionID: " + m_sessionID + "\r\n");
    if (m_connectionIDSet)
        appendFolded(*m_request, m_requestHeaders2, "X-AV-CMS-Connection-Info: id=" + m_connectionID + "\r\n");
}

// Sends nothing to the server and leaves the connection open. A Read running in another thread
// sees the cancel flag on its next round and returns success with the bytes it has; the next Play
// clears both flags and lets reading go on.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::Pause()
{
    if (m_protocol == NmcStreamRequest::eHTTP)
        m_cancelRequested = true;
    m_paused = true;
    return NmcOpStatus::eSUCCESS;
}

// Since reset replaces the request and response, this must not run while another thread is inside
// Read, unlike Pause. The URL stays stored, and a later Play can apply it to the new request.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::Stop()
{
    if (m_protocol == NmcStreamRequest::eHTTP)
        reset();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SeekByByte(const uint64_t* offset)
{
    if (offset == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    m_byteOffset = *offset;
    // A byte seek replaces a pending time seek, so the two positions do not end up in one request
    // by accident.
    m_timePosition = kNmcNoPosition;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SeekByTime(const positionInTime_t* time, const uint64_t* offset)
{
    if (time == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Done before the time is checked: a refused time also ends the open response, though the
    // stored positions keep their old values.
    dropOpenResponse();
    if (!NmcIsValidTimePosition(*time))
        return NmcOpStatus::eERR_INVALID_TIME_VALUE;
    m_timePosition = *time;
    // Both positions may be given, and the request then carries the time headers and a Range. A
    // null offset clears an earlier byte seek, so no Range is sent.
    m_byteOffset = offset != nullptr ? *offset : 0;
    return NmcOpStatus::eSUCCESS;
}

// Tries to fill the whole buffer, looping over ReadBody until it is full, the body ends, no data
// comes, an error occurs or a cancel is seen. Bytes gathered before an error or timeout are still
// counted in bytesRead, so callers should use them whatever the status.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::Read(char* buffer, int size, int* bytesRead, int retryCount)
{
    if (buffer == nullptr)
        return NmcOpStatus::eERR_NULL_BUFFER_POINTER;
    if (size < 1)
        return NmcOpStatus::eERR_INVALID_PARAM;
    if (bytesRead == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Bytes past the returned count are therefore zero: with size 4096 and 1000 bytes read, the
    // last 3096 are 0.
    memset(buffer, 0, static_cast<size_t>(size));
    *bytesRead = 0;
    if (m_head || !m_responseOpen || m_response->IsEndOfBody())
        return NmcOpStatus::eSUCCESS;
    int total = 0;
    int timeouts = 0;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    for (;;) {
        // A cancelled read is no failure, whatever the wait before it gave.
        if (m_cancelRequested.exchange(false)) {
            // The previous round may have left a timeout in status, which must not be returned for
            // a cancel. The exchange tests and clears the flag in one step, so one request ends
            // one read.
            status = NmcOpStatus::eSUCCESS;
            break;
        }
        int count = 0;
        status = m_response->ReadBody(buffer + total, size - total, &count);
        if (status == NmcOpStatus::eERR_SOCK_RECV_TIMEOUT) {
            // Counts timeouts in a row, as any successful read sets the count back to 0. With
            // retryCount 3 the third one ends the read; 0 and 1 both give up at the first. The
            // stream stays open, so the caller may read again.
            if (++timeouts >= retryCount)
                break;
            continue;
        }
        if (status != NmcOpStatus::eSUCCESS)
            break;
        timeouts = 0;
        if (count == 0) {
            // A closed connection is an error only when this call got no bytes. With some already
            // gathered they are returned as success, and the cut is left for a later read to
            // report.
            if (total == 0 && m_response->IsConnectionClosed())
                status = NmcOpStatus::eERR_TCP_CONN_CUT;
            break;
        }
        total += count;
        if (total >= size || m_response->IsEndOfBody())
            break;
    }
    *bytesRead = total;
    // A stream that broke or went out of step is given up; the next play starts
    // afresh.
    if (status != NmcOpStatus::eSUCCESS && status != NmcOpStatus::eERR_SOCK_RECV_TIMEOUT)
        reset();
    return status;
}

// The flag is looked at between calls to ReadBody, so a wait already under way finishes first. If
// no read is running, the flag stays up and ends the next one that reaches the loop, unless a
// play, a new URL or a reset clears it.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::ReadCancel()
{
    m_cancelRequested = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::GetHTTPResultCode(NmcString* code)
{
    if (code == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *code = L"";
    // The output was emptied before this test, so a caller does not find an old code in it after a
    // failure.
    if (!m_urlSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    m_response->GetStatusCodeText(code);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::GetHTTPHeaderValue(const wchar_t* name, NmcString* value)
{
    if (name == nullptr || value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *value = L"";
    if (!m_urlSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    // Separates a header that is absent, which is an error, from one that is present with an empty
    // value.
    return m_response->GetHeaderValueText(name, value) ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_HTTP_HEADER_NOT_FOUND;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetROVASessionID(const wchar_t* sessionID)
{
    if (sessionID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Converted into a local first, so a refused ID leaves the stored one and the open response as
    // they were.
    std::string text;
    if (!toLineText(sessionID, text))
        return NmcOpStatus::eERR_INVALID_PARAM;
    m_sessionID = text;
    m_sessionIDSet = true;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::CancelROVASessionID()
{
    m_sessionID.clear();
    m_sessionIDSet = false;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetConnectionID(int connectionID)
{
    // Digits and a sign cannot break a header line, so no text check is needed. The ID 7 is sent
    // as "id=7".
    m_connectionID = std::to_string(connectionID);
    m_connectionIDSet = true;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::CancelConnectionID()
{
    m_connectionID.clear();
    m_connectionIDSet = false;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetDLNAPlaySpeed(const wchar_t* speed)
{
    if (speed == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    std::string text;
    if (!toLineText(speed, text))
        return NmcOpStatus::eERR_INVALID_PARAM;
    m_playSpeed = text;
    m_playSpeedSet = true;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

// Does not drop the open response: reading continues, and the header is missing from the next
// request that is sent.
NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::CancelDLNAPlaySpeed()
{
    m_playSpeed.clear();
    m_playSpeedSet = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetDLNAContentFeatures()
{
    m_contentFeaturesSet = true;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::CancelDLNAContentFeatures()
{
    m_contentFeaturesSet = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetHTTPResponseTimeoutValue(long seconds)
{
    // Kept here as well as in the response, because each reset creates a new response that has to
    // be given the value again.
    m_responseTimeout = seconds;
    (void)m_response->SetTimeout(seconds);  // only stores
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    if (passwords == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The passwords are copied, so the caller's structure may go away. The header is made from the
    // copy for each request.
    m_passwords = *passwords;
    m_passwordsSet = true;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::CancelPasswordInfo()
{
    m_passwordsSet = false;
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::GetAuthChallengeText(NmcString* challenge)
{
    if (challenge == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The output is assigned whether or not a challenge is present, so the returned status tells
    // if it counts.
    const bool present = m_response->GetAuthChallengeText(&m_challengeText);
    *challenge = m_challengeText;
    return present ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_NO_HTTP_CHALLENGE;
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::SetAuthenticationInfo(const wchar_t* serverURL,
                                                                   const unsigned char* sessionValue)
{
    if (sessionValue == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcURL parsed;
    (void)parsed.Set(serverURL, 0);  // a refused URL is empty, which is checked next
    const char* text = parsed.GetCharValue();
    if (text == nullptr || *text == '\0')
        return NmcOpStatus::eERR_NULL_URL;
    // Reached after the arguments are checked; a null session value or unusable URL leaves the
    // open response alone.
    dropOpenResponse();
    if (!m_scapClient) {
        m_scapClient.reset(new NmcSCAPClient());
        // SetURL passes the URL on only to a client that already exists, so a client created
        // afterwards must be given it here.
        if (!m_urlText.empty())
            m_scapClient->SetStreamingURL(m_urlText.c_str());
    }
    return m_scapClient->SetAuthenticationInfo(text, sessionValue);
}

NmcOpStatus::nmcStatus NmcLocalPlaybackImpl::ClearAuthenticationInfo()
{
    // Without a client, Play skips the session step and sends no transaction ID.
    m_scapClient.reset();
    dropOpenResponse();
    return NmcOpStatus::eSUCCESS;
}

NmcLocalPlayback::NmcLocalPlayback() : m_pImpl(new NmcLocalPlaybackImpl()) {}

NmcLocalPlayback::NmcLocalPlayback(const wchar_t* deviceUUID) : m_pImpl(new NmcLocalPlaybackImpl())
{
    (void)m_pImpl->SetUUID(deviceUUID);  // a null UUID leaves none
}

NmcLocalPlayback::~NmcLocalPlayback() = default;

NmcOpStatus::nmcStatus NmcLocalPlayback::SetUUID(const wchar_t* deviceUUID)
{
    return m_pImpl->SetUUID(deviceUUID);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetURL(const wchar_t* url)
{
    return m_pImpl->SetURL(url);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::Play()
{
    return m_pImpl->Play(NmcStreamRequest::eGET);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::Play_HEAD()
{
    return m_pImpl->Play(NmcStreamRequest::eHEAD);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::Pause()
{
    return m_pImpl->Pause();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::Stop()
{
    return m_pImpl->Stop();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SeekByByte(const uint64_t* offset)
{
    return m_pImpl->SeekByByte(offset);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SeekByTime(const positionInTime_t* time, const uint64_t* offset)
{
    return m_pImpl->SeekByTime(time, offset);
}

// Success with 0 bytes can mean the end of the body, no open response, a HEAD play or a cancel, so
// it is not by itself proof that the stream is complete.
NmcOpStatus::nmcStatus NmcLocalPlayback::Read(char* buffer, int size, int* bytesRead, int retryCount)
{
    return m_pImpl->Read(buffer, size, bytesRead, retryCount);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::ReadCancel()
{
    return m_pImpl->ReadCancel();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::GetHTTPResultCode(NmcString* code)
{
    return m_pImpl->GetHTTPResultCode(code);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::GetHTTPHeaderValue(const wchar_t* name, NmcString* value)
{
    return m_pImpl->GetHTTPHeaderValue(name, value);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetROVASessionID(const wchar_t* sessionID)
{
    return m_pImpl->SetROVASessionID(sessionID);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::CancelROVASessionID()
{
    return m_pImpl->CancelROVASessionID();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetConnectionID(int connectionID)
{
    return m_pImpl->SetConnectionID(connectionID);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::CancelConnectionID()
{
    return m_pImpl->CancelConnectionID();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetDLNAPlaySpeed(const wchar_t* speed)
{
    return m_pImpl->SetDLNAPlaySpeed(speed);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::CancelDLNAPlaySpeed()
{
    return m_pImpl->CancelDLNAPlaySpeed();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetDLNAContentFeatures()
{
    return m_pImpl->SetDLNAContentFeatures();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::CancelDLNAContentFeatures()
{
    return m_pImpl->CancelDLNAContentFeatures();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetHTTPResponseTimeoutValue(long seconds)
{
    return m_pImpl->SetHTTPResponseTimeoutValue(seconds);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    return m_pImpl->SetPasswordInfo(passwords);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::CancelPasswordInfo()
{
    return m_pImpl->CancelPasswordInfo();
}

NmcOpStatus::nmcStatus NmcLocalPlayback::GetAuthChallengeText(NmcString* challenge)
{
    return m_pImpl->GetAuthChallengeText(challenge);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::SetAuthenticationInfo(const wchar_t* serverURL,
                                                               const unsigned char* const sessionValue)
{
    return m_pImpl->SetAuthenticationInfo(serverURL, sessionValue);
}

NmcOpStatus::nmcStatus NmcLocalPlayback::ClearAuthenticationInfo()
{
    return m_pImpl->ClearAuthenticationInfo();
}
