#ifndef NMC_PASSWORD_SETTING_H
#define NMC_PASSWORD_SETTING_H

#include "NmcDeepPtr.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"

// What a password entry grants on the vendor's media servers.
enum nmcAuthReadWriteType {
    eAUTH_READ = 0,  // a user name and password for reading content
    eAUTH_WRITE = 1  // the password for writing to the server's database
};

class NmcAuthorizationHeader;
class NmcPasswordSettingImpl;

// The application's user names and passwords for the "X-AV-CAS-Basic"
// authorization header: any number of read entries, in the order they were added,
// and at most one write entry. Classes that send requests keep their own copy.
// The library never writes a password to its log.
class NMC_EXPORT NmcPasswordSetting {
public:
    NmcPasswordSetting();
    NmcPasswordSetting(const NmcPasswordSetting& other);
    NmcPasswordSetting& operator=(const NmcPasswordSetting& other);
    ~NmcPasswordSetting();

    // Appends an entry; an eAUTH_WRITE entry replaces the user name and password of
    // an existing write entry in place. Passwords are at most 20 bytes. Refused
    // without any change: a null password or user name (eERR_POINTER_IS_NULL), a
    // longer password (eERR_PASSWORD_TOO_LONG), a type that is neither read nor
    // write (eERR_INVALID_PARAM).
    NmcOpStatus::nmcStatus AddPassword(nmcAuthReadWriteType type, const char* user, const char* password);
    NmcOpStatus::nmcStatus ClearAllPasswords();

private:
    friend class NmcAuthorizationHeader;

    NmcDeepPtr<NmcPasswordSettingImpl> m_pImpl;
};

#endif
