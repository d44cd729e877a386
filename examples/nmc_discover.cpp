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
#include <thread>
#include <unistd.h>
#include <vector>

#include "Nmc.h"

namespace {

// Goes to standard output for --help and to standard error after a usage error. Its numbers repeat
// values set elsewhere and must change with them: the default of 3 in main, kMaxBrowsedObjects,
// and the 8 seconds and volume 30 in Play.
const char kUsage[] =
    "usage: nmc_discover [-m SECONDS] [-l NAME] [-b] [-p] [-r NAME] [-t TITLE]\n"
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
    "  -b, --browse      then, for each media server, print its search capabilities\n"
    "                    and system update ID and walk its content from \"0\" depth\n"
    "                    first (at most 500 objects): containers with their child\n"
    "                    counts, items with title, class, duration and the first\n"
    "                    resource's protocolInfo and URL, as an indented tree\n"
    "  -p, --play        then play an audio item of a media server on a renderer:\n"
    "                    subscribe to the renderer's AVTransport and RenderingControl\n"
    "                    events, set the item's URL, play it for up to 8 s, printing\n"
    "                    each transport state and volume change its LastChange events\n"
    "                    report and the position once a second, set the volume to 30\n"
    "                    and stop\n"
    "  -r, --renderer NAME  the renderer's friendly name (default: the first found)\n"
    "  -t, --title TITLE the item's title (default: the first audio item found)\n"
    "  -h, --help        print this text and exit\n"
    "  -V, --version     print the version of the library and exit\n"
    "\n"
    "The search uses every network interface that is up, has an IPv4 address and is\n"
    "neither the loopback nor a point-to-point link.\n"
    "\n"
    "Exit status: 0 when at least one root device was found, 1 when none was (also\n"
    "when no interface can be used), 2 on a usage error or a failure of the library\n"
    "(also when the play mode finds no renderer or item, or an action fails).\n";

// Where the program's own report goes. With a log, the library echoes every log
// message to standard output as well; the report then goes to a copy of standard
// output and the echo to /dev/null, so the messages land only in the file.
FILE* g_out = stdout;

// Most objects the browse mode prints of one server.
const unsigned int kMaxBrowsedObjects = 500;

// Links the library's callback to the wait in main. It lives in main's frame and the library holds
// its address, so each return after its declaration is preceded by RemoveInstance.
struct SearchState {
    std::mutex mutex;
    std::condition_variable done;
    // Guarded by mutex. The flag is needed besides the condition variable because a notification
    // sent before the wait begins would otherwise be lost, and because a wait can wake without
    // one.
    bool complete = false;
};

// Given to both Initialize and AsyncGetDeviceList with the same context, so it may see other
// messages, which it ignores.
void OnDeviceManagerMessage(void* context, NmcCallbackMessage message, const void*, NmcOpStatus::nmcStatus)
{
    SearchState* state = static_cast<SearchState*>(context);
    std::lock_guard<std::mutex> lock(state->mutex);
    if (message == eCALLBACK_SEARCH_COMPLETE) {
        // Set under the lock, so the change cannot fall between the waiter's test of the flag and
        // its going to sleep.
        state->complete = true;
        state->done.notify_all();
    }
}

// Wide library text to the terminal's UTF-8 (code page 65001), through the
// library's own converter rather than the C locale.
std::string Utf8(const wchar_t* text)
{
    std::string out;
    // A negative result means failure; the "?" keeps the report line complete instead of dropping
    // it.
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
    // The library's error texts are wide, so they take the same way to the terminal as device
    // texts.
    return Utf8(NmcOpStatus::GetErrorString(status));
}

// The text a getter gave, or a mark where it gave none: every getter answers with a
// status, which the compiler does not let a caller drop.
std::string Field(NmcOpStatus::nmcStatus status, const NmcString& text)
{
    // The text comes by reference on purpose. In a call such as Field(device.GetUDN(&udn), udn)
    // the order of the two arguments is not fixed, and a copy could be taken before the getter has
    // filled it.
    return status == NmcOpStatus::eSUCCESS ? Utf8(text) : "(none)";
}

// The count a getter gave, 0 where it gave none.
unsigned int Count(NmcOpStatus::nmcStatus status, const unsigned int& count)
{
    // By reference for the same reason as in Field: the callers pass the very variable that the
    // getter in the first argument writes.
    return status == NmcOpStatus::eSUCCESS ? count : 0;
}

// Prints one device and then, through recursion, its embedded devices, each level four spaces
// further in. A missing value shows as "(none)" and does not stop the rest.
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
        // Each step runs only after the one before it succeeded, so the status printed below is
        // that of the first failure.
        if (status == NmcOpStatus::eSUCCESS)
            status = property.GetNumberOfAction(&actions);
        if (status == NmcOpStatus::eSUCCESS)
            status = property.GetNumberOfStateVariable(&variables);
        // Leaves the line open; one of the two branches below completes it with the counts or the
        // reason.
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
        // A child that cannot be read is left out. The temporary string behind c_str() lives until
        // the whole recursive call has returned.
        if (device.GetEmbeddedDeviceDescription(i, &child) == NmcOpStatus::eSUCCESS)
            PrintDevice(child, (std::string(indent) + "    ").c_str());
    }
}

