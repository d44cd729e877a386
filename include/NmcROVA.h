#ifndef NMC_ROVA_H
#define NMC_ROVA_H

#include <cstdint>
#include <memory>

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcPasswordSetting;
class NmcROVAImpl;

// One event of a vendor device's event stream: its type (a row of
// NmcROVA::RovaEventTypeTable, 9 when the name is unknown or there is no event) and,
// for types 1 to 8, the text after "=".
struct NMC_EXPORT nmcROVAInfo {
    int32_t type;
    NmcString value;
};

// Called on the subscription's own thread, once per line of the stream; the record
// belongs to that thread and is valid only during the call.
typedef void (*NmcROVACallback)(void* context, const nmcROVAInfo* info, NmcOpStatus::nmcStatus status);

// Subscribes to the event stream of a vendor device: one HTTP POST with a CMTP
// "Subscribe" request, answered with the session ID and then held open, one
// "Event:" line per event. A thread of the object reads the stream and calls the
// application back with each event; it ends by itself at the end marker (an empty
// line, status eERR_FOUND_END_OF_ROVA_INFO), when the device closes the stream
// (eERR_TCP_CONN_CUT) or on a read failure. The session ID goes to
// NmcLocalPlayback::SetROVASessionID.
//
// The application's thread calls the operations. The callback must neither
// unsubscribe nor destroy the object: Unsubscribe called from it returns
// eERR_STOPPING_ROVA_EVENT_THREAD and does nothing. Events that arrive while the
// callbacks are suspended are lost. After the stream has ended the object stays
// subscribed until Unsubscribe; after Unsubscribe the URL must be set again. It
// cannot be copied.
class NMC_EXPORT NmcROVA {
public:
    struct ROVAEventTypeStruct {
        const wchar_t* name;
        int32_t type;
    };
    static const int NUM_EVENT_TYPES = 9;
    static const ROVAEventTypeStruct RovaEventTypeTable[NUM_EVENT_TYPES];

    NmcROVA();
    // The UUID of the device, which is dropped from the device table when the device
    // refuses the connect on the local network.
    explicit NmcROVA(const wchar_t* deviceUUID);
    ~NmcROVA();
    NmcROVA(const NmcROVA&) = delete;
    NmcROVA& operator=(const NmcROVA&) = delete;

    NmcOpStatus::nmcStatus SetUUID(const wchar_t* deviceUUID);
    // The URL of the device's event service: eERR_NULL_URL for null,
    // eERR_UNKNOWN_URL_SCHEME for a scheme other than http and https.
    NmcOpStatus::nmcStatus SetURL(const wchar_t* url);
    // Sends the subscription and waits for the session ID, at most the response
    // timeout; the session ID goes to the output. eERR_URL_NOT_SET,
    // eERR_ROVA_ALREADY_SUBSCRIBED, the send's failure, eERR_AUTH_REQD for 401 (see
    // GetAuthChallengeText), eERR_FOUND_CONTENT_LENGTH_HDR or
    // eERR_INVALID_CONTENT_TYPE for a head that is no event stream, the CMTP result
    // code's status, eERR_CMTP_NO_SESSION_ID, eERR_ROVA_SESSION_ID_TOO_LONG, or for
    // an answer that stops before its session ID: eERR_SOCK_RECVSELECT_FAILED
    // (timeout), eERR_TCP_CONN_CUT (closed), eERR_CMTP_NO_SESSION_ID (4096 bytes).
    NmcOpStatus::nmcStatus Subscribe(NmcROVACallback callback, void* context, NmcString* sessionID);
    // Ends the subscription; no callback runs once it has returned.
    NmcOpStatus::nmcStatus Unsubscribe();
    NmcOpStatus::nmcStatus GetHTTPResultCode(NmcString* code);
    NmcOpStatus::nmcStatus SuspendROVAInfo();
    NmcOpStatus::nmcStatus ResumeROVAInfo();
    // The seconds allowed between the request and the first byte of the answer,
    // and then for the answer up to its session ID.
    NmcOpStatus::nmcStatus SetHTTPResponseTimeoutValue(long seconds);
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);

private:
    std::unique_ptr<NmcROVAImpl> m_pImpl;
};

#endif
