#ifndef NMC_DEVICE_DESCRIPTION_H
#define NMC_DEVICE_DESCRIPTION_H

#include <cstdint>
#include <string>

#include "NmcDeepPtr.h"
#include "NmcDeviceLocationType.h"
#include "NmcDeviceTypes.h"
#include "NmcElementHolder.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcServiceProperty.h"
#include "NmcString.h"
#include "NmcURL.h"

class NmcDeviceDescriptionImpl;

// One icon of a device's iconList, or one X_PhysicalUnitIcon of the vendor block.
// Each holder counts how often its element occurred (0: absent) and keeps the last
// value; the sizes are signed 16-bit numbers as the description wrote them (70000
// reads as 4464). Copies share the values.
class NMC_EXPORT NmcIconElement {
public:
    NmcElementField<std::wstring> mimeType;
    NmcElementField<int16_t> width;
    NmcElementField<int16_t> height;
    NmcElementField<int16_t> depth;
    NmcElementField<NmcURL> url;
};

// The X_DLNADOC value of a device, such as DMS-1.50: the device class before the
// first '-', and the numbers between it and the first '.' after it and after that
// '.'; -1 where the text has none.
struct NMC_EXPORT nmcDLNADOC {
    nmcDLNADOC() : majorVersion(-1), minorVersion(-1) {}

    NmcString value;
    NmcString devClass;
    int32_t majorVersion;
    int32_t minorVersion;
};

// The read-only view of one device of a UPnP device description: the root device or
// an embedded device at any depth. Copies share the parsed record, which does not
// change once the root device is published (only a stored service completes its
// own SCPD model when it is first copied out). Getters copy values out and leave the
// out argument untouched when they fail; a null out argument gives
// eERR_POINTER_IS_NULL. An element that occurred more than once reads as its last
// occurrence.
class NMC_EXPORT NmcDeviceDescription {
public:
    NmcDeviceDescription();
    NmcDeviceDescription(const NmcDeviceDescription& other);
    NmcDeviceDescription& operator=(const NmcDeviceDescription& other);
    virtual ~NmcDeviceDescription();

    // eERR_ELEMENT_DOES_NOT_EXIST when the device has no such element.
    NmcOpStatus::nmcStatus GetFriendlyName(NmcString* name) const;
    NmcOpStatus::nmcStatus GetDeviceType(nmcDeviceType* type) const;
    NmcOpStatus::nmcStatus GetManufacturer(NmcString* manufacturer) const;
    NmcOpStatus::nmcStatus GetManufacturerURL(NmcURL* url) const;
    NmcOpStatus::nmcStatus GetModelDescription(NmcString* description) const;
    NmcOpStatus::nmcStatus GetModelName(NmcString* name) const;
    NmcOpStatus::nmcStatus GetModelNumber(NmcString* number) const;
    NmcOpStatus::nmcStatus GetModelURL(NmcURL* url) const;
    NmcOpStatus::nmcStatus GetSerialNumber(NmcString* serialNumber) const;
    NmcOpStatus::nmcStatus GetUDN(NmcString* udn) const;
    NmcOpStatus::nmcStatus GetUPC(NmcString* upc) const;
    NmcOpStatus::nmcStatus GetPresentationURL(NmcURL* url) const;
    NmcOpStatus::nmcStatus GetDLNADOC(nmcDLNADOC* dlnadoc) const;

    // The vendor X_DeviceInfo block, which only a root device carries.
    NmcOpStatus::nmcStatus GetBrixAVVersion(NmcString* version) const;
    NmcOpStatus::nmcStatus GetBrixMediaTypeCode(NmcString* code) const;
    NmcOpStatus::nmcStatus GetBrixModelName(NmcString* name) const;
    NmcOpStatus::nmcStatus GetBrixModelVersion(NmcString* version) const;
    NmcOpStatus::nmcStatus GetBrixPhysicalUnitFriendlyName(NmcString* name) const;
    NmcOpStatus::nmcStatus GetBrixPhysicalUnitID(NmcString* id) const;
    NmcOpStatus::nmcStatus GetBrixVideoFunctionCode(unsigned int* code) const;
    NmcOpStatus::nmcStatus GetBrixPhotoFunctionCode(unsigned int* code) const;
    NmcOpStatus::nmcStatus GetBrixMusicFunctionCode(unsigned int* code) const;

