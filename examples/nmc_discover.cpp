// nmc_discover: searches the local network for UPnP root devices and prints each
// one found: its name, type, maker, description location and services.
//
//   nmc_discover [-m MX] [-l LOGNAME]
//
//   -m MX       seconds a device may wait before it answers (default 3); the search
//               ends MX + 2 seconds after it began
//   -l LOGNAME  also write the full description model of each device, with every
//               service's actions and state variables, to the library log LOGNAME
//
// Exit status: 0 when at least one root device was found, 1 when none was, 2 on
// a failure of the library.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

#include "Nmc.h"

namespace {

struct SearchState {
    std::mutex mutex;
    std::condition_variable done;
    bool complete = false;
};

void OnDeviceManagerMessage(void* context, NmcCallbackMessage message, const void*, NmcOpStatus::nmcStatus)
{
    SearchState* state = static_cast<SearchState*>(context);
    std::lock_guard<std::mutex> lock(state->mutex);
    if (message == eCALLBACK_SEARCH_COMPLETE) {
        state->complete = true;
        state->done.notify_all();
    }
}

// Wide library text to the terminal's UTF-8 (code page 65001), through the
// library's own converter rather than the C locale.
std::string Utf8(const wchar_t* text)
{
    std::string out;
    if (m_gStringUtil.ConvertFromUNICODE(65001, out, text) < 0)
        out = "?";
    return out;
}

std::string Utf8(const NmcString& text)
{
    return Utf8(text.c_str());
}

std::string StatusName(NmcOpStatus::nmcStatus status)
{
    return Utf8(NmcOpStatus::GetErrorString(status));
}

// The text a getter gave, or a mark where it gave none: every getter answers with a
// status, which the compiler does not let a caller drop.
std::string Field(NmcOpStatus::nmcStatus status, const NmcString& text)
{
    return status == NmcOpStatus::eSUCCESS ? Utf8(text) : "(none)";
}

// The count a getter gave, 0 where it gave none.
unsigned int Count(NmcOpStatus::nmcStatus status, const unsigned int& count)
{
    return status == NmcOpStatus::eSUCCESS ? count : 0;
}

void PrintDevice(const NmcDeviceDescription& device, const char* indent)
{
    NmcString name;
    NmcString manufacturer;
    NmcString model;
    NmcString udn;
    nmcDeviceType type;
    printf("%s%s\n", indent, Field(device.GetFriendlyName(&name), name).c_str());
    printf("%s  type:         %s\n", indent, Field(device.GetDeviceType(&type), type.value).c_str());
    printf("%s  manufacturer: %s\n", indent, Field(device.GetManufacturer(&manufacturer), manufacturer).c_str());
    printf("%s  model:        %s\n", indent, Field(device.GetModelName(&model), model).c_str());
    printf("%s  UDN:          %s\n", indent, Field(device.GetUDN(&udn), udn).c_str());

    unsigned int services = 0;
    services = Count(device.GetNumberOfService(&services), services);
    for (unsigned int i = 0; i < services; ++i) {
        nmcServiceType serviceType;
        nmcServiceId serviceId;
        const std::string serviceTypeText = Field(device.GetServiceType(i, &serviceType), serviceType.value);
        const std::string serviceIdText = Field(device.GetServiceId(i, &serviceId), serviceId.value);
        // Copying the service property fetches and checks its SCPD.
        NmcServiceProperty property;
        unsigned int actions = 0;
        unsigned int variables = 0;
        NmcOpStatus::nmcStatus status = device.GetServicePropertyByIndex(i, &property);
        if (status == NmcOpStatus::eSUCCESS)
            status = property.GetNumberOfAction(&actions);
        if (status == NmcOpStatus::eSUCCESS)
            status = property.GetNumberOfStateVariable(&variables);
        printf("%s  service:      %s (%s)", indent, serviceTypeText.c_str(), serviceIdText.c_str());
        if (status == NmcOpStatus::eSUCCESS)
            printf(": %u actions, %u state variables\n", actions, variables);
        else
            printf(": SCPD not usable (%s)\n", StatusName(status).c_str());
    }

    unsigned int embedded = 0;
    embedded = Count(device.GetNumberOfEmbeddedDeviceDescription(&embedded), embedded);
    for (unsigned int i = 0; i < embedded; ++i) {
        NmcDeviceDescription child;
        if (device.GetEmbeddedDeviceDescription(i, &child) == NmcOpStatus::eSUCCESS)
            PrintDevice(child, (std::string(indent) + "    ").c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned int mx = 3;
    const char* logName = nullptr;
    int option;
    while ((option = getopt(argc, argv, "m:l:h")) != -1) {
        switch (option) {
        case 'm':
            mx = static_cast<unsigned int>(strtoul(optarg, nullptr, 10));
            break;
        case 'l':
            logName = optarg;
            break;
        default:
            fprintf(stderr, "usage: %s [-m MX] [-l LOGNAME]\n", argv[0]);
            return 2;
        }
    }
    if (mx < 1 || mx > 5) {
        fprintf(stderr, "MX must be 1 to 5 seconds\n");
        return 2;
    }
    if (logName != nullptr) {
        NmcString wide;
        m_gStringUtil.ConvertToUNICODE(65001, wide, logName);
        m_gLog.SetFilename(wide.c_str());
    }

    SearchState state;
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    NmcOpStatus::nmcStatus status = manager->Initialize(0, 0, OnDeviceManagerMessage, &state);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "Initialize failed: %s\n", StatusName(status).c_str());
        NmcDeviceManager::RemoveInstance();
        return 2;
    }
    NmcDeviceUtil util;
    util.SetMX(mx);

    printf("searching for %u s ...\n", mx + 2);
    status = manager->AsyncGetDeviceList(OnDeviceManagerMessage, &state, NmcDeviceManager::eSEARCH_LOCAL);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "AsyncGetDeviceList failed: %s\n", StatusName(status).c_str());
        NmcDeviceManager::RemoveInstance();
        return 2;
    }
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.done.wait_for(lock, std::chrono::seconds(mx + 10), [&state] { return state.complete; });
    }

    unsigned int count = 0;
    count = Count(manager->GetNumberOfRootDevices(&count), count);
    printf("%u root device%s found\n", count, count == 1 ? "" : "s");
    for (unsigned int i = 0; i < count; ++i) {
        NmcRootDevice root;
        if (manager->GetRootDeviceByIndex(i, &root) != NmcOpStatus::eSUCCESS)
            continue;
        NmcURL location;
        const std::string locationText =
            root.GetLocation(&location) == NmcOpStatus::eSUCCESS ? Utf8(location.GetValue()) : "(none)";
        NmcDeviceDescription device;
        printf("\n[%u] location: %s\n", i + 1, locationText.c_str());
        if (root.GetRootDeviceDescription(&device) == NmcOpStatus::eSUCCESS)
            PrintDevice(device, "    ");
        if (logName != nullptr)
            util.DebugPrintAllInformation(&root, 1, 1, 1);
    }

    NmcDeviceManager::RemoveInstance();
    return count > 0 ? 0 : 1;
}