// A property that the object lacks becomes an empty text, so an item without res@duration still
// prints its line with that place blank.
std::string Property(const NmcCDSBaseObject& object, const wchar_t* name)
{
    NmcString value;
    return object.GetPropertyValue(name, 0, &value) == NmcOpStatus::eSUCCESS ? Utf8(value) : std::string();
}

// The children of the container, page by page as the server hands them out, each
// container followed by its own children; false once the bound is reached or an
// action failed.
bool BrowseTree(NmcContentDirectory& cds, const std::wstring& id, unsigned int depth, unsigned int& printed)
{
    // Depth 1 gives 6 spaces, two more than the root line that BrowseServer prints, and depth 2
    // gives 8.
    const std::string indent(2 * depth + 4, ' ');
    unsigned int start = 0;
    for (;;) {
        unsigned int returned = 0, total = 0, update = 0;
        // Asks for the direct children from position start on. A requested count of 0 means all of
        // them in ContentDirectory, but a server may hand out fewer, hence the loop.
        const NmcOpStatus::nmcStatus status =
            cds.Browse(id.c_str(), L"BrowseDirectChildren", L"*", start, 0, L"", &returned, &total, &update);
        if (status != NmcOpStatus::eSUCCESS) {
            fprintf(g_out, "%sBrowse failed: %s\n", indent.c_str(), StatusName(status).c_str());
            return false;
        }
        // The number of objects held by the handle sizes the page, while returned, the server's
        // own figure, moves start forward.
        unsigned int objects = 0;
        (void)cds.GetTotalNumberOfObjects(&objects);  // always eSUCCESS with an out-pointer
        // Copies: the walk below replaces the handle's result list.
        std::vector<NmcCDSBaseObject> page(objects);
        for (unsigned int i = 0; i < objects; ++i)
            (void)cds.GetObjectA(i, &page[i]);  // the index is below the count
        for (const NmcCDSBaseObject& object : page) {
            // The count goes up before the test, so object 500 is still printed and number 501
            // brings the notice. The counter is shared by reference through the whole recursion,
            // which makes the bound one for the server and not for each container.
            if (++printed > kMaxBrowsedObjects) {
                fprintf(g_out, "%s... (stopped after %u objects)\n", indent.c_str(), kMaxBrowsedObjects);
                return false;
            }
            NmcCDSBaseObject::nmcCdsHolderType type = NmcCDSBaseObject::eITEM;
            (void)object.IsItemOrContainer(&type);  // every listed object has its type
            if (type == NmcCDSBaseObject::eCONTAINER) {
                fprintf(g_out, "%s+ %s (%s children)\n", indent.c_str(), Property(object, L"dc:title").c_str(),
                        Property(object, L"@childCount").c_str());
                NmcString child;
                // A container without an @id is printed but cannot be entered. A false from below
                // is passed up at once, so the walk ends on all levels.
                if (object.GetPropertyValue(L"@id", 0, &child) == NmcOpStatus::eSUCCESS &&
                    !BrowseTree(cds, child.c_str(), depth + 1, printed))
                    return false;
            } else {
                // One item takes three lines, each with its own indent: title, class and duration,
                // then the protocolInfo, then the URL.
                fprintf(g_out, "%s- %s [%s] %s\n%s    %s\n%s    %s\n", indent.c_str(),
                        Property(object, L"dc:title").c_str(), Property(object, L"upnp:class").c_str(),
                        Property(object, L"res@duration").c_str(), indent.c_str(),
                        Property(object, L"res@protocolInfo").c_str(), indent.c_str(),
                        Property(object, L"res").c_str());
            }
        }
        // With 250 children in pages of 100, start goes to 100, 200 and, after a last page of 50,
        // 250, where the loop ends.
        start += returned;
        // The test for an empty page prevents an endless loop when a server states a larger total
        // than it hands out.
        if (returned == 0 || start >= total)
            return true;
    }
}

