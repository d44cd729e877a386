/*
 * Keeps the devices of one description as a flat list, with the facts learned about where and how
 * the root device was found. Once the list is filled, LinkDevices records the tree as parent and
 * child UDNs, and ResolveURLs rewrites the URLs inside the shared elements. Setters that pass a
 * value on reach only the devices already in the list, so they belong after the last
 * AddDeviceDescription. The status getters test their output pointers first and leave the outputs
 * unwritten when they refuse.
 */
#include "discovery/NmcRootDeviceImpl.h"

#include <arpa/inet.h>
#include <boost/make_shared.hpp>
#include <cstring>
#include <utility>

#include "discovery/NmcDeviceDescriptionImpl.h"
#include "discovery/NmcServicePropertyImpl.h"
#include "platform/NmcNeighbourTable.h"

namespace {

// An Ethernet address: the request size of the address look-up.
const unsigned int kHardwareAddressRequestSize = 6;

// Makes one URL of the model absolute against base, in place, and checks that it
// names the host that served the description: 1 when it passed (or is absent), 0
// when not. The holder keeps the count of the document's occurrences for the
// validator.
int ResolveURL(const NmcElementField<NmcURL>& field, const NmcURL& location, const NmcURL& base)
{
    if (!field.GetLast())
        return 1;
    // The field is const but the URL it refers to is not, so the change lands in the model itself.
    NmcURL& url = *field.GetLast();
    // This comes before the comparison because a relative URL such as "/icon.png" has no host of
    // its own to compare.
    url.AddURLBaseToThis(&base);
    // A description whose URLs point at another host than the one that served it
    // is refused: control, events and SCPD fetches must go to the device itself.
    return url.CompareIPAddress(location);
}

int ResolveIconURLs(const NmcIconList* icons, const NmcURL& location, const NmcURL& base)
{
    // A missing list counts as zero icons and so passes.
    const unsigned int count = icons != nullptr ? icons->GetCount() : 0;
    for (unsigned int i = 0; i < count; ++i) {
        if (icons->At(i) && !ResolveURL(icons->At(i)->url, location, base))
            return 0;
    }
    return 1;
}

}  // namespace

// A new root device counts as local and not PELA, and its protocol version 0 makes
// GetCorvoProtocolVersion answer eERR_NOT_CORVO.
NmcRootDeviceImpl::NmcRootDeviceImpl()
    : m_rootElement(new NmcRootElement()),
      m_devices(new NmcDeviceDescriptionList()),
      m_locationType(eLOCATION_LOCAL),
      m_pelaStatus(NmcOpStatus::eERR_NOT_PELA_CORVO),
      m_corvoProtocolVersion(0),
      m_ssdpResponseTime(0.0)
{
}

NmcRootDeviceImpl::~NmcRootDeviceImpl() {}

NmcRootDeviceImpl* NmcRootDeviceImpl::Of(const NmcRootDevice& root)
{
    // The pointer is only lent; the root device keeps its hold on the implementation.
    return root.m_pImpl.get();
}


void NmcRootDeviceImpl::AddDeviceDescription(const boost::shared_ptr<NmcDeviceDescription>& device)
{
    // If embedded devices A and B close before the root R, the list grows from A to B A to R B A.
    // Each insert shifts the others, so an index is settled only after the last device is in.
    m_devices->insert(m_devices->begin(), device);
}

unsigned int NmcRootDeviceImpl::GetNumberOfDevices() const
{
    return static_cast<unsigned int>(m_devices->size());
}

int NmcRootDeviceImpl::GetDevicePointer(unsigned int index, boost::shared_ptr<NmcDeviceDescription>& device) const
{
    if (index >= m_devices->size())
        return 0;
    // The caller shares the listed device itself here, while GetDeviceDescriptionByIndex assigns
    // it to an object of the caller's.
    device = (*m_devices)[index];
    return 1;
}

int NmcRootDeviceImpl::GetURLBase(NmcURL& base) const
{
    if (!m_rootElement->URLBase.GetLast())
        return 0;
    base = *m_rootElement->URLBase.GetLast();
    return 1;
}

