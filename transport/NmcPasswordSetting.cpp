/*
 * Keeps a list of password entries that callers add one at a time and clear together. Read entries
 * accumulate in call order, while a second write entry overwrites the first in place. The
 * m_hasWriteEntry flag follows the list, so both methods must change the two together.
 */
#include "NmcPasswordSetting.h"

#include <cstring>

#include "foundation/NmcLimits.h"
#include "transport/NmcPasswordSettingImpl.h"

NmcPasswordSetting::NmcPasswordSetting() = default;
NmcPasswordSetting::NmcPasswordSetting(const NmcPasswordSetting& other) = default;
NmcPasswordSetting& NmcPasswordSetting::operator=(const NmcPasswordSetting& other) = default;
NmcPasswordSetting::~NmcPasswordSetting() = default;

NmcOpStatus::nmcStatus NmcPasswordSetting::AddPassword(nmcAuthReadWriteType type, const char* user,
                                                       const char* password)
{
    // Checks run before the list is touched, so a refused call changes nothing. A password of
    // exactly kNmcMaxPasswordLength bytes is accepted.
    if (password == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (std::strlen(password) > kNmcMaxPasswordLength)
        return NmcOpStatus::eERR_PASSWORD_TOO_LONG;
    if (user == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (type != eAUTH_READ && type != eAUTH_WRITE)
        return NmcOpStatus::eERR_INVALID_PARAM;
    // The flag spares the search while no write entry exists.
    if (type == eAUTH_WRITE && m_pImpl->m_hasWriteEntry) {
        for (NmcPasswordEntry& entry : m_pImpl->m_entries) {
            if (entry.type == eAUTH_WRITE) {
                entry.user = user;
                entry.password = password;
                break;
            }
        }
        return NmcOpStatus::eSUCCESS;
    }
    m_pImpl->m_entries.push_back(NmcPasswordEntry{type, user, password});
    if (type == eAUTH_WRITE)
        m_pImpl->m_hasWriteEntry = 1;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcPasswordSetting::ClearAllPasswords()
{
    m_pImpl->m_entries.clear();
    m_pImpl->m_hasWriteEntry = 0;
    return NmcOpStatus::eSUCCESS;
}
