// nmc_discover: searches the local network for UPnP root devices and prints each
// one found: its name, type, maker, description location and services. Run
// "nmc_discover --help" for the options and exit statuses.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <getopt.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Nmc.h"

namespace {

const char kUsage[] =
    "usage: nmc_discover [-m SECONDS] [-l NAME]\n"
    "       nmc_discover --help | --version\n"
    "\n"
    "Searches the local network for UPnP root devices (SSDP M-SEARCH) and prints each\n"
    "one found: name, type, maker, model, UDN, description location, and each service\n"
    "with the number of actions and state variables of its service description.\n"
    "\n"
    "  -m, --mx SECONDS  how long a device may wait before it answers, 1 to 5 (default\n"
    "                    3); the search ends SECONDS + 2 seconds after it began\n"
    "  -l, --log NAME    also write the library's log, with the full description of each\n"
    "                    device and every action and state variable of its services, to\n"
    "                    a new file whose name ends in \"-NAME.log\", in the current\n"
    "                    directory unless the registry names a log directory; the\n"
    "                    file's name is printed\n"
    "  -h, --help        print this text and exit\n"
    "  -V, --version     print the version of the library and exit\n"
    "\n"
    "The search uses every network interface that is up, has an IPv4 address and is\n"
    "neither the loopback nor a point-to-point link.\n"
    "\n"
    "Exit status: 0 when at least one root device was found, 1 when none was (also\n"
    "when no interface can be used), 2 on a usage error or a failure of the library.\n";

// Where the program's own report goes. With a log, the library echoes every log
// message to standard output as well; the report then goes to a copy of standard
// output and the echo to /dev/null, so the messages land only in the file.
FILE* g_out = stdout;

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
    fprintf(g_out, "%s%s\n", indent, Field(device.GetFriendlyName(&name), name).c_str());
    fprintf(g_out, "%s  type:         %s\n", indent, Field(device.GetDeviceType(&type), type.value).c_str());
    fprintf(g_out, "%s  manufacturer: %s\n", indent,
            Field(device.GetManufacturer(&manufacturer), manufacturer).c_str());
    fprintf(g_out, "%s  model:        %s\n", indent, Field(device.GetModelName(&model), model).c_str());
    fprintf(g_out, "%s  UDN:          %s\n", indent, Field(device.GetUDN(&udn), udn).c_str());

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
        fprintf(g_out, "%s  service:      %s (%s)", indent, serviceTypeText.c_str(), serviceIdText.c_str());
        if (status == NmcOpStatus::eSUCCESS)
            fprintf(g_out, ": %u actions, %u state variables\n", actions, variables);
        else
            fprintf(g_out, ": SCPD not usable (%s)\n", StatusName(status).c_str());
    }

    unsigned int embedded = 0;
    embedded = Count(device.GetNumberOfEmbeddedDeviceDescription(&embedded), embedded);
    for (unsigned int i = 0; i < embedded; ++i) {
        NmcDeviceDescription child;
        if (device.GetEmbeddedDeviceDescription(i, &child) == NmcOpStatus::eSUCCESS)
            PrintDevice(child, (std::string(indent) + "    ").c_str());
    }
}

// The interfaces a search goes out on, as the library chooses them: up, with an
// IPv4 address, neither the loopback nor a point-to-point link.
std::string UsableInterfaces()
{
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::string();
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const unsigned int flags = entry->ifa_flags;
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || !(flags & IFF_UP) ||
            (flags & (IFF_LOOPBACK | IFF_POINTOPOINT)))
            continue;
        // An interface with several addresses is listed once per address.
        if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
            names.push_back(entry->ifa_name);
    }
    freeifaddrs(list);
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Names the log file and keeps the library's echo of it off the terminal; false
// when the file cannot be made.
bool StartLog(const char* name)
{
    fflush(stdout);
    const int report = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (report < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0)
        return false;
    close(null);
    g_out = fdopen(report, "w");
    if (g_out == nullptr)
        return false;
    NmcString wide;
    if (m_gStringUtil.ConvertToUNICODE(65001, wide, name) < 0)
        return false;
    m_gLog.SetFilename(wide.c_str());
    const std::string file = Utf8(m_gLog.GetFilename());
    if (access(file.c_str(), W_OK) != 0)
        return false;
    fprintf(g_out, "log: %s\n", file.c_str());
    return true;
}