void NmcRootDeviceImpl::LinkDevices()
{
    if (m_devices->empty())
        return;
    // An explicit work list instead of recursion; every description has one parent,
    // so the walk visits each at most once, and the bound only guards that.
    typedef std::pair<boost::shared_ptr<NmcDeviceDescription>, boost::shared_ptr<NmcDeviceDescription> > Link;
    // The root device starts the walk with a null parent, so it is given a null parent ID.
    std::vector<Link> pending(1, Link(m_devices->front(), boost::shared_ptr<NmcDeviceDescription>()));
    for (size_t visits = 0; !pending.empty() && visits < m_devices->size(); ++visits) {
        // A copy, not a reference: pop_back destroys the element, and push_back below may move the
        // storage.
        const Link link = pending.back();
        pending.pop_back();
        NmcDeviceDescriptionImpl* device = NmcDeviceDescriptionImpl::Of(*link.first);
        const boost::shared_ptr<std::wstring> parentUDN =
            link.second ? NmcDeviceDescriptionImpl::Of(*link.second)->GetUDNValue() : boost::shared_ptr<std::wstring>();
        device->SetParentDeviceID(parentUDN ? parentUDN->c_str() : nullptr);
        // The test comes before the decrement, so 3 children give i = 2, 1, 0 and none skips the
        // loop without wrapping below zero. Pushing the last child first makes the first child the
        // next one popped.
        for (unsigned int i = device->GetNumberOfEmbeddedDevices(); i-- > 0;) {
            boost::shared_ptr<NmcDeviceDescription> child;
            if (!device->GetEmbeddedDevice(i, child) || !child)
                continue;
            const boost::shared_ptr<std::wstring> childUDN = NmcDeviceDescriptionImpl::Of(*child)->GetUDNValue();
            // A child without a UDN gets no ID recorded here, but it is still pushed so that its
            // own children are visited; they then receive a null parent ID.
            if (childUDN)
                device->SetEmbeddedDeviceID(i, childUDN->c_str());
            pending.push_back(Link(child, link.first));
        }
    }
}

int NmcRootDeviceImpl::ResolveURLs(const NmcURL& location)
{
    NmcURL base;
    if (!GetURLBase(base) || base.GetValue().size() == 0)
        base = location;
    for (const boost::shared_ptr<NmcDeviceDescription>& device : *m_devices) {
        // The first refusal ends the walk, with the URLs handled before it already rewritten in
        // place and URLBase untouched.
        if (device && !ResolveDeviceURLs(location, base, *device))
            return 0;
    }
    // Only after every device has been resolved is URLBase replaced by a default NmcURL, and only
    // if the document had one.
    if (m_rootElement->URLBase.GetCount() != 0) {
        m_rootElement->URLBase.Clear();
        m_rootElement->URLBase.SetShared(boost::make_shared<NmcURL>());
    }
    return 1;
}

int NmcRootDeviceImpl::ResolveDeviceURLs(const NmcURL& location, const NmcURL& base, const NmcDeviceDescription& device)
{
    const NmcDeviceElement& element = *NmcDeviceDescriptionImpl::Of(device)->GetDeviceElement();
    if (!ResolveIconURLs(element.iconList.GetLast().get(), location, base))
        return 0;
    const NmcServiceList* services = element.serviceList.GetLast().get();
    const unsigned int serviceCount = services != nullptr ? services->GetCount() : 0;
    for (unsigned int i = 0; i < serviceCount; ++i) {
        if (!services->At(i))
            continue;
        const NmcServiceElement& service = *NmcServicePropertyImpl::Of(*services->At(i))->GetServiceElement();
        // The tests run from left to right and stop at the first URL that fails; an absent one
        // passes.
        if (!ResolveURL(service.SCPDURL, location, base) || !ResolveURL(service.controlURL, location, base) ||
            !ResolveURL(service.eventSubURL, location, base))
            return 0;
    }
    if (!ResolveURL(element.presentationURL, location, base))
        return 0;
    const NmcDeviceInfoElement* info = element.X_DeviceInfo.GetLast().get();
    // Without an X_DeviceInfo nothing is left to check and the device passes; one without an icon
    // list passes as well.
    return info == nullptr || ResolveIconURLs(info->X_PhysicalUnitIconList.GetLast().get(), location, base);
}

