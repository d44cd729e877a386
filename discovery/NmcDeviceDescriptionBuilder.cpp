#include "discovery/NmcDeviceDescriptionBuilder.h"

#include <boost/make_shared.hpp>
#include <cwchar>
#include <unordered_map>
#include <vector>

#include "NmcStringUtil.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcRootDeviceImpl.h"
#include "discovery/NmcServicePropertyImpl.h"
#include "foundation/NmcElementHolder.h"
#include "platform/NmcWideText.h"

const wchar_t* const kNmcDeviceNamespace = L"urn:schemas-upnp-org:device-1-0";
const wchar_t* const kNmcDLNADeviceNamespace = L"urn:schemas-dlna-org:device-1-0";

namespace {

const wchar_t* const kVendorNamespace = L"av";

enum descriptionAction {
    eROOT,
    eSPEC_VERSION,
    eMAJOR,
    eMINOR,
    eURL_BASE,
    eROOT_DEVICE,
    eEMBEDDED_DEVICE,
    eDEVICE_TYPE,
    eFRIENDLY_NAME,
    eMANUFACTURER,
    eMANUFACTURER_URL,
    eMODEL_DESCRIPTION,
    eMODEL_NAME,
    eMODEL_NUMBER,
    eMODEL_URL,
    eSERIAL_NUMBER,
    eUDN,
    eUPC,
    eICON_LIST,
    eICON,
    eICON_MIME_TYPE,
    eICON_WIDTH,
    eICON_HEIGHT,
    eICON_DEPTH,
    eICON_URL,
    eSERVICE_LIST,
    eSERVICE,
    eSERVICE_TYPE,
    eSERVICE_ID,
    eCONTROL_URL,
    eEVENT_SUB_URL,
    eSCPD_URL,
    ePRESENTATION_URL,
    eDEVICE_LIST,
    eDLNADOC,
    eDEVICE_INFO,
    eAV_VERSION,
    eMEDIA_TYPE_CODE,
    eVENDOR_MODEL_NAME,
    eMODEL_VERSION,
    eCAPABILITIES,
    eMUSIC_FUNCTION_CODE,
    ePHOTO_FUNCTION_CODE,
    eVIDEO_FUNCTION_CODE,
    ePHYSICAL_UNIT_FRIENDLY_NAME,
    ePHYSICAL_UNIT_ID,
    ePHYSICAL_UNIT_ICON_LIST
};

struct PathEntry {
    std::wstring pattern;
    const wchar_t* uri;
    descriptionAction action;
};

// The rest of a device element's path after "/root/device/" (root device) or
// "device/deviceList/device/" (an embedded device at any depth).
struct DeviceRest {
    const wchar_t* rest;
    const wchar_t* uri;
    descriptionAction action;
};

const DeviceRest kDeviceRests[] = {
    {L"deviceType", kNmcDeviceNamespace, eDEVICE_TYPE},
    {L"friendlyName", kNmcDeviceNamespace, eFRIENDLY_NAME},
    {L"manufacturer", kNmcDeviceNamespace, eMANUFACTURER},
    {L"manufacturerURL", kNmcDeviceNamespace, eMANUFACTURER_URL},
    {L"modelDescription", kNmcDeviceNamespace, eMODEL_DESCRIPTION},
    {L"modelName", kNmcDeviceNamespace, eMODEL_NAME},
    {L"modelNumber", kNmcDeviceNamespace, eMODEL_NUMBER},
    {L"modelURL", kNmcDeviceNamespace, eMODEL_URL},
    {L"serialNumber", kNmcDeviceNamespace, eSERIAL_NUMBER},
    {L"UDN", kNmcDeviceNamespace, eUDN},
    {L"UPC", kNmcDeviceNamespace, eUPC},
    {L"iconList", kNmcDeviceNamespace, eICON_LIST},
    {L"iconList/icon", kNmcDeviceNamespace, eICON},
    {L"iconList/icon/mimetype", kNmcDeviceNamespace, eICON_MIME_TYPE},
    {L"iconList/icon/width", kNmcDeviceNamespace, eICON_WIDTH},
    {L"iconList/icon/height", kNmcDeviceNamespace, eICON_HEIGHT},
    {L"iconList/icon/depth", kNmcDeviceNamespace, eICON_DEPTH},
    {L"iconList/icon/url", kNmcDeviceNamespace, eICON_URL},
    {L"serviceList", kNmcDeviceNamespace, eSERVICE_LIST},
    {L"serviceList/service", kNmcDeviceNamespace, eSERVICE},
    {L"serviceList/service/serviceType", kNmcDeviceNamespace, eSERVICE_TYPE},
    {L"serviceList/service/serviceId", kNmcDeviceNamespace, eSERVICE_ID},
    {L"serviceList/service/controlURL", kNmcDeviceNamespace, eCONTROL_URL},
    {L"serviceList/service/eventSubURL", kNmcDeviceNamespace, eEVENT_SUB_URL},
    {L"serviceList/service/SCPDURL", kNmcDeviceNamespace, eSCPD_URL},
    {L"presentationURL", kNmcDeviceNamespace, ePRESENTATION_URL},
    {L"deviceList", kNmcDeviceNamespace, eDEVICE_LIST},
    {L"X_DLNADOC", kNmcDLNADeviceNamespace, eDLNADOC},
};

// The rest after "/root/device/X_DeviceInfo": the vendor block is read for the
// root device only. Its icons fill the same icon records as iconList.
const DeviceRest kVendorRests[] = {
    {L"", kVendorNamespace, eDEVICE_INFO},
    {L"/X_AVVersion", kVendorNamespace, eAV_VERSION},
    {L"/X_MediaTypeCode", kVendorNamespace, eMEDIA_TYPE_CODE},
    {L"/X_ModelName", kVendorNamespace, eVENDOR_MODEL_NAME},
    {L"/X_ModelVersion", kVendorNamespace, eMODEL_VERSION},
    {L"/X_DeviceDetailCapabilities", kVendorNamespace, eCAPABILITIES},
    {L"/X_DeviceDetailCapabilities/X_MusicFunctionCode", kVendorNamespace, eMUSIC_FUNCTION_CODE},
    {L"/X_DeviceDetailCapabilities/X_PhotoFunctionCode", kVendorNamespace, ePHOTO_FUNCTION_CODE},
    {L"/X_DeviceDetailCapabilities/X_VideoFunctionCode", kVendorNamespace, eVIDEO_FUNCTION_CODE},
    {L"/X_PhysicalUnitFriendlyName", kVendorNamespace, ePHYSICAL_UNIT_FRIENDLY_NAME},
    {L"/X_PhysicalUnitID", kVendorNamespace, ePHYSICAL_UNIT_ID},
    {L"/X_PhysicalUnitIconList", kVendorNamespace, ePHYSICAL_UNIT_ICON_LIST},
    {L"/X_PhysicalUnitIconList/X_PhysicalUnitIcon", kVendorNamespace, eICON},
    {L"/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_MimeType", kVendorNamespace, eICON_MIME_TYPE},
    {L"/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Width", kVendorNamespace, eICON_WIDTH},
    {L"/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Height", kVendorNamespace, eICON_HEIGHT},
    {L"/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Depth", kVendorNamespace, eICON_DEPTH},
    {L"/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Url", kVendorNamespace, eICON_URL},
};

std::wstring LastStep(const std::wstring& pattern)
{
    const size_t slash = pattern.rfind(L'/');
    return slash == std::wstring::npos ? pattern : pattern.substr(slash + 1);
}

typedef std::unordered_map<std::wstring, std::vector<PathEntry> > PathTable;

// The path table, keyed by the last step of each path so that an element is tested
// only against the few paths that end in its own name.
const PathTable& Paths()
{
    static const PathTable table = [] {
        std::vector<PathEntry> entries = {
            {L"/root", kNmcDeviceNamespace, eROOT},
            {L"/root/specVersion", kNmcDeviceNamespace, eSPEC_VERSION},
            {L"/root/specVersion/major", kNmcDeviceNamespace, eMAJOR},
            {L"/root/specVersion/minor", kNmcDeviceNamespace, eMINOR},
            {L"/root/URLBase", kNmcDeviceNamespace, eURL_BASE},
            {L"/root/device", kNmcDeviceNamespace, eROOT_DEVICE},
            {L"device/deviceList/device", kNmcDeviceNamespace, eEMBEDDED_DEVICE},
        };
        for (const DeviceRest& rest : kDeviceRests) {
            entries.push_back({std::wstring(L"/root/device/") + rest.rest, rest.uri, rest.action});
            entries.push_back({std::wstring(L"device/deviceList/device/") + rest.rest, rest.uri, rest.action});
        }
        for (const DeviceRest& rest : kVendorRests)
            entries.push_back({std::wstring(L"/root/device/X_DeviceInfo") + rest.rest, rest.uri, rest.action});
        PathTable byLastStep;
        for (const PathEntry& entry : entries)
            byLastStep[LastStep(entry.pattern)].push_back(entry);
        return byLastStep;
    }();
    return table;
}

const PathEntry* MatchEntry(const NmcXMLUtil& xmlUtil, const NmcXMLElementStack& stack)
{
    if (stack.empty())
        return nullptr;
    const PathTable& table = Paths();
    const PathTable::const_iterator candidates = table.find(stack.back());
    if (candidates == table.end())
        return nullptr;
    for (const PathEntry& entry : candidates->second) {
        if (xmlUtil.MatchPath(entry.pattern.c_str(), stack))
            return &entry;
    }
    return nullptr;
}

template <class Record>
void SetURL(const boost::shared_ptr<Record>& record, NmcElementField<NmcURL> Record::*field, const wchar_t* text)
{
    if (!record)
        return;
    // A URL that NmcURL refuses is stored all the same; validation and URL
    // resolution decide about it.
    boost::shared_ptr<NmcURL> url = boost::make_shared<NmcURL>();
    url->Set(text, 0);
    ((*record).*field).SetShared(url);
}

void SetIconSize(const boost::shared_ptr<NmcIconElement>& icon, NmcElementField<int16_t> NmcIconElement::*field,
                 const wchar_t* text)
{
    // Icon sizes are kept as signed 16-bit values, as the description's readers
    // always have: 70000 reads as 4464.
    if (icon)
        ((*icon).*field).SetShared(boost::make_shared<int16_t>(static_cast<int16_t>(NmcWtoi(text))));
}

void SetCode(const boost::shared_ptr<NmcDeviceDetailCapabilitiesElement>& capabilities,
             NmcElementField<unsigned int> NmcDeviceDetailCapabilitiesElement::*field, const wchar_t* text)
{
    if (!capabilities)
        return;
    unsigned int code = 0;
    m_gStringUtil.HexToUINT(text, &code);
    ((*capabilities).*field).SetShared(boost::make_shared<unsigned int>(code));
}

}  // namespace

