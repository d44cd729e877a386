/*
 * Holds the notifications that wait for the application as shared records in a vector. The public
 * push methods each build a finished record and hand it to Push, which alone appends, applies the
 * bound and keeps the drop flag. Reading and removing are separate steps, so a record can stay
 * queued while it is being handled.
 */
#include "discovery/NmcNotificationQueue.h"

#include <algorithm>

#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDiscoveryLimits.h"

NmcNotificationQueue::NmcNotificationQueue() : m_dropping(false) {}

NmcNotificationQueue::~NmcNotificationQueue()
{
    Clear();
}

int NmcNotificationQueue::Push(const boost::shared_ptr<NmcNotification>& record, bool bounded)
{
    // Carries the need to log out of the locked block, since m_dropping may only be read under the
    // lock.
    bool first = false;
    {
        NmcScopedLock lock(&m_sync);
        // Unbounded records go in even at the limit, so the size can pass it; hence the test is
        // "less than", not "not equal".
        if (!bounded || m_records.size() < kNmcNotificationQueueMaxRecords) {
            m_records.push_back(record);
            m_dropping = false;
            return 1;
        }
        // True only for the first drop in a row; the next one finds the flag already set.
        first = !m_dropping;
        m_dropping = true;
    }
    // Logged outside the lock: nothing else is taken while it is held.
    if (first)
        m_gLog.Log(0, 0, "NmcNotificationQueue: the callback falls behind; device records are dropped\n");
    return 0;
}

int NmcNotificationQueue::PushDevice(uint32_t type, const wchar_t* udn)
{
    if (udn == nullptr)
        return 0;
    boost::shared_ptr<NmcNotification> record(new NmcNotification(type));
    record->text.assign(udn);
    return Push(record, true);
}

int NmcNotificationQueue::PushDeviceAdded(const wchar_t* udn)
{
    return PushDevice(eCALLBACK_DEVICE_ADDED, udn);
}

int NmcNotificationQueue::PushDeviceRemoved(const wchar_t* udn)
{
    return PushDevice(eCALLBACK_DEVICE_REMOVED, udn);
}

int NmcNotificationQueue::PushAddressChanged()
{
    return Push(boost::shared_ptr<NmcNotification>(new NmcNotification(eCALLBACK_NETWORK_CHANGED)), false);
}

int NmcNotificationQueue::PushRemoteSearchResult(NmcOpStatus::nmcStatus status)
{
    boost::shared_ptr<NmcNotification> record(new NmcNotification(eCALLBACK_REMOTE_SEARCH_COMPLETE));
    record->status = status;
    return Push(record, false);
}

int NmcNotificationQueue::PushICFPortEvent(NmcOpStatus::nmcStatus status, NmcICFUtil::eControl control,
                                           const char* interfaceAddress, unsigned short port, bool tcp)
{
    std::unique_ptr<nmcICFPortInfo> info(new nmcICFPortInfo());
    // Three states: 1 for open, 0 for close and -1 for any other control value.
    info->portState = control == NmcICFUtil::eOPEN ? 1 : control == NmcICFUtil::eCLOSE ? 0 : -1;
    if (interfaceAddress != nullptr)
        m_gStringUtil.ConvertToUNICODE(0, info->interfaceAddress, interfaceAddress);
    info->port = port;
    info->tcp = tcp ? 1 : 0;
    boost::shared_ptr<NmcNotification> record(new NmcNotification(eCALLBACK_FIREWALL_PORT_RESULT));
    record->status = status;
    record->portInfo = std::move(info);
    return Push(record, false);
}

unsigned int NmcNotificationQueue::GetCount()
{
    NmcScopedLock lock(&m_sync);
    return static_cast<unsigned int>(m_records.size());
}

int NmcNotificationQueue::GetAt(unsigned int index, boost::shared_ptr<NmcNotification>& out)
{
    NmcScopedLock lock(&m_sync);
    if (index >= m_records.size())
        return 0;
    // Sharing the record keeps it alive for the caller even if it is popped or cleared meanwhile.
    out = m_records[index];
    return 1;
}

void NmcNotificationQueue::PopFront()
{
    PopFrontN(1);
}

void NmcNotificationQueue::PopFrontN(unsigned int count)
{
    NmcScopedLock lock(&m_sync);
    // Clamped to what is there: with 2 records and a count of 5, n is 2.
    const size_t n = std::min<size_t>(count, m_records.size());
    m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(n));
}

void NmcNotificationQueue::Clear()
{
    NmcScopedLock lock(&m_sync);
    m_records.clear();
}