// What the browse mode prints of one ContentDirectory service.
void BrowseServer(const NmcString& udn, const nmcServiceId& serviceId)
{
    // The handle finds its service by the device's UDN and the service ID.
    NmcContentDirectory cds(udn.c_str(), serviceId.value.c_str());
    NmcString caps;
    unsigned int update = 0;
    // This query and the next print their failure in place of the value, and neither keeps the
    // walk from starting.
    NmcOpStatus::nmcStatus status = cds.GetSearchCapabilities(&caps);
    fprintf(g_out, "    search capabilities: %s\n",
            status == NmcOpStatus::eSUCCESS ? Utf8(caps).c_str() : StatusName(status).c_str());
    status = cds.GetSystemUpdateID(&update);
    if (status == NmcOpStatus::eSUCCESS)
        fprintf(g_out, "    system update ID: %u\n", update);
    else
        fprintf(g_out, "    system update ID: %s\n", StatusName(status).c_str());
    // Printed by hand because BrowseTree lists only what lies below a container. The root does not
    // count towards the limit.
    fprintf(g_out, "    + 0 (root)\n");
    // Starts anew here, so every service browsed has the full allowance of objects.
    unsigned int printed = 0;
    (void)BrowseTree(cds, L"0", 1, printed);  // what it could not walk it printed
}

// Every ContentDirectory of the device and of its embedded devices.
void BrowseDevice(const NmcDeviceDescription& device)
{
    NmcString name, udn;
    const std::string nameText = Field(device.GetFriendlyName(&name), name);
    // BrowseServer opens a service by this UDN, so without one there is nothing to browse.
    if (device.GetUDN(&udn) != NmcOpStatus::eSUCCESS)
        return;
    unsigned int services = 0;
    services = Count(device.GetNumberOfService(&services), services);
    for (unsigned int i = 0; i < services; ++i) {
        nmcServiceType serviceType;
        nmcServiceId serviceId;
        // The comparison uses the bare type name in simpleValue, not the full type text that
        // PrintDevice shows. A service that lacks its type or ID is passed over.
        if (device.GetServiceType(i, &serviceType) != NmcOpStatus::eSUCCESS ||
            device.GetServiceId(i, &serviceId) != NmcOpStatus::eSUCCESS ||
            serviceType.simpleValue.compare(L"ContentDirectory") != 0)
            continue;
        fprintf(g_out, "\ncontent of %s:\n", nameText.c_str());
        BrowseServer(udn, serviceId);
    }
    unsigned int embedded = 0;
    embedded = Count(device.GetNumberOfEmbeddedDeviceDescription(&embedded), embedded);
    for (unsigned int i = 0; i < embedded; ++i) {
        // Embedded devices have their own name and UDN, so each goes through the whole function
        // again.
        NmcDeviceDescription child;
        if (device.GetEmbeddedDeviceDescription(i, &child) == NmcOpStatus::eSUCCESS)
            BrowseDevice(child);
    }
}

