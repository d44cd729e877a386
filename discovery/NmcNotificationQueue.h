#ifndef NMC_DISCOVERY_NOTIFICATION_QUEUE_H
#define NMC_DISCOVERY_NOTIFICATION_QUEUE_H

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcCallbackMessage.h"
#include "NmcICFUtil.h"
#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcSync.h"
#include "transport/NmcICFPortEventSink.h"

// One queued notification; it becomes one call of the application's callback.
struct NmcNotification {
    explicit NmcNotification(uint32_t notificationType)
        : type(notificationType), status(NmcOpStatus::eSUCCESS)
    {
    }

    uint32_t type;                            // the NmcCallbackMessage it becomes
    NmcString text;                           // the UDN of an added or removed device
    NmcOpStatus::nmcStatus status;            // of a remote search or a port operation
    std::unique_ptr<nmcICFPortInfo> portInfo;  // of a port operation
};

// What the library has to tell the application, oldest first. The root-device
// table, the address watcher, the remote search and the firewall worker append; the
// device manager's notification thread reads and pops. Its lock is the innermost of
// discovery: nothing else is taken while it is held.
class NmcNotificationQueue : public NmcSync, public NmcICFPortEventSink {
public:
    NmcNotificationQueue();
    ~NmcNotificationQueue() override;

    NmcNotificationQueue(const NmcNotificationQueue&) = delete;
    NmcNotificationQueue& operator=(const NmcNotificationQueue&) = delete;

    // Each appends one record and returns 1. A null UDN appends nothing and gives 0,
    // and so does a device record that finds kNmcNotificationQueueMaxRecords queued.
    int PushDeviceAdded(const wchar_t* udn);
    int PushDeviceRemoved(const wchar_t* udn);
    int PushAddressChanged();
    int PushRemoteSearchResult(NmcOpStatus::nmcStatus status);
    // The address is 8-bit text of the system code page; a null one is kept empty.
    int PushICFPortEvent(NmcOpStatus::nmcStatus status, NmcICFUtil::eControl control, const char* interfaceAddress,
                         unsigned short port, bool tcp) override;

    unsigned int GetCount();
    // 1 with the record at the index; 0 with out unchanged when the index is not
    // below the count.
    int GetAt(unsigned int index, boost::shared_ptr<NmcNotification>& out);
    void PopFront();
    void PopFrontN(unsigned int count);
    void Clear();

private:
    // bounded: the record is dropped when the queue is full.
    int Push(const boost::shared_ptr<NmcNotification>& record, bool bounded);
    int PushDevice(uint32_t type, const wchar_t* udn);

    std::vector<boost::shared_ptr<NmcNotification> > m_records;  // guarded by m_sync
    // Set from the first dropped record until one is queued again, so that a flood
    // is logged once; guarded by m_sync.
    bool m_dropping;
};

#endif