    // 0 when the device has no iconList.
    NmcOpStatus::nmcStatus GetNumberOfIcon(unsigned int* count) const;
    // eERR_INVALID_INDEX past the end.
    NmcOpStatus::nmcStatus GetIcon(unsigned int index, NmcIconElement* icon) const;
    // eERR_ELEMENT_DOES_NOT_EXIST without X_DeviceInfo, without the list or for an
    // empty list.
    NmcOpStatus::nmcStatus GetNumberOfBrixPhysicalUnitIcon(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetBrixPhysicalUnitIcon(unsigned int index, NmcIconElement* icon) const;

    // 0 when the device has no serviceList.
    NmcOpStatus::nmcStatus GetNumberOfService(unsigned int* count) const;
    // eERR_INVALID_INDEX past the end, eERR_ELEMENT_DOES_NOT_EXIST when the service
    // lacks the element.
    NmcOpStatus::nmcStatus GetServiceType(unsigned int index, nmcServiceType* type) const;
    NmcOpStatus::nmcStatus GetServiceId(unsigned int index, nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetSCPDURL(unsigned int index, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetControlURL(unsigned int index, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetEventsubURL(unsigned int index, NmcURL* url) const;
    // This getter and every other one that gives an NmcServiceProperty copy a stored
    // service: the first copy taken from it fetches its SCPD on the calling thread
    // and may block for that exchange (see NmcServiceProperty).
    NmcOpStatus::nmcStatus GetServicePropertyByIndex(unsigned int index, NmcServiceProperty* property) const;

    // The first service whose serviceId equals the text exactly;
    // eERR_SERVICE_ID_NOT_FOUND when none does.
    NmcOpStatus::nmcStatus GetServiceTypeByServiceId(const wchar_t* serviceId, nmcServiceType* type) const;
    NmcOpStatus::nmcStatus GetControlURLByServiceId(const wchar_t* serviceId, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetEventSubURLByServiceId(const wchar_t* serviceId, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetServicePropertyByServiceId(const wchar_t* serviceId, NmcServiceProperty* property) const;

    // The first service of that standard type, any version; eERR_SERVICE_NOT_FOUND
    // when the device has none.
    NmcOpStatus::nmcStatus GetContentDirectoryServiceID(nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetConnectionManagerServiceID(nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetAVTransportServiceID(nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetRenderingControlServiceID(nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetContentDirectoryProperty(NmcServiceProperty* property) const;
    NmcOpStatus::nmcStatus GetConnectionManagerProperty(NmcServiceProperty* property) const;
    NmcOpStatus::nmcStatus GetAVTransportProperty(NmcServiceProperty* property) const;
    NmcOpStatus::nmcStatus GetRenderingControlProperty(NmcServiceProperty* property) const;

    // The UDN of the enclosing device; empty for the root device.
    NmcOpStatus::nmcStatus GetParentDeviceID(NmcString* udn) const;
    // Direct children only.
    NmcOpStatus::nmcStatus GetNumberOfEmbeddedDeviceDescription(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetEmbeddedDeviceIDByIndex(unsigned int index, NmcString* udn) const;
    // Looked up in the root device by the child's UDN: eERR_POINTER_IS_NULL once the
    // root device is gone, eERR_DEVICE_NOT_FOUND for a child without UDN.
    NmcOpStatus::nmcStatus GetEmbeddedDeviceDescription(unsigned int index, NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus GetEmbeddedDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) const;

    NmcOpStatus::nmcStatus GetLocationType(NmcDeviceLocationType* type) const;
    // The local IPv4 address, dotted, of the connection that fetched the
    // description; event callbacks are addressed to it.
    NmcOpStatus::nmcStatus GetGENAServerIPAddress(NmcString& address) const;
    // The "X-AV-Server-Info" header of the description's response; empty without one.
    NmcOpStatus::nmcStatus GetAVServerInfo(NmcString* info) const;

private:
    friend class NmcDeviceDescriptionImpl;

    NmcDeepPtr<NmcDeviceDescriptionImpl> m_pImpl;
};

#endif
