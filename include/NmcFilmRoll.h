#ifndef NMC_FILM_ROLL_H
#define NMC_FILM_ROLL_H

#include <cstdint>
#include <memory>

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcPositionInTime.h"
#include "NmcString.h"

class NmcFilmRollImpl;
class NmcPasswordSetting;

// One record of a film roll's index file. The offset is INT32_MIN when the record
// has none; the time is the text as sent.
struct NMC_EXPORT nmcFilmRollInfo {
    int32_t id;
    NmcString time;
    int32_t offset;
    int32_t type;
    int32_t level;
    int32_t audiomode;
};

// Called on the object's index thread, once per line of the index; the record
// belongs to that thread and is valid only during the call.
typedef void (*NmcFilmRollCallback)(void* context, const nmcFilmRollInfo* info, NmcOpStatus::nmcStatus status);

// A video's film roll: the index file, fetched by Subscribe and handed to the
// application record by record on a thread of the object (it ends by itself at the
// end marker, an empty line with eERR_FOUND_END_OF_FILMROLL_INFO, when the server
// closes, eERR_TCP_CONN_CUT, or on a read failure), and the film-roll image, read
// piece by piece with GetImageData. Both requests carry the start position of
// SeekByTime and the authorization header when passwords were given.
//
// The application's thread calls the operations; StopDataReception may come from a
// second thread while GetImageData waits. The callback must neither unsubscribe nor
// destroy the object: Unsubscribe called from it returns
// eERR_STOPPING_FILMROLL_INFO_THREAD and does nothing. It cannot be copied.
class NMC_EXPORT NmcFilmRoll {
public:
    NmcFilmRoll();
    // The UUID of the server device, which is dropped from the device table when the
    // server refuses the connect on the local network.
    explicit NmcFilmRoll(const wchar_t* deviceUUID);
    ~NmcFilmRoll();
    NmcFilmRoll(const NmcFilmRoll&) = delete;
    NmcFilmRoll& operator=(const NmcFilmRoll&) = delete;

    NmcOpStatus::nmcStatus SetUUID(const wchar_t* deviceUUID);
    // eERR_NULL_URL for null, eERR_UNKNOWN_URL_SCHEME for a scheme other than http
    // and https.
    NmcOpStatus::nmcStatus SetIndexFileURL(const wchar_t* url);
    NmcOpStatus::nmcStatus SetFilmRollFileURL(const wchar_t* url);
    // Fetches the index file and starts the index thread: eERR_URL_NOT_SET,
    // eERR_FILMROLL_ALREADY_SUBSCRIBED, the send's failure, eERR_AUTH_REQD for 401,
    // eERR_INVALID_CONTENT_TYPE unless the type is application/x-content-index
    // without parameters.
    NmcOpStatus::nmcStatus Subscribe(NmcFilmRollCallback callback, void* context);
    // Ends the index fetch; no callback runs once it has returned.
    NmcOpStatus::nmcStatus Unsubscribe();
    NmcOpStatus::nmcStatus SuspendURLInfo();
    NmcOpStatus::nmcStatus ResumeURLInfo();
    NmcOpStatus::nmcStatus SetHTTPResponseTimeoutValue(long seconds);
    // The start position of the next request of either kind ("X-Seek-Range");
    // eERR_INVALID_TIME_VALUE for minutes or seconds above 59 or milliseconds above 999.
    NmcOpStatus::nmcStatus SeekByTime(const positionInTime_t* time);
    // Fills the buffer with film-roll bytes: the first call sends the request (the
    // type must be image/x-filmroll without parameters, else
    // eERR_INVALID_CONTENT_TYPE and nothing is read), each call delivers until the
    // buffer is full or the image ends; at the end it delivers 0 bytes with eSUCCESS,
    // or eERR_TCP_CONN_CUT once the server has closed (the URL must then be set
    // again). It waits for data until the data comes or StopDataReception is called.
    // eERR_NULL_BUFFER_POINTER for a null buffer, eERR_INVALID_PARAM for a size
    // below 1. The last argument is not used.
    NmcOpStatus::nmcStatus GetImageData(char* buffer, int size, int* bytesRead, int unused);
    // Ends the image fetch: a waiting GetImageData returns within about a second with
    // the bytes it had; the next call sends a new request.
    NmcOpStatus::nmcStatus StopDataReception();
    NmcOpStatus::nmcStatus GetIndexFile_HTTPResultCode(NmcString* code);
    NmcOpStatus::nmcStatus GetFilmRollFile_HTTPResultCode(NmcString* code);
    // A header of the index answer's head.
    NmcOpStatus::nmcStatus GetHTTPHeaderValue(const wchar_t* name, NmcString* value);
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);

private:
    std::unique_ptr<NmcFilmRollImpl> m_pImpl;
};

#endif