void NmcSplitTypeURN(const wchar_t* text, NmcString& value, NmcString& simpleValue, NmcString& version)
{
    const std::wstring whole(text != nullptr ? text : L"");
    value = whole.c_str();
    const size_t last = whole.rfind(L':');
    version = last != std::wstring::npos ? whole.substr(last + 1).c_str() : L"";
    const size_t before = last != std::wstring::npos && last > 0 ? whole.rfind(L':', last - 1) : std::wstring::npos;
    simpleValue = before != std::wstring::npos ? whole.substr(before + 1, last - before - 1).c_str() : L"";
}

void NmcSplitServiceId(const wchar_t* text, nmcServiceId& id)
{
    const std::wstring whole(text != nullptr ? text : L"");
    id.value = whole.c_str();
    const size_t last = whole.rfind(L':');
    id.simpleValue = last != std::wstring::npos ? whole.substr(last + 1).c_str() : L"";
}

void NmcSplitDLNADOC(const wchar_t* text, nmcDLNADOC& dlnadoc)
{
    const std::wstring whole(text != nullptr ? text : L"");
    dlnadoc.value = whole.c_str();
    dlnadoc.devClass = L"";
    dlnadoc.majorVersion = -1;
    dlnadoc.minorVersion = -1;
    const size_t dash = whole.find(L'-');
    if (dash == std::wstring::npos)
        return;
    dlnadoc.devClass = whole.substr(0, dash).c_str();
    const size_t dot = whole.find(L'.', dash + 1);
    if (dot == std::wstring::npos)
        return;
    dlnadoc.majorVersion = NmcWtoi(whole.substr(dash + 1, dot - dash - 1).c_str());
    const std::wstring minor = whole.substr(dot + 1);
    if (!minor.empty())
        dlnadoc.minorVersion = NmcWtoi(minor.c_str());
}

