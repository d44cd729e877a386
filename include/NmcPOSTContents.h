#ifndef NMC_POST_CONTENTS_H
#define NMC_POST_CONTENTS_H

#include <memory>

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcPasswordSetting;
class NmcPOSTContentsImpl;

// Uploads a file (or any byte sequence of a length known in advance) to a media
// server's upload URL as one HTTP/1.1 POST: the head goes out with the first Write,
// the body in as many Write calls as the application likes, and the server's answer
// is read once the last byte has gone out (or earlier, when the server answers
// early, for instance with 401). Directly, over TLS for "https", or in mobile mode
// through the remote-access gateway; with the vendor authorization header when
// passwords were given.
//
// One upload: SetURL, SetContentType, SetContentLength, optionally SetPasswordInfo,
// then Write until the length is reached, then WriteEnd. The object starts no
// thread and takes no lock; one thread at a time uses it. It cannot be copied.
class NMC_EXPORT NmcPOSTContents {
public:
    NmcPOSTContents();
    virtual ~NmcPOSTContents();
    NmcPOSTContents(const NmcPOSTContents&) = delete;
    NmcPOSTContents& operator=(const NmcPOSTContents&) = delete;

    // Starts a new upload to the URL; eERR_NULL_URL for null, eERR_INVALID_URL for a
    // URL the URL class refuses (nothing changes then).
    NmcOpStatus::nmcStatus SetURL(const wchar_t* url);
    // The value of the content type line; eERR_INVALID_PARAM for a text holding CR
    // or LF, eERR_POINTER_IS_NULL for null (the stored type stays).
    NmcOpStatus::nmcStatus SetContentType(const wchar_t* contentType);
    NmcOpStatus::nmcStatus SetContentLength(unsigned int length);
    // Sends the head with the first call after SetURL, then the data. Returns
    // eSUCCESS while more body is to come and no answer came; the answer's status
    // once the body is complete or the server answered early (the rest of the
    // call's data is then not sent): with an output the code text goes there and
    // only 401 is a failure (eERR_AUTH_REQD); without one, 401 gives eERR_AUTH_REQD
    // and any other code from 400 to 599 eERR_HTTP_ERROR. Data that would go beyond
    // the content length is refused with eERR_INVALID_PARAM and nothing is sent.
    NmcOpStatus::nmcStatus Write(const char* data, unsigned int length, NmcString* statusCode);
    // Closes the connection.
    NmcOpStatus::nmcStatus WriteEnd();
    // The WWW-Authenticate value of the last answer; eERR_NO_HTTP_CHALLENGE when it
    // had none.
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* challenge);
    // Keeps a copy of the list (null deletes the copy) and turns the authorization
    // header on.
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* passwords);
    // Turns the authorization header off; the copy stays.
    NmcOpStatus::nmcStatus CancelPasswordInfo();

private:
    std::unique_ptr<NmcPOSTContentsImpl> m_pImpl;
};

#endif
