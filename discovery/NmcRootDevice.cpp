/*
 * Forwards each public query on a root device to its NmcRootDeviceImpl, which checks the arguments
 * and chooses the status. The media server and media renderer queries share the same two type
 * methods and differ only in the prefix they pass.
 */
#include "NmcRootDevice.h"

#include "discovery/NmcDeviceDescriptionImpl.h"
#include "discovery/NmcRootDeviceImpl.h"

// Defaulted here, where the included header makes NmcRootDeviceImpl a complete type.
NmcRootDevice::NmcRootDevice() = default;
NmcRootDevice::NmcRootDevice(const NmcRootDevice& other) = default;
NmcRootDevice& NmcRootDevice::operator=(const NmcRootDevice& other) = default;
NmcRootDevice::~NmcRootDevice() = default;

NmcOpStatus::nmcStatus NmcRootDevice::GetSpecVersion(unsigned int* major, unsigned int* minor) const
{
    return m_pImpl->GetSpecVersion(major, minor);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetNumberOfDeviceDescriptions(unsigned int* count) const
{
    return m_pImpl->GetNumberOfDeviceDescriptions(count);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) const
{
    return m_pImpl->GetDeviceDescriptionByID(udn, device);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetDeviceDescriptionByIndex(unsigned int index,
                                                                  NmcDeviceDescription* device) const
{
    return m_pImpl->GetDeviceDescriptionByIndex(index, device);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetRootDeviceDescription(NmcDeviceDescription* device) const
{
    // The root device is the last one added and each is inserted at the front, so it sits at index
    // 0; an empty list gives eERR_INVALID_INDEX.
    return m_pImpl->GetDeviceDescriptionByIndex(0, device);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetDeviceDescriptionIncludingSpecifiedDeviceType(
    unsigned int* number, const wchar_t* deviceType, NmcDeviceDescription* device) const
{
    // Call first with a null device to get the number of matches, then with number from 0 to that
    // count minus 1 to copy each one.
    return m_pImpl->GetDeviceDescriptionIncludingSpecifiedDeviceType(number, deviceType, device);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetLocation(NmcURL* location) const
{
    return m_pImpl->GetLocation(location);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetIPAddress(in_addr* address) const
{
    return m_pImpl->GetIPAddress(address);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetHardwareAddress(unsigned char* buffer, unsigned long* length) const
{
    // length is the size of the buffer on entry and the number of bytes written on success.
    return m_pImpl->GetHardwareAddress(buffer, length);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetLocationType(NmcDeviceLocationType* type) const
{
    return m_pImpl->GetLocationType(type);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetNumberOfMediaServer(unsigned int* count) const
{
    return m_pImpl->GetNumberOfDevicesOfType(kNmcMediaServerTypePrefix, count);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetMediaServerByIndex(unsigned int index, NmcDeviceDescription* device) const
{
    // The index counts media servers only: with servers at list positions 0 and 2, index 1 gives
    // the device at position 2. Past the last one the status is eERR_DEVICE_NOT_FOUND, not
    // eERR_INVALID_INDEX.
    return m_pImpl->CopyDeviceOfType(kNmcMediaServerTypePrefix, index, device);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetNumberOfMediaRenderer(unsigned int* count) const
{
    return m_pImpl->GetNumberOfDevicesOfType(kNmcMediaRendererTypePrefix, count);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetMediaRendererByIndex(unsigned int index, NmcDeviceDescription* device) const
{
    return m_pImpl->CopyDeviceOfType(kNmcMediaRendererTypePrefix, index, device);
}

NmcOpStatus::nmcStatus NmcRootDevice::IsPELA() const
{
    // The status itself is the answer: eSUCCESS means yes.
    return m_pImpl->IsPELA();
}

NmcOpStatus::nmcStatus NmcRootDevice::GetCorvoProtocolVersion(unsigned int* version) const
{
    return m_pImpl->GetCorvoProtocolVersion(version);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetAVServerInfo(NmcString* info) const
{
    return m_pImpl->GetAVServerInfo(info);
}

NmcOpStatus::nmcStatus NmcRootDevice::GetSSDPResponseTime(double* milliseconds) const
{
    return m_pImpl->GetSSDPResponseTime(milliseconds);
}
