#ifndef NMC_VENDOR_LOCAL_PLAYBACK_IMPL_H
#define NMC_VENDOR_LOCAL_PLAYBACK_IMPL_H

#include <atomic>
#include <ctime>
#include <memory>
#include <string>

#include "NmcOpStatus.h"
#include "NmcPasswordSetting.h"
#include "NmcPositionInTime.h"
#include "NmcString.h"
#include "transport/NmcAuthorizationHeader.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcSCAPClient.h"
#include "vendor/NmcStreamRequest.h"
#include "vendor/NmcStreamResponse.h"

// The state of one NmcLocalPlayback: one connection with the request and the
// response of the streaming engine bound to it. Only the cancel and paused flags
// (and the protocol Pause and Stop look at) may be touched from a second thread.
class NmcLocalPlaybackImpl {
public:
    NmcLocalPlaybackImpl();
    ~NmcLocalPlaybackImpl();

    NmcOpStatus::nmcStatus SetUUID(const wchar_t* deviceUUID);
    NmcOpStatus::nmcStatus SetURL(const wchar_t* url);
    NmcOpStatus::nmcStatus Play(NmcStreamRequest::nmcMethod method);
    NmcOpStatus::nmcStatus Pause();
    NmcOpStatus::nmcStatus Stop();
    NmcOpStatus::nmcStatus SeekByByte(const uint64_t* offset);
    NmcOpStatus::nmcStatus SeekByTime(const positionInTime_t* time, const uint64_t* offset);
    NmcOpStatus::nmcStatus Read(char* buffer, int size, int* bytesRead, int retryCount);
    NmcOpStatus::nmcStatus ReadCancel();
    NmcOpStatus::nmcStatus GetHTTPResultCode(NmcString* code);
    NmcOpStatus::nmcStatus GetHTTPHeaderValue(const wchar_t* name, NmcString* value);
    NmcOpStatus::nmcStatus SetROVASessionID(const wchar_t* sessionID);
    NmcOpStatus::nmcStatus CancelROVASessionID();
    NmcOpStatus::nmcStatus SetConnectionID(int connectionID);
    NmcOpStatus::nmcStatus CancelConnectionID();
    NmcOpStatus::nmcStatus SetDLNAPlaySpeed(const wchar_t* speed);
    NmcOpStatus::nmcStatus CancelDLNAPlaySpeed();
    NmcOpStatus::nmcStatus SetDLNAContentFeatures();
    NmcOpStatus::nmcStatus CancelDLNAContentFeatures();
    NmcOpStatus::nmcStatus SetHTTPResponseTimeoutValue(long seconds);
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);
    NmcOpStatus::nmcStatus SetAuthenticationInfo(const wchar_t* serverURL, const unsigned char* sessionValue);
    NmcOpStatus::nmcStatus ClearAuthenticationInfo();

private:
    void reset();
    // The next play sends a new request.
    void dropOpenResponse();
    void buildRequestHeaders(const std::string& transactionID);
    // A text for a request line, in the ANSI code page; false when it holds CR or LF
    // or cannot be converted.
    static bool toLineText(const wchar_t* text, std::string& out);
    NmcOpStatus::nmcStatus sendAndReadHead(NmcStreamRequest::nmcMethod method, const std::string& transactionID);

    long m_responseTimeout;
    time_t m_playStartTime;
    std::string m_requestHeaders1;
    std::string m_requestHeaders2;
    std::unique_ptr<NmcTCPConnection> m_connection;
    std::unique_ptr<NmcStreamRequest> m_request;
    std::unique_ptr<NmcStreamResponse> m_response;
    bool m_urlSet;
    bool m_uuidSet;
    std::atomic<bool> m_paused;
    std::atomic<bool> m_cancelRequested;
    bool m_responseOpen;
    bool m_sessionIDSet;
    bool m_connectionIDSet;
    bool m_playSpeedSet;
    bool m_contentFeaturesSet;
    bool m_head;
    NmcPasswordSetting m_passwords;
    NmcAuthorizationHeader m_authorization;
    NmcString m_challengeText;
    bool m_passwordsSet;
    std::string m_urlText;
    std::string m_sessionID;
    std::string m_connectionID;
    std::string m_playSpeed;
    std::wstring m_url;
    std::wstring m_deviceUUID;
    uint64_t m_byteOffset;
    positionInTime_t m_timePosition;
    std::unique_ptr<NmcSCAPClient> m_scapClient;
    // The request's protocol, for Pause from a second thread.
    std::atomic<int> m_protocol;
};

#endif
