/*
 * Fetches two HTTP resources over separate channels: an index, whose lines reach the application
 * through a callback on a reader thread, and an image, which the caller pulls buffer by buffer. A
 * URL must be set first, then Subscribe starts the index or GetImageData the image. Both go
 * through sendRequest, which builds the headers from the password and seek settings of that
 * moment, so the channels share those settings. An accepted answer uses up the pending seek
 * position. Closing a channel also drops its URL, which must then be set again. NmcFilmRoll only
 * forwards to NmcFilmRollImpl.
 */
#include "NmcFilmRoll.h"

#include "platform/NmcClock.h"
#include "vendor/NmcFilmRollImpl.h"
#include "vendor/NmcTimeSeek.h"
#include "vendor/NmcVendorLimits.h"

namespace {

// Both requests name the index's type, as the servers expect.
const char kContentTypeLine[] = "Content-Type: application/x-content-index; charset=UTF-8\r\n";

// The failures after which a channel is given up.
bool isChannelFailure(NmcOpStatus::nmcStatus status)
{
    // A receive timeout and a 401 are not among them: after either, the channel stays open and
    // keeps its URL.
    return status == NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED || status == NmcOpStatus::eERR_SOCK_RECEIVE_FAILED
           || status == NmcOpStatus::eERR_HTTP_ERROR;
}

}  // namespace

NmcFilmRollImpl::NmcFilmRollImpl()
    : m_callback(nullptr),
      m_context(nullptr),
      m_responseTimeout(kNmcStreamResponseTimeoutSeconds),
      m_sendTime(0),
      m_index(kNmcStreamResponseTimeoutSeconds),
      m_image(kNmcStreamResponseTimeoutSeconds),
      m_indexURLSet(false),
      m_imageURLSet(false),
      m_subscribed(false),
      m_suspended(false),
      m_receiving(false),
      m_passwordsSet(false),
      m_stop(true),
      m_seekPosition(kNmcNoPosition),
      m_uuidSet(false)
{
}

NmcFilmRollImpl::~NmcFilmRollImpl()
{
    // Callbacks go quiet before the join inside closeIndexChannel, so deliver drops whatever the
    // reader still reports while this object goes away.
    if (m_indexThread)
        m_indexThread->SuspendCallbacks();
    (void)closeIndexChannel();  // nothing is left to report to
    closeImageChannel();
}

