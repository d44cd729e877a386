#include "support/NmcUnreachableDevice.h"

#include <unistd.h>

#include "NmcCallbackMessage.h"
#include "NmcURL.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPManager.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcSSDPTestSupport.h"

NmcUnreachableDevice::NmcUnreachableDevice()
    : m_queue(new NmcNotificationQueue()), m_table(NmcRootDeviceTable::GetInstance()), m_port(0)
{
    m_table->SetNotificationQueue(m_queue);
    // A socket bound to the port but not listening: a connect there is refused, and
    // the port can be neither taken by another listener nor picked as the source port
    // of a connect (which on loopback could connect to itself).
    m_reserved = NmcMakeLoopbackSocket(&m_port);
    const std::string location = URL("/desc.xml");
    NmcURL url;
    url.Set(location.c_str(), 0);
    m_table->AddRootDevice(1800, &url, L"uuid:a", NmcMakeRootDevice("uuid:a", location, ""),
                           NmcMakePacket(eSSDP_NOTIFY, "NOTIFY * HTTP/1.1\r\n\r\n", "127.0.0.1"));
}

NmcUnreachableDevice::~NmcUnreachableDevice()
{
    if (m_reserved >= 0)
        close(m_reserved);
    NmcRootDeviceTable::RemoveInstance();
    NmcSSDPManager::RemoveInstance();
}

std::string NmcUnreachableDevice::URL(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

unsigned int NmcUnreachableDevice::TableCount() const
{
    return m_table->GetCount();
}

bool NmcUnreachableDevice::Removed() const
{
    for (unsigned int i = 0; i < m_queue->GetCount(); ++i) {
        boost::shared_ptr<NmcNotification> record;
        m_queue->GetAt(i, record);
        if (record->type == eCALLBACK_DEVICE_REMOVED)
            return true;
    }
    return false;
}
