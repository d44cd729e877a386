#ifndef NMC_VENDOR_SCAP_CLIENT_H
#define NMC_VENDOR_SCAP_CLIENT_H

#include <string>

#include "NmcOpStatus.h"
#include "vendor/NmcCMTPTransaction.h"

// Opens a streaming session with the vendor's session service before a media
// request: one SCAP/1.0 "InitiateSession" exchange that presents the session ID of
// the application's authentication information and the URL about to be played, and
// returns the transaction ID the media request then carries. The playback object
// that was given the authentication information owns one client.
//
// Each InitiateSession is self-contained: a connection of its own, routed as the
// gateway connection manager's mode says, closed and destroyed before it returns.
// Neither the session ID nor the transaction ID is ever logged.
class NmcSCAPClient {
public:
    static constexpr int kSessionIDBytes = 16;

    NmcSCAPClient();
    virtual ~NmcSCAPClient();
    NmcSCAPClient(const NmcSCAPClient&) = delete;
    NmcSCAPClient& operator=(const NmcSCAPClient&) = delete;

    // The session service's "http" or "https" URL and the session ID, copied; a URL
    // refused with eERR_INVALID_URL_SCHEME leaves both as they were.
    NmcOpStatus::nmcStatus SetAuthenticationInfo(const char* url, const unsigned char* sessionID);
    // The stream's URL, sent as given (escaped as CMTP values are).
    void SetStreamingURL(const char* url);
    // One exchange; on success the service's transaction ID, otherwise the output is
    // left as it was. eERR_UNEXPECTED_SCAP_RESPONSE for an answer of another
    // protocol, method or a result other than "200".
    NmcOpStatus::nmcStatus InitiateSession(std::string* transactionID);

private:
    NmcOpStatus::nmcStatus exchange(NmcTCPConnection& connection, std::string* transactionID);

    NmcCMTPTransaction m_transaction;
    unsigned char m_sessionID[kSessionIDBytes];
    std::string m_streamingURL;
};

#endif
