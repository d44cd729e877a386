// Searches the local network for UPnP devices and prints each one's name.
#include <cstdio>
#include <future>
#include <string>

#include "Nmc.h"

// Runs on the library's notification thread, during and after the search.
void OnMessage(void* context, NmcCallbackMessage message, const void* data, NmcOpStatus::nmcStatus)
{
    if (message == eCALLBACK_DEVICE_ADDED) {
        NmcDeviceDescription device;
        NmcString name;
        const wchar_t* udn = static_cast<const wchar_t*>(data);
        if (NmcDeviceManager::GetInstance()->GetDeviceDescriptionByID(udn, &device) == NmcOpStatus::eSUCCESS &&
            device.GetFriendlyName(&name) == NmcOpStatus::eSUCCESS) {
            std::string utf8;  // the library's text is wide; 65001 is UTF-8
            if (m_gStringUtil.ConvertFromUNICODE(65001, utf8, name.c_str()) >= 0)
                printf("%s\n", utf8.c_str());
        }
    } else if (message == eCALLBACK_SEARCH_COMPLETE) {
        static_cast<std::promise<void>*>(context)->set_value();
    }
}

int main()
{
    std::promise<void> searched;
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    NmcOpStatus::nmcStatus status = manager->Initialize(0, 0, OnMessage, &searched);
    if (status == NmcOpStatus::eSUCCESS)
        status = manager->AsyncGetDeviceList(OnMessage, &searched, NmcDeviceManager::eSEARCH_LOCAL);
    if (status == NmcOpStatus::eSUCCESS)
        searched.get_future().wait();  // about 5 seconds
    else
        fprintf(stderr, "failed with status %d\n", static_cast<int>(status));  // see NmcOpStatus.h
    NmcDeviceManager::RemoveInstance();
    return status == NmcOpStatus::eSUCCESS ? 0 : 1;
}