void NmcRootDeviceImpl::SetLocation(const NmcURL& location)
{
    m_location = location;
}

void NmcRootDeviceImpl::SetLocationType(NmcDeviceLocationType type)
{
    m_locationType = type;
    for (const boost::shared_ptr<NmcDeviceDescription>& device : *m_devices)
        NmcDeviceDescriptionImpl::Of(*device)->SetLocationType(type);
}

void NmcRootDeviceImpl::SetGENAServerIPAddress(const unsigned char address[4])
{
    for (const boost::shared_ptr<NmcDeviceDescription>& device : *m_devices)
        NmcDeviceDescriptionImpl::Of(*device)->SetGENAServerIPAddress(address);
}

void NmcRootDeviceImpl::SetPELAStatus()
{
    // Replaces the eERR_NOT_PELA_CORVO set by the constructor; no method of this class sets it
    // back.
    m_pelaStatus = NmcOpStatus::eSUCCESS;
}

void NmcRootDeviceImpl::SetCorvoProtocolVersion(uint32_t version)
{
    m_corvoProtocolVersion = version;
}

void NmcRootDeviceImpl::SetAVServerInfo(const wchar_t* info)
{
    // Null is stored as empty text here, while the devices below are handed the null itself.
    m_avServerInfo = info != nullptr ? info : L"";
    for (const boost::shared_ptr<NmcDeviceDescription>& device : *m_devices)
        NmcDeviceDescriptionImpl::Of(*device)->SetAVServerInfo(info);
}

