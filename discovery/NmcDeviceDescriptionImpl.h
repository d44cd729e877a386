#ifndef NMC_DISCOVERY_DEVICE_DESCRIPTION_IMPL_H
#define NMC_DISCOVERY_DEVICE_DESCRIPTION_IMPL_H

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>
#include <vector>

#include "NmcDeviceDescription.h"
#include "NmcElementHolder.h"

class NmcRootDevice;

// The standard types by which devices and services are recognised: a type matches
// when its URN begins with the prefix, so every version counts (case-sensitive).
extern const wchar_t* const kNmcMediaServerTypePrefix;
extern const wchar_t* const kNmcMediaRendererTypePrefix;
extern const wchar_t* const kNmcContentDirectoryTypePrefix;
extern const wchar_t* const kNmcConnectionManagerTypePrefix;
extern const wchar_t* const kNmcAVTransportTypePrefix;
extern const wchar_t* const kNmcRenderingControlTypePrefix;

// 1 when the text begins with the prefix, compared character by character.
bool NmcStartsWith(const wchar_t* text, const wchar_t* prefix);

typedef NmcElementList<NmcIconElement> NmcIconList;
typedef NmcElementList<NmcServiceProperty> NmcServiceList;

// The three function codes of the vendor block, written in hexadecimal.
struct NmcDeviceDetailCapabilitiesElement {
    NmcElementField<unsigned int> X_VideoFunctionCode;
    NmcElementField<unsigned int> X_PhotoFunctionCode;
    NmcElementField<unsigned int> X_MusicFunctionCode;
};

// The vendor X_DeviceInfo block of a root device.
struct NmcDeviceInfoElement {
    NmcElementField<std::wstring> X_AVVersion;
    NmcElementField<std::wstring> X_MediaTypeCode;
    NmcElementField<std::wstring> X_ModelName;
    NmcElementField<std::wstring> X_ModelVersion;
    NmcElementField<NmcDeviceDetailCapabilitiesElement> X_DeviceDetailCapabilities;
    NmcElementField<std::wstring> X_PhysicalUnitFriendlyName;
    NmcElementField<std::wstring> X_PhysicalUnitID;
    NmcElementField<NmcIconList> X_PhysicalUnitIconList;
};

// The device element of a description, as the parser filled it. Texts are kept as
// the document wrote them, untrimmed.
struct NmcDeviceElement {
    NmcElementField<std::wstring> friendlyName;
    NmcElementField<nmcDeviceType> deviceType;
    NmcElementField<std::wstring> manufacturer;
    NmcElementField<NmcURL> manufacturerURL;
    NmcElementField<std::wstring> modelDescription;
    NmcElementField<std::wstring> modelName;
    NmcElementField<std::wstring> modelNumber;
    NmcElementField<NmcURL> modelURL;
    NmcElementField<std::wstring> serialNumber;
    NmcElementField<std::wstring> UDN;
    NmcElementField<std::wstring> UPC;
    NmcElementField<NmcIconList> iconList;
    // The stored services: copies handed out are assigned from them.
    NmcElementField<NmcServiceList> serviceList;
    NmcElementField<NmcURL> presentationURL;
    NmcElementField<NmcDeviceInfoElement> X_DeviceInfo;
    NmcElementField<nmcDLNADOC> X_DLNADOC;
};

// One direct child of a device: its UDN once the root device has linked the tree,
// and a weak reference to it (the root device owns every description).
struct NmcEmbeddedDeviceEntry {
    NmcString udn;
    boost::weak_ptr<NmcDeviceDescription> device;
};

typedef std::vector<NmcEmbeddedDeviceEntry> NmcEmbeddedDeviceEntries;

// The implementation of one NmcDeviceDescription. No two objects share one; copies
// share the record and the child entries. Written only while the description is
// built, on the loading thread, and read-only once published, so it has no lock.
class NmcDeviceDescriptionImpl {
public:
    NmcDeviceDescriptionImpl();
    virtual ~NmcDeviceDescriptionImpl();

    // Shares the source's record and entries and copies its root link and loader
    // values; nothing is fetched.
    NmcDeviceDescriptionImpl(const NmcDeviceDescriptionImpl& source) = default;
    NmcDeviceDescriptionImpl& operator=(const NmcDeviceDescriptionImpl&) = delete;

    static NmcDeviceDescriptionImpl* Of(const NmcDeviceDescription& description);

    // The record: the parser fills it, the root device writes resolved URLs into it.
    const boost::shared_ptr<NmcDeviceElement>& GetDeviceElement() const { return m_element; }
    // The shared UDN text (empty without UDN); the loader rewrites it in place.
    boost::shared_ptr<std::wstring> GetUDNValue() const;
    // 1 with the item's shared record; 0 without the list or past its end.
    int GetIconElement(unsigned int index, boost::shared_ptr<NmcIconElement>& icon) const;
    int GetPhysicalUnitIconElement(unsigned int index, boost::shared_ptr<NmcIconElement>& icon) const;
    // 1 with the stored service; 0 without the list or past its end.
    int GetServiceElement(unsigned int index, boost::shared_ptr<NmcServiceProperty>& service) const;
    // 1 with the child (empty when it is gone); 0 past the end.
    int GetEmbeddedDevice(unsigned int index, boost::shared_ptr<NmcDeviceDescription>& device) const;
    unsigned int GetNumberOfEmbeddedDevices() const;
    void AddEmbeddedDevice(const boost::shared_ptr<NmcDeviceDescription>& device);
    void SetRootDevice(const boost::shared_ptr<NmcRootDevice>& root);
    // Null empties it.
    void SetParentDeviceID(const wchar_t* udn);
    // 1, or 0 past the end.
    int SetEmbeddedDeviceID(unsigned int index, const wchar_t* udn);
    // The four bytes in network order, written dotted; 1.
    int SetGENAServerIPAddress(const unsigned char address[4]);
    // Also gives every service the type; 0 (services untouched) without a UDN.
    int SetLocationType(NmcDeviceLocationType type);
    void SetAVServerInfo(const wchar_t* info);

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