NmcDeviceDescriptionBuilder::NmcDeviceDescriptionBuilder() : m_devicesBegun(0) {}

NmcDeviceDescriptionBuilder::~NmcDeviceDescriptionBuilder() {}

void NmcDeviceDescriptionBuilder::SetTarget(const boost::shared_ptr<NmcRootDevice>& target)
{
    m_target = target;
}

HRESULT NmcDeviceDescriptionBuilder::StartDocument()
{
    if (!m_target)
        return RefuseNullTarget(L"RootDevice");
    m_deviceStack.clear();
    m_devicesBegun = 0;
    m_urlBaseText.clear();
    return S_OK;
}

HRESULT NmcDeviceDescriptionBuilder::EndDocument()
{
    // Only the last URLBase counts, so only its host name is looked up: one name
    // query per description however many URLBase elements it repeats, where each
    // query may take the resolver's whole timeout.
    if (!m_target)
        return S_OK;
    const NmcElementField<NmcURL>& base = NmcRootDeviceImpl::Of(*m_target)->GetRootElement()->URLBase;
    if (base.GetLast())
        base.GetLast()->Set(m_urlBaseText.c_str(), 1);
    return S_OK;
}

void NmcDeviceDescriptionBuilder::FixDLNANamespace(std::wstring& uri, const std::wstring& /*localName*/,
                                                   const std::wstring& qName) const
{
    if (uri != kNmcDLNADeviceNamespace && qName.compare(0, 5, L"dlna:") == 0)
        uri = kNmcDLNADeviceNamespace;
}

HRESULT NmcDeviceDescriptionBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                                  int localNameLength, const wchar_t* qName, int qNameLength,
                                                  const NmcSAXAttributes* /*attributes*/,
                                                  const NmcXMLElementStack& stack, int* skip)
{
    *skip = 0;
    std::wstring elementURI, elementLocalName, elementQName;
    m_xmlUtil.GetElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength, elementURI,
                              elementLocalName, elementQName);
    FixDLNANamespace(elementURI, elementLocalName, elementQName);
    const PathEntry* entry = MatchEntry(m_xmlUtil, stack);
    if (entry == nullptr) {
        *skip = 1;
        return S_OK;
    }
    if (entry->action == eROOT) {
        return elementURI == kNmcDeviceNamespace ? S_OK : RefuseRootNamespace(elementURI, kNmcDeviceNamespace);
    }
    // The vendor's elements count only with the prefix "av:", whatever namespace
    // another prefix is bound to.
    const bool inNamespace =
        entry->uri == kVendorNamespace ? elementQName.compare(0, 3, L"av:") == 0 : elementURI == entry->uri;
    if (!inNamespace) {
        *skip = 1;
        return S_OK;
    }
    return StartAction(entry->action);
}

HRESULT NmcDeviceDescriptionBuilder::StartAction(int action)
{
    switch (action) {
    case eSPEC_VERSION:
        m_specVersion = boost::make_shared<NmcSpecVersionElement>();
        break;
    case eROOT_DEVICE:
    case eEMBEDDED_DEVICE:
        if (m_devicesBegun >= kNmcMaxDescriptionDevices)
            return RefuseBeyondLimit(L"devices", kNmcMaxDescriptionDevices, kNmcDescriptionErrorLimit);
        // The device stack holds the parents of the device that begins here.
        if (m_deviceStack.size() + 1 > kNmcMaxDeviceNestingDepth)
            return RefuseBeyondLimit(L"levels of embedded devices", kNmcMaxDeviceNestingDepth,
                                     kNmcDescriptionErrorLimit);
        ++m_devicesBegun;
        m_device = boost::make_shared<NmcDeviceDescription>();
        break;
    case eICON_LIST:
    case ePHYSICAL_UNIT_ICON_LIST:
        m_iconList = boost::make_shared<NmcIconList>();
        break;
    case eICON:
        if (!NmcBeginItem(m_iconList, kNmcMaxDeviceIcons, m_icon))
            return RefuseBeyondLimit(L"icons in a list", kNmcMaxDeviceIcons, kNmcDescriptionErrorLimit);
        break;
    case eSERVICE_LIST:
        m_serviceList = boost::make_shared<NmcServiceList>();
        break;
    case eSERVICE:
        if (!NmcBeginItem(m_serviceList, kNmcMaxDeviceServices, m_service))
            return RefuseBeyondLimit(L"services in a device", kNmcMaxDeviceServices, kNmcDescriptionErrorLimit);
        break;
    case eDEVICE_LIST:
        m_deviceStack.push_back(m_device);
        break;
    case eDEVICE_INFO:
        m_deviceInfo = boost::make_shared<NmcDeviceInfoElement>();
        break;
    case eCAPABILITIES:
        m_capabilities = boost::make_shared<NmcDeviceDetailCapabilitiesElement>();
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT NmcDeviceDescriptionBuilder::EndElement(const wchar_t* /*uri*/, int /*uriLength*/, const wchar_t* /*localName*/,
                                                int /*localNameLength*/, const wchar_t* /*qName*/, int /*qNameLength*/,
                                                const NmcXMLElementStack& stack, const wchar_t* text)
{
    const PathEntry* entry = MatchEntry(m_xmlUtil, stack);
    if (entry == nullptr)
        return S_OK;
    if (std::wcslen(text) > kNmcMaxDescriptionTextLength)
        return RefuseBeyondLimit(L"characters in an element", kNmcMaxDescriptionTextLength,
                                 kNmcDescriptionErrorLimit);
    EndAction(entry->action, text);
    return S_OK;
}

void NmcDeviceDescriptionBuilder::EndDevice(bool embedded)
{
    if (!m_device)
        return;
    NmcDeviceDescriptionImpl* device = NmcDeviceDescriptionImpl::Of(*m_device);
    device->SetRootDevice(m_target);
    NmcRootDeviceImpl::Of(*m_target)->AddDeviceDescription(m_device);
    if (embedded && !m_deviceStack.empty() && m_deviceStack.back())
        NmcDeviceDescriptionImpl::Of(*m_deviceStack.back())->AddEmbeddedDevice(m_device);
    m_device.reset();
}

void NmcDeviceDescriptionBuilder::EndAction(int action, const wchar_t* text)
{
    const boost::shared_ptr<NmcRootElement>& root = NmcRootDeviceImpl::Of(*m_target)->GetRootElement();
    const boost::shared_ptr<NmcDeviceElement> device =
        m_device ? NmcDeviceDescriptionImpl::Of(*m_device)->GetDeviceElement() : boost::shared_ptr<NmcDeviceElement>();
    const boost::shared_ptr<NmcServiceElement> service =
        m_service ? NmcServicePropertyImpl::Of(*m_service)->GetServiceElement()
                  : boost::shared_ptr<NmcServiceElement>();
    switch (action) {
    case eSPEC_VERSION:
        NmcAttachTo(root, &NmcRootElement::specVersion, m_specVersion);
        break;
    case eMAJOR:
        NmcSetNumberIn(m_specVersion, &NmcSpecVersionElement::major, text);
        break;
    case eMINOR:
        NmcSetNumberIn(m_specVersion, &NmcSpecVersionElement::minor, text);
        break;
    case eURL_BASE:
        SetURL(root, &NmcRootElement::URLBase, text);
        m_urlBaseText = text;
        break;
    case eROOT_DEVICE:
        root->device.SetShared(boost::make_shared<unsigned int>(0));
        EndDevice(false);
        break;
    case eEMBEDDED_DEVICE:
        EndDevice(true);
        break;
    case eDEVICE_TYPE:
        if (device) {
            boost::shared_ptr<nmcDeviceType> type = boost::make_shared<nmcDeviceType>();
            NmcSplitTypeURN(text, type->value, type->simpleValue, type->version);
            device->deviceType.SetShared(type);
        }
        break;
    case eFRIENDLY_NAME:
        NmcSetIn(device, &NmcDeviceElement::friendlyName, text);
        break;
    case eMANUFACTURER:
        NmcSetIn(device, &NmcDeviceElement::manufacturer, text);
        break;
    case eMANUFACTURER_URL:
        SetURL(device, &NmcDeviceElement::manufacturerURL, text);
        break;
    case eMODEL_DESCRIPTION:
        NmcSetIn(device, &NmcDeviceElement::modelDescription, text);
        break;
    case eMODEL_NAME:
        NmcSetIn(device, &NmcDeviceElement::modelName, text);
        break;
    case eMODEL_NUMBER:
        NmcSetIn(device, &NmcDeviceElement::modelNumber, text);
        break;
    case eMODEL_URL:
        SetURL(device, &NmcDeviceElement::modelURL, text);
        break;
    case eSERIAL_NUMBER:
        NmcSetIn(device, &NmcDeviceElement::serialNumber, text);
        break;
    case eUDN:
        NmcSetIn(device, &NmcDeviceElement::UDN, text);
        break;
    case eUPC:
        NmcSetIn(device, &NmcDeviceElement::UPC, text);
        break;
    case eICON_LIST:
        NmcAttachTo(device, &NmcDeviceElement::iconList, m_iconList);
        break;
    case eICON:
        NmcAppendTo(m_iconList, m_icon);
        break;
    case eICON_MIME_TYPE:
        NmcSetIn(m_icon, &NmcIconElement::mimeType, text);
        break;
    case eICON_WIDTH:
        SetIconSize(m_icon, &NmcIconElement::width, text);
        break;
    case eICON_HEIGHT:
        SetIconSize(m_icon, &NmcIconElement::height, text);
        break;
    case eICON_DEPTH:
        SetIconSize(m_icon, &NmcIconElement::depth, text);
        break;
    case eICON_URL:
        SetURL(m_icon, &NmcIconElement::url, text);
        break;
    case eSERVICE_LIST:
        NmcAttachTo(device, &NmcDeviceElement::serviceList, m_serviceList);
        break;
    case eSERVICE:
        NmcAppendTo(m_serviceList, m_service);
        break;
    case eSERVICE_TYPE:
        if (service) {
            boost::shared_ptr<nmcServiceType> type = boost::make_shared<nmcServiceType>();
            NmcSplitTypeURN(text, type->value, type->simpleValue, type->version);
            service->serviceType.SetShared(type);
        }
        break;
    case eSERVICE_ID:
        if (service) {
            boost::shared_ptr<nmcServiceId> id = boost::make_shared<nmcServiceId>();
            NmcSplitServiceId(text, *id);
            service->serviceId.SetShared(id);
        }
        break;
    case eCONTROL_URL:
        SetURL(service, &NmcServiceElement::controlURL, text);
        break;
    case eEVENT_SUB_URL:
        SetURL(service, &NmcServiceElement::eventSubURL, text);
        break;
    case eSCPD_URL:
        SetURL(service, &NmcServiceElement::SCPDURL, text);
        break;
    case ePRESENTATION_URL:
        SetURL(device, &NmcDeviceElement::presentationURL, text);
        break;
    case eDEVICE_LIST:
        if (!m_deviceStack.empty()) {
            m_device = m_deviceStack.back();
            m_deviceStack.pop_back();
        }
        break;
    case eDLNADOC:
        if (device) {
            boost::shared_ptr<nmcDLNADOC> dlnadoc = boost::make_shared<nmcDLNADOC>();
            NmcSplitDLNADOC(text, *dlnadoc);
            device->X_DLNADOC.SetShared(dlnadoc);
        }
        break;
    case eDEVICE_INFO:
        NmcAttachTo(device, &NmcDeviceElement::X_DeviceInfo, m_deviceInfo);
        break;
    case eAV_VERSION:
        NmcSetIn(m_deviceInfo, &NmcDeviceInfoElement::X_AVVersion, text);
        break;
    case eMEDIA_TYPE_CODE:
        NmcSetIn(m_deviceInfo, &NmcDeviceInfoElement::X_MediaTypeCode, text);
        break;
    case eVENDOR_MODEL_NAME:
        NmcSetIn(m_deviceInfo, &NmcDeviceInfoElement::X_ModelName, text);
        break;
    case eMODEL_VERSION:
        NmcSetIn(m_deviceInfo, &NmcDeviceInfoElement::X_ModelVersion, text);
        break;
    case eCAPABILITIES:
        NmcAttachTo(m_deviceInfo, &NmcDeviceInfoElement::X_DeviceDetailCapabilities, m_capabilities);
        break;
    case eMUSIC_FUNCTION_CODE:
        SetCode(m_capabilities, &NmcDeviceDetailCapabilitiesElement::X_MusicFunctionCode, text);
        break;
    case ePHOTO_FUNCTION_CODE:
        SetCode(m_capabilities, &NmcDeviceDetailCapabilitiesElement::X_PhotoFunctionCode, text);
        break;
    case eVIDEO_FUNCTION_CODE:
        SetCode(m_capabilities, &NmcDeviceDetailCapabilitiesElement::X_VideoFunctionCode, text);
        break;
    case ePHYSICAL_UNIT_FRIENDLY_NAME:
        NmcSetIn(m_deviceInfo, &NmcDeviceInfoElement::X_PhysicalUnitFriendlyName, text);
        break;
    case ePHYSICAL_UNIT_ID:
        NmcSetIn(m_deviceInfo, &NmcDeviceInfoElement::X_PhysicalUnitID, text);
        break;
    case ePHYSICAL_UNIT_ICON_LIST:
        NmcAttachTo(m_deviceInfo, &NmcDeviceInfoElement::X_PhysicalUnitIconList, m_iconList);
        break;
    default:
        break;
    }
}