// The UUID has one use: sendRequest passes it to ForgetUnreachableDevice when a send fails. A null
// argument leaves an earlier UUID in force.
NmcOpStatus::nmcStatus NmcFilmRollImpl::SetUUID(const wchar_t* deviceUUID)
{
    if (deviceUUID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    m_deviceUUID = deviceUUID;
    m_uuidSet = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::SetIndexFileURL(const wchar_t* url)
{
    if (url == nullptr)
        return NmcOpStatus::eERR_NULL_URL;
    const NmcOpStatus::nmcStatus status = m_index.request->SetURL(url, &m_indexURLText);
    // A refused URL also clears the flag, so after a failed call Subscribe answers
    // eERR_URL_NOT_SET even if an earlier URL had been accepted.
    m_indexURLSet = status == NmcOpStatus::eSUCCESS;
    return status;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::SetFilmRollFileURL(const wchar_t* url)
{
    if (url == nullptr)
        return NmcOpStatus::eERR_NULL_URL;
    const NmcOpStatus::nmcStatus status = m_image.request->SetURL(url, &m_imageURLText);
    m_imageURLSet = status == NmcOpStatus::eSUCCESS;
    // Lowers a stop left by the constructor or by StopDataReception. Still raised, it would end
    // the first readImage on this URL at once with 0 bytes.
    if (m_imageURLSet)
        m_stop = false;
    return status;
}

// Runs for each request, so SetPasswordInfo and CancelPasswordInfo take effect with the next one.
// If no authorization header can be made, the request goes out without it.
void NmcFilmRollImpl::buildRequestHeaders()
{
    m_headers1 = kContentTypeLine;
    std::string authorization;
    if (m_passwordsSet && m_authorization.MakeHeader(&m_passwords, &authorization) == NmcOpStatus::eSUCCESS)
        m_headers1 += authorization;
}

void NmcFilmRollImpl::buildSeekHeader()
{
    // Both channels use m_headers2, so the seek header of the previous request has to go before
    // the position is looked at.
    m_headers2.clear();
    std::lock_guard<std::mutex> guard(m_seekLock);
    if (NmcIsTimePositionSet(m_seekPosition))
        m_headers2 = "X-Seek-Range: " + NmcTimeSeekValue(m_seekPosition) + "\r\n";
}

void NmcFilmRollImpl::clearSeekPosition()
{
    std::lock_guard<std::mutex> guard(m_seekLock);
    m_seekPosition = kNmcNoPosition;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::sendRequest(NmcStreamChannel& channel, const std::string& urlText)
{
    buildRequestHeaders();
    buildSeekHeader();
    NmcOpStatus::nmcStatus status = channel.request->Setup(NmcStreamRequest::eGET, 1, m_headers1, m_headers2, "");
    if (status == NmcOpStatus::eSUCCESS)
        status = channel.request->Send();
    // The clock is read after Send returns, so the time spent sending does not count against the
    // response.
    m_sendTime = NmcClock::Get()->WallSeconds();
    (void)channel.response->SetStartTime(m_sendTime);  // only stores
    if (status != NmcOpStatus::eSUCCESS)
        channel.request->ForgetUnreachableDevice(status, m_uuidSet ? m_deviceUUID.c_str() : nullptr, urlText);
    return status;
}

// The head passes only if Content-Type is present, parses, matches in any letter case and has no
// parameters. For the image, "Image/X-FilmRoll" passes, while the same type followed by a
// parameter gives eERR_INVALID_CONTENT_TYPE.
NmcOpStatus::nmcStatus NmcFilmRollImpl::checkContentType(NmcStreamResponse& response, const char* type,
                                                         const char* subtype)
{
    std::string value;
    if (response.GetHeaderValue("Content-Type", &value) != NmcOpStatus::eSUCCESS
        || !response.ParseContentType(value, &m_contentType, &m_contentSubtype)
        || !NmcEqualNoCase(m_contentType, type) || !NmcEqualNoCase(m_contentSubtype, subtype)
        || response.GetParameterCount() != 0)
        return NmcOpStatus::eERR_INVALID_CONTENT_TYPE;
    return NmcOpStatus::eSUCCESS;
}

// The head is read and checked on the caller's thread, and only then does the index thread take
// over, so a refusal is the return value and not a callback. After a 401 or a wrong type the URL
// stays set and Subscribe can be called again directly.
NmcOpStatus::nmcStatus NmcFilmRollImpl::Subscribe(NmcFilmRollCallback callback, void* context)
{
    if (!m_indexURLSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    if (m_subscribed)
        return NmcOpStatus::eERR_FILMROLL_ALREADY_SUBSCRIBED;
    // The index thread calls it for every line.
    if (callback == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    m_callback = callback;
    m_context = context;
    NmcOpStatus::nmcStatus status = sendRequest(m_index, m_indexURLText);
    // Whatever failed, no answer can be read on that connection.
    if (status != NmcOpStatus::eSUCCESS) {
        (void)closeIndexChannel();  // no index thread runs yet
        return status;
    }
    status = m_index.response->ReadHead();
    // A 401 stays readable: its challenge is asked for next.
    if (status == NmcOpStatus::eERR_AUTH_REQD)
        return status;
    if (isChannelFailure(status)) {
        (void)closeIndexChannel();  // no index thread runs yet
        return status;
    }
    // A refused type is reported before any other failure of the head.
    const NmcOpStatus::nmcStatus typeStatus = checkContentType(*m_index.response, "application", "x-content-index");
    if (typeStatus != NmcOpStatus::eSUCCESS)
        return typeStatus;
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // Dropped only after an accepted answer, so a retry after a 401 still carries the seek header.
    clearSeekPosition();
    status = startIndexThread();
    // An index that runs to its end does not clear this flag; Unsubscribe has to come before the
    // next Subscribe.
    if (status == NmcOpStatus::eSUCCESS)
        m_subscribed = true;
    return status;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::startIndexThread()
{
    // The thread gets bare pointers to the channel's connection and response, so both must stay in
    // place until it is joined.
    m_indexThread.reset(new NmcFilmRollIndexThread(m_callback, m_context, m_index.connection.get(),
                                                   m_index.response.get(), std::string()));
    if (!m_indexThread->Start()) {
        (void)closeIndexChannel();  // the thread never ran
        return NmcOpStatus::eERR_INITIALIZING_FILMROLL_INFO_THREAD;
    }
    (void)m_indexThread->WaitForStarted(INFINITE);  // the body marks its start before anything else
    // A new thread calls back at once.
    m_suspended = false;
    return NmcOpStatus::eSUCCESS;
}

// The order matters: the first Disconnect frees a blocked read, Stop joins, and only then may
// Renew touch what the thread was using. Joining first could wait on a silent server. With no
// thread, as after a failed send, only the first Disconnect and the resets run.
NmcOpStatus::nmcStatus NmcFilmRollImpl::closeIndexChannel()
{
    // A read blocked in the index thread returns at once.
    (void)m_index.connection->Disconnect();  // always 0
    if (m_indexThread) {
        (void)m_indexThread->Stop();  // joins; always 1
        m_indexThread.reset();
        // The thread no longer uses the connection: this closes it.
        (void)m_index.connection->Disconnect();  // always 0
    }
    m_subscribed = false;
    m_suspended = false;
    m_indexURLSet = false;
    // Renew takes the current timeout, so a value from SetHTTPResponseTimeoutValue outlives the
    // close.
    m_index.Renew(m_responseTimeout);
    return NmcOpStatus::eSUCCESS;
}

void NmcFilmRollImpl::closeImageChannel()
{
    (void)m_image.connection->Disconnect();  // always 0
    // A stop meant for this transfer must not end the first read of the next one.
    m_stop = false;
    m_imageURLSet = false;
    m_receiving = false;
    m_image.Renew(m_responseTimeout);
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::Unsubscribe()
{
    // From a callback, the stop would wait for the very thread it runs on. (The
    // thread object was made before the thread, so the callback may look at it.)
    if (m_indexThread && m_indexThread->IsReaderThread())
        return NmcOpStatus::eERR_STOPPING_FILMROLL_INFO_THREAD;
    if (!m_subscribed)
        return NmcOpStatus::eERR_FILMROLL_NOT_YET_SUBSCRIBED;
    if (m_indexThread)
        m_indexThread->SuspendCallbacks();
    const NmcOpStatus::nmcStatus status = closeIndexChannel();
    clearSeekPosition();
    return status;
}

// Without an index thread this only sets the flag, and startIndexThread clears it, so a suspension
// does not carry over to a later Subscribe.
NmcOpStatus::nmcStatus NmcFilmRollImpl::SuspendURLInfo()
{
    if (m_suspended)
        return NmcOpStatus::eSUCCESS;
    if (m_indexThread)
        m_indexThread->SuspendCallbacks();
    m_suspended = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::ResumeURLInfo()
{
    if (!m_suspended)
        return NmcOpStatus::eSUCCESS;
    if (m_indexThread)
        m_indexThread->ResumeCallbacks();
    m_suspended = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::SetHTTPResponseTimeoutValue(long seconds)
{
    m_responseTimeout = seconds;
    (void)m_index.response->SetTimeout(seconds);  // only stores
    (void)m_image.response->SetTimeout(seconds);  // only stores
    return NmcOpStatus::eSUCCESS;
}

// Takes effect with the next request on either channel, not on a transfer already running. A
// refused position leaves the pending one as it was.
NmcOpStatus::nmcStatus NmcFilmRollImpl::SeekByTime(const positionInTime_t* time)
{
    if (time == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (!NmcIsValidTimePosition(*time))
        return NmcOpStatus::eERR_INVALID_TIME_VALUE;
    std::lock_guard<std::mutex> guard(m_seekLock);
    m_seekPosition = *time;
    return NmcOpStatus::eSUCCESS;
}

// The first call sends the GET and checks the head; while m_receiving holds, later calls read on
// in the same body. The caller therefore repeats the call to fetch an image larger than its
// buffer.
NmcOpStatus::nmcStatus NmcFilmRollImpl::GetImageData(char* buffer, int size, int* bytesRead)
{
    // Every read into a missing or empty buffer would fail, for ever.
    if (buffer == nullptr)
        return NmcOpStatus::eERR_NULL_BUFFER_POINTER;
    if (size < 1)
        return NmcOpStatus::eERR_INVALID_PARAM;
    if (bytesRead == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *bytesRead = 0;
    if (!m_imageURLSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    if (m_receiving)
        return readImage(buffer, size, bytesRead);
    NmcOpStatus::nmcStatus status = sendRequest(m_image, m_imageURLText);
    // Whatever failed, no answer can be read on that connection.
    if (status != NmcOpStatus::eSUCCESS) {
        closeImageChannel();
        return status;
    }
    status = m_image.response->ReadHead();
    if (status == NmcOpStatus::eERR_AUTH_REQD) {
        // The channel and its URL stay, so the caller can set a password and call again to repeat
        // the request.
        m_receiving = false;
        return status;
    }
    if (isChannelFailure(status)) {
        closeImageChannel();
        return status;
    }
    // Any other failure of the head, or a type that is no film roll, is reported
    // without reading; the next call sends a new request.
    if (status == NmcOpStatus::eSUCCESS)
        status = checkContentType(*m_image.response, "image", "x-filmroll");
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // Set before the read, because readImage may close the channel and clear the flag again.
    m_receiving = true;
    clearSeekPosition();
    return readImage(buffer, size, bytesRead);
}

// Gathers reads until the buffer is full, the body ends, a stop comes, a read yields nothing or
// the channel fails. With size 100 and reads of 60 and 40 bytes, the second ReadBody gets buffer +
// 60 and room for 40, and the loop ends at total 100.
NmcOpStatus::nmcStatus NmcFilmRollImpl::readImage(char* buffer, int size, int* bytesRead)
{
    int total = 0;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    for (;;) {
        // The exchange takes the stop and lowers it in one step, so one stop ends one read. Bytes
        // gathered before it are still reported.
        if (m_stop.exchange(false))
            break;
        int count = 0;
        status = m_image.response->ReadBody(buffer + total, size - total, &count);
        if (status == NmcOpStatus::eSUCCESS && count == 0) {
            // A cut is an error only when this call has no bytes. If the connection closes after
            // 60 bytes, the caller gets those 60 with eSUCCESS; a next call that reads nothing
            // gets eERR_TCP_CONN_CUT.
            if (total == 0 && m_image.response->IsConnectionClosed())
                status = NmcOpStatus::eERR_TCP_CONN_CUT;
            break;
        }
        if (status == NmcOpStatus::eSUCCESS) {
            total += count;
            if (total >= size || m_image.response->IsEndOfBody())
                break;
        } else if (status == NmcOpStatus::eERR_AUTH_REQD || isChannelFailure(status)) {
            break;
        }
        // eERR_SOCK_RECV_TIMEOUT about once a second while the server is silent: the
        // wait goes on until data or a stop comes.
    }
    *bytesRead = total;
    if (isChannelFailure(status) || status == NmcOpStatus::eERR_TCP_CONN_CUT)
        closeImageChannel();
    return status;
}

// The raised flag ends a readImage on another thread at its next pass, after about a second if the
// server is silent. With m_receiving down, the next GetImageData sends a new request instead of
// reading on in the old body.
NmcOpStatus::nmcStatus NmcFilmRollImpl::StopDataReception()
{
    m_stop = true;
    clearSeekPosition();
    m_receiving = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::GetIndexFile_HTTPResultCode(NmcString* code)
{
    if (code == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *code = L"";
    // Closing the channel clears this flag too, so the code of a request that was given up can no
    // longer be read.
    if (!m_indexURLSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    m_index.response->GetStatusCodeText(code);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::GetFilmRollFile_HTTPResultCode(NmcString* code)
{
    if (code == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *code = L"";
    if (!m_imageURLSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    m_image.response->GetStatusCodeText(code);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::GetHTTPHeaderValue(const wchar_t* name, NmcString* value)
{
    if (name == nullptr || value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *value = L"";
    if (!m_indexURLSet && !m_imageURLSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    return m_index.response->GetHeaderValueText(name, value) ? NmcOpStatus::eSUCCESS
                                                               : NmcOpStatus::eERR_HTTP_HEADER_NOT_FOUND;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    if (passwords == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    m_passwords = *passwords;
    m_passwordsSet = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcFilmRollImpl::CancelPasswordInfo()
{
    m_passwordsSet = false;
    return NmcOpStatus::eSUCCESS;
}

// Reads the index response, which Subscribe leaves in place after a 401. Ask before the channel is
// closed and renewed.
NmcOpStatus::nmcStatus NmcFilmRollImpl::GetAuthChallengeText(NmcString* challenge)
{
    if (challenge == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const bool present = m_index.response->GetAuthChallengeText(&m_challengeText);
    *challenge = m_challengeText;
    return present ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_NO_HTTP_CHALLENGE;
}

NmcFilmRoll::NmcFilmRoll() : m_pImpl(new NmcFilmRollImpl()) {}

NmcFilmRoll::NmcFilmRoll(const wchar_t* deviceUUID) : m_pImpl(new NmcFilmRollImpl())
{
    (void)m_pImpl->SetUUID(deviceUUID);  // a null UUID leaves none
}

// Defaulted here and not in the class, since destroying the implementation needs the complete type
// from NmcFilmRollImpl.h.
NmcFilmRoll::~NmcFilmRoll() = default;

NmcOpStatus::nmcStatus NmcFilmRoll::SetUUID(const wchar_t* deviceUUID)
{
    return m_pImpl->SetUUID(deviceUUID);
}

NmcOpStatus::nmcStatus NmcFilmRoll::SetIndexFileURL(const wchar_t* url)
{
    return m_pImpl->SetIndexFileURL(url);
}

NmcOpStatus::nmcStatus NmcFilmRoll::SetFilmRollFileURL(const wchar_t* url)
{
    return m_pImpl->SetFilmRollFileURL(url);
}

NmcOpStatus::nmcStatus NmcFilmRoll::Subscribe(NmcFilmRollCallback callback, void* context)
{
    return m_pImpl->Subscribe(callback, context);
}

NmcOpStatus::nmcStatus NmcFilmRoll::Unsubscribe()
{
    return m_pImpl->Unsubscribe();
}

NmcOpStatus::nmcStatus NmcFilmRoll::SuspendURLInfo()
{
    return m_pImpl->SuspendURLInfo();
}

NmcOpStatus::nmcStatus NmcFilmRoll::ResumeURLInfo()
{
    return m_pImpl->ResumeURLInfo();
}

NmcOpStatus::nmcStatus NmcFilmRoll::SetHTTPResponseTimeoutValue(long seconds)
{
    return m_pImpl->SetHTTPResponseTimeoutValue(seconds);
}

NmcOpStatus::nmcStatus NmcFilmRoll::SeekByTime(const positionInTime_t* time)
{
    return m_pImpl->SeekByTime(time);
}

NmcOpStatus::nmcStatus NmcFilmRoll::GetImageData(char* buffer, int size, int* bytesRead, int /*unused*/)
{
    return m_pImpl->GetImageData(buffer, size, bytesRead);
}

NmcOpStatus::nmcStatus NmcFilmRoll::StopDataReception()
{
    return m_pImpl->StopDataReception();
}

NmcOpStatus::nmcStatus NmcFilmRoll::GetIndexFile_HTTPResultCode(NmcString* code)
{
    return m_pImpl->GetIndexFile_HTTPResultCode(code);
}

NmcOpStatus::nmcStatus NmcFilmRoll::GetFilmRollFile_HTTPResultCode(NmcString* code)
{
    return m_pImpl->GetFilmRollFile_HTTPResultCode(code);
}

NmcOpStatus::nmcStatus NmcFilmRoll::GetHTTPHeaderValue(const wchar_t* name, NmcString* value)
{
    return m_pImpl->GetHTTPHeaderValue(name, value);
}

NmcOpStatus::nmcStatus NmcFilmRoll::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    return m_pImpl->SetPasswordInfo(passwords);
}

NmcOpStatus::nmcStatus NmcFilmRoll::CancelPasswordInfo()
{
    return m_pImpl->CancelPasswordInfo();
}

NmcOpStatus::nmcStatus NmcFilmRoll::GetAuthChallengeText(NmcString* challenge)
{
    return m_pImpl->GetAuthChallengeText(challenge);
}
