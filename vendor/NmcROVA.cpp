/*
 * Keeps one ROVA event subscription to a device over a long-lived HTTP answer. Subscribe posts the
 * request, reads the head and the answer up to its SessionID line on the caller's thread, then
 * hands the open stream and the bytes already read past that line to an event thread, which calls
 * the callback. NmcROVA only forwards to NmcROVAImpl, which holds the state and the channel of
 * connection, request and response that both threads use. A URL must be set before Subscribe, and
 * again after each successful Unsubscribe. Every teardown goes through closeSubscription, which
 * joins the event thread before it renews the channel.
 */
#include "NmcROVA.h"

#include <cstring>

#include "platform/NmcClock.h"
#include "platform/NmcCodePage.h"
#include "vendor/NmcROVAImpl.h"
#include "vendor/NmcVendorLimits.h"

namespace {

const char kSubscribeBody[] = "Request ROVA/1.0\r\nMethod:Subscribe\r\n\r\n";
// The line carries its own CR LF, so buildHeaders can append the authorization line directly
// behind it.
const char kContentTypeLine[] = "Content-Type: application/x-cmtp; charset=UTF-8\r\n";

// The line that begins at the position, CR LF included; empty when no CR LF
// follows (the position then stays).
std::wstring readLine(const std::wstring& text, size_t* at)
{
    const size_t end = text.find(L"\r\n", *at);
    if (end == std::wstring::npos)
        return std::wstring();
    // The + 2 keeps the CR LF in the line, because lineValue needs it to find the end of the
    // value. For "A\r\nB\r\n" from position 0, end is 1, the line is "A\r\n" and the position
    // moves to 3.
    const std::wstring line = text.substr(*at, end + 2 - *at);
    *at = end + 2;
    return line;
}

// The value of a line "Key:value" CR LF, taken from the key's length on; false when
// the line does not hold the key or has no CR LF after it.
bool lineValue(const std::wstring& line, const wchar_t* key, std::wstring* value)
{
    const size_t keyLength = wcslen(key);
    if (line.find(key) == std::wstring::npos)
        return false;
    // "Result:200\r\n" with the key "Result:" has a key length of 7 and its CR LF at 10, so the
    // value is the 3 characters "200". Nothing is trimmed: a space after the colon becomes part of
    // the value.
    const size_t end = line.find(L"\r\n", keyLength);
    if (end == std::wstring::npos)
        return false;
    *value = line.substr(keyLength, end - keyLength);
    return true;
}

struct ResultCode {
    const wchar_t* code;
    NmcOpStatus::nmcStatus status;
};

// Read in both directions: resultStatus goes from code to status, and isResultFailure recognises a
// status that came from a Result line. A new row serves both.
const ResultCode kResultCodes[] = {
    {L"200", NmcOpStatus::eSUCCESS},
    {L"500", NmcOpStatus::eERR_CMTP_500_INTERNAL_SERVER_ERROR},
    {L"501", NmcOpStatus::eERR_CMTP_501_UNSUPPORTED_CHAR_CODE},
    {L"600", NmcOpStatus::eERR_CMTP_600_INVALID_PROTOCOL},
    {L"602", NmcOpStatus::eERR_CMTP_602_INVALID_MSG_FORMAT},
    {L"603", NmcOpStatus::eERR_CMTP_603_INVALID_METHOD},
    {L"604", NmcOpStatus::eERR_CMTP_604_INVALID_ARGUMENT},
    {L"701", NmcOpStatus::eERR_ROVA_701_TOO_MANY_SUBSCRIPTIONS},
};

NmcOpStatus::nmcStatus resultStatus(const std::wstring& code)
{
    for (const ResultCode& row : kResultCodes) {
        if (code == row.code)
            return row.status;
    }
    return NmcOpStatus::eERR_UNKNOWN_CMTP_RESULT_CODE;
}

// Separates a refusal that the device wrote in its Result line from a failure to parse the answer,
// such as eERR_INCORRECT_CMTP_SYNTAX, which gives false.
bool isResultFailure(NmcOpStatus::nmcStatus status)
{
    // This status has no row in the table, yet it too stems from a Result line, so it needs its
    // own test.
    if (status == NmcOpStatus::eERR_UNKNOWN_CMTP_RESULT_CODE)
        return true;
    for (const ResultCode& row : kResultCodes) {
        if (status == row.status)
            return status != NmcOpStatus::eSUCCESS;
    }
    return false;
}

std::wstring decoded(const std::string& bytes)
{
    std::wstring text;
    // A failed conversion leaves an empty text, which parseSubscribeResponse reports as
    // eERR_EMPTY_CMTP_ENTITY_BODY.
    if (NmcCodePageToWide(kNmcCodePageAnsi, bytes.data(), bytes.size(), text) != 0)
        text.clear();
    return text;
}

}  // namespace

