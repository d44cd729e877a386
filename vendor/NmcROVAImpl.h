#ifndef NMC_VENDOR_ROVA_IMPL_H
#define NMC_VENDOR_ROVA_IMPL_H

#include <ctime>
#include <memory>
#include <string>

#include "NmcOpStatus.h"
#include "NmcPasswordSetting.h"
#include "NmcROVA.h"
#include "NmcString.h"
#include "transport/NmcAuthorizationHeader.h"
#include "vendor/NmcROVAEventThread.h"
#include "vendor/NmcStreamChannel.h"

// The state of one NmcROVA: one connection with the request and the response of the
// streaming engine bound to it, and the event thread while subscribed. The event
// thread reads the response; the application's thread does everything else.
class NmcROVAImpl {
public:
    NmcROVAImpl();
    ~NmcROVAImpl();
    NmcROVAImpl(const NmcROVAImpl&) = delete;
    NmcROVAImpl& operator=(const NmcROVAImpl&) = delete;

    NmcOpStatus::nmcStatus SetUUID(const wchar_t* deviceUUID);
    NmcOpStatus::nmcStatus SetURL(const wchar_t* url);
    NmcOpStatus::nmcStatus Subscribe(NmcROVACallback callback, void* context, NmcString* sessionID);
    NmcOpStatus::nmcStatus Unsubscribe();
    NmcOpStatus::nmcStatus GetHTTPResultCode(NmcString* code);
    NmcOpStatus::nmcStatus SuspendROVAInfo();
    NmcOpStatus::nmcStatus ResumeROVAInfo();
    NmcOpStatus::nmcStatus SetHTTPResponseTimeoutValue(long seconds);
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);

    // The answer to the Subscribe sent at the time (seconds of the library's clock):
    // the head, its Content-Type, the body up to the session-ID line and that text's
    // check. On success the session ID is stored and leftover holds the stream bytes
    // that came after its line.
    NmcOpStatus::nmcStatus ReceiveSubscribeAnswer(time_t sendTime, std::string* leftover);
    // The check of the answer's CMTP text, up to the session-ID line included.
    static NmcOpStatus::nmcStatus parseSubscribeResponse(const std::wstring& text, std::wstring* sessionID);
    NmcOpStatus::nmcStatus checkContentType(const std::string& value);
    NmcTCPConnection* Connection() { return m_channel.connection.get(); }
    NmcStreamResponse* Response() { return m_channel.response.get(); }
    const std::wstring& SessionID() const { return m_sessionID; }

private:
    void buildHeaders();
    NmcOpStatus::nmcStatus subscribe();
    // The body of the answer up to its session-ID line (answer) and what followed
    // it in the same read (leftover).
    NmcOpStatus::nmcStatus readSessionLine(std::string* answer, std::string* leftover);
    NmcOpStatus::nmcStatus startEventThread(const std::string& leftover);
    NmcOpStatus::nmcStatus closeSubscription();

    NmcROVACallback m_callback;
    void* m_context;
    long m_responseTimeout;
    time_t m_sendTime;
    std::string m_headers1;
    std::string m_headers2;
    std::string m_body;
    NmcStreamChannel m_channel;
    std::unique_ptr<NmcROVAEventThread> m_eventThread;
    std::wstring m_sessionID;
    std::string m_urlText;
    // The URL as given, for the fresh request after a failed subscription.
    std::wstring m_url;
    bool m_urlSet;
    bool m_subscribed;
    bool m_suspended;
    NmcPasswordSetting m_passwords;
    NmcAuthorizationHeader m_authorization;
    NmcString m_challengeText;
    bool m_passwordsSet;
    std::wstring m_deviceUUID;
    bool m_uuidSet;
    std::string m_contentType;
    std::string m_contentSubtype;
};

#endif
