#include "control/NmcGENAManager.h"

#include "control/NmcGENAEventServer.h"
#include "control/NmcGENATables.h"
#include "foundation/NmcSingletonMembers.h"

template class NmcSingleton<NmcGENAManager>;

NmcGENAManager::NmcGENAManager()
    : m_eventServer(new NmcGENAEventServer()),
      m_subscribeInfoTable(new NmcGENASubscribeInfoTable()),
      m_callbackInfoTable(new NmcGENACallbackInfoTable()),
      m_eventQueue(new NmcGENAEventQueue())
{
}

NmcGENAManager::~NmcGENAManager()
{
    Stop();
}

int NmcGENAManager::Start(SOCKET listenSocket, unsigned short port)
{
    m_eventServer->SetSubscribeInfoTable(m_subscribeInfoTable);
    m_eventServer->SetCallbackInfoTable(m_callbackInfoTable);
    m_eventServer->SetEventQueue(m_eventQueue);
    if (listenSocket != INVALID_SOCKET) {
        m_eventServer->SetSocket(listenSocket);
        m_eventServer->SetPort(port);
    }
    m_eventServer->Start();
    return m_eventServer->GetPort() != 0 ? 1 : 0;
}

int NmcGENAManager::Stop()
{
    m_eventServer->Stop();
    return 1;
}

void NmcGENAManager::UnregisterAll()
{
    m_callbackInfoTable->Clear();
    m_subscribeInfoTable->Clear();
    m_eventQueue->Clear();
}

int NmcGENAManager::ResubscribeAll()
{
    // Nothing is subscribed before the subscription manager runs, so no record
    // holds a subscription to renew.
    return 1;
}

unsigned short NmcGENAManager::GetGENAServerPort()
{
    return m_eventServer->GetPort();
}

unsigned int NmcGENAManager::GetNumberOfGENASubscribeInfo()
{
    return m_subscribeInfoTable->GetCount(NmcGENASubscribeInfoTable::eACTIVE);
}

unsigned int NmcGENAManager::GetNumberOfGENACallbackInfo()
{
    return m_callbackInfoTable->GetCount();
}