// Each row's number equals its index, 0 to 8; keep the two in step when adding a type.
const NmcROVA::ROVAEventTypeStruct NmcROVA::RovaEventTypeTable[NmcROVA::NUM_EVENT_TYPES] = {
    {L"START", 0},      {L"LAST", 1},      {L"WARNING", 2},         {L"WARNING_CANCEL", 3},  {L"AVTEvent", 4},
    {L"BufferInfo", 5}, {L"AudioMode", 6}, {L"VideoSignalInfo", 7}, {L"AudioSignalInfo", 8},
};

NmcROVAImpl::NmcROVAImpl()
    : m_callback(nullptr),
      m_context(nullptr),
      m_responseTimeout(kNmcStreamResponseTimeoutSeconds),
      m_sendTime(0),
      m_channel(kNmcStreamResponseTimeoutSeconds),
      m_urlSet(false),
      m_subscribed(false),
      m_suspended(false),
      m_passwordsSet(false),
      m_uuidSet(false)
{
}

NmcROVAImpl::~NmcROVAImpl()
{
    // closeSubscription waits for the event thread to end, so callbacks are held back first. The
    // object must not be destroyed from a callback, since the join would then wait for its own
    // thread.
    if (m_eventThread)
        m_eventThread->SuspendCallbacks();
    (void)closeSubscription();  // nothing is left to report to
}

