#ifndef NMC_CONTROL_GENA_SUBSCRIBE_CLIENT_H
#define NMC_CONTROL_GENA_SUBSCRIBE_CLIENT_H

#include <cstdint>
#include <string>

#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcURL;

// Writes, sends and checks the GENA requests of one subscription: SUBSCRIBE with
// CALLBACK, its renewal with SID, and UNSUBSCRIBE. Each request goes out on a
// connection of its own and blocks until the answer, a failure or its timeout.
class NmcGENASubscribeClient {
public:
    NmcGENASubscribeClient();
    virtual ~NmcGENASubscribeClient();

    // *renewOut: the monotonic second (Now) at which the subscription is to be
    // renewed, 0 for never.
    NmcOpStatus::nmcStatus Subscribe(const NmcURL* eventSubURL, const NmcURL* callbackURL, NmcString* sidOut,
                                     int64_t* renewOut);
    // *sid is sent and replaced by the SID of the answer.
    NmcOpStatus::nmcStatus Renew(const NmcURL* eventSubURL, NmcString* sid, int64_t* renewOut);
    NmcOpStatus::nmcStatus Unsubscribe(const NmcURL* eventSubURL, const NmcString* sid);
    // The common sender; timeoutSeconds -1 keeps the HTTP message's own.
    NmcOpStatus::nmcStatus SendRequest(const char* method, const NmcURL* eventSubURL, const wchar_t* header,
                                       NmcString* sidOut, int64_t* renewOut, long timeoutSeconds);

    // The verdict on an answer: the exchange's status, then the status line and the
    // headers of head. For SUBSCRIBE with 200, *sidOut and *renewOut are set from
    // SID and TIMEOUT (renewals counted from now).
    static NmcOpStatus::nmcStatus CheckAnswer(const char* method, NmcOpStatus::nmcStatus exchange,
                                              const std::string& head, NmcString* sidOut, int64_t* renewOut,
                                              int64_t now);
    // The renewal time for a TIMEOUT value granted at now: N - 10 seconds for N
    // above 20, else N / 2, never sooner than kNmcGENAMinimumRenewSeconds; 0 for
    // "infinite".
    static int64_t RenewTime(const std::string& timeout, int64_t now);
    // The clock of renew times: seconds of the monotonic clock, never 0 (0 means
    // never).
    static int64_t Now();
};

#endif
