#ifndef NMC_GENA_CORE_FIXTURE_H
#define NMC_GENA_CORE_FIXTURE_H

#include "support/NmcFakeGENADevice.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcScopedReplacement.h"

// The GENA core on a loopback socket, without the device manager: the fake
// directory knows one device "uuid:device" served by a fake GENA device, and the
// firewall work is off (no firewall worker runs to report the port open). The core
// is removed and the firewall setting restored when the object goes.
class NmcGENACoreFixture {
public:
    NmcGENACoreFixture();
    ~NmcGENACoreFixture();
    NmcGENACoreFixture(const NmcGENACoreFixture&) = delete;
    NmcGENACoreFixture& operator=(const NmcGENACoreFixture&) = delete;

    // 1 when the core listens.
    int Start();
    unsigned short Port() const { return m_port; }
    NmcFakeGENADevice& Device() { return m_device; }
    NmcFakeGENADirectory& Directory() { return *m_directory; }

private:
    NmcFakeGENADevice m_device;
    NmcScopedReplacement<NmcGENADeviceDirectory, NmcFakeGENADirectory> m_directory;
    unsigned short m_port;
};

#endif
