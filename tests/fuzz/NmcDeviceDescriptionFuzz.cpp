/*
 * Builds a device model from the input as if it had been fetched from a fixed location, then reads
 * back whatever the root device holds. The offline lookup is installed before any URL is set, the
 * loader fills the root, and ReadDevice goes through each device by index. A failed build is still
 * read, because the limits on counts must hold for a partial model too. The checks on hosts apply
 * only after a successful build.
 */
#include <arpa/inet.h>
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "NmcFuzzOfflineLookup.h"
#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcDiscoveryLimits.h"

// Input: the body of a device description as a device would serve it from
// http://10.0.0.1/dir/desc.xml. The parse, classification, URL resolution and
// validation run on it; then every getter that reads the model without a fetch.

namespace {

// One object serves every run. It has no state, so nothing passes from one input to the next
// through it.
const boost::shared_ptr<NmcFuzzOfflineLookup> g_lookup = boost::make_shared<NmcFuzzOfflineLookup>();

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A URL of a loaded description names the host that served it.
void RequireSameHost(NmcOpStatus::nmcStatus status, const NmcURL& url, const NmcURL& location)
{
    // Callers reuse one URL object for several getters, so after a failure its content says
    // nothing about the URL that was asked for.
    if (status == NmcOpStatus::eSUCCESS)
        Require(url.CompareIPAddress(location) == 1);
}

// Most results are dropped, because making the call is the test. The loaded flag tells whether the
// build succeeded and so whether the rule on hosts can be checked.
void ReadDevice(const NmcDeviceDescription& device, const NmcURL& location, bool loaded)
{
    NmcString text;
    nmcDeviceType deviceType;
    nmcDLNADOC dlnadoc;
    unsigned int value = 0;
    device.GetFriendlyName(&text);
    device.GetDeviceType(&deviceType);
    device.GetUDN(&text);
    device.GetDLNADOC(&dlnadoc);
    device.GetBrixAVVersion(&text);
    device.GetBrixPhysicalUnitID(&text);
    device.GetBrixMusicFunctionCode(&value);
    device.GetParentDeviceID(&text);
    device.GetAVServerInfo(&text);
    NmcURL url;
    if (loaded)
        RequireSameHost(device.GetPresentationURL(&url), url, location);

    unsigned int count = 0;
    device.GetNumberOfIcon(&count);
    Require(count <= kNmcMaxDeviceIcons);
    // The loop goes one past the last icon, so the getter also meets an index that is out of
    // range.
    for (unsigned int i = 0; i <= count; ++i) {
        NmcIconElement icon;
        // The icon keeps its URLs in a list that can be empty, so the count is tested before the
        // last entry is dereferenced.
        if (device.GetIcon(i, &icon) == NmcOpStatus::eSUCCESS && loaded && icon.url.GetCount() != 0)
            Require(icon.url.GetLast()->CompareIPAddress(location) == 1);
    }
    if (device.GetNumberOfBrixPhysicalUnitIcon(&count) == NmcOpStatus::eSUCCESS) {
        NmcIconElement icon;
        device.GetBrixPhysicalUnitIcon(count - 1, &icon);
    }

    device.GetNumberOfService(&count);
    Require(count <= kNmcMaxDeviceServices);
    for (unsigned int i = 0; i <= count; ++i) {
        nmcServiceType serviceType;
        nmcServiceId id;
        device.GetServiceType(i, &serviceType);
        // The ID just read is used as a lookup key, which takes the search by ID through names
        // chosen by the input.
        if (device.GetServiceId(i, &id) == NmcOpStatus::eSUCCESS)
            device.GetServiceTypeByServiceId(id.value.c_str(), &serviceType);
        // Without a successful build the service URLs are not asked for, as nothing is promised
        // about their host.
        if (!loaded)
            continue;
        RequireSameHost(device.GetSCPDURL(i, &url), url, location);
        RequireSameHost(device.GetControlURL(i, &url), url, location);
        RequireSameHost(device.GetEventsubURL(i, &url), url, location);
    }
    nmcServiceId id;
    device.GetContentDirectoryServiceID(&id);
    device.GetRenderingControlServiceID(&id);

    device.GetNumberOfEmbeddedDeviceDescription(&count);
    // An embedded device is fetched but not read further, so nesting in the input causes no
    // recursion here.
    for (unsigned int i = 0; i < count; ++i) {
        NmcDeviceDescription child;
        device.GetEmbeddedDeviceIDByIndex(i, &text);
        device.GetEmbeddedDeviceDescription(i, &child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NmcHostLookup::Replace(g_lookup);
    const std::string body(reinterpret_cast<const char*>(data), size);
    NmcURL location;
    location.Set(L"http://10.0.0.1/dir/desc.xml", 0);
    const boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
    NmcDescriptionLoader loader;
    // The body is passed as a C string, so a zero byte in the input ends the description there.
    const NmcOpStatus::nmcStatus status = loader.Build(body.c_str(), &location, eLOCATION_LOCAL, nullptr, root);
    const bool loaded = status == NmcOpStatus::eSUCCESS;
    if (loaded)
        Require(loader.Validate(root.get()) == 1);

    unsigned int count = 0;
    root->GetNumberOfDeviceDescriptions(&count);
    Require(count <= kNmcMaxDescriptionDevices);
    // A successful build must leave at least one device, while a failed one may leave none.
    Require(!loaded || count >= 1);
    unsigned int major = 0, minor = 0, version = 0;
    root->GetSpecVersion(&major, &minor);
    root->GetCorvoProtocolVersion(&version);
    root->GetNumberOfMediaServer(&major);
    for (unsigned int i = 0; i < count; ++i) {
        NmcDeviceDescription device;
        // Each index below the count must give a device, even when the build failed partway.
        Require(root->GetDeviceDescriptionByIndex(i, &device) == NmcOpStatus::eSUCCESS);
        ReadDevice(device, location, loaded);
    }
    return 0;
}