    NmcOpStatus::nmcStatus GetBrixAVVersion(NmcString* version) const;
    NmcOpStatus::nmcStatus GetBrixMediaTypeCode(NmcString* code) const;
    NmcOpStatus::nmcStatus GetBrixModelName(NmcString* name) const;
    NmcOpStatus::nmcStatus GetBrixModelVersion(NmcString* version) const;
    NmcOpStatus::nmcStatus GetBrixPhysicalUnitFriendlyName(NmcString* name) const;
    NmcOpStatus::nmcStatus GetBrixPhysicalUnitID(NmcString* id) const;
    NmcOpStatus::nmcStatus GetBrixVideoFunctionCode(unsigned int* code) const;
    NmcOpStatus::nmcStatus GetBrixPhotoFunctionCode(unsigned int* code) const;
    NmcOpStatus::nmcStatus GetBrixMusicFunctionCode(unsigned int* code) const;

    NmcOpStatus::nmcStatus GetNumberOfIcon(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetIcon(unsigned int index, NmcIconElement* icon) const;
    NmcOpStatus::nmcStatus GetNumberOfBrixPhysicalUnitIcon(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetBrixPhysicalUnitIcon(unsigned int index, NmcIconElement* icon) const;

    NmcOpStatus::nmcStatus GetNumberOfService(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetServiceType(unsigned int index, nmcServiceType* type) const;
    NmcOpStatus::nmcStatus GetServiceId(unsigned int index, nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetSCPDURL(unsigned int index, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetControlURL(unsigned int index, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetEventsubURL(unsigned int index, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetServicePropertyByIndex(unsigned int index, NmcServiceProperty* property) const;

    NmcOpStatus::nmcStatus GetServiceTypeByServiceId(const wchar_t* serviceId, nmcServiceType* type) const;
    NmcOpStatus::nmcStatus GetControlURLByServiceId(const wchar_t* serviceId, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetEventSubURLByServiceId(const wchar_t* serviceId, NmcURL* url) const;
    NmcOpStatus::nmcStatus GetServicePropertyByServiceId(const wchar_t* serviceId, NmcServiceProperty* property) const;

    // The service ID, or the copied property, of the first service whose type
    // begins with the prefix.
    NmcOpStatus::nmcStatus GetServiceIdByTypePrefix(const wchar_t* prefix, nmcServiceId* id) const;
    NmcOpStatus::nmcStatus GetServicePropertyByTypePrefix(const wchar_t* prefix, NmcServiceProperty* property) const;

    NmcOpStatus::nmcStatus GetParentDeviceID(NmcString* udn) const;
    NmcOpStatus::nmcStatus GetNumberOfEmbeddedDeviceDescription(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetEmbeddedDeviceIDByIndex(unsigned int index, NmcString* udn) const;
    NmcOpStatus::nmcStatus GetEmbeddedDeviceDescription(unsigned int index, NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus GetEmbeddedDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) const;

    NmcOpStatus::nmcStatus GetLocationType(NmcDeviceLocationType* type) const;
    NmcOpStatus::nmcStatus GetGENAServerIPAddress(NmcString& address) const;
    NmcOpStatus::nmcStatus GetAVServerInfo(NmcString* info) const;

private:
    // The vendor block when present, else null.
    const NmcDeviceInfoElement* DeviceInfo() const;
    const NmcDeviceDetailCapabilitiesElement* Capabilities() const;
    // The vendor icon list when the block holds one with at least one icon.
    const NmcIconList* PhysicalUnitIcons() const;
    // The index of the first service whose type begins with the prefix, or
    // eERR_SERVICE_NOT_FOUND.
    NmcOpStatus::nmcStatus FindServiceByTypePrefix(const wchar_t* prefix, unsigned int* index) const;
    // The stored service whose serviceId equals the text, or the status to answer.
    NmcOpStatus::nmcStatus FindServiceById(const wchar_t* serviceId,
                                           boost::shared_ptr<NmcServiceProperty>& service) const;
    // A lookup by service ID answered by the service's own getter; failure is the
    // status of a found service whose getter fails.
    template <class Out>
    NmcOpStatus::nmcStatus ReadServiceById(const wchar_t* serviceId,
                                           NmcOpStatus::nmcStatus (NmcServiceProperty::*getter)(Out*) const, Out* out,
                                           NmcOpStatus::nmcStatus failure) const;
    // The root device's description with the entry's UDN.
    NmcOpStatus::nmcStatus GetEntryDescription(const NmcEmbeddedDeviceEntry& entry, NmcDeviceDescription* device) const;

    boost::shared_ptr<NmcDeviceElement> m_element;
    NmcString m_parentDeviceID;
    NmcString m_genaServerIPAddress;
    boost::shared_ptr<NmcEmbeddedDeviceEntries> m_embeddedDevices;
    boost::weak_ptr<NmcRootDevice> m_rootDevice;
    NmcDeviceLocationType m_locationType;
    NmcString m_avServerInfo;
};

#endif
