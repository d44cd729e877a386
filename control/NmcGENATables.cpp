#include "control/NmcGENATables.h"

NmcGENASubscribeInfo::NmcGENASubscribeInfo(const wchar_t* udn, const wchar_t* serviceId)
    : m_uuid(udn), m_serviceID(serviceId), m_active(1)
{
}

NmcGENASubscribeInfo::~NmcGENASubscribeInfo() {}

NmcGENASubscribeInfoTable::NmcGENASubscribeInfoTable() {}

NmcGENASubscribeInfoTable::~NmcGENASubscribeInfoTable()
{
    Clear();
}

unsigned int NmcGENASubscribeInfoTable::GetCount(int filter)
{
    NmcScopedLock guard(&m_sync);
    unsigned int count = 0;
    for (const boost::shared_ptr<NmcGENASubscribeInfo>& record : m_records) {
        if (!record)
            continue;
        const int active = record->IsActive();
        if (filter == eALL || (filter == eACTIVE && active) || (filter == eINACTIVE && !active))
            ++count;
    }
    return count;
}

void NmcGENASubscribeInfoTable::Clear()
{
    NmcScopedLock guard(&m_sync);
    m_records.clear();
}

NmcGENACallbackInfoTable::NmcGENACallbackInfoTable() {}

NmcGENACallbackInfoTable::~NmcGENACallbackInfoTable()
{
    Clear();
}

unsigned int NmcGENACallbackInfoTable::GetCount()
{
    NmcScopedLock guard(&m_sync);
    return static_cast<unsigned int>(m_records.size());
}

void NmcGENACallbackInfoTable::Clear()
{
    NmcScopedLock guard(&m_sync);
    m_records.clear();
}
