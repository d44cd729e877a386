#include "control/NmcGENAEventServer.h"

#include "control/NmcControlLimits.h"

NmcGENAEventServer::NmcGENAEventServer() : m_listening(0)
{
    m_httpServer.SetHandlerTable(&m_handlerTable);
}

NmcGENAEventServer::~NmcGENAEventServer()
{
    Stop();
}

void NmcGENAEventServer::SetSocket(SOCKET sock)
{
    m_httpServer.SetSocket(sock);
}

void NmcGENAEventServer::SetPort(unsigned short port)
{
    m_httpServer.SetPort(port);
}

int NmcGENAEventServer::Start()
{
    if (!m_httpServer.Open())
        return 0;
    m_listening.store(1);
    return m_httpServer.WaitForStarted(kNmcGENAListenerStartWait);
}

void NmcGENAEventServer::Stop()
{
    m_listening.store(0);
    m_httpServer.Close();
}

unsigned short NmcGENAEventServer::GetPort() const
{
    return m_listening.load() ? m_httpServer.GetPort() : 0;
}
