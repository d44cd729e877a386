/*
 * Answers queries about one device of a UPnP description from the record the parser filled. Simple
 * getters copy one field out; service getters first find a stored service by index, by service ID
 * or by type prefix, then ask that service itself. The record and the list of children sit behind
 * shared pointers, so copies of this object see the same ones, while the root link, parent ID,
 * location type and server texts belong to each copy. An embedded device is fetched through the
 * root device by its UDN, which needs SetRootDevice and SetEmbeddedDeviceID to have run after
 * AddEmbeddedDevice.
 */
#include "discovery/NmcDeviceDescriptionImpl.h"

#include <cstring>
#include <cwchar>

#include "NmcRootDevice.h"
#include "discovery/NmcServicePropertyImpl.h"
#include "foundation/NmcElementHolder.h"
#include "platform/NmcWinsock.h"

// The closing ':' is part of each prefix: it ends the type name, so a type ending in MediaServer:1
// or MediaServer:2 matches while one ending in MediaServerEx:1 does not.
const wchar_t* const kNmcMediaServerTypePrefix = L"urn:schemas-upnp-org:device:MediaServer:";
const wchar_t* const kNmcMediaRendererTypePrefix = L"urn:schemas-upnp-org:device:MediaRenderer:";
const wchar_t* const kNmcContentDirectoryTypePrefix = L"urn:schemas-upnp-org:service:ContentDirectory:";
const wchar_t* const kNmcConnectionManagerTypePrefix = L"urn:schemas-upnp-org:service:ConnectionManager:";
const wchar_t* const kNmcAVTransportTypePrefix = L"urn:schemas-upnp-org:service:AVTransport:";
const wchar_t* const kNmcRenderingControlTypePrefix = L"urn:schemas-upnp-org:service:RenderingControl:";

