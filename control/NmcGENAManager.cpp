#include "control/NmcGENAManager.h"

#include "NmcLog.h"
#include "control/NmcGENAEventDispatcher.h"
#include "control/NmcGENAEventServer.h"
#include "control/NmcGENASubscribeThread.h"
#include "control/NmcGENATables.h"

std::mutex NmcGENAManager::s_instanceMutex;
boost::shared_ptr<NmcGENAManager> NmcGENAManager::s_instance;

NmcGENAManager* NmcGENAManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        s_instance.reset(new NmcGENAManager());
    return s_instance.get();
}

boost::shared_ptr<NmcGENAManager> NmcGENAManager::GetExistingInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    return s_instance;
}

void NmcGENAManager::RemoveInstance()
{
    boost::shared_ptr<NmcGENAManager> removed;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        removed.swap(s_instance);
    }
    // The destructor runs here, outside the lock, unless a registration still holds
    // the core; then it runs when that call lets go.
}

NmcGENAManager::NmcGENAManager()
    : m_subscribeThread(new NmcGENASubscribeThread()),
      m_dispatcher(new NmcGENAEventDispatcher()),
      m_eventServer(new NmcGENAEventServer()),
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
    // Its own result only says whether the listener started within its wait; the
    // port says whether it listens.
    (void)m_eventServer->Start();

    m_subscribeThread->SetEventQueue(m_eventQueue);
    m_subscribeThread->SetSubscribeInfoTable(m_subscribeInfoTable);
    m_subscribeThread->SetCallbackInfoTable(m_callbackInfoTable);
    m_subscribeThread->SetEventServer(m_eventServer);
    if (m_subscribeThread->Start())
        (void)m_subscribeThread->WaitForStarted(INFINITE);  // the body marks itself first

    m_dispatcher->SetEventQueue(m_eventQueue);
    m_dispatcher->SetCallbackInfoTable(m_callbackInfoTable);
    if (m_dispatcher->Start())
        (void)m_dispatcher->WaitForStarted(INFINITE);  // the body marks itself first
    return m_eventServer->GetPort() != 0 ? 1 : 0;
}

int NmcGENAManager::Stop()
{
    // The dispatcher waits for the running callbacks, this one's own included.
    if (NmcGENACallbackThread::IsInCallback()) {
        m_gLog.Log(0, 0, "NmcGENAManager::Stop: called from an event callback; ignored\n");
        return 1;
    }
    m_dispatcher->Stop();
    m_subscribeThread->Stop();
    m_eventServer->Stop();
    return 1;
}

void NmcGENAManager::UnregisterAll()
{
    // A core that never started has subscribed nothing; its tables are emptied.
    if (!m_subscribeThread->UnregisterAll()) {
        m_callbackInfoTable->Clear();
        m_subscribeInfoTable->Clear();
    }
    m_eventQueue->Clear();
}

int NmcGENAManager::ResubscribeAll()
{
    return m_subscribeThread->Wake();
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
