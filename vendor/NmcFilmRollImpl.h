#ifndef NMC_VENDOR_FILM_ROLL_IMPL_H
#define NMC_VENDOR_FILM_ROLL_IMPL_H

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "NmcFilmRoll.h"
#include "NmcOpStatus.h"
#include "NmcPasswordSetting.h"
#include "NmcString.h"
#include "transport/NmcAuthorizationHeader.h"
#include "vendor/NmcFilmRollIndexThread.h"
#include "vendor/NmcStreamChannel.h"

// The state of one NmcFilmRoll: two independent channels, the index (read by the
// index thread while subscribed) and the image (read by GetImageData). The
// application's thread does everything else; StopDataReception may come from a
// second thread and touches only the stop and receiving flags and the seek position.
class NmcFilmRollImpl {
public:
    NmcFilmRollImpl();
    ~NmcFilmRollImpl();
    NmcFilmRollImpl(const NmcFilmRollImpl&) = delete;
    NmcFilmRollImpl& operator=(const NmcFilmRollImpl&) = delete;

    NmcOpStatus::nmcStatus SetUUID(const wchar_t* deviceUUID);
    NmcOpStatus::nmcStatus SetIndexFileURL(const wchar_t* url);
    NmcOpStatus::nmcStatus SetFilmRollFileURL(const wchar_t* url);
    NmcOpStatus::nmcStatus Subscribe(NmcFilmRollCallback callback, void* context);
    NmcOpStatus::nmcStatus Unsubscribe();
    NmcOpStatus::nmcStatus SuspendURLInfo();
    NmcOpStatus::nmcStatus ResumeURLInfo();
    NmcOpStatus::nmcStatus SetHTTPResponseTimeoutValue(long seconds);
    NmcOpStatus::nmcStatus SeekByTime(const positionInTime_t* time);
    NmcOpStatus::nmcStatus GetImageData(char* buffer, int size, int* bytesRead);
    NmcOpStatus::nmcStatus StopDataReception();
    NmcOpStatus::nmcStatus GetIndexFile_HTTPResultCode(NmcString* code);
    NmcOpStatus::nmcStatus GetFilmRollFile_HTTPResultCode(NmcString* code);
    NmcOpStatus::nmcStatus GetHTTPHeaderValue(const wchar_t* name, NmcString* value);
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);

private:
    void buildRequestHeaders();
    void buildSeekHeader();
    // Builds the headers, sends the channel's GET and notes the send time. A failed
    // send reports a device that has gone.
    NmcOpStatus::nmcStatus sendRequest(NmcStreamChannel& channel, const std::string& urlText);
    // The type/subtype without parameters, lower-cased.
    NmcOpStatus::nmcStatus checkContentType(NmcStreamResponse& response, const char* type, const char* subtype);
    NmcOpStatus::nmcStatus startIndexThread();
    NmcOpStatus::nmcStatus readImage(char* buffer, int size, int* bytesRead);
    NmcOpStatus::nmcStatus closeIndexChannel();
    void closeImageChannel();
    void clearSeekPosition();

    NmcFilmRollCallback m_callback;
    void* m_context;
    long m_responseTimeout;
    time_t m_sendTime;
    std::string m_headers1;
    std::string m_headers2;
    NmcStreamChannel m_index;
    NmcStreamChannel m_image;
    std::unique_ptr<NmcFilmRollIndexThread> m_indexThread;
    std::string m_indexURLText;
    std::string m_imageURLText;
    bool m_indexURLSet;
    bool m_imageURLSet;
    bool m_subscribed;
    bool m_suspended;
    std::atomic<bool> m_receiving;
    NmcPasswordSetting m_passwords;
    NmcAuthorizationHeader m_authorization;
    NmcString m_challengeText;
    bool m_passwordsSet;
    std::atomic<bool> m_stop;
    std::mutex m_seekLock;  // guards m_seekPosition
    positionInTime_t m_seekPosition;
    std::wstring m_deviceUUID;
    bool m_uuidSet;
    std::string m_contentType;
    std::string m_contentSubtype;
};

#endif