NmcOpStatus::nmcStatus NmcROVAImpl::SetUUID(const wchar_t* deviceUUID)
{
    if (deviceUUID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Used when a send fails: subscribe passes it to ForgetUnreachableDevice, or null when no UUID
    // was set.
    m_deviceUUID = deviceUUID;
    m_uuidSet = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::SetURL(const wchar_t* url)
{
    if (url == nullptr)
        return NmcOpStatus::eERR_NULL_URL;
    const NmcOpStatus::nmcStatus status = m_channel.request->SetURL(url, &m_urlText);
    // A rejected URL also cancels an earlier one, so Subscribe then answers eERR_URL_NOT_SET. The
    // copy in m_url lets closeSubscription set the same URL on the renewed request.
    m_urlSet = status == NmcOpStatus::eSUCCESS;
    if (m_urlSet)
        m_url = url;
    return status;
}

// Runs for each subscription, so passwords set or cancelled since the last attempt take effect on
// the next one.
void NmcROVAImpl::buildHeaders()
{
    m_headers1 = kContentTypeLine;
    m_headers2.clear();
    if (!m_passwordsSet)
        return;
    std::string authorization;
    // A header that cannot be made is not an error here: the request then goes out without
    // authorization.
    if (m_authorization.MakeHeader(&m_passwords, &authorization) == NmcOpStatus::eSUCCESS && !authorization.empty()) {
        (void)m_channel.request->FoldHeaderLine(authorization);  // folding cannot fail
        m_headers1 += authorization;
    }
}

NmcOpStatus::nmcStatus NmcROVAImpl::Subscribe(NmcROVACallback callback, void* context, NmcString* sessionID)
{
    if (sessionID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *sessionID = L"";
    if (!m_urlSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    // The flag stays set when the device ends the stream, because it is closeSubscription that
    // clears it. The caller has to call Unsubscribe before subscribing again.
    if (m_subscribed)
        return NmcOpStatus::eERR_ROVA_ALREADY_SUBSCRIBED;
    // The event thread calls it for every line.
    if (callback == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Stored before subscribe(), because startEventThread hands both to the new thread.
    m_callback = callback;
    m_context = context;
    const NmcOpStatus::nmcStatus status = subscribe();
    if (status != NmcOpStatus::eSUCCESS) {
        // The answer may have been parsed and the ID stored before the event thread failed to
        // start, so the ID is dropped here.
        m_sessionID.clear();
        return status;
    }
    *sessionID = m_sessionID.c_str();
    // The event thread already runs at this point. Unsubscribe therefore tests for the reader
    // thread before it looks at this flag.
    m_subscribed = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::subscribe()
{
    buildHeaders();
    m_body = kSubscribeBody;
    NmcOpStatus::nmcStatus status = m_channel.request->Setup(NmcStreamRequest::ePOST, 1, m_headers1, m_headers2, m_body);
    if (status == NmcOpStatus::eSUCCESS)
        status = m_channel.request->Send();
    // Taken after the send, so the time spent connecting and sending does not count against the
    // response timeout.
    const time_t sendTime = NmcClock::Get()->WallSeconds();
    // Whatever failed, no answer can be read on that connection (through the
    // gateway a refused login is a failure of the send too).
    if (status != NmcOpStatus::eSUCCESS) {
        // Comes before closeSubscription, which renews the channel and with it this request.
        m_channel.request->ForgetUnreachableDevice(status, m_uuidSet ? m_deviceUUID.c_str() : nullptr, m_urlText);
        (void)closeSubscription();  // no event thread runs yet
        return status;
    }
    std::string leftover;
    status = ReceiveSubscribeAnswer(sendTime, &leftover);
    if (status == NmcOpStatus::eSUCCESS)
        status = startEventThread(leftover);
    return status;
}

NmcOpStatus::nmcStatus NmcROVAImpl::ReceiveSubscribeAnswer(time_t sendTime, std::string* leftover)
{
    m_sendTime = sendTime;
    (void)m_channel.response->SetStartTime(sendTime);  // only stores
    NmcOpStatus::nmcStatus status = m_channel.response->ReadHead();
    // A 401 stays readable: its challenge is asked for next.
    if (status == NmcOpStatus::eERR_AUTH_REQD)
        return status;
    // These three failures keep their status and skip the header checks. Any other result of
    // ReadHead, success or not, is replaced by the header's error when a Content-Length is present
    // or the content type does not fit.
    if (status != NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED && status != NmcOpStatus::eERR_SOCK_RECEIVE_FAILED
        && status != NmcOpStatus::eERR_HTTP_ERROR) {
        // The event stream runs until the device closes it: a length would end it.
        std::string contentType;
        if (m_channel.response->HasHeader("Content-Length"))
            status = NmcOpStatus::eERR_FOUND_CONTENT_LENGTH_HDR;
        else if (m_channel.response->GetHeaderValue("Content-Type", &contentType) != NmcOpStatus::eSUCCESS
                 || checkContentType(contentType) != NmcOpStatus::eSUCCESS)
            status = NmcOpStatus::eERR_INVALID_CONTENT_TYPE;
    }
    std::string answer;
    if (status == NmcOpStatus::eSUCCESS)
        status = readSessionLine(&answer, leftover);
    if (status == NmcOpStatus::eERR_AUTH_REQD)
        return status;
    if (status != NmcOpStatus::eSUCCESS) {
        (void)closeSubscription();  // no event thread runs yet
        return status;
    }
    return parseSubscribeResponse(decoded(answer), &m_sessionID);
}

// Splits the stream behind the SessionID line: "...SessionID:42\r\nSTART" gives an answer ending
// in "42\r\n" and the leftover "START", which the event thread receives first-hand instead of
// losing it.
NmcOpStatus::nmcStatus NmcROVAImpl::readSessionLine(std::string* answer, std::string* leftover)
{
    std::string collected;
    char piece[kNmcStreamLinePieceBytes];
    const boost::shared_ptr<NmcClock> clock = NmcClock::Get();
    // Ends when the line is complete, the device closes, too many bytes arrive, one of the three
    // listed failures occurs or the time is up. Any other status from ReadBody only leads to
    // another read.
    for (;;) {
        int count = 0;
        const NmcOpStatus::nmcStatus status = m_channel.response->ReadBody(piece, sizeof piece, &count);
        if (status == NmcOpStatus::eSUCCESS && count == 0) {
            // The device closed before its session ID; a refusal it wrote first is
            // the better report.
            const NmcOpStatus::nmcStatus refusal = parseSubscribeResponse(decoded(collected), nullptr);
            // If the device sent a first line and "Result:701" before closing, the caller gets
            // eERR_ROVA_701_TOO_MANY_SUBSCRIPTIONS; a fragment that does not parse gives
            // eERR_TCP_CONN_CUT.
            return isResultFailure(refusal) ? refusal : NmcOpStatus::eERR_TCP_CONN_CUT;
        }
        if (status == NmcOpStatus::eSUCCESS) {
            // The piece need not be terminated, so count bounds the scan; bytes from a zero byte
            // onwards are dropped.
            collected.append(piece, strnlen(piece, static_cast<size_t>(count)));
            // The search covers everything collected so far, so a key or a CR LF split between two
            // pieces is still found.
            const size_t key = collected.find("SessionID");
            const size_t end = key == std::string::npos ? std::string::npos : collected.find("\r\n", key);
            if (end != std::string::npos) {
                *answer = collected.substr(0, end + 2);
                *leftover = collected.substr(end + 2);
                return NmcOpStatus::eSUCCESS;
            }
            // Tested after the search, so an answer completed by the latest piece is accepted even
            // if it reaches the limit.
            if (collected.size() >= kNmcROVAMaxSubscribeAnswerBytes)
                return NmcOpStatus::eERR_CMTP_NO_SESSION_ID;
        } else if (status == NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED || status == NmcOpStatus::eERR_SOCK_RECEIVE_FAILED
                   || status == NmcOpStatus::eERR_HTTP_ERROR) {
            return status;
        }
        // The answer up to its session ID has the response timeout too.
        if (m_responseTimeout <= clock->WallSeconds() - m_sendTime)
            return NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED;
    }
}

// Expects the lines in a fixed order: first line, Result, Method, SessionID. The ID is written
// only on success, and null is allowed when just the verdict matters.
NmcOpStatus::nmcStatus NmcROVAImpl::parseSubscribeResponse(const std::wstring& text, std::wstring* sessionID)
{
    if (text.empty())
        return NmcOpStatus::eERR_EMPTY_CMTP_ENTITY_BODY;
    size_t at = 0;
    std::wstring line = readLine(text, &at);
    // An empty first line would start a subscription without a session ID.
    if (line == L"\r\n")
        return NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX;
    // Each part is looked for from the sum of the lengths before it.
    static const wchar_t* const kFirstLine[] = {L"Response", L" ", L"ROVA", L"/", L"1.0"};
    // For "Response ROVA/1.0" the searches start at 0, 8, 9, 13 and 14. A start beyond the end of
    // a short line finds nothing and counts as a syntax error.
    size_t from = 0;
    for (const wchar_t* part : kFirstLine) {
        if (line.find(part, from) == std::wstring::npos)
            return NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX;
        from += wcslen(part);
    }
    std::wstring value;
    if (!lineValue(readLine(text, &at), L"Result:", &value))
        return NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX;
    const NmcOpStatus::nmcStatus result = resultStatus(value);
    // A refusal returns before Method and SessionID are looked at, so it need not carry them;
    // readSessionLine relies on this for an answer cut short.
    if (result != NmcOpStatus::eSUCCESS)
        return result;
    if (!lineValue(readLine(text, &at), L"Method:", &value) || value != L"Subscribe")
        return NmcOpStatus::eERR_INCORRECT_CMTP_SYNTAX;
    if (!lineValue(readLine(text, &at), L"SessionID:", &value) || value.empty())
        return NmcOpStatus::eERR_CMTP_NO_SESSION_ID;
    if (value.size() > kNmcROVAMaxSessionIDLength)
        return NmcOpStatus::eERR_ROVA_SESSION_ID_TOO_LONG;
    if (sessionID != nullptr)
        *sessionID = value;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::checkContentType(const std::string& value)
{
    // The type and subtype are compared without regard to case. At least one parameter is required
    // because the charset is mandatory.
    if (!m_channel.response->ParseContentType(value, &m_contentType, &m_contentSubtype)
        || !NmcEqualNoCase(m_contentType, "application") || !NmcEqualNoCase(m_contentSubtype, "x-cmtp")
        || m_channel.response->GetParameterCount() < 1)
        return NmcOpStatus::eERR_INVALID_CONTENT_TYPE;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    bool charsetSeen = false;
    std::string name;
    std::string parameter;
    (void)m_channel.response->BeginParameters();  // always true
    while (m_channel.response->NextParameter(&name, &parameter)) {
        if (!NmcEqualNoCase(name, "charset"))
            continue;
        charsetSeen = true;
        // A quoted "utf-8" of 7 characters becomes the 5 between the quotes. A lone quote becomes
        // empty and so fails the comparison.
        if (!parameter.empty() && parameter[0] == '"')
            parameter = parameter.size() >= 2 ? parameter.substr(1, parameter.size() - 2) : std::string();
        // One wrong charset decides the result; a correct one after it does not restore success.
        if (!NmcEqualNoCase(parameter, "utf-8"))
            status = NmcOpStatus::eERR_INVALID_CONTENT_TYPE;
    }
    return charsetSeen ? status : NmcOpStatus::eERR_INVALID_CONTENT_TYPE;
}

NmcOpStatus::nmcStatus NmcROVAImpl::startEventThread(const std::string& leftover)
{
    // The thread gets plain pointers into the channel, so connection and response must outlive it.
    m_eventThread.reset(
        new NmcROVAEventThread(m_callback, m_context, m_channel.connection.get(), m_channel.response.get(), leftover));
    if (!m_eventThread->Start()) {
        (void)closeSubscription();  // the thread never ran
        return NmcOpStatus::eERR_INITIALIZING_ROVA_INFO_THREAD;
    }
    (void)m_eventThread->WaitForStarted(INFINITE);  // the body marks its start before anything else
    // A new thread calls back at once.
    m_suspended = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::closeSubscription()
{
    // A read blocked in the event thread returns at once.
    (void)m_channel.connection->Disconnect();  // always 0
    // The thread is absent when a subscription fails before its start, so this function also
    // serves as the cleanup for those paths.
    if (m_eventThread) {
        (void)m_eventThread->Stop();  // joins; always 1
        m_eventThread.reset();
        // The thread no longer uses the connection: this closes it.
        (void)m_channel.connection->Disconnect();  // always 0
    }
    m_subscribed = false;
    // Only after the join may the channel be renewed, since the thread was using its connection
    // and response. Passing m_responseTimeout carries the caller's timeout over to the new
    // response.
    m_channel.Renew(m_responseTimeout);
    // The fresh request goes to the URL still set.
    if (m_urlSet && m_channel.request->SetURL(m_url.c_str(), &m_urlText) != NmcOpStatus::eSUCCESS)
        m_urlSet = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::Unsubscribe()
{
    // From a callback, the stop would wait for the very thread it runs on. (The
    // thread object was made before the thread, so the callback may look at it.)
    if (m_eventThread && m_eventThread->IsReaderThread())
        return NmcOpStatus::eERR_STOPPING_ROVA_EVENT_THREAD;
    if (!m_subscribed)
        return NmcOpStatus::eERR_ROVA_NOT_YET_SUBSCRIBED;
    if (m_eventThread)
        m_eventThread->SuspendCallbacks();
    const NmcOpStatus::nmcStatus status = closeSubscription();
    // Cleared after closeSubscription, which has just set the old URL on the fresh request. A
    // failed Subscribe, by contrast, normally keeps its URL and can be repeated directly.
    m_urlSet = false;
    // The next event thread starts unsuspended, and so does the object.
    m_suspended = false;
    return status;
}

NmcOpStatus::nmcStatus NmcROVAImpl::GetHTTPResultCode(NmcString* code)
{
    if (code == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *code = L"";
    if (!m_urlSet)
        return NmcOpStatus::eERR_URL_NOT_SET;
    m_channel.response->GetStatusCodeText(code);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::SuspendROVAInfo()
{
    // Suspensions do not nest: one resume undoes any number of suspends. Without an event thread
    // only the flag changes, and startEventThread clears it, so a suspend made before Subscribe
    // has no effect on the new subscription.
    if (m_suspended)
        return NmcOpStatus::eSUCCESS;
    if (m_eventThread)
        m_eventThread->SuspendCallbacks();
    m_suspended = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::ResumeROVAInfo()
{
    if (!m_suspended)
        return NmcOpStatus::eSUCCESS;
    if (m_eventThread)
        m_eventThread->ResumeCallbacks();
    m_suspended = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::SetHTTPResponseTimeoutValue(long seconds)
{
    // Kept here for readSessionLine and for later renewals of the channel, and passed on below for
    // the current response. With 0, readSessionLine gives up after the first read that does not
    // complete the line.
    m_responseTimeout = seconds;
    (void)m_channel.response->SetTimeout(seconds);  // only stores
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    if (passwords == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A copy, read by the next buildHeaders; a subscription already running is not affected.
    m_passwords = *passwords;
    m_passwordsSet = true;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::CancelPasswordInfo()
{
    m_passwordsSet = false;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcROVAImpl::GetAuthChallengeText(NmcString* challenge)
{
    if (challenge == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Reads the current response, which ReceiveSubscribeAnswer leaves in place after a 401. Once
    // closeSubscription has renewed the channel, that response is no longer the one asked.
    const bool present = m_channel.response->GetAuthChallengeText(&m_challengeText);
    *challenge = m_challengeText;
    return present ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_NO_HTTP_CHALLENGE;
}

NmcROVA::NmcROVA() : m_pImpl(new NmcROVAImpl()) {}

NmcROVA::NmcROVA(const wchar_t* deviceUUID) : m_pImpl(new NmcROVAImpl())
{
    (void)m_pImpl->SetUUID(deviceUUID);  // a null UUID leaves none
}

// Defaulted here, where NmcROVAImpl is a complete type, because destroying what m_pImpl holds can
// require it.
NmcROVA::~NmcROVA() = default;

NmcOpStatus::nmcStatus NmcROVA::SetUUID(const wchar_t* deviceUUID)
{
    return m_pImpl->SetUUID(deviceUUID);
}

NmcOpStatus::nmcStatus NmcROVA::SetURL(const wchar_t* url)
{
    return m_pImpl->SetURL(url);
}

// The callback runs on the event thread, not the caller's, and may begin before this call returns.
NmcOpStatus::nmcStatus NmcROVA::Subscribe(NmcROVACallback callback, void* context, NmcString* sessionID)
{
    return m_pImpl->Subscribe(callback, context, sessionID);
}

// From within the callback this returns eERR_STOPPING_ROVA_EVENT_THREAD and leaves the
// subscription running; call it from another thread.
NmcOpStatus::nmcStatus NmcROVA::Unsubscribe()
{
    return m_pImpl->Unsubscribe();
}

NmcOpStatus::nmcStatus NmcROVA::GetHTTPResultCode(NmcString* code)
{
    return m_pImpl->GetHTTPResultCode(code);
}

NmcOpStatus::nmcStatus NmcROVA::SuspendROVAInfo()
{
    return m_pImpl->SuspendROVAInfo();
}

NmcOpStatus::nmcStatus NmcROVA::ResumeROVAInfo()
{
    return m_pImpl->ResumeROVAInfo();
}

NmcOpStatus::nmcStatus NmcROVA::SetHTTPResponseTimeoutValue(long seconds)
{
    return m_pImpl->SetHTTPResponseTimeoutValue(seconds);
}

NmcOpStatus::nmcStatus NmcROVA::SetPasswordInfo(const NmcPasswordSetting* passwords)
{
    return m_pImpl->SetPasswordInfo(passwords);
}

NmcOpStatus::nmcStatus NmcROVA::CancelPasswordInfo()
{
    return m_pImpl->CancelPasswordInfo();
}

// Useful right after Subscribe returned eERR_AUTH_REQD: read the challenge, set the passwords,
// then subscribe again.
NmcOpStatus::nmcStatus NmcROVA::GetAuthChallengeText(NmcString* challenge)
{
    return m_pImpl->GetAuthChallengeText(challenge);
}
