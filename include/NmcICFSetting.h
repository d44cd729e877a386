#ifndef NMC_ICF_SETTING_H
#define NMC_ICF_SETTING_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcSingleton.h"
#include "NmcSync.h"

class NmcDeviceManager;
class NmcDeviceManagerImpl;

// The application's switch for the library's own firewall work: while it is
// enabled the library opens its SSDP and event ports in the host firewall, waits
// for them before searching and subscribing, and, when asked to, closes them at
// shutdown. It starts enabled, with closing at shutdown.
class NMC_EXPORT NmcICFSetting : public NmcSync, public NmcSingleton<NmcICFSetting> {
public:
    // The firewall the library works on.
    enum nmcBackend {
        eBACKEND_NONE = 0,      // none: the firewall counts as off on every interface
        eBACKEND_NFTABLES = 1   // the library's own nftables table "inet nmc"
    };

    NmcOpStatus::nmcStatus Enable(int closeAtShutdown);
    NmcOpStatus::nmcStatus Disable();
    // eERR_ICF_DISABLED while disabled; else eSUCCESS with the close-at-shutdown
    // value written when the pointer is not null.
    NmcOpStatus::nmcStatus IsEnabled(int* closeAtShutdown);
    // Chooses the firewall for the whole process, from the next firewall operation
    // on; the choice outlives this object. eERR_INVALID_PARAM for an unknown value.
    NmcOpStatus::nmcStatus SetBackend(nmcBackend backend);

private:
    friend class NmcSingleton<NmcICFSetting>;
    friend class NmcDeviceManager;
    friend class NmcDeviceManagerImpl;

    NmcICFSetting();
    ~NmcICFSetting() override;
    NmcICFSetting(const NmcICFSetting&) = delete;
    NmcICFSetting& operator=(const NmcICFSetting&) = delete;

    using NmcSingleton<NmcICFSetting>::RemoveInstance;

    int m_enabled;
    int m_closeAtShutdown;
};

extern template class NmcSingleton<NmcICFSetting>;

#endif
