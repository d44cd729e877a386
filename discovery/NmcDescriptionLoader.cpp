/*
 * Fetches a device description, parses it into the caller's root device and accepts it only if the
 * finished tree keeps the rules. Load does the HTTP part and hands the text to Build, which
 * parses, checks the UDN, classifies the device, rewrites UDNs, resolves URLs and validates, in
 * that order. Validate checks what concerns the whole tree and leaves the single devices to
 * ValidateDevice, which walks them with ValidateDeviceElements. The element rules are mostly
 * counts, and a value is read only after its count has shown that it is there.
 */
#include "discovery/NmcDescriptionLoader.h"

#include <set>
#include <utility>
#include <vector>

#include "NmcHTTPMessage.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDescriptionFetch.h"
#include "discovery/NmcDeviceDescriptionImpl.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcRootDeviceImpl.h"
#include "discovery/NmcServicePropertyImpl.h"
#include "foundation/NmcElementHolder.h"
#include "platform/NmcWideText.h"

namespace {

const wchar_t* const kOwnModelName = L"PELA Media";
const wchar_t* const kModelDescriptionPrefix = L"av:";
const wchar_t* const kRewrittenUDNMarker = L"-1010-8000-";
const wchar_t* const kRewrittenUDNTail = L"5E0C3A000000";

// Each of the icon's five fields exactly once (iconList and the vendor icon list
// alike); a list that is present holds at least one icon.
bool ValidateIconList(const NmcIconList& icons)
{
    if (icons.GetCount() == 0)
        return false;
    for (unsigned int i = 0; i < icons.GetCount(); ++i) {
        // An empty slot in the list fails the whole list, and the test comes first because the
        // counts are read through the pointer.
        const boost::shared_ptr<NmcIconElement>& icon = icons.At(i);
        if (!icon || !NmcIsOnce(icon->mimeType.GetCount()) || !NmcIsOnce(icon->width.GetCount()) ||
            !NmcIsOnce(icon->height.GetCount()) || !NmcIsOnce(icon->depth.GetCount()) ||
            !NmcIsOnce(icon->url.GetCount()))
            return false;
    }
    return true;
}

// Only the number of each element is tested, not its text. In Build the URLs have already been
// through ResolveURLs by now.
bool ValidateService(const NmcServiceProperty& property)
{
    const NmcServiceElement& service = *NmcServicePropertyImpl::Of(property)->GetServiceElement();
    return NmcIsOnce(service.serviceType.GetCount()) && NmcIsOnce(service.serviceId.GetCount()) &&
           NmcIsOnce(service.SCPDURL.GetCount()) && NmcIsOnce(service.controlURL.GetCount()) &&
           NmcIsOnce(service.eventSubURL.GetCount());
}

// X_PhysicalUnitID is "pg:..." or "sn:A:B" (exactly one ':' after "sn:").
bool IsPhysicalUnitID(const std::wstring& id)
{
    // What follows "pg:" is not looked at, so "pg:" alone passes. A text shorter than three
    // characters just compares unequal.
    if (id.compare(0, 3, L"pg:") == 0)
        return true;
    if (id.compare(0, 3, L"sn:") != 0)
        return false;
    // Counting starts at index 3 to leave out the colon of "sn:" itself. "sn:12:34" has one more
    // colon and passes; "sn:12" has none and "sn:1:2:3" has two, so both fail.
    size_t colons = 0;
    for (size_t i = 3; i < id.size(); ++i)
        colons += id[i] == L':' ? 1 : 0;
    return colons == 1;
}

}  // namespace

NmcDescriptionLoader::NmcDescriptionLoader() {}

NmcDescriptionLoader::~NmcDescriptionLoader() {}