namespace {

// Tells an absent element from an empty one: with no holder the status is
// eERR_ELEMENT_DOES_NOT_EXIST and out keeps its old content, while a holder without a value clears
// out and succeeds.
NmcOpStatus::nmcStatus CopyURL(const NmcElementField<NmcURL>& field, NmcURL* out)
{
    if (out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (field.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    // Borrowed pointer: the field keeps ownership, so it is used only within this call.
    const NmcURL* value = field.GetLast().get();
    if (value != nullptr)
        *out = *value;
    else
        out->Clear();
    return NmcOpStatus::eSUCCESS;
}

// A present code holder without a value reads 0.
NmcOpStatus::nmcStatus CopyCode(const NmcDeviceDetailCapabilitiesElement* capabilities,
                                NmcElementField<unsigned int> NmcDeviceDetailCapabilitiesElement::*field,
                                unsigned int* out)
{
    if (out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A missing capabilities block and a missing code element give the same status, so callers can
    // pass Capabilities() straight in without testing it.
    if (capabilities == nullptr || (capabilities->*field).GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    const unsigned int* value = (capabilities->*field).GetLast().get();
    *out = value != nullptr ? *value : 0;
    return NmcOpStatus::eSUCCESS;
}

// Assigns the icon's content to the caller's object, so the stored record is not shared, unlike
// SharedIconAt. An empty slot gives the same status as an index past the end. Both callers have
// already tested icon for null.
NmcOpStatus::nmcStatus CopyIcon(const NmcIconList& list, unsigned int index, NmcIconElement* icon)
{
    const boost::shared_ptr<NmcIconElement>& item = list.At(index);
    if (index >= list.GetCount() || !item)
        return NmcOpStatus::eERR_INVALID_INDEX;
    *icon = *item;
    return NmcOpStatus::eSUCCESS;
}

// A by-index service getter: the service's own getter, whose failure reads as an
// absent element.
template <class Out>
NmcOpStatus::nmcStatus ReadService(const NmcDeviceDescriptionImpl& device, unsigned int index,
                                   NmcOpStatus::nmcStatus (NmcServiceProperty::*getter)(Out*) const, Out* out)
{
    // The out pointer is tested before the index, so a null pointer with a bad index gives
    // eERR_POINTER_IS_NULL.
    if (out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    boost::shared_ptr<NmcServiceProperty> service;
    // GetServiceElement also returns 0 when the device has no service list or the slot is empty,
    // so those cases read as an invalid index too.
    if (!device.GetServiceElement(index, service))
        return NmcOpStatus::eERR_INVALID_INDEX;
    // The getter's own status is dropped on purpose of a uniform answer: whatever the service
    // reports as failure, callers see one status.
    return ((*service).*getter)(out) == NmcOpStatus::eSUCCESS ? NmcOpStatus::eSUCCESS
                                                              : NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
}

// A vendor text: the block must be present, then the field.
NmcOpStatus::nmcStatus CopyVendorText(const NmcDeviceInfoElement* info,
                                      NmcElementField<std::wstring> NmcDeviceInfoElement::*field, NmcString* out)
{
    // The order decides the answer: a null out gives eERR_POINTER_IS_NULL even when the device has
    // no vendor block.
    if (out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return info != nullptr ? NmcCopyText(info->*field, out) : NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
}

// The shared record of item index of an icon list: 1, or 0 when the list is absent
// or too short.
int SharedIconAt(const NmcIconList* list, unsigned int index, boost::shared_ptr<NmcIconElement>& icon)
{
    // On 0 the caller's icon is left as it was. On 1 it shares the stored record, so a change made
    // through it shows up in the description, and it may be empty if the slot is.
    if (list == nullptr || index >= list->GetCount())
        return 0;
    icon = list->At(index);
    return 1;
}

}  // namespace

// Limits the comparison to the prefix length, so whatever follows in text is ignored. A text
// shorter than the prefix fails at its terminator, and an empty prefix matches any text. Neither
// argument may be null.
bool NmcStartsWith(const wchar_t* text, const wchar_t* prefix)
{
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// Both shared pointers are filled here and not reset by any method below, which is why the methods
// use them without a null test. The root link starts empty, so embedded descriptions cannot be
// fetched until SetRootDevice has run.
NmcDeviceDescriptionImpl::NmcDeviceDescriptionImpl()
    : m_element(new NmcDeviceElement()),
      m_embeddedDevices(new NmcEmbeddedDeviceEntries()),
      m_locationType(eLOCATION_LOCAL)
{
}

NmcDeviceDescriptionImpl::~NmcDeviceDescriptionImpl() {}

// Gives access to the implementation behind the public class. The description keeps ownership, so
// the pointer must not be deleted or kept beyond the description's life.
NmcDeviceDescriptionImpl* NmcDeviceDescriptionImpl::Of(const NmcDeviceDescription& description)
{
    return description.m_pImpl.get();
}


// Returns the stored text itself and not a copy of it. Since copies of this object share the
// record, a rewrite through this pointer changes the UDN they report as well.
boost::shared_ptr<std::wstring> NmcDeviceDescriptionImpl::GetUDNValue() const
{
    return m_element->UDN.GetLast();
}

int NmcDeviceDescriptionImpl::GetIconElement(unsigned int index, boost::shared_ptr<NmcIconElement>& icon) const
{
    return SharedIconAt(m_element->iconList.GetLast().get(), index, icon);
}

// Goes through PhysicalUnitIcons, so a missing vendor block, a missing list and an empty list all
// return 0.
int NmcDeviceDescriptionImpl::GetPhysicalUnitIconElement(unsigned int index,
                                                         boost::shared_ptr<NmcIconElement>& icon) const
{
    return SharedIconAt(PhysicalUnitIcons(), index, icon);
}

int NmcDeviceDescriptionImpl::GetServiceElement(unsigned int index,
                                                boost::shared_ptr<NmcServiceProperty>& service) const
{
    const NmcServiceList* list = m_element->serviceList.GetLast().get();
    // An empty slot counts as missing, so a return of 1 guarantees a non-null service and callers
    // dereference it without a test. On 0 the service argument is not changed.
    if (list == nullptr || index >= list->GetCount() || !list->At(index))
        return 0;
    service = list->At(index);
    return 1;
}

int NmcDeviceDescriptionImpl::GetEmbeddedDevice(unsigned int index,
                                                boost::shared_ptr<NmcDeviceDescription>& device) const
{
    if (index >= m_embeddedDevices->size())
        return 0;
    // The entry holds only a weak reference, so lock() yields an empty pointer once the child is
    // destroyed. The result is still 1 then, and callers have to test device themselves.
    device = (*m_embeddedDevices)[index].device.lock();
    return 1;
}

unsigned int NmcDeviceDescriptionImpl::GetNumberOfEmbeddedDevices() const
{
    return static_cast<unsigned int>(m_embeddedDevices->size());
}

// Appends the child without its UDN, which SetEmbeddedDeviceID fills in later at the same index.
// Order of adding therefore fixes the index by which a child is known. Copies of this object share
// the list and see the new child too.
void NmcDeviceDescriptionImpl::AddEmbeddedDevice(const boost::shared_ptr<NmcDeviceDescription>& device)
{
    NmcEmbeddedDeviceEntry entry;
    entry.device = device;
    m_embeddedDevices->push_back(entry);
}

// Kept as a weak reference because the root device owns the descriptions; a strong one would form
// a cycle and neither side would be freed.
void NmcDeviceDescriptionImpl::SetRootDevice(const boost::shared_ptr<NmcRootDevice>& root)
{
    m_rootDevice = root;
}

void NmcDeviceDescriptionImpl::SetParentDeviceID(const wchar_t* udn)
{
    if (udn != nullptr)
        m_parentDeviceID = udn;
    else
        m_parentDeviceID.erase();
}

int NmcDeviceDescriptionImpl::SetEmbeddedDeviceID(unsigned int index, const wchar_t* udn)
{
    if (index >= m_embeddedDevices->size())
        return 0;
    (*m_embeddedDevices)[index].udn = udn != nullptr ? udn : L"";
    return 1;
}

// The bytes are copied unchanged because s_addr is itself held in network order; converting them
// to an integer in host order would reverse the text on a little-endian machine. The copy takes
// exactly the four bytes of s_addr, so address must point to at least that many.
int NmcDeviceDescriptionImpl::SetGENAServerIPAddress(const unsigned char address[4])
{
    in_addr value;
    std::memcpy(&value.s_addr, address, sizeof(value.s_addr));
    m_genaServerIPAddress = NmcWideDottedAddress(value).c_str();
    return 1;
}

int NmcDeviceDescriptionImpl::SetLocationType(NmcDeviceLocationType type)
{
    // Stored before the UDN test, so the device takes the new type even when the method returns 0
    // and leaves its services alone.
    m_locationType = type;
    // Tests that a UDN element exists and not that it has text; an empty UDN element is enough to
    // go on.
    if (m_element->UDN.GetCount() == 0)
        return 0;
    const NmcServiceList* list = m_element->serviceList.GetLast().get();
    const unsigned int count = list != nullptr ? list->GetCount() : 0;
    for (unsigned int i = 0; i < count; ++i) {
        // Empty slots are skipped. The services belong to the shared record, so copies of this
        // description see their new type, whereas m_locationType changes in this object only.
        if (list->At(i))
            NmcServicePropertyImpl::Of(*list->At(i))->SetLocationType(type);
    }
    return 1;
}

void NmcDeviceDescriptionImpl::SetAVServerInfo(const wchar_t* info)
{
    m_avServerInfo = info != nullptr ? info : L"";
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetFriendlyName(NmcString* name) const
{
    return NmcCopyText(m_element->friendlyName, name);
}

// Goes by the value alone, so a deviceType element without a value counts as absent. This differs
// from CopyURL, which reports such an element as present and empty. On failure type is not
// changed.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetDeviceType(nmcDeviceType* type) const
{
    if (type == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const nmcDeviceType* value = m_element->deviceType.GetLast().get();
    if (value == nullptr)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    *type = *value;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetManufacturer(NmcString* manufacturer) const
{
    return NmcCopyText(m_element->manufacturer, manufacturer);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetManufacturerURL(NmcURL* url) const
{
    return CopyURL(m_element->manufacturerURL, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetModelDescription(NmcString* description) const
{
    return NmcCopyText(m_element->modelDescription, description);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetModelName(NmcString* name) const
{
    return NmcCopyText(m_element->modelName, name);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetModelNumber(NmcString* number) const
{
    return NmcCopyText(m_element->modelNumber, number);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetModelURL(NmcURL* url) const
{
    return CopyURL(m_element->modelURL, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetSerialNumber(NmcString* serialNumber) const
{
    return NmcCopyText(m_element->serialNumber, serialNumber);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetUDN(NmcString* udn) const
{
    return NmcCopyText(m_element->UDN, udn);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetUPC(NmcString* upc) const
{
    return NmcCopyText(m_element->UPC, upc);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetPresentationURL(NmcURL* url) const
{
    return CopyURL(m_element->presentationURL, url);
}

// Same rule as GetDeviceType: without a stored value the element counts as absent and dlnadoc is
// left unchanged.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetDLNADOC(nmcDLNADOC* dlnadoc) const
{
    if (dlnadoc == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const nmcDLNADOC* value = m_element->X_DLNADOC.GetLast().get();
    if (value == nullptr)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    *dlnadoc = *value;
    return NmcOpStatus::eSUCCESS;
}

// The returned pointer belongs to the shared record and is valid only as long as that record keeps
// the block.
const NmcDeviceInfoElement* NmcDeviceDescriptionImpl::DeviceInfo() const
{
    return m_element->X_DeviceInfo.GetLast().get();
}

// Null when either the vendor block or the capabilities element inside it is missing; CopyCode
// turns both into eERR_ELEMENT_DOES_NOT_EXIST.
const NmcDeviceDetailCapabilitiesElement* NmcDeviceDescriptionImpl::Capabilities() const
{
    const NmcDeviceInfoElement* info = DeviceInfo();
    return info != nullptr ? info->X_DeviceDetailCapabilities.GetLast().get() : nullptr;
}

const NmcIconList* NmcDeviceDescriptionImpl::PhysicalUnitIcons() const
{
    const NmcDeviceInfoElement* info = DeviceInfo();
    const NmcIconList* list = info != nullptr ? info->X_PhysicalUnitIconList.GetLast().get() : nullptr;
    // Treating an empty list as no list keeps the vendor icon methods in step: a device with an
    // empty list answers exactly like one without the list.
    return list != nullptr && list->GetCount() != 0 ? list : nullptr;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixAVVersion(NmcString* version) const
{
    return CopyVendorText(DeviceInfo(), &NmcDeviceInfoElement::X_AVVersion, version);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixMediaTypeCode(NmcString* code) const
{
    return CopyVendorText(DeviceInfo(), &NmcDeviceInfoElement::X_MediaTypeCode, code);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixModelName(NmcString* name) const
{
    return CopyVendorText(DeviceInfo(), &NmcDeviceInfoElement::X_ModelName, name);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixModelVersion(NmcString* version) const
{
    return CopyVendorText(DeviceInfo(), &NmcDeviceInfoElement::X_ModelVersion, version);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixPhysicalUnitFriendlyName(NmcString* name) const
{
    return CopyVendorText(DeviceInfo(), &NmcDeviceInfoElement::X_PhysicalUnitFriendlyName, name);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixPhysicalUnitID(NmcString* id) const
{
    return CopyVendorText(DeviceInfo(), &NmcDeviceInfoElement::X_PhysicalUnitID, id);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixVideoFunctionCode(unsigned int* code) const
{
    return CopyCode(Capabilities(), &NmcDeviceDetailCapabilitiesElement::X_VideoFunctionCode, code);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixPhotoFunctionCode(unsigned int* code) const
{
    return CopyCode(Capabilities(), &NmcDeviceDetailCapabilitiesElement::X_PhotoFunctionCode, code);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixMusicFunctionCode(unsigned int* code) const
{
    return CopyCode(Capabilities(), &NmcDeviceDetailCapabilitiesElement::X_MusicFunctionCode, code);
}

// A device without an icon list succeeds with a count of 0, so a loop over the icons needs no
// special case. The vendor counterpart, GetNumberOfBrixPhysicalUnitIcon, reports an absent element
// instead.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetNumberOfIcon(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcIconList* list = m_element->iconList.GetLast().get();
    *count = list != nullptr ? list->GetCount() : 0;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetIcon(unsigned int index, NmcIconElement* icon) const
{
    if (icon == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcIconList* list = m_element->iconList.GetLast().get();
    // Without a list no index can be valid, which agrees with the count of 0 from GetNumberOfIcon.
    return list != nullptr ? CopyIcon(*list, index, icon) : NmcOpStatus::eERR_INVALID_INDEX;
}

// Never succeeds with a count of 0: PhysicalUnitIcons returns null for an empty list, so callers
// get eERR_ELEMENT_DOES_NOT_EXIST and count is not written.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetNumberOfBrixPhysicalUnitIcon(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcIconList* list = PhysicalUnitIcons();
    if (list == nullptr)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    *count = list->GetCount();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetBrixPhysicalUnitIcon(unsigned int index, NmcIconElement* icon) const
{
    if (icon == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcIconList* list = PhysicalUnitIcons();
    // The two failures differ here: no vendor icons at all gives eERR_ELEMENT_DOES_NOT_EXIST,
    // while an index past the end of an existing list gives eERR_INVALID_INDEX.
    return list != nullptr ? CopyIcon(*list, index, icon) : NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
}

// Counts the slots of the list, including any empty one, for which the by-index getters then
// answer eERR_INVALID_INDEX. No list counts as 0.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetNumberOfService(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcServiceList* list = m_element->serviceList.GetLast().get();
    *count = list != nullptr ? list->GetCount() : 0;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetServiceType(unsigned int index, nmcServiceType* type) const
{
    return ReadService(*this, index, &NmcServiceProperty::GetServiceType, type);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetServiceId(unsigned int index, nmcServiceId* id) const
{
    return ReadService(*this, index, &NmcServiceProperty::GetServiceId, id);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetSCPDURL(unsigned int index, NmcURL* url) const
{
    return ReadService(*this, index, &NmcServiceProperty::GetSCPDURL, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetControlURL(unsigned int index, NmcURL* url) const
{
    return ReadService(*this, index, &NmcServiceProperty::GetControlURL, url);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetEventsubURL(unsigned int index, NmcURL* url) const
{
    return ReadService(*this, index, &NmcServiceProperty::GetEventsubURL, url);
}

// Assigns the stored service to the caller's object. It does not use ReadService because the whole
// service is wanted and not one of its values.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetServicePropertyByIndex(unsigned int index,
                                                                           NmcServiceProperty* property) const
{
    if (property == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    boost::shared_ptr<NmcServiceProperty> service;
    if (!GetServiceElement(index, service))
        return NmcOpStatus::eERR_INVALID_INDEX;
    *property = *service;
    return NmcOpStatus::eSUCCESS;
}

// Walks the list in stored order and stops at the first match, so of two services with the same ID
// the later one is never returned. Callers must have ruled out a null serviceId. On failure the
// service argument is not changed.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::FindServiceById(const wchar_t* serviceId,
                                                                 boost::shared_ptr<NmcServiceProperty>& service) const
{
    const NmcServiceList* list = m_element->serviceList.GetLast().get();
    const unsigned int count = list != nullptr ? list->GetCount() : 0;
    for (unsigned int i = 0; i < count; ++i) {
        nmcServiceId id;
        // A service without a readable ID cannot match and must not end the search, so it is
        // passed over.
        if (!list->At(i) || list->At(i)->GetServiceId(&id) != NmcOpStatus::eSUCCESS)
            continue;
        // Compares the whole ID text and not the shortened simpleValue; passing only the part
        // after the last ':' finds nothing when the stored ID has more in front.
        if (id.value.compare(serviceId) == 0) {
            service = list->At(i);
            return NmcOpStatus::eSUCCESS;
        }
    }
    return NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND;
}

template <class Out>
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::ReadServiceById(
    const wchar_t* serviceId, NmcOpStatus::nmcStatus (NmcServiceProperty::*getter)(Out*) const, Out* out,
    NmcOpStatus::nmcStatus failure) const
{
    // Both pointers are tested here because FindServiceById hands serviceId straight to the
    // comparison.
    if (serviceId == nullptr || out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    boost::shared_ptr<NmcServiceProperty> service;
    const NmcOpStatus::nmcStatus found = FindServiceById(serviceId, service);
    if (found != NmcOpStatus::eSUCCESS)
        return found;
    // The caller chooses this status, so a service that was found but lacks the value can be told
    // from an unknown ID, which has already returned eERR_SERVICE_ID_NOT_FOUND.
    return ((*service).*getter)(out) == NmcOpStatus::eSUCCESS ? NmcOpStatus::eSUCCESS : failure;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetServiceTypeByServiceId(const wchar_t* serviceId,
                                                                           nmcServiceType* type) const
{
    // For example, an unknown ID gives eERR_SERVICE_ID_NOT_FOUND, while a known service whose type
    // cannot be read gives eERR_SERVICE_NOT_FOUND.
    return ReadServiceById(serviceId, &NmcServiceProperty::GetServiceType, type, NmcOpStatus::eERR_SERVICE_NOT_FOUND);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetControlURLByServiceId(const wchar_t* serviceId, NmcURL* url) const
{
    return ReadServiceById(serviceId, &NmcServiceProperty::GetControlURL, url,
                           NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetEventSubURLByServiceId(const wchar_t* serviceId, NmcURL* url) const
{
    return ReadServiceById(serviceId, &NmcServiceProperty::GetEventsubURL, url,
                           NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetServicePropertyByServiceId(const wchar_t* serviceId,
                                                                               NmcServiceProperty* property) const
{
    if (serviceId == nullptr || property == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    boost::shared_ptr<NmcServiceProperty> service;
    const NmcOpStatus::nmcStatus found = FindServiceById(serviceId, service);
    if (found != NmcOpStatus::eSUCCESS)
        return found;
    *property = *service;
    return NmcOpStatus::eSUCCESS;
}

// With services of type ConnectionManager:1, AVTransport:1 and AVTransport:2 in that order, the
// AVTransport prefix gives index 1 and the third is not looked at. On failure index is not
// written.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::FindServiceByTypePrefix(const wchar_t* prefix,
                                                                         unsigned int* index) const
{
    unsigned int count = 0;
    // Fails only for a null pointer.
    (void)GetNumberOfService(&count);
    for (unsigned int i = 0; i < count; ++i) {
        nmcServiceType type;
        // A service whose type cannot be read is skipped, and the status test comes first so that
        // an unfilled type is not compared.
        if (GetServiceType(i, &type) == NmcOpStatus::eSUCCESS && NmcStartsWith(type.value.c_str(), prefix)) {
            *index = i;
            return NmcOpStatus::eSUCCESS;
        }
    }
    return NmcOpStatus::eERR_SERVICE_NOT_FOUND;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetServiceIdByTypePrefix(const wchar_t* prefix, nmcServiceId* id) const
{
    if (id == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    unsigned int index = 0;
    const NmcOpStatus::nmcStatus found = FindServiceByTypePrefix(prefix, &index);
    // Only the first service of the type is asked. If it has no ID the answer is
    // eERR_ELEMENT_DOES_NOT_EXIST, and the search does not move on to a later service of the same
    // type.
    return found == NmcOpStatus::eSUCCESS ? GetServiceId(index, id) : found;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetServicePropertyByTypePrefix(const wchar_t* prefix,
                                                                                NmcServiceProperty* property) const
{
    if (property == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    unsigned int index = 0;
    const NmcOpStatus::nmcStatus found = FindServiceByTypePrefix(prefix, &index);
    // The index comes from the same unchanged list, so it can be passed on directly; a failed
    // search returns its own status and leaves property alone.
    return found == NmcOpStatus::eSUCCESS ? GetServicePropertyByIndex(index, property) : found;
}

// Succeeds with an empty text when no parent was set, so callers recognise such a device by the
// text and not by the status.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetParentDeviceID(NmcString* udn) const
{
    if (udn == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *udn = m_parentDeviceID;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetNumberOfEmbeddedDeviceDescription(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = GetNumberOfEmbeddedDevices();
    return NmcOpStatus::eSUCCESS;
}

// Succeeds with an empty text for a child whose UDN has not been set yet.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetEmbeddedDeviceIDByIndex(unsigned int index, NmcString* udn) const
{
    if (udn == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (index >= m_embeddedDevices->size())
        return NmcOpStatus::eERR_INVALID_INDEX;
    *udn = (*m_embeddedDevices)[index].udn;
    return NmcOpStatus::eSUCCESS;
}

// Fetches the child from the root device by UDN and does not use the weak reference in the entry.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetEntryDescription(const NmcEmbeddedDeviceEntry& entry,
                                                                     NmcDeviceDescription* device) const
{
    // Holding the locked pointer keeps the root device alive during the lookup. If the root device
    // is already gone, the status is eERR_POINTER_IS_NULL although the caller's own pointer was
    // valid.
    const boost::shared_ptr<NmcRootDevice> root = m_rootDevice.lock();
    if (!root)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A child whose UDN the root device never recorded cannot be told apart from
    // another device without UDN.
    if (entry.udn.size() == 0)
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    return root->GetDeviceDescriptionByID(entry.udn.c_str(), device);
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetEmbeddedDeviceDescription(unsigned int index,
                                                                              NmcDeviceDescription* device) const
{
    if (device == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (index >= m_embeddedDevices->size())
        return NmcOpStatus::eERR_INVALID_INDEX;
    return GetEntryDescription((*m_embeddedDevices)[index], device);
}

// Searches direct children only; a grandchild's UDN gives eERR_DEVICE_NOT_FOUND. The first entry
// with the UDN decides the result, even if fetching its description then fails.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetEmbeddedDeviceDescriptionByID(const wchar_t* udn,
                                                                                  NmcDeviceDescription* device) const
{
    if (device == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // A null UDN is treated as one that no child has, unlike a null device pointer, which is
    // reported as such.
    if (udn == nullptr)
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    for (const NmcEmbeddedDeviceEntry& entry : *m_embeddedDevices) {
        // An empty udn can match a child that has no UDN yet; GetEntryDescription then refuses it,
        // so no description is returned for it.
        if (entry.udn.compare(udn) == 0)
            return GetEntryDescription(entry, device);
    }
    return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
}

// Reads eLOCATION_LOCAL until SetLocationType has been called.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetLocationType(NmcDeviceLocationType* type) const
{
    if (type == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *type = m_locationType;
    return NmcOpStatus::eSUCCESS;
}

// Takes a reference, so there is no pointer to test and the call succeeds even before an address
// was set, giving the text as it stands.
NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetGENAServerIPAddress(NmcString& address) const
{
    address = m_genaServerIPAddress;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcDeviceDescriptionImpl::GetAVServerInfo(NmcString* info) const
{
    if (info == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *info = m_avServerInfo;
    return NmcOpStatus::eSUCCESS;
}
