/*
 * Gives callers read access to one parsed UPnP device description by handing every getter to the
 * implementation object behind m_pImpl. Arguments pass through unchecked and the returned status
 * is the implementation's own, so null pointers, bad indexes and absent elements are dealt with
 * there. The data arrives separately: NmcDeviceDescriptionBuilder creates a description at a
 * device's start tag, fills its records as child elements end, and links it to its root device and
 * parent at the end tag. Getters called before that see only what has been filled so far.
 */
#include "NmcDeviceDescription.h"

#include "discovery/NmcDeviceDescriptionImpl.h"

// The builder default-constructs a description and reaches its implementation object straight away
// to store fields, so a new object must be usable without further set-up.
NmcDeviceDescription::NmcDeviceDescription() = default;
// Copying is memberwise, so what a copy shares with its source is decided by the copy behaviour of
// m_pImpl's type.
NmcDeviceDescription::NmcDeviceDescription(const NmcDeviceDescription& other) = default;
NmcDeviceDescription& NmcDeviceDescription::operator=(const NmcDeviceDescription& other) = default;
NmcDeviceDescription::~NmcDeviceDescription() = default;

NmcOpStatus::nmcStatus NmcDeviceDescription::GetFriendlyName(NmcString* name) const
{
    return m_pImpl->GetFriendlyName(name);
}