NmcOpStatus::nmcStatus NmcDescriptionLoader::Load(const NmcURL* location, NmcDeviceLocationType locationType,
                                                  const wchar_t* expectedUDN,
                                                  const boost::shared_ptr<NmcRootDevice>& root)
{
    if (location == nullptr || !root)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcHTTPMessage message;
    // Set before the fetch, which replaces it with the shorter loopback timeout for a device on
    // this host.
    if (locationType == eLOCATION_LOCAL)
        message.SetConnectTimeout(kNmcDescriptionConnectTimeoutSeconds, 0);
    std::string body;
    NmcOpStatus::nmcStatus status = NmcDescriptionFetch::Get(message, *location, locationType, body);
    if (status != NmcOpStatus::eSUCCESS)
        return status;

    // The local end of the exchange is an address of this host that the device can be reached
    // from, and it is recorded as the GENA server address below. It is zeroed first, so that an
    // address GetSockName leaves unfilled goes on as 0.0.0.0.
    sockaddr_in local = {};
    message.GetSockName(&local);
    status = Build(body.c_str(), location, locationType, expectedUDN, root);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // Reached only after a successful Build, so a rejected description gets neither the server
    // info nor the GENA address.
    NmcRootDeviceImpl* impl = NmcRootDeviceImpl::Of(*root);
    NmcString serverInfo;
    if (message.GetHeaderValue(L"X-AV-Server-Info", serverInfo))
        impl->SetAVServerInfo(serverInfo.c_str());
    impl->SetGENAServerIPAddress(reinterpret_cast<const unsigned char*>(&local.sin_addr));
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDescriptionLoader::Build(const char* body, const NmcURL* location,
                                                   NmcDeviceLocationType locationType, const wchar_t* expectedUDN,
                                                   const boost::shared_ptr<NmcRootDevice>& root)
{
    // Tested here as well as in Load, because Build can be called on its own with a body from
    // elsewhere.
    if (location == nullptr || !root)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcOpStatus::nmcStatus status = Parse(body, root);
    if (status != NmcOpStatus::eSUCCESS)
        return status;

    // The UDN is compared as the device wrote it, before the vendor rewrite.
    if (expectedUDN != nullptr) {
        NmcDeviceDescription rootDescription;
        status = root->GetRootDeviceDescription(&rootDescription);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        NmcString udn;
        status = rootDescription.GetUDN(&udn);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        if (udn.compare(expectedUDN) != 0)
            return NmcOpStatus::eERR_INVALID_UUID;
    }

    // Classify reads the parsed vendor fields, so it has to follow Parse, and its answer decides
    // whether the UDNs are rewritten.
    int own = 0;
    Classify(root, &own);
    NmcRootDeviceImpl* impl = NmcRootDeviceImpl::Of(*root);
    if (own) {
        // Covers the embedded devices as well as the root. RewriteUDN edits the string that the
        // description holds. A device without a UDN is passed over here and fails the exactly-once
        // rule for UDN during validation.
        for (unsigned int i = 0; i < impl->GetNumberOfDevices(); ++i) {
            boost::shared_ptr<NmcDeviceDescription> device;
            if (!impl->GetDevicePointer(i, device))
                continue;
            const boost::shared_ptr<std::wstring> udn = NmcDeviceDescriptionImpl::Of(*device)->GetUDNValue();
            if (udn)
                RewriteUDN(*udn);
        }
    }

    impl->LinkDevices();
    if (!impl->ResolveURLs(*location))
        return NmcOpStatus::eERR_INVALID_URL;
    impl->SetLocation(*location);
    impl->SetLocationType(locationType);
    // Validation comes last and therefore sees the rewritten UDNs. Two UDNs of an own device that
    // differ only after the marker have become equal by now and fail as duplicates. The location
    // stays set on the root device even when the result is an error.
    return Validate(root.get()) ? NmcOpStatus::eSUCCESS : NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR;
}

int NmcDescriptionLoader::Validate(NmcRootDevice* root)
{
    if (root == nullptr)
        return 0;
    NmcRootDeviceImpl* impl = NmcRootDeviceImpl::Of(*root);
    const NmcRootElement& element = *impl->GetRootElement();
    if (!NmcIsValidSpecVersion(element.specVersion) || !NmcIsOnce(element.device.GetCount()))
        return 0;

    // Zero is refused because index 0 is read below as the root device. A count equal to the limit
    // is still accepted.
    const unsigned int count = impl->GetNumberOfDevices();
    if (count == 0 || count > kNmcMaxDescriptionDevices)
        return 0;
    std::set<std::wstring> udns;
    for (unsigned int i = 0; i < count; ++i) {
        boost::shared_ptr<NmcDeviceDescription> device;
        impl->GetDevicePointer(i, device);
        const boost::shared_ptr<std::wstring> udn = NmcDeviceDescriptionImpl::Of(*device)->GetUDNValue();
        // insert reports false in second when the UDN is already in the set, so one duplicate
        // anywhere in the tree fails it. A missing UDN is no duplicate and is left to
        // ValidateDeviceElements.
        if (udn && !udns.insert(*udn).second)
            return 0;
    }
    boost::shared_ptr<NmcDeviceDescription> rootDescription;
    impl->GetDevicePointer(0, rootDescription);
    return ValidateDevice(rootDescription.get());
}

int NmcDescriptionLoader::ValidateDevice(NmcDeviceDescription* device)
{
    if (device == nullptr)
        return 0;
    // An explicit work list of (device, level) instead of recursion, bounded by the
    // nesting and device limits.
    std::vector<std::pair<NmcDeviceDescription*, unsigned int> > pending(1, std::make_pair(device, 1u));
    // pending holds raw pointers, and child goes out of scope after each turn, so these references
    // keep the queued devices alive until the walk ends. The device passed in is not held: the
    // caller has to keep it alive.
    std::vector<boost::shared_ptr<NmcDeviceDescription> > held;
    unsigned int visited = 0;
    while (!pending.empty()) {
        // Copied before pop_back, which destroys the element. Taking from the back visits the last
        // embedded device first; the order does not change the result, since one failure fails
        // all.
        const std::pair<NmcDeviceDescription*, unsigned int> current = pending.back();
        pending.pop_back();
        // The starting device is level 1 and its embedded devices level 2, so a device at exactly
        // the depth limit passes and its child fails. A device reached twice counts twice, so
        // links that formed a loop would end here too.
        if (current.second > kNmcMaxDeviceNestingDepth || ++visited > kNmcMaxDescriptionDevices)
            return 0;
        if (!ValidateDeviceElements(current.first))
            return 0;
        NmcDeviceDescriptionImpl* impl = NmcDeviceDescriptionImpl::Of(*current.first);
        for (unsigned int i = 0; i < impl->GetNumberOfEmbeddedDevices(); ++i) {
            boost::shared_ptr<NmcDeviceDescription> child;
            impl->GetEmbeddedDevice(i, child);
            if (!child)
                return 0;
            held.push_back(child);
            pending.push_back(std::make_pair(child.get(), current.second + 1));
        }
    }
    return 1;
}

// Settles how often each element occurs before reading any value, then checks the icons, the
// services, the services a standard type requires and the vendor block. The caller passes a device
// that is not null.
int NmcDescriptionLoader::ValidateDeviceElements(NmcDeviceDescription* device)
{
    const NmcDeviceElement& element = *NmcDeviceDescriptionImpl::Of(*device)->GetDeviceElement();
    if (!NmcIsOnce(element.deviceType.GetCount()) || !NmcIsOnce(element.friendlyName.GetCount()) ||
        !NmcIsOnce(element.manufacturer.GetCount()) || !NmcIsAtMostOnce(element.manufacturerURL.GetCount()) ||
        !NmcIsAtMostOnce(element.modelDescription.GetCount()) || !NmcIsOnce(element.modelName.GetCount()) ||
        !NmcIsAtMostOnce(element.modelNumber.GetCount()) || !NmcIsAtMostOnce(element.modelURL.GetCount()) ||
        !NmcIsAtMostOnce(element.serialNumber.GetCount()) || !NmcIsOnce(element.UDN.GetCount()) ||
        !NmcIsAtMostOnce(element.UPC.GetCount()) || !NmcIsAtMostOnce(element.iconList.GetCount()) ||
        !NmcIsAtMostOnce(element.serviceList.GetCount()) || !NmcIsAtMostOnce(element.presentationURL.GetCount()) ||
        !NmcIsAtMostOnce(element.X_DeviceInfo.GetCount()))
        return 0;
    // An absent iconList is fine, but one that is present has to be complete.
    if (element.iconList.GetCount() == 1 && !ValidateIconList(*element.iconList.GetLast()))
        return 0;

    std::vector<NmcString> serviceTypes;
    if (element.serviceList.GetCount() == 1) {
        const NmcServiceList& services = *element.serviceList.GetLast();
        for (unsigned int i = 0; i < services.GetCount(); ++i) {
            if (!services.At(i) || !ValidateService(*services.At(i)))
                return 0;
            // ValidateService has just shown that there is exactly one serviceType, so GetLast has
            // an element to return.
            serviceTypes.push_back(
                NmcServicePropertyImpl::Of(*services.At(i))->GetServiceElement()->serviceType.GetLast()->value);
        }
    }
    // The standard device types need their services, exactly once each: two
    // services of one required type fail as surely as none.
    if (!serviceTypes.empty()) {
        // A device that lists no services skips these rules, whatever its type.
        const NmcString& deviceType = element.deviceType.GetLast()->value;
        const unsigned int count = static_cast<unsigned int>(serviceTypes.size());
        // Types are compared by prefix, so the text after it does not matter. A renderer with one
        // rendering control and two connection manager services counts 1 and 2 and fails; further
        // services of other types do no harm.
        if (NmcStartsWith(deviceType.c_str(), kNmcMediaRendererTypePrefix) &&
            (CountServiceTypes(kNmcRenderingControlTypePrefix, serviceTypes.data(), count) != 1 ||
             CountServiceTypes(kNmcConnectionManagerTypePrefix, serviceTypes.data(), count) != 1))
            return 0;
        if (NmcStartsWith(deviceType.c_str(), kNmcMediaServerTypePrefix) &&
            (CountServiceTypes(kNmcContentDirectoryTypePrefix, serviceTypes.data(), count) != 1 ||
             CountServiceTypes(kNmcConnectionManagerTypePrefix, serviceTypes.data(), count) != 1))
            return 0;
    }
    // The vendor block is optional, but once present it has to pass in full.
    return element.X_DeviceInfo.GetCount() == 0 || ValidateDeviceInfo(device);
}

int NmcDescriptionLoader::ValidateDeviceInfo(NmcDeviceDescription* device)
{
    if (device == nullptr)
        return 0;
    const NmcDeviceElement& element = *NmcDeviceDescriptionImpl::Of(*device)->GetDeviceElement();
    // Repeats the count for callers that come here directly: a device without the block gives 0
    // here, while ValidateDeviceElements accepts it.
    if (!NmcIsOnce(element.X_DeviceInfo.GetCount()) || !element.X_DeviceInfo.GetLast())
        return 0;
    const NmcDeviceInfoElement& info = *element.X_DeviceInfo.GetLast();
    if (!NmcIsOnce(info.X_AVVersion.GetCount()) || !NmcIsOnce(info.X_MediaTypeCode.GetCount()) ||
        !NmcIsOnce(info.X_ModelName.GetCount()) || !NmcIsOnce(info.X_ModelVersion.GetCount()) ||
        !NmcIsOnce(info.X_DeviceDetailCapabilities.GetCount()) || !NmcIsOnce(info.X_PhysicalUnitID.GetCount()))
        return 0;
    // The ID may be read only now, after its count has been found to be one.
    if (!IsPhysicalUnitID(*info.X_PhysicalUnitID.GetLast()))
        return 0;
    if (!NmcIsOnce(info.X_PhysicalUnitFriendlyName.GetCount()) || !NmcIsOnce(info.X_PhysicalUnitIconList.GetCount()))
        return 0;
    return ValidateIconList(*info.X_PhysicalUnitIconList.GetLast());
}

unsigned int NmcDescriptionLoader::CountServiceTypes(const wchar_t* prefix, const NmcString* types, unsigned int count)
{
    // Null arguments count as no match. Otherwise types has to point to at least count strings.
    if (prefix == nullptr || types == nullptr)
        return 0;
    unsigned int matching = 0;
    for (unsigned int i = 0; i < count; ++i)
        matching += NmcStartsWith(types[i].c_str(), prefix) ? 1 : 0;
    return matching;
}

void NmcDescriptionLoader::Classify(const boost::shared_ptr<NmcRootDevice>& root, int* own)
{
    // With no place for the answer nothing is recorded on the root device either, not even the
    // protocol version.
    if (own == nullptr)
        return;
    *own = 0;
    NmcDeviceDescription rootDescription;
    if (!root || root->GetRootDeviceDescription(&rootDescription) != NmcOpStatus::eSUCCESS)
        return;
    NmcRootDeviceImpl* impl = NmcRootDeviceImpl::Of(*root);
    bool avVersion2 = false;
    IsAVVersion2(&rootDescription, &avVersion2);
    // The two versions are recognised differently. Version 2 is recorded for any device that
    // announces it, and the model name then decides whether it is an own device. The version 1
    // test runs only when version 2 was not found, and passing it is enough to make the device an
    // own one.
    if (avVersion2) {
        impl->SetCorvoProtocolVersion(2);
        NmcString modelName;
        *own = rootDescription.GetBrixModelName(&modelName) == NmcOpStatus::eSUCCESS &&
               modelName.compare(kOwnModelName) == 0;
    } else {
        bool version1 = false;
        CheckModelDescription(&rootDescription, &version1);
        if (version1) {
            impl->SetCorvoProtocolVersion(1);
            *own = 1;
        }
    }
    if (*own)
        impl->SetPELAStatus();
}

void NmcDescriptionLoader::IsAVVersion2(NmcDeviceDescription* device, bool* result)
{
    if (result == nullptr)
        return;
    *result = false;
    NmcString versions;
    if (device == nullptr || device->GetBrixAVVersion(&versions) != NmcOpStatus::eSUCCESS)
        return;
    SU_CSV fields;
    // The limit travels to the parser inside the structure, so it has to be set before the call.
    fields.max = kNmcMaxAVVersionFields;
    m_gStringUtil.GetCommaSeparatedValue(versions.c_str(), &fields);
    for (unsigned int i = 0; i < fields.count; ++i) {
        // The leading number of the field, in the C locale; no number reads as 0.
        const double version = NmcWcstod(fields.value[i].c_str(), nullptr);
        // With "1.0,2.5" the first field fails and the second gives true. "3.0" is outside the
        // range, and a field without a number reads as 0 and is passed over.
        if (version >= 2.0 && version < 3.0) {
            *result = true;
            return;
        }
    }
}

void NmcDescriptionLoader::CheckModelDescription(NmcDeviceDescription* device, bool* result)
{
    if (result == nullptr)
        return;
    *result = false;
    NmcString description;
    if (device == nullptr || device->GetModelDescription(&description) != NmcOpStatus::eSUCCESS)
        return;
    const std::wstring text = description.c_str();
    const size_t prefixLength = std::wcslen(kModelDescriptionPrefix);
    // A text shorter than the prefix compares unequal, so the searches below start inside the text
    // or at its end.
    if (text.compare(0, prefixLength, kModelDescriptionPrefix) != 0)
        return;
    const size_t secondColon = text.find(L':', prefixLength);
    const size_t dot = text.find(L'.', prefixLength);
    // In "av:1.0:x" the dot is at 4 and the colon at 6, so the one character from index 3 is read
    // as 1 and the result is true. "av:2.0:x" reads 2 and gives false. "av:1:0.5" has its dot
    // after the colon and is turned down here.
    if (secondColon == std::wstring::npos || dot == std::wstring::npos || dot > secondColon)
        return;
    *result = NmcWtol(text.substr(prefixLength, dot - prefixLength).c_str()) == 1;
}

void NmcDescriptionLoader::RewriteUDN(std::wstring& udn)
{
    // For "uuid:1234-1010-8000-ABCD" the marker starts at 9 and is 11 characters long, so
    // everything from index 20 is cut and the result is "uuid:1234-1010-8000-5E0C3A000000". A
    // second pass over that result changes nothing.
    const size_t marker = udn.find(kRewrittenUDNMarker);
    if (marker == std::wstring::npos)
        return;
    udn.erase(marker + std::wcslen(kRewrittenUDNMarker));
    udn += kRewrittenUDNTail;
}