int UsageError(const char* problem)
{
    fprintf(stderr, "nmc_discover: %s\n\n%s", problem, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const option options[] = {
        {"mx", required_argument, nullptr, 'm'},   {"log", required_argument, nullptr, 'l'},
        {"help", no_argument, nullptr, 'h'},       {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    unsigned int mx = 3;
    const char* logName = nullptr;
    int choice;
    // A leading ':' lets the loop tell a missing argument from an unknown option;
    // getopt itself prints nothing.
    while ((choice = getopt_long(argc, argv, ":m:l:hV", options, nullptr)) != -1) {
        switch (choice) {
        case 'm': {
            char* end = nullptr;
            const unsigned long value = strtoul(optarg, &end, 10);
            if (end == optarg || *end != '\0' || value < 1 || value > 5)
                return UsageError("-m/--mx takes a whole number of seconds from 1 to 5");
            mx = static_cast<unsigned int>(value);
            break;
        }
        case 'l':
            logName = optarg;
            break;
        case 'h':
            fputs(kUsage, stdout);
            return 0;
        case 'V':
            printf("nmc_discover (libnmc %s)\n", NMC_VERSION);
            return 0;
        case ':':
            return UsageError((std::string("option ") + argv[optind - 1] + " needs a value").c_str());
        default:
            // A short option is named by optopt; a long one only by its argument.
            return UsageError((std::string("unknown option ") +
                               (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1]))
                                  .c_str());
        }
    }
    if (optind < argc)
        return UsageError((std::string("unexpected argument ") + argv[optind]).c_str());

    const std::string interfaces = UsableInterfaces();
    if (interfaces.empty()) {
        fprintf(stderr,
                "nmc_discover: no network interface can be used (none is up with an IPv4 address, "
                "other than the loopback and point-to-point links)\n");
        return 1;
    }
    if (logName != nullptr && !StartLog(logName)) {
        fprintf(stderr, "nmc_discover: cannot write the log file for %s\n", logName);
        return 2;
    }

    SearchState state;
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    NmcOpStatus::nmcStatus status = manager->Initialize(0, 0, OnDeviceManagerMessage, &state);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "nmc_discover: Initialize failed: %s\n", StatusName(status).c_str());
        NmcDeviceManager::RemoveInstance();
        return 2;
    }
    NmcDeviceUtil util;
    util.SetMX(mx);

    fprintf(g_out, "searching for %u s on %s ...\n", mx + 2, interfaces.c_str());
    fflush(g_out);
    status = manager->AsyncGetDeviceList(OnDeviceManagerMessage, &state, NmcDeviceManager::eSEARCH_LOCAL);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "nmc_discover: AsyncGetDeviceList failed: %s\n", StatusName(status).c_str());
        NmcDeviceManager::RemoveInstance();
        return 2;
    }
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.done.wait_for(lock, std::chrono::seconds(mx + 10), [&state] { return state.complete; });
    }

    unsigned int count = 0;
    status = manager->GetNumberOfRootDevices(&count);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "nmc_discover: GetNumberOfRootDevices failed: %s\n", StatusName(status).c_str());
        NmcDeviceManager::RemoveInstance();
        return 2;
    }
    fprintf(g_out, "%u root device%s found\n", count, count == 1 ? "" : "s");
    for (unsigned int i = 0; i < count; ++i) {
        NmcRootDevice root;
        if (manager->GetRootDeviceByIndex(i, &root) != NmcOpStatus::eSUCCESS)
            continue;
        NmcURL location;
        NmcDeviceDescription device;
        if (root.GetLocation(&location) == NmcOpStatus::eSUCCESS)
            fprintf(g_out, "\n[%u] location: %s\n", i + 1, Utf8(location.GetValue()).c_str());
        if (root.GetRootDeviceDescription(&device) == NmcOpStatus::eSUCCESS)
            PrintDevice(device, "    ");
        if (logName != nullptr)
            util.DebugPrintAllInformation(&root, 1, 1, 1);
    }

    NmcDeviceManager::RemoveInstance();
    return count > 0 ? 0 : 1;
}
