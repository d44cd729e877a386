// Links the installed library and calls into it without touching the network: the
// device manager answers before it is initialised. Prints the version of the headers
// and the status's name.
#include <cstdio>
#include <string>

#include "Nmc.h"

int main()
{
    unsigned int count = 0;
    const NmcOpStatus::nmcStatus status = NmcDeviceManager::GetInstance()->GetNumberOfRootDevices(&count);
    NmcDeviceManager::RemoveInstance();
    std::string name;
    if (m_gStringUtil.ConvertFromUNICODE(65001, name, NmcOpStatus::GetErrorString(status)) < 0)
        return 1;
    printf("libnmc %s: %s\n", NMC_VERSION, name.c_str());
    return status == NmcOpStatus::eERR_DM_NOT_INITIALIZED ? 0 : 1;
}
