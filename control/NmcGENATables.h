#ifndef NMC_CONTROL_GENA_TABLES_H
#define NMC_CONTROL_GENA_TABLES_H

#include <atomic>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcString.h"
#include "NmcSync.h"

// The tables every GENA thread works on: one subscription record per device and
// service that a callback listens to, and one callback record per registered
// application callback.

// One subscription. UUID and serviceID are set by the constructor only and read
// directly by the tables.
class NmcGENASubscribeInfo : public NmcSync {
public:
    NmcGENASubscribeInfo(const wchar_t* udn, const wchar_t* serviceId);
    ~NmcGENASubscribeInfo() override;

    // An inactive record is invisible to every lookup; it never becomes active again.
    int IsActive() const { return m_active.load(); }
    void Deactivate() { m_active.store(0); }

    const NmcString m_uuid;
    const NmcString m_serviceID;

private:
    std::atomic<int> m_active;
};

class NmcGENASubscribeInfoTable : public NmcSync {
public:
    enum nmcFilter { eALL = 0, eACTIVE = 1, eINACTIVE = 2 };

    NmcGENASubscribeInfoTable();
    ~NmcGENASubscribeInfoTable() override;

    unsigned int GetCount(int filter);
    void Clear();

private:
    std::vector<boost::shared_ptr<NmcGENASubscribeInfo> > m_records;  // guarded by m_sync
};

// One registered callback: the variable it wants ("*" for all) of one subscription.
struct NmcGENACallbackInfo {
    NmcString m_name;
    boost::shared_ptr<NmcGENASubscribeInfo> m_subscription;
};

class NmcGENACallbackInfoTable : public NmcSync {
public:
    NmcGENACallbackInfoTable();
    ~NmcGENACallbackInfoTable() override;

    unsigned int GetCount();
    void Clear();

private:
    std::vector<boost::shared_ptr<NmcGENACallbackInfo> > m_records;  // guarded by m_sync
};

#endif
