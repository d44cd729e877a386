/*
 * Runs one remote device search on its own thread: the session's device list goes into the SSDP
 * packet queue, and the outcome goes to the notification queue once that list has been worked
 * through.
 */
#include "vendor/NmcRemoteSearchThread.h"

#include <string>

#include "NmcDeviceLocationType.h"
#include "discovery/NmcNotificationQueue.h"
#include "discovery/NmcSSDPManager.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "vendor/NmcRMAPSession.h"

NmcRemoteSearchThread::NmcRemoteSearchThread() {}

NmcRemoteSearchThread::~NmcRemoteSearchThread()
{
    Stop();
}

void NmcRemoteSearchThread::SetNotificationQueue(boost::shared_ptr<NmcNotificationQueue> queue)
{
    m_queue = queue;
}

int NmcRemoteSearchThread::Run()
{
    const int found = SearchRemoteDevices();
    SetStarted();
    return found;
}

int NmcRemoteSearchThread::SearchRemoteDevices()
{
    // A caller waiting for the start returns at once; the search itself may take
    // the gateway's connect and login.
    SetStarted();
    std::string deviceList;
    const NmcOpStatus::nmcStatus status = NmcRMAPSession::GetInstance()->GetDeviceList(&deviceList);
    if (status == NmcOpStatus::eSUCCESS && !deviceList.empty()) {
        // The wait comes before the notification, so a listener told of the end finds the
        // responses already processed.
        NmcSSDPManager* ssdp = NmcSSDPManager::GetInstance();
        (*ssdp->GetPacketQueue())->PushResponseText(deviceList.c_str(), eLOCATION_REMOTE);
        ssdp->WaitUntilQueueEmpty();
    }
    // Failures are reported too; without a queue the search runs silently.
    if (m_queue)
        m_queue->PushRemoteSearchResult(status);
    return status == NmcOpStatus::eSUCCESS ? 1 : 0;
}