// The first device (embedded ones too) with a service of that type name and, when
// name is set, that friendly name: its UDN and the service's ID.
bool FindService(const NmcDeviceDescription& device, const wchar_t* type, const std::string& name, NmcString& udn,
                 nmcServiceId& id)
{
    NmcString friendly;
    const std::string friendlyText = Field(device.GetFriendlyName(&friendly), friendly);
    unsigned int services = 0;
    services = Count(device.GetNumberOfService(&services), services);
    // The name test sits in the loop condition: a device with another name has its services
    // skipped, yet its embedded devices are still searched below.
    for (unsigned int i = 0; (name.empty() || friendlyText == name) && i < services; ++i) {
        nmcServiceType serviceType;
        // The UDN and the ID are fetched only once the type fits. A failure of the last getter may
        // leave udn already written, so both outputs count only when the result is true.
        if (device.GetServiceType(i, &serviceType) == NmcOpStatus::eSUCCESS &&
            serviceType.simpleValue.compare(type) == 0 && device.GetUDN(&udn) == NmcOpStatus::eSUCCESS &&
            device.GetServiceId(i, &id) == NmcOpStatus::eSUCCESS) {
            return true;
        }
    }
    unsigned int embedded = 0;
    embedded = Count(device.GetNumberOfEmbeddedDeviceDescription(&embedded), embedded);
    for (unsigned int i = 0; i < embedded; ++i) {
        NmcDeviceDescription child;
        // The search goes depth first, with a device's own services tried before those of its
        // embedded devices.
        if (device.GetEmbeddedDeviceDescription(i, &child) == NmcOpStatus::eSUCCESS &&
            FindService(child, type, name, udn, id))
            return true;
    }
    return false;
}

// Runs FindService over the root devices in index order and stops at the first hit. A root that
// cannot be read is passed over like one without the service.
bool FindInAll(NmcDeviceManager* manager, unsigned int count, const wchar_t* type, const std::string& name,
               NmcString& udn, nmcServiceId& id)
{
    for (unsigned int i = 0; i < count; ++i) {
        NmcRootDevice root;
        NmcDeviceDescription device;
        if (manager->GetRootDeviceByIndex(i, &root) == NmcOpStatus::eSUCCESS &&
            root.GetRootDeviceDescription(&device) == NmcOpStatus::eSUCCESS && FindService(device, type, name, udn, id))
            return true;
    }
    return false;
}

// Prints what a LastChange event says of one variable of instance 0.
struct LastChangePrinter {
    // What the output line calls the variable, such as "volume".
    const char* label;
    // The variable and its attribute as the LastChange parser is asked for them, such as
    // Volume@val.
    const wchar_t* query;

    // Static, so that it can be registered as a plain function pointer; the printer itself comes
    // back through context. That printer must therefore stay alive for as long as it is
    // registered.
    static void Callback(void* context, const nmcNotifiedVariable* variables, unsigned int count, unsigned long)
    {
        const LastChangePrinter* self = static_cast<const LastChangePrinter*>(context);
        for (unsigned int i = 0; i < count; ++i) {
            NmcLastChangeStateVariable change;
            NmcString value;
            // The tests run from cheap to specific: the right variable, a text that parses, then a
            // value for this query. An event that says nothing of the queried variable prints
            // nothing. The parser object is new in each round, so no value carries over.
            if (variables[i].name.compare(L"LastChange") == 0 &&
                change.Parse(variables[i].value.c_str()) == NmcOpStatus::eSUCCESS &&
                change.GetStateVariableByInstanceIDVal(L"0", self->query, &value) == NmcOpStatus::eSUCCESS) {
                fprintf(g_out, "    event: %s %s\n", self->label, Utf8(value).c_str());
                // Shows the event at once even when the output goes to a pipe or a file, where it
                // would otherwise wait in the buffer.
                fflush(g_out);
            }
        }
    }
};

// True on success, so calls can be joined with &&: the first failure is printed and the later
// calls are not made. The message goes to standard error, apart from the report in g_out.
bool Report(const char* action, NmcOpStatus::nmcStatus status)
{
    if (status == NmcOpStatus::eSUCCESS)
        return true;
    fprintf(stderr, "nmc_discover: %s failed: %s\n", action, StatusName(status).c_str());
    return false;
}

