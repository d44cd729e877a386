#ifndef NMC_TRANSPORT_AUTHORIZATION_HEADER_H
#define NMC_TRANSPORT_AUTHORIZATION_HEADER_H

#include <string>

#include "NmcOpStatus.h"
#include "NmcPasswordSetting.h"
#include "foundation/NmcBase64.h"

// Builds the vendor's authorization header line from a password setting:
//   "Authorization: X-AV-CAS-Basic " + B(":" + db-write part + content-read part) + CR LF
// where B is Base64, the db-write part is "db-write=" + B(write password) and the
// content-read part is "content-read=" + B(list), the list being B(user) "," B(password)
// of each read entry, joined by ";" (a ";" also separates the two parts). This is
// the encoding the vendor's servers speak: Base64, no encryption.
class NmcAuthorizationHeader : public NmcBase64 {
public:
    NmcAuthorizationHeader();
    ~NmcAuthorizationHeader() override;

    // The whole line into *header, or an empty text when the setting yields neither
    // part (no line is to be sent); eSUCCESS. eERR_POINTER_IS_NULL for a null output.
    NmcOpStatus::nmcStatus MakeHeader(NmcPasswordSetting* setting, std::string* header);

private:
    void MakeDbWritePart();
    void MakeContentReadPart();
    std::string encode(const std::string& bytes);

    NmcPasswordSetting* m_setting;
    std::string m_header;
    std::string m_contentRead;
    std::string m_dbWrite;
};

#endif