int NmcRootDeviceImpl::SetSSDPResponseTime(double milliseconds)
{
    m_ssdpResponseTime = milliseconds;
    return 1;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetSpecVersion(unsigned int* major, unsigned int* minor) const
{
    if (major == nullptr || minor == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return NmcGetSpecVersion(m_rootElement->specVersion, major, minor);
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetNumberOfDeviceDescriptions(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = GetNumberOfDevices();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetDeviceDescriptionByID(const wchar_t* udn,
                                                                   NmcDeviceDescription* device) const
{
    if (udn == nullptr || device == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    for (const boost::shared_ptr<NmcDeviceDescription>& candidate : *m_devices) {
        const boost::shared_ptr<std::wstring> candidateUDN = NmcDeviceDescriptionImpl::Of(*candidate)->GetUDNValue();
        // The comparison is exact, including upper and lower case. A device without a UDN does not
        // match, and among equal UDNs the first in list order wins.
        if (candidateUDN && *candidateUDN == udn) {
            *device = *candidate;
            return NmcOpStatus::eSUCCESS;
        }
    }
    return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetDeviceDescriptionByIndex(unsigned int index,
                                                                      NmcDeviceDescription* device) const
{
    if (device == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // This also covers an empty list, where even index 0 is refused.
    if (index >= m_devices->size())
        return NmcOpStatus::eERR_INVALID_INDEX;
    *device = *(*m_devices)[index];
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetDeviceDescriptionIncludingSpecifiedDeviceType(
    unsigned int* number, const wchar_t* deviceType, NmcDeviceDescription* device) const
{
    // Tested first and with a status of its own, so a null number is reported even when deviceType
    // is null too.
    if (number == nullptr)
        return NmcOpStatus::eERR_POINTER_OF_INDEX_IS_NULL;
    if (deviceType == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A null device turns the call into a count: number is then only written, and its value on
    // entry does not matter.
    if (device == nullptr) {
        *number = CountDevicesOfType(deviceType);
        return NmcOpStatus::eSUCCESS;
    }
    // Here number is only read, as an index from 0 among the matching devices.
    return CopyDeviceOfType(deviceType, *number, device);
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetLocation(NmcURL* location) const
{
    if (location == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *location = m_location;
    return NmcOpStatus::eSUCCESS;
}

// The address is taken from the stored location, in network byte order as in_addr holds it.
NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetIPAddress(in_addr* address) const
{
    if (address == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *address = m_location.GetSockAddrIn().sin_addr;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetHardwareAddress(unsigned char* buffer, unsigned long* length) const
{
    if (buffer == nullptr || length == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A hardware address can be looked up only for a host on the local link, so a remote device is
    // refused before any look-up.
    if (m_locationType == eLOCATION_REMOTE)
        return NmcOpStatus::eERR_CANNOT_GET_HARDWARE_ADDRESS;
    const in_addr host = m_location.GetSockAddrIn().sin_addr;
    // s_addr is in network byte order, so the constant is converted before comparing. Only this
    // one loopback address matches, not the rest of the loopback range.
    if (host.s_addr == htonl(INADDR_LOOPBACK))
        return NmcOpStatus::eERR_LOOPBACK_IF;
    unsigned char address[kHardwareAddressRequestSize];
    // Starts as the room in the local buffer; after the look-up it is the length that is checked
    // and copied.
    unsigned int resolved = sizeof(address);
    if (!NmcResolveHardwareAddress(host, address, &resolved))
        return NmcOpStatus::eERR_CANNOT_GET_HARDWARE_ADDRESS;
    // Found in a local buffer first, so a short caller's buffer stays untouched: with 6 bytes
    // found and a length of 4, nothing is copied and length stays 4.
    if (*length < resolved)
        return NmcOpStatus::eERR_NOT_ENOUGH_MEMORY;
    std::memcpy(buffer, address, resolved);
    *length = resolved;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetLocationType(NmcDeviceLocationType* type) const
{
    if (type == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *type = m_locationType;
    return NmcOpStatus::eSUCCESS;
}

unsigned int NmcRootDeviceImpl::CountDevicesOfType(const wchar_t* prefix) const
{
    unsigned int count = 0;
    for (const boost::shared_ptr<NmcDeviceDescription>& device : *m_devices) {
        nmcDeviceType type;
        // The status is tested first, so the type text is read only after a successful
        // GetDeviceType.
        if (device->GetDeviceType(&type) == NmcOpStatus::eSUCCESS && NmcStartsWith(type.value.c_str(), prefix))
            ++count;
    }
    return count;
}

boost::shared_ptr<NmcDeviceDescription> NmcRootDeviceImpl::GetDeviceOfTypeByIndex(const wchar_t* prefix,
                                                                                  unsigned int index) const
{
    unsigned int seen = 0;
    for (const boost::shared_ptr<NmcDeviceDescription>& device : *m_devices) {
        nmcDeviceType type;
        if (device->GetDeviceType(&type) != NmcOpStatus::eSUCCESS || !NmcStartsWith(type.value.c_str(), prefix))
            continue;
        // The value before the increment is compared: for index 1 the first match compares 0 and
        // raises seen to 1, and the second compares 1 and is returned.
        if (seen++ == index)
            return device;
    }
    return boost::shared_ptr<NmcDeviceDescription>();
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetNumberOfDevicesOfType(const wchar_t* prefix, unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = CountDevicesOfType(prefix);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::CopyDeviceOfType(const wchar_t* prefix, unsigned int index,
                                                           NmcDeviceDescription* device) const
{
    if (device == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const boost::shared_ptr<NmcDeviceDescription> found = GetDeviceOfTypeByIndex(prefix, index);
    // Null covers both no device of the type and an index past the last match, so the two give the
    // same status.
    if (!found)
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    *device = *found;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::IsPELA() const
{
    return m_pelaStatus;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetCorvoProtocolVersion(unsigned int* version) const
{
    if (version == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // 0 means that there is no version, whether none was set or SetCorvoProtocolVersion was given
    // 0.
    if (m_corvoProtocolVersion == 0)
        return NmcOpStatus::eERR_NOT_CORVO;
    *version = m_corvoProtocolVersion;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetAVServerInfo(NmcString* info) const
{
    if (info == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *info = m_avServerInfo;
    return NmcOpStatus::eSUCCESS;
}

// Until SetSSDPResponseTime is called this gives 0.0 with eSUCCESS, so the status does not tell
// whether a time was ever set.
NmcOpStatus::nmcStatus NmcRootDeviceImpl::GetSSDPResponseTime(double* milliseconds) const
{
    if (milliseconds == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *milliseconds = m_ssdpResponseTime;
    return NmcOpStatus::eSUCCESS;
}
