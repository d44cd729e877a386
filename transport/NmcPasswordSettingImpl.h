#ifndef NMC_TRANSPORT_PASSWORD_SETTING_IMPL_H
#define NMC_TRANSPORT_PASSWORD_SETTING_IMPL_H

#include <list>
#include <string>

#include "NmcPasswordSetting.h"

struct NmcPasswordEntry {
    nmcAuthReadWriteType type;
    std::string user;
    std::string password;
};

// The entries of an NmcPasswordSetting in the order they were added. At most one
// entry is of type eAUTH_WRITE, and m_hasWriteEntry is set exactly when it exists.
class NmcPasswordSettingImpl {
public:
    NmcPasswordSettingImpl() : m_hasWriteEntry(0) {}

    std::list<NmcPasswordEntry> m_entries;
    int m_hasWriteEntry;
};

#endif