// The builder splits the type at its last two colons: "urn:schemas-upnp-org:device:MediaServer:1"
// gives simpleValue "MediaServer" and version "1". Without any colon both parts are empty and only
// value holds the text.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetDeviceType(nmcDeviceType* type) const
{
    return m_pImpl->GetDeviceType(type);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetManufacturer(NmcString* manufacturer) const
{
    return m_pImpl->GetManufacturer(manufacturer);
}

// The builder keeps a URL field even when NmcURL refuses the text, so a stored field does not
// prove that the URL is well formed.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetManufacturerURL(NmcURL* url) const
{
    return m_pImpl->GetManufacturerURL(url);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetModelDescription(NmcString* description) const
{
    return m_pImpl->GetModelDescription(description);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetModelName(NmcString* name) const
{
    return m_pImpl->GetModelName(name);
}

// The builder stores this as text, not as a number, so "0012" keeps its leading zeros.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetModelNumber(NmcString* number) const
{
    return m_pImpl->GetModelNumber(number);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetModelURL(NmcURL* url) const
{
    return m_pImpl->GetModelURL(url);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetSerialNumber(NmcString* serialNumber) const
{
    return m_pImpl->GetSerialNumber(serialNumber);
}

// Stored as written, including a leading "uuid:", which matters when comparing it with an
// identifier from elsewhere.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetUDN(NmcString* udn) const
{
    return m_pImpl->GetUDN(udn);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetUPC(NmcString* upc) const
{
    return m_pImpl->GetUPC(upc);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetPresentationURL(NmcURL* url) const
{
    return m_pImpl->GetPresentationURL(url);
}

// The builder cuts at the first dash and the next dot: "DMS-1.50" gives devClass "DMS",
// majorVersion 1 and minorVersion 50. With no dot, as in "DMS-1", both versions stay -1; with no
// dash, devClass is empty too.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetDLNADOC(nmcDLNADOC* dlnadoc) const
{
    return m_pImpl->GetDLNADOC(dlnadoc);
}

// The builder reads the X_DeviceInfo block for the root device only, and only from elements
// prefixed "av:", so an embedded device gets no such record from it.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixAVVersion(NmcString* version) const
{
    return m_pImpl->GetBrixAVVersion(version);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixMediaTypeCode(NmcString* code) const
{
    return m_pImpl->GetBrixMediaTypeCode(code);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixModelName(NmcString* name) const
{
    return m_pImpl->GetBrixModelName(name);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixModelVersion(NmcString* version) const
{
    return m_pImpl->GetBrixModelVersion(version);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixPhysicalUnitFriendlyName(NmcString* name) const
{
    return m_pImpl->GetBrixPhysicalUnitFriendlyName(name);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixPhysicalUnitID(NmcString* id) const
{
    return m_pImpl->GetBrixPhysicalUnitID(id);
}

// The function codes are parsed from hexadecimal text into integers, unlike the media type code,
// which stays a string.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixVideoFunctionCode(unsigned int* code) const
{
    return m_pImpl->GetBrixVideoFunctionCode(code);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixPhotoFunctionCode(unsigned int* code) const
{
    return m_pImpl->GetBrixPhotoFunctionCode(code);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixMusicFunctionCode(unsigned int* code) const
{
    return m_pImpl->GetBrixMusicFunctionCode(code);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetNumberOfIcon(unsigned int* count) const
{
    return m_pImpl->GetNumberOfIcon(count);
}

// The builder appends icons as their end tags arrive, so the list follows document order. Width,
// height and depth are narrowed to signed 16 bits: 40000 is stored as -25536.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetIcon(unsigned int index, NmcIconElement* icon) const
{
    return m_pImpl->GetIcon(index, icon);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetNumberOfBrixPhysicalUnitIcon(unsigned int* count) const
{
    return m_pImpl->GetNumberOfBrixPhysicalUnitIcon(count);
}

// These icons use the same record type as iconList but are attached to X_DeviceInfo as a separate
// list, so an index or count from one list says nothing about the other.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetBrixPhysicalUnitIcon(unsigned int index, NmcIconElement* icon) const
{
    return m_pImpl->GetBrixPhysicalUnitIcon(index, icon);
}

// The builder refuses a description when a device exceeds its service limit, rather than cutting
// the list short.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetNumberOfService(unsigned int* count) const
{
    return m_pImpl->GetNumberOfService(count);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetServiceType(unsigned int index, nmcServiceType* type) const
{
    return m_pImpl->GetServiceType(index, type);
}

// The builder keeps the whole id in value and the part after the last colon in simpleValue:
// "urn:upnp-org:serviceId:AVTransport" gives "AVTransport".
NmcOpStatus::nmcStatus NmcDeviceDescription::GetServiceId(unsigned int index, nmcServiceId* id) const
{
    return m_pImpl->GetServiceId(index, id);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetSCPDURL(unsigned int index, NmcURL* url) const
{
    return m_pImpl->GetSCPDURL(index, url);
}

// The builder stores the control URL as written and does not join it to URLBase itself.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetControlURL(unsigned int index, NmcURL* url) const
{
    return m_pImpl->GetControlURL(index, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetEventsubURL(unsigned int index, NmcURL* url) const
{
    return m_pImpl->GetEventsubURL(index, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetServicePropertyByIndex(unsigned int index,
                                                                       NmcServiceProperty* property) const
{
    return m_pImpl->GetServicePropertyByIndex(index, property);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetServiceTypeByServiceId(const wchar_t* serviceId,
                                                                       nmcServiceType* type) const
{
    return m_pImpl->GetServiceTypeByServiceId(serviceId, type);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetControlURLByServiceId(const wchar_t* serviceId, NmcURL* url) const
{
    return m_pImpl->GetControlURLByServiceId(serviceId, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetEventSubURLByServiceId(const wchar_t* serviceId, NmcURL* url) const
{
    return m_pImpl->GetEventSubURLByServiceId(serviceId, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetServicePropertyByServiceId(const wchar_t* serviceId,
                                                                           NmcServiceProperty* property) const
{
    return m_pImpl->GetServicePropertyByServiceId(serviceId, property);
}

// The builder makes the parent link at the child's end tag, and only for devices inside a
// deviceList; the root device never gets one.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetParentDeviceID(NmcString* udn) const
{
    return m_pImpl->GetParentDeviceID(udn);
}

// The builder adds an embedded device to its immediate parent only. If the root holds A and A
// holds B, the root is given A and A is given B.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetNumberOfEmbeddedDeviceDescription(unsigned int* count) const
{
    return m_pImpl->GetNumberOfEmbeddedDeviceDescription(count);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetEmbeddedDeviceIDByIndex(unsigned int index, NmcString* udn) const
{
    return m_pImpl->GetEmbeddedDeviceIDByIndex(index, udn);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetEmbeddedDeviceDescription(unsigned int index,
                                                                          NmcDeviceDescription* device) const
{
    return m_pImpl->GetEmbeddedDeviceDescription(index, device);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetEmbeddedDeviceDescriptionByID(const wchar_t* udn,
                                                                              NmcDeviceDescription* device) const
{
    return m_pImpl->GetEmbeddedDeviceDescriptionByID(udn, device);
}

// No row in the builder's element table supplies a location type, so it is not read from an
// element of its own.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetLocationType(NmcDeviceLocationType* type) const
{
    return m_pImpl->GetLocationType(type);
}

// Takes a reference where the other getters take a pointer for their output.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetGENAServerIPAddress(NmcString& address) const
{
    return m_pImpl->GetGENAServerIPAddress(address);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetAVServerInfo(NmcString* info) const
{
    return m_pImpl->GetAVServerInfo(info);
}

// Selecting by type prefix spares the caller from knowing the service's index or exact id.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetContentDirectoryServiceID(nmcServiceId* id) const
{
    return m_pImpl->GetServiceIdByTypePrefix(kNmcContentDirectoryTypePrefix, id);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetConnectionManagerServiceID(nmcServiceId* id) const
{
    return m_pImpl->GetServiceIdByTypePrefix(kNmcConnectionManagerTypePrefix, id);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetAVTransportServiceID(nmcServiceId* id) const
{
    return m_pImpl->GetServiceIdByTypePrefix(kNmcAVTransportTypePrefix, id);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetRenderingControlServiceID(nmcServiceId* id) const
{
    return m_pImpl->GetServiceIdByTypePrefix(kNmcRenderingControlTypePrefix, id);
}

// Uses the same prefix constant as GetContentDirectoryServiceID; keep such pairs in step, or the
// id and the property could describe different services.
NmcOpStatus::nmcStatus NmcDeviceDescription::GetContentDirectoryProperty(NmcServiceProperty* property) const
{
    return m_pImpl->GetServicePropertyByTypePrefix(kNmcContentDirectoryTypePrefix, property);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetConnectionManagerProperty(NmcServiceProperty* property) const
{
    return m_pImpl->GetServicePropertyByTypePrefix(kNmcConnectionManagerTypePrefix, property);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetAVTransportProperty(NmcServiceProperty* property) const
{
    return m_pImpl->GetServicePropertyByTypePrefix(kNmcAVTransportTypePrefix, property);
}

NmcOpStatus::nmcStatus NmcDeviceDescription::GetRenderingControlProperty(NmcServiceProperty* property) const
{
    return m_pImpl->GetServicePropertyByTypePrefix(kNmcRenderingControlTypePrefix, property);
}
