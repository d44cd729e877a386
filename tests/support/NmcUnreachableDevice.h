#ifndef NMC_UNREACHABLE_DEVICE_H
#define NMC_UNREACHABLE_DEVICE_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

class NmcNotificationQueue;
class NmcRootDeviceTable;

// The root device "uuid:a" in the device table, located at a loopback port that is
// held but not listening, so that every connect to it is refused. The device table and the
// SSDP manager are removed with the object.
class NmcUnreachableDevice {
public:
    NmcUnreachableDevice();
    ~NmcUnreachableDevice();
    NmcUnreachableDevice(const NmcUnreachableDevice&) = delete;
    NmcUnreachableDevice& operator=(const NmcUnreachableDevice&) = delete;

    // "http://127.0.0.1:<the port>" followed by the path.
    std::string URL(const std::string& path) const;
    unsigned short Port() const { return m_port; }
    unsigned int TableCount() const;
    // Whether a device-removed record went to the notification queue.
    bool Removed() const;

private:
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
    NmcRootDeviceTable* m_table;
    unsigned short m_port;
    int m_reserved;
};

#endif
