#include "NmcGENACoreFixture.h"

#include "NmcICFSetting.h"
#include "control/NmcGENAManager.h"
#include "support/NmcLoopbackClient.h"

NmcGENACoreFixture::NmcGENACoreFixture() : m_port(0)
{
    (void)NmcICFSetting::GetInstance()->Disable();  // always eSUCCESS
    m_directory->AddDevice("uuid:device", m_device.Location());
}

NmcGENACoreFixture::~NmcGENACoreFixture()
{
    NmcGENAManager::RemoveInstance();
    // The library starts with the firewall work on, closing its ports at shut-down.
    (void)NmcICFSetting::GetInstance()->Enable(1);
}

int NmcGENACoreFixture::Start()
{
    const int sock = NmcMakeLoopbackSocket(&m_port);
    m_directory->SetGENAPort(m_port);
    return NmcGENAManager::GetInstance()->Start(sock, m_port);
}
