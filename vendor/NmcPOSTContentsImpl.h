#ifndef NMC_VENDOR_POST_CONTENTS_IMPL_H
#define NMC_VENDOR_POST_CONTENTS_IMPL_H

#include <memory>
#include <string>

#include "NmcOpStatus.h"
#include "NmcPasswordSetting.h"
#include "NmcString.h"
#include "NmcURL.h"
#include "NmcWinsockUtil.h"
#include "transport/NmcAuthorizationHeader.h"
#include "transport/NmcTCPConnection.h"

// Reads the head of an upload's answer: a first wait of kNmcUploadAnswerWaitSeconds
// once the body is complete, else only a short look for an early answer (a timeout
// is eERR_SOCK_RECV_TIMEOUT), then pieces until the empty line, at most
// kNmcMaxResponseHeadSize bytes. The code and the WWW-Authenticate value (empty when
// absent) go to the outputs; the body is not read.
NmcOpStatus::nmcStatus NmcReadUploadAnswer(NmcTCPConnection* connection, bool bodyComplete, std::string* code,
                                           std::string* challenge);

// The state of one NmcPOSTContents.
class NmcPOSTContentsImpl {
public:
    NmcPOSTContentsImpl();

    NmcOpStatus::nmcStatus SetURL(const wchar_t* url);
    NmcOpStatus::nmcStatus SetContentType(const wchar_t* contentType);
    NmcOpStatus::nmcStatus SetContentLength(unsigned int length);
    NmcOpStatus::nmcStatus Write(const char* data, unsigned int length, NmcString* statusCode);
    NmcOpStatus::nmcStatus WriteEnd();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    NmcOpStatus::nmcStatus CancelPasswordInfo();

private:
    void constructHTTPHeader(std::string& head);
    NmcOpStatus::nmcStatus sendHead(bool mobile);
    NmcOpStatus::nmcStatus sendPiece(const char* data, unsigned int length, bool mobile);
    NmcOpStatus::nmcStatus receiveResponse(NmcString* statusCode);

    NmcURL m_uploadURL;
    unsigned int m_contentLength;
    bool m_headSent;
    NmcString m_contentType;
    unsigned int m_bytesSent;
    std::unique_ptr<NmcTCPConnection> m_connection;
    NmcWinsockUtil m_winsockUtil;
    NmcString m_challenge;
    std::unique_ptr<NmcPasswordSetting> m_passwords;
    NmcAuthorizationHeader m_authorization;
    bool m_passwordsSet;
};

#endif