// The play mode; false when something it needs is missing or an action failed.
bool Play(NmcDeviceManager* manager, unsigned int count, const std::string& rendererName, const std::string& title)
{
    NmcString serverUDN, rendererUDN;
    nmcServiceId directoryID, transportID, controlID;
    // The empty name accepts any server, as the -r option applies to the renderer only.
    if (!FindInAll(manager, count, L"ContentDirectory", "", serverUDN, directoryID)) {
        fprintf(stderr, "nmc_discover: no media server found\n");
        return false;
    }
    // Playing and volume belong to two different services, and the mode needs both.
    if (!FindInAll(manager, count, L"AVTransport", rendererName, rendererUDN, transportID) ||
        !FindInAll(manager, count, L"RenderingControl", rendererName, rendererUDN, controlID)) {
        fprintf(stderr, "nmc_discover: no renderer found\n");
        return false;
    }
    NmcContentDirectory cds(serverUDN.c_str(), directoryID.value.c_str());
    NmcString wideTitle;
    // The title came from the command line as UTF-8, while the library takes wide text. An empty
    // title is converted too but then not used.
    if (m_gStringUtil.ConvertToUNICODE(65001, wideTitle, title.c_str()) < 0)
        return false;
    // With the title Blue the criteria read dc:title = "Blue". Without a title, derivedfrom also
    // accepts the subclasses of audioItem, such as music tracks.
    const std::wstring criteria = title.empty() ? std::wstring(L"upnp:class derivedfrom \"object.item.audioItem\"")
                                                : L"dc:title = \"" + std::wstring(wideTitle.c_str()) + L"\"";
    unsigned int returned = 0, total = 0, update = 0;
    NmcCDSBaseObject item;
    // Asks for one result from position 0, so the first match is the item played. GetItem runs
    // only after a successful search.
    if (!Report("Search", cds.Search(L"0", criteria.c_str(), L"*", 0, 1, L"", &returned, &total, &update)) ||
        !Report("GetItem", cds.GetItem(0, &item)))
        return false;
    const std::string url = Property(item, L"res");
    fprintf(g_out, "\nplaying %s\n    %s\n", Property(item, L"dc:title").c_str(), url.c_str());

    NmcAVTransport transport(rendererUDN.c_str(), transportID.value.c_str());
    NmcRenderingControl control(rendererUDN.c_str(), controlID.value.c_str());
    // These two are the contexts of the callbacks below and have to live until the UnregisterEvent
    // calls at the end.
    LastChangePrinter states = {"transport state", L"TransportState@val"};
    LastChangePrinter volumes = {"volume", L"Volume@val"};
    // Subscribed before the URL is set and playback starts, so the early state changes can be
    // reported too.
    if (!Report("RegisterEvent", transport.RegisterEvent(L"*", &LastChangePrinter::Callback, &states)) ||
        !Report("RegisterEvent", control.RegisterEvent(L"*", &LastChangePrinter::Callback, &volumes)))
        return false;
    NmcString wideURL;
    // The order is fixed: the URL has to be set before Play, and the chain ends at the first step
    // that fails.
    bool ok = m_gStringUtil.ConvertToUNICODE(65001, wideURL, url.c_str()) >= 0 &&
              Report("SetAVTransportURI", transport.SetAVTransportURI(0, wideURL.c_str(), L"")) &&
              Report("Play", transport.Play(0, L"1"));
    // At most 8 rounds of one second each. If the start failed, ok is false and the loop is
    // skipped altogether.
    for (unsigned int second = 1; ok && second <= 8; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        unsigned int track = 0;
        int relCount = 0, absCount = 0;
        NmcString duration, metadata, trackURI, relTime, absTime, state, status, speed;
        // Both queries must succeed, as the line below mixes the position from one with the state
        // from the other.
        ok = Report("GetPositionInfo", transport.GetPositionInfo(0, &track, &duration, &metadata, &trackURI, &relTime,
                                                                 &absTime, &relCount, &absCount)) &&
             Report("GetTransportInfo", transport.GetTransportInfo(0, &state, &status, &speed));
        if (ok)
            fprintf(g_out, "    position %s of %s (%s)\n", Utf8(relTime).c_str(), Utf8(duration).c_str(),
                    Utf8(state).c_str());
        fflush(g_out);
        // Sets the volume once, in the third round, while the item is normally playing, so that
        // the RenderingControl subscription has a change to report.
        if (ok && second == 3)
            ok = Report("SetVolume", control.SetVolume(0, L"Master", 30));
        // The renderer has stopped by itself, for instance at the end of a short item, so there is
        // no reason to wait out the 8 seconds.
        if (ok && state.compare(L"STOPPED") == 0)
            break;
    }
    // Report stands first on purpose: with ok in front, the && would skip Stop after an earlier
    // failure and leave the renderer playing.
    ok = Report("Stop", transport.Stop(0)) && ok;
    (void)transport.UnregisterEvent(&LastChangePrinter::Callback, &states);  // the handles go next anyway
    (void)control.UnregisterEvent(&LastChangePrinter::Callback, &volumes);
    return ok;
}

