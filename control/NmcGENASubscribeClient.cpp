/*
 * Sends the SUBSCRIBE, renewal and UNSUBSCRIBE requests of GENA to a device's event URL and turns
 * the answer into a status, a SID and a time to renew. Each public method builds its own header
 * block and passes it to SendRequest, which performs the exchange and leaves the judgement to
 * CheckAnswer. RenewTime then derives the renewal time from the granted timeout. The SID and the
 * time are written only after the whole answer has been accepted, so a failed call leaves the
 * caller's values as they were.
 */
#include "control/NmcGENASubscribeClient.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "NmcHTTPMessage.h"
#include "NmcICFSetting.h"
#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "control/NmcControlLimits.h"
#include "platform/NmcClock.h"
#include "platform/NmcWideText.h"
#include "transport/NmcICFPortThread.h"

namespace {

bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t length = strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// "\r\n" and the vendor lines that close every header block.
void CloseHeader(std::wstring& header)
{
    (void)m_gStringUtil.AddAVVersionHeader(header);  // appends nothing when unset
    (void)m_gStringUtil.AddAVPhysicalUnitInfoHeader(header);
    // The empty line ends the header block, so every header has to be appended before it.
    header += L"\r\n";
}

}  // namespace

NmcGENASubscribeClient::NmcGENASubscribeClient() {}

NmcGENASubscribeClient::~NmcGENASubscribeClient() {}

int64_t NmcGENASubscribeClient::Now()
{
    // Whole seconds of the monotonic clock, so changes to the wall clock do not shift renewals.
    // The added second moves the result past the truncation: 5999 ms gives 6. It also keeps the
    // time above 0, which RenewTime returns for a grant that never expires.
    return static_cast<int64_t>(NmcClock::Get()->MonotonicMilliseconds() / 1000) + 1;
}

