#include "discovery/NmcSSDPManager.h"

#include <chrono>
#include <string>
#include <thread>

#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcLocalDeviceResponder.h"
#include "discovery/NmcSSDPNotifyListener.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "discovery/NmcSSDPProcessThread.h"
#include "discovery/NmcSSDPSearchThread.h"
#include "foundation/NmcSingletonMembers.h"

template class NmcSingleton<NmcSSDPManager>;

NmcSSDPManager::NmcSSDPManager()
    : m_packetQueue(new NmcSSDPPacketQueue()),
      m_listener(new NmcSSDPNotifyListener()),
      m_searchThread(new NmcSSDPSearchThread()),
      m_processThread(new NmcSSDPProcessThread()),
      m_TTL(kNmcSSDPDefaultTTL)
{
    // Given once: the listener may run (restarted by the address watcher) while the
    // engine is started again.
    m_processThread->SetPacketQueue(m_packetQueue);
    m_listener->SetPacketQueue(m_packetQueue);
    m_searchThread->SetPacketQueue(m_packetQueue);
}

NmcSSDPManager::~NmcSSDPManager()
{
    // The device manager stops the engine first; stopping again costs nothing and
    // keeps a thread from outliving what it uses.
    Stop();
}

int NmcSSDPManager::Start(SOCKET searchSocket, unsigned short port)
{
    NmcScopedLock lock(&m_threadsLock);
    m_processThread->Start();
    m_processThread->WaitForStarted(INFINITE);
    m_listener->Start();
    m_listener->WaitForStarted(INFINITE);
    // The old search socket is closed only once no thread can use it any more.
    m_searchThread->Stop();
    m_searchThread->SetTTL(m_TTL.load());
    if (!m_searchThread->SetupSocket(searchSocket, port))
        return 0;
    m_searchThread->Start();
    return 1;
}

int NmcSSDPManager::Stop()
{
    NmcScopedLock lock(&m_threadsLock);
    m_listener->Stop();
    m_searchThread->Stop();
    m_processThread->Stop();
    return 1;
}

int NmcSSDPManager::Search(unsigned int mx, int wait)
{
    m_processThread->ClearLocalLocations();
    std::string responses;
    NmcLocalDeviceResponder::GetInstance()->GetResponses(responses);
    if (!responses.empty())
        m_packetQueue->PushResponseText(responses.c_str(), eLOCATION_LOCAL);
    m_searchThread->SetSearchTarget(kNmcSSDPRootDeviceTarget);
    m_searchThread->SetMX(mx);
    m_searchThread->SetTTL(m_TTL.load());
    m_searchThread->TriggerSearch();
    if (wait)
        WaitUntilQueueEmpty();
    return 1;
}

void NmcSSDPManager::WaitUntilQueueEmpty()
{
    // The processing thread pops a packet only after handling it, so once the packets
    // queued by now have left, they and what they led to are done.
    if (!m_processThread->IsAlive())
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kNmcSSDPSearchSettleMilliseconds));
    const uint64_t ticket = m_packetQueue->GetTicket();
    while (!m_packetQueue->HasLeft(ticket) && m_processThread->IsAlive())
        std::this_thread::sleep_for(std::chrono::milliseconds(kNmcSSDPQueuePollMilliseconds));
}

boost::shared_ptr<NmcSSDPPacketQueue>* NmcSSDPManager::GetPacketQueue()
{
    return &m_packetQueue;
}

NmcSSDPProcessThread* NmcSSDPManager::GetProcessThread()
{
    return m_processThread.get();
}

NmcSSDPNotifyListener* NmcSSDPManager::GetListener()
{
    return m_listener.get();
}

int NmcSSDPManager::RestartListener()
{
    NmcScopedLock lock(&m_threadsLock);
    m_listener->Stop();
    m_adapters.Refresh();
    if (m_adapters.GetNumberOfAddresses() == 0)
        return 1;
    m_listener->Start();
    m_listener->WaitForStarted(INFINITE);
    return 1;
}

void NmcSSDPManager::SetTTL(int ttl)
{
    m_TTL = ttl;
}

unsigned short NmcSSDPManager::GetSSDPMSearchSourcePort()
{
    return m_searchThread->GetPort();
}

int NmcSSDPManager::RequeuePacket(const boost::shared_ptr<NmcSSDPPacket>& packet)
{
    return m_packetQueue->PushPacketCopy(packet);
}

int NmcSSDPManager::GetQueueLength()
{
    return m_packetQueue->GetSize();
}