// The interfaces a search goes out on, as the library chooses them: up, with an
// IPv4 address, neither the loopback nor a point-to-point link.
std::string UsableInterfaces()
{
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    // A failed query looks like an empty list to main, which then reports that no interface can be
    // used.
    if (getifaddrs(&list) != 0)
        return std::string();
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const unsigned int flags = entry->ifa_flags;
        // getifaddrs may list an interface without an address, so the null test must come before
        // sa_family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || !(flags & IFF_UP) ||
            (flags & (IFF_LOOPBACK | IFF_POINTOPOINT)))
            continue;
        // An interface with several addresses is listed once per address.
        if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
            names.push_back(entry->ifa_name);
    }
    // The names were copied into strings above, so the list can go before they are joined.
    freeifaddrs(list);
    std::string text;
    // Joins the names as in "eth0, wlan0": the separator goes in front of every name but the
    // first.
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Names the log file and keeps the library's echo of it off the terminal; false
// when the file cannot be made.
bool StartLog(const char* name)
{
    // Text still in the buffer has to leave before the descriptor is switched, or it would end up
    // in /dev/null.
    fflush(stdout);
    // Must be taken before dup2 below, since it is then the only way left to the real standard
    // output.
    const int report = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    // After dup2, whatever is written to standard output vanishes, while report still leads to the
    // old target.
    if (report < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0)
        return false;
    // Standard output now has its own duplicate of this descriptor, so this one is spare.
    close(null);
    // From here on the report functions write to the saved output through g_out. This stream has
    // its own buffer, which is why the flushes elsewhere name g_out and not stdout.
    g_out = fdopen(report, "w");
    if (g_out == nullptr)
        return false;
    NmcString wide;
    if (m_gStringUtil.ConvertToUNICODE(65001, wide, name) < 0)
        return false;
    m_gLog.SetFilename(wide.c_str());
    // The library builds the full file name from NAME, so it is read back for the test and the
    // message below.
    const std::string file = Utf8(m_gLog.GetFilename());
    // Fails when the file does not exist as well as when it cannot be written, so it also checks
    // that SetFilename has created it.
    if (access(file.c_str(), W_OK) != 0)
        return false;
    fprintf(g_out, "log: %s\n", file.c_str());
    return true;
}