NmcOpStatus::nmcStatus NmcGENASubscribeClient::Subscribe(const NmcURL* eventSubURL, const NmcURL* callbackURL,
                                                         NmcString* sidOut, int64_t* renewOut)
{
    if (eventSubURL == nullptr || callbackURL == nullptr || sidOut == nullptr || renewOut == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    std::wstring header;
    // UPnP wants the callback URL in angle brackets. CALLBACK and NT belong to a first
    // subscription only; a renewal names its SID instead.
    NmcFormat(header, L"CALLBACK: <%ls>\r\nNT: upnp:event\r\nTIMEOUT: Second-%d\r\n",
              callbackURL->GetValue().c_str(), kNmcGENARequestedTimeout);
    CloseHeader(header);
    // A negative timeout leaves the message's own setting in place.
    return SendRequest("SUBSCRIBE", eventSubURL, header.c_str(), sidOut, renewOut, -1);
}

NmcOpStatus::nmcStatus NmcGENASubscribeClient::Renew(const NmcURL* eventSubURL, NmcString* sid, int64_t* renewOut)
{
    if (eventSubURL == nullptr || sid == nullptr || renewOut == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    std::wstring header;
    NmcFormat(header, L"SID: %ls\r\nTIMEOUT: Second-%d\r\n", sid->c_str(), kNmcGENARequestedTimeout);
    CloseHeader(header);
    // The same string is input and output: its old SID is already in the header, and the SID in
    // the answer replaces it on success.
    return SendRequest("SUBSCRIBE", eventSubURL, header.c_str(), sid, renewOut, -1);
}

NmcOpStatus::nmcStatus NmcGENASubscribeClient::Unsubscribe(const NmcURL* eventSubURL, const NmcString* sid)
{
    if (eventSubURL == nullptr || sid == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    std::wstring header;
    NmcFormat(header, L"SID: %ls\r\n", sid->c_str());
    CloseHeader(header);
    // An UNSUBSCRIBE answer carries nothing to store, hence the null outputs, and it gets a time
    // limit of its own.
    return SendRequest("UNSUBSCRIBE", eventSubURL, header.c_str(), nullptr, nullptr, kNmcGENAUnsubscribeTimeout);
}

NmcOpStatus::nmcStatus NmcGENASubscribeClient::SendRequest(const char* method, const NmcURL* eventSubURL,
                                                           const wchar_t* header, NmcString* sidOut,
                                                           int64_t* renewOut, long timeoutSeconds)
{
    // The comparison is case-sensitive, so "subscribe" is an invalid method.
    if (method == nullptr || (strcmp(method, "SUBSCRIBE") != 0 && strcmp(method, "UNSUBSCRIBE") != 0))
        return NmcOpStatus::eERR_INVALID_METHOD;
    const bool subscribe = strcmp(method, "SUBSCRIBE") == 0;
    if (eventSubURL == nullptr || header == nullptr || (subscribe && (sidOut == nullptr || renewOut == nullptr)))
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The device's NOTIFYs must get through; the request goes out either way.
    if (NmcICFSetting::GetInstance()->IsEnabled(nullptr) == NmcOpStatus::eSUCCESS)
        (void)NmcICFPortThread::GetInstance()->WaitGENAPortReady(kNmcGENAPortReadyWait);
    std::string header8;
    if (m_gStringUtil.ConvertFromUNICODE(0, header8, header) < 0)
        return NmcOpStatus::eERR_MEMORY_ALLOCATION_ERROR;

    NmcHTTPMessage message;
    if (!message.SetRequest(method, "HTTP/1.1", eventSubURL, header8.c_str(), nullptr, nullptr))
        return NmcOpStatus::eERR_UNDEFINED;
    std::string head;
    std::string body;
    // The message writes the answer into these local strings during Go. The body is collected but
    // plays no part in the result.
    message.SetResponseHeader(&head);
    message.SetResponseBody(&body);
    if (timeoutSeconds >= 0)
        message.SetTimeout(timeoutSeconds, 0);
    const NmcOpStatus::nmcStatus exchange = message.Go(nullptr);
    // Now() is read after the exchange, so the renewal time counts from the answer and not from
    // the sending of the request.
    return CheckAnswer(method, exchange, head, sidOut, renewOut, Now());
}

NmcOpStatus::nmcStatus NmcGENASubscribeClient::CheckAnswer(const char* method, NmcOpStatus::nmcStatus exchange,
                                                           const std::string& head, NmcString* sidOut,
                                                           int64_t* renewOut, int64_t now)
{
    // A device that closes the connection after its answer has still answered.
    if (exchange != NmcOpStatus::eSUCCESS && exchange != NmcOpStatus::eERR_SOCK_DISCONNECTED)
        return exchange;
    std::string code;
    std::map<std::string, std::string> headers;
    // An answer that cannot be parsed loses its code and so ends as eERR_GENA_XXX below, as a 404
    // or 500 does.
    if (!m_gStringUtil.ParseHTTPResponseHeader(head.c_str(), nullptr, &code, nullptr, &headers))
        code.clear();
    if (code == "400")
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    if (code == "412")
        return NmcOpStatus::eERR_GENA_412_PRECONDITION_FAILED;
    if (code != "200")
        return NmcOpStatus::eERR_GENA_XXX;
    if (method == nullptr || strcmp(method, "SUBSCRIBE") != 0)
        return NmcOpStatus::eSUCCESS;

    const auto sid = headers.find("SID");
    const auto timeout = headers.find("TIMEOUT");
    // A SUBSCRIBE answered 200 still fails without a usable SID and TIMEOUT. The "uuid:" prefix
    // must match exactly, while "second-300" and "INFINITE" pass in any case.
    if (sid == headers.end() || sid->second.compare(0, 5, "uuid:") != 0 || timeout == headers.end() ||
        !(StartsWithIgnoringCase(timeout->second, "Second-") || StartsWithIgnoringCase(timeout->second, "infinite")))
        return NmcOpStatus::eERR_GENA_SYNTAX_ERROR;
    // Converting into a local first keeps the caller's SID intact if the conversion fails.
    std::wstring converted;
    if (m_gStringUtil.ConvertToUNICODE(0, converted, sid->second.c_str()) < 0)
        return NmcOpStatus::eERR_GENA_SYNTAX_ERROR;
    if (sidOut != nullptr)
        *sidOut = converted.c_str();
    if (renewOut != nullptr)
        *renewOut = RenewTime(timeout->second, now);
    return NmcOpStatus::eSUCCESS;
}

int64_t NmcGENASubscribeClient::RenewTime(const std::string& timeout, int64_t now)
{
    // 0 stands for a subscription that needs no renewal. Both "infinite" and "Second-infinite"
    // lead to it.
    if (!StartsWithIgnoringCase(timeout, "Second-"))
        return 0;
    // 7 is the length of "Second-"; "Second-1800" leaves "1800".
    const std::string rest = timeout.substr(7);
    if (strcasecmp(rest.c_str(), "infinite") == 0)
        return 0;
    // Text without digits reads as 0 and an overlong number as the largest long long, which the
    // cap then cuts down.
    long long granted = std::strtoll(rest.c_str(), nullptr, 10);
    if (granted > kNmcGENAMaxGrantedSeconds)
        granted = kNmcGENAMaxGrantedSeconds;
    // UPnP: renew before the grant runs out; a short grant at its half.
    int64_t delay = granted > 20 ? granted - 10 : granted / 2;
    // Before this floor a grant of 1800 gives a delay of 1790, 21 gives 11 and 20 gives 10. The
    // floor keeps a zero, negative or tiny grant from causing renewals in quick succession.
    if (delay < kNmcGENAMinimumRenewSeconds)
        delay = kNmcGENAMinimumRenewSeconds;
    return now + delay;
}
