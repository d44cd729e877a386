#ifndef NMC_LOCAL_PLAYBACK_H
#define NMC_LOCAL_PLAYBACK_H

#include <cstdint>
#include <memory>

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcPositionInTime.h"
#include "NmcString.h"

class NmcLocalPlaybackImpl;
class NmcPasswordSetting;

// Reads a media stream from a media server over HTTP: a play sends a GET (or a
// HEAD) for the content URL with the DLNA and vendor request headers chosen, checks
// the answer's head, and Read then hands the body out in pieces of the
// application's size. Seeks by byte or by time take effect with the next play;
// Pause and a play resume; Stop ends the stream.
//
// The object starts no thread and takes no lock. While Read blocks, a second
// thread may call ReadCancel or Pause (they only set flags; the read returns within
// about one second); no other operation may run during a read. It cannot be copied.
// Only http URLs are played.
class NMC_EXPORT NmcLocalPlayback {
public:
    NmcLocalPlayback();
    // The UUID of the server device, which is dropped from the device table when
    // the server cannot be reached on the local network.
    explicit NmcLocalPlayback(const wchar_t* deviceUUID);
    ~NmcLocalPlayback();
    NmcLocalPlayback(const NmcLocalPlayback&) = delete;
    NmcLocalPlayback& operator=(const NmcLocalPlayback&) = delete;

    NmcOpStatus::nmcStatus SetUUID(const wchar_t* deviceUUID);
    // eERR_NULL_URL for null, eERR_INVALID_URL for a URL the URL class refuses,
    // eERR_UNKNOWN_URL_SCHEME for a scheme other than http and https.
    NmcOpStatus::nmcStatus SetURL(const wchar_t* url);
    // Sends the request unless a response is open (then it only goes on with it, and
    // a paused stream resumes). eERR_URL_NOT_SET without an accepted URL,
    // eERR_UNKNOWN_URL_SCHEME for an https URL; otherwise the connect's status or
    // the head's (eERR_HTTP_ERROR for 400, 402-417 and 500-505, eERR_AUTH_REQD for
    // 401, eERR_SOCK_RECVSELECT_FAILED when no answer came in the response timeout).
    NmcOpStatus::nmcStatus Play();
    NmcOpStatus::nmcStatus Play_HEAD();
    NmcOpStatus::nmcStatus Pause();
    NmcOpStatus::nmcStatus Stop();
    // The next play starts at the byte offset ("Range"), in force until the next
    // seek; a time seek adds the time seek headers to the next play only.
    NmcOpStatus::nmcStatus SeekByByte(const uint64_t* offset);
    NmcOpStatus::nmcStatus SeekByTime(const positionInTime_t* time, const uint64_t* offset);
    // Fills the buffer as far as the stream allows: it returns early at the end of
    // the body, on a cancel, on an error, or after retryCount waits of about a
    // second without data (eERR_SOCK_RECV_TIMEOUT). eSUCCESS with 0 bytes at the
    // end; eERR_TCP_CONN_CUT once when the server cut the stream.
    NmcOpStatus::nmcStatus Read(char* buffer, int size, int* bytesRead, int retryCount);
    NmcOpStatus::nmcStatus ReadCancel();
    NmcOpStatus::nmcStatus GetHTTPResultCode(NmcString* code);
    NmcOpStatus::nmcStatus GetHTTPHeaderValue(const wchar_t* name, NmcString* value);
    // The texts go into request lines: one holding CR or LF is refused with
    // eERR_INVALID_PARAM and the previous value stays.
    NmcOpStatus::nmcStatus SetROVASessionID(const wchar_t* sessionID);
    NmcOpStatus::nmcStatus CancelROVASessionID();
    NmcOpStatus::nmcStatus SetConnectionID(int connectionID);
    NmcOpStatus::nmcStatus CancelConnectionID();
    NmcOpStatus::nmcStatus SetDLNAPlaySpeed(const wchar_t* speed);
    NmcOpStatus::nmcStatus CancelDLNAPlaySpeed();
    NmcOpStatus::nmcStatus SetDLNAContentFeatures();
    NmcOpStatus::nmcStatus CancelDLNAContentFeatures();
    // The seconds allowed between a request and the first byte of its answer.
    NmcOpStatus::nmcStatus SetHTTPResponseTimeoutValue(long seconds);
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);
    // From now on every play first opens a streaming session with the session
    // service at the URL (SCAP "InitiateSession" with the 16-byte session value),
    // and the request carries the transaction ID it returned; a failed session start
    // ends the play with its status and sends nothing. eERR_NULL_URL for an empty or
    // refused URL.
    NmcOpStatus::nmcStatus SetAuthenticationInfo(const wchar_t* serverURL, const unsigned char* const sessionValue);
    NmcOpStatus::nmcStatus ClearAuthenticationInfo();

private:
    std::unique_ptr<NmcLocalPlaybackImpl> m_pImpl;
};

#endif