// Returns the exit status of usage errors, so main can print the message and leave in one
// statement.
int UsageError(const char* problem)
{
    fprintf(stderr, "nmc_discover: %s\n\n%s", problem, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Each long option returns the letter of its short form, so one case of the switch serves
    // both. The row of nulls marks the end for getopt_long.
    const option options[] = {
        {"mx", required_argument, nullptr, 'm'},   {"log", required_argument, nullptr, 'l'},
        {"browse", no_argument, nullptr, 'b'},     {"play", no_argument, nullptr, 'p'},
        {"renderer", required_argument, nullptr, 'r'}, {"title", required_argument, nullptr, 't'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    unsigned int mx = 3;
    const char* logName = nullptr;
    bool browse = false;
    bool play = false;
    std::string rendererName, title;
    int choice;
    // A leading ':' lets the loop tell a missing argument from an unknown option;
    // getopt itself prints nothing.
    while ((choice = getopt_long(argc, argv, ":m:l:bpr:t:hV", options, nullptr)) != -1) {
        switch (choice) {
        case 'm': {
            char* end = nullptr;
            const unsigned long value = strtoul(optarg, &end, 10);
            // Refuses a text without digits and one with a rest, such as "3s". strtoul turns "-1"
            // into a huge number and an overflow into the largest one, and the upper bound catches
            // both.
            if (end == optarg || *end != '\0' || value < 1 || value > 5)
                return UsageError("-m/--mx takes a whole number of seconds from 1 to 5");
            mx = static_cast<unsigned int>(value);
            break;
        }
        case 'l':
            // Points into argv, which lasts as long as the program, so no copy is needed.
            logName = optarg;
            break;
        case 'b':
            browse = true;
            break;
        case 'p':
            play = true;
            break;
        case 'r':
            rendererName = optarg;
            break;
        case 't':
            title = optarg;
            break;
        case 'h':
            // Takes effect as soon as it is met: options after it are no longer examined and no
            // search starts.
            fputs(kUsage, stdout);
            return 0;
        case 'V':
            printf("nmc_discover (libnmc %s)\n", NMC_VERSION);
            return 0;
        case ':':
            // By now optind has moved past the option, so the word before it is the one that lacks
            // its value.
            return UsageError((std::string("option ") + argv[optind - 1] + " needs a value").c_str());
        default:
            // A short option is named by optopt; a long one only by its argument.
            return UsageError((std::string("unknown option ") +
                               (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1]))
                                  .c_str());
        }
    }
    // The program takes options only, so a word left over after them is a mistake.
    if (optind < argc)
        return UsageError((std::string("unexpected argument ") + argv[optind]).c_str());

    // Tested before the library starts, so a machine without a usable network gets its answer and
    // status 1 without waiting for a search.
    const std::string interfaces = UsableInterfaces();
    if (interfaces.empty()) {
        fprintf(stderr,
                "nmc_discover: no network interface can be used (none is up with an IPv4 address, "
                "other than the loopback and point-to-point links)\n");
        return 1;
    }
    // Comes before Initialize, so that the library's messages from its start go to the file and
    // not to the terminal.
    if (logName != nullptr && !StartLog(logName)) {
        fprintf(stderr, "nmc_discover: cannot write the log file for %s\n", logName);
        return 2;
    }

    SearchState state;
    NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
    NmcOpStatus::nmcStatus status = manager->Initialize(0, 0, OnDeviceManagerMessage, &state);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "nmc_discover: Initialize failed: %s\n", StatusName(status).c_str());
        // Needed even after a failed start, because GetInstance has already been called.
        NmcDeviceManager::RemoveInstance();
        return 2;
    }
    NmcDeviceUtil util;
    // Has to be set before the search is started below.
    util.SetMX(mx);

    fprintf(g_out, "searching for %u s on %s ...\n", mx + 2, interfaces.c_str());
    // The program now waits for seconds, so the line is pushed out first.
    fflush(g_out);
    // Returns before the search is over; the callback reports the end through state.
    status = manager->AsyncGetDeviceList(OnDeviceManagerMessage, &state, NmcDeviceManager::eSEARCH_LOCAL);
    if (status != NmcOpStatus::eSUCCESS) {
        fprintf(stderr, "nmc_discover: AsyncGetDeviceList failed: %s\n", StatusName(status).c_str());
        NmcDeviceManager::RemoveInstance();
        return 2;
    }
    {
        // wait_for gives up the lock while it sleeps, which lets the callback take it. The block
        // ends the lock before the library is called again.
        std::unique_lock<std::mutex> lock(state.mutex);
        // With the default of 3 this waits up to 13 seconds, 8 more than the 5 announced, so the
        // limit matters only if the completion message does not come. The result is not looked at:
        // after a timeout the program goes on with the devices known by then.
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
        // A root that cannot be read is skipped but stays in the count printed above and in the
        // exit status.
        if (manager->GetRootDeviceByIndex(i, &root) != NmcOpStatus::eSUCCESS)
            continue;
        NmcURL location;
        NmcDeviceDescription device;
        if (root.GetLocation(&location) == NmcOpStatus::eSUCCESS)
            fprintf(g_out, "\n[%u] location: %s\n", i + 1, Utf8(location.GetValue()).c_str());
        if (root.GetRootDeviceDescription(&device) == NmcOpStatus::eSUCCESS)
            PrintDevice(device, "    ");
        // Done only with -l, since this full description is meant for the log file.
        if (logName != nullptr)
            util.DebugPrintAllInformation(&root, 1, 1, 1);
    }
    // A second pass, so that the content trees come after the complete device list instead of
    // breaking it up. Without -b the condition fails at once.
    for (unsigned int i = 0; browse && i < count; ++i) {
        NmcRootDevice root;
        NmcDeviceDescription device;
        if (manager->GetRootDeviceByIndex(i, &root) == NmcOpStatus::eSUCCESS &&
            root.GetRootDeviceDescription(&device) == NmcOpStatus::eSUCCESS)
            BrowseDevice(device);
    }
    // A failed play mode decides the exit status, 2, although devices were found.
    if (play && !Play(manager, count, rendererName, title)) {
        NmcDeviceManager::RemoveInstance();
        return 2;
    }

    // Ends the library's work while state, which its callbacks use, still exists.
    NmcDeviceManager::RemoveInstance();
    return count > 0 ? 0 : 1;
}
