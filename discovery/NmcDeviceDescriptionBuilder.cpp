#include "discovery/NmcDeviceDescriptionBuilder.h"

#include <boost/make_shared.hpp>
#include <cwchar>
#include <type_traits>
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

typedef NmcDescriptionRecords Records;

// A limit that a start tag finds reached; the refusal names it.
struct Limit {
    const wchar_t* what;
    size_t limit;
};

const Limit kDevicesLimit = {L"devices", kNmcMaxDescriptionDevices};
const Limit kNestingLimit = {L"levels of embedded devices", kNmcMaxDeviceNestingDepth};
const Limit kIconsLimit = {L"icons in a list", kNmcMaxDeviceIcons};
const Limit kServicesLimit = {L"services in a device", kNmcMaxDeviceServices};

// The open record of each kind, or null outside its element.
template <class Record>
boost::shared_ptr<Record> Open(const Records& records);

// The kinds the records hold as they are.
template <> boost::shared_ptr<NmcSpecVersionElement> Open(const Records& r) { return r.specVersion; }
template <> boost::shared_ptr<NmcIconElement> Open(const Records& r) { return r.icon; }
template <> boost::shared_ptr<NmcDeviceInfoElement> Open(const Records& r) { return r.deviceInfo; }
template <> boost::shared_ptr<NmcDeviceDetailCapabilitiesElement> Open(const Records& r) { return r.capabilities; }

// The kinds reached through the object that owns them.
template <>
boost::shared_ptr<NmcRootElement> Open(const Records& records)
{
    return NmcRootDeviceImpl::Of(*records.target)->GetRootElement();
}

template <>
boost::shared_ptr<NmcDeviceElement> Open(const Records& records)
{
    return records.device ? NmcDeviceDescriptionImpl::Of(*records.device)->GetDeviceElement()
                          : boost::shared_ptr<NmcDeviceElement>();
}

template <>
boost::shared_ptr<NmcServiceElement> Open(const Records& records)
{
    return records.service ? NmcServicePropertyImpl::Of(*records.service)->GetServiceElement()
                           : boost::shared_ptr<NmcServiceElement>();
}

// The record and the value type of a field.
template <class Member>
struct FieldOf;

template <class Record, class Value>
struct FieldOf<NmcElementField<Value> Record::*> {
    typedef Record record;
    typedef Value value;
};

template <auto Field>
using RecordOf = typename FieldOf<decltype(Field)>::record;
template <auto Field>
using ValueOf = typename FieldOf<decltype(Field)>::value;

// Where the text goes: into a field of the open record of the field's own kind
// (nothing when that record is absent), as it stands, as a decimal number or as
// the value that Parse reads from it.
template <auto Field>
void Text(Records& records, const wchar_t* text)
{
    NmcSetIn(Open<RecordOf<Field> >(records), Field, text);
}

template <auto Field>
void Number(Records& records, const wchar_t* text)
{
    NmcSetNumberIn(Open<RecordOf<Field> >(records), Field, text);
}

template <auto Field, void (*Parse)(const wchar_t*, ValueOf<Field>&)>
void Parsed(Records& records, const wchar_t* text)
{
    const boost::shared_ptr<RecordOf<Field> > record = Open<RecordOf<Field> >(records);
    if (!record)
        return;
    boost::shared_ptr<ValueOf<Field> > value = boost::make_shared<ValueOf<Field> >();
    Parse(text, *value);
    ((*record).*Field).SetShared(value);
}

void ReadURL(const wchar_t* text, NmcURL& url)
{
    // A URL that NmcURL refuses is stored all the same; validation and URL
    // resolution decide about it.
    url.Set(text, 0);
}

void ReadIconSize(const wchar_t* text, int16_t& size)
{
    // Icon sizes are kept as signed 16-bit values, as the description's readers
    // always have: 70000 reads as 4464.
    size = static_cast<int16_t>(NmcWtoi(text));
}

void ReadFunctionCode(const wchar_t* text, unsigned int& code)
{
    // Its last eight digits, each half read as far as it is hexadecimal; it fails
    // only on a null text, which the reader never hands over.
    (void)m_gStringUtil.HexToUINT(text, &code);
}

template <class Type>
void ReadTypeURN(const wchar_t* text, Type& type)
{
    NmcSplitTypeURN(text, type.value, type.simpleValue, type.version);
}

// The structural elements. A record begins with its start tag and, at its end tag,
// is attached to its parent's field or appended to its open list.
template <auto Current>
const Limit* Begin(Records& records)
{
    typedef typename std::remove_reference<decltype(records.*Current)>::type::element_type Record;
    records.*Current = boost::make_shared<Record>();
    return nullptr;
}

template <auto Field, auto Current>
void Attach(Records& records, const wchar_t*)
{
    NmcAttachTo(Open<RecordOf<Field> >(records), Field, records.*Current);
}

template <auto List, auto Item, const Limit& kLimit>
const Limit* BeginItem(Records& records)
{
    return NmcBeginItem(records.*List, kLimit.limit, records.*Item) ? nullptr : &kLimit;
}

template <auto List, auto Item>
void Append(Records& records, const wchar_t*)
{
    NmcAppendTo(records.*List, records.*Item);
}

const Limit* BeginDevice(Records& records)
{
    if (records.devicesBegun >= kNmcMaxDescriptionDevices)
        return &kDevicesLimit;
    // The device stack holds the parents of the device that begins here.
    if (records.deviceStack.size() + 1 > kNmcMaxDeviceNestingDepth)
        return &kNestingLimit;
    ++records.devicesBegun;
    records.device = boost::make_shared<NmcDeviceDescription>();
    return nullptr;
}

void EndDevice(Records& records, bool embedded)
{
    if (!records.device)
        return;
    NmcDeviceDescriptionImpl* device = NmcDeviceDescriptionImpl::Of(*records.device);
    device->SetRootDevice(records.target);
    NmcRootDeviceImpl::Of(*records.target)->AddDeviceDescription(records.device);
    if (embedded && !records.deviceStack.empty() && records.deviceStack.back())
        NmcDeviceDescriptionImpl::Of(*records.deviceStack.back())->AddEmbeddedDevice(records.device);
    records.device.reset();
}

void EndRootDevice(Records& records, const wchar_t*)
{
    Open<NmcRootElement>(records)->device.SetShared(boost::make_shared<unsigned int>(0));
    EndDevice(records, false);
}

void EndEmbeddedDevice(Records& records, const wchar_t*)
{
    EndDevice(records, true);
}

// A deviceList holds the children of the device around it, which waits on the
// stack meanwhile.
const Limit* BeginDeviceList(Records& records)
{
    records.deviceStack.push_back(records.device);
    return nullptr;
}

void EndDeviceList(Records& records, const wchar_t*)
{
    if (records.deviceStack.empty())
        return;
    records.device = records.deviceStack.back();
    records.deviceStack.pop_back();
}

void EndURLBase(Records& records, const wchar_t* text)
{
    Parsed<&NmcRootElement::URLBase, &ReadURL>(records, text);
    records.urlBaseText = text;
}

// Where a row's path applies.
enum rowScope {
    eAS_WRITTEN,     // the path as it stands: from the root element with a leading
                     // '/', else the last steps of an element's path
    eEVERY_DEVICE,   // within the root device and within every embedded device
    eROOT_DEVICE     // within the root device only
};

// One element of a description: where it stands, its namespace, what its start
// tag begins (null: nothing; else the limit it finds reached, or null) and where
// its text goes at its end tag (null: nowhere).
struct ElementRow {
    rowScope scope;
    const wchar_t* path;
    const wchar_t* uri;
    const Limit* (*start)(Records& records);
    void (*end)(Records& records, const wchar_t* text);
};

const wchar_t* const kUPnP = kNmcDeviceNamespace;

// The elements read, one row each. The vendor block is read for the root device
// only; its icons fill the same icon records as iconList.
const ElementRow kElementRows[] = {
    {eAS_WRITTEN, L"/root", kUPnP, nullptr, nullptr},
    {eAS_WRITTEN, L"/root/specVersion", kUPnP, &Begin<&Records::specVersion>,
     &Attach<&NmcRootElement::specVersion, &Records::specVersion>},
    {eAS_WRITTEN, L"/root/specVersion/major", kUPnP, nullptr, &Number<&NmcSpecVersionElement::major>},
    {eAS_WRITTEN, L"/root/specVersion/minor", kUPnP, nullptr, &Number<&NmcSpecVersionElement::minor>},
    {eAS_WRITTEN, L"/root/URLBase", kUPnP, nullptr, &EndURLBase},
    {eAS_WRITTEN, L"/root/device", kUPnP, &BeginDevice, &EndRootDevice},
    {eAS_WRITTEN, L"device/deviceList/device", kUPnP, &BeginDevice, &EndEmbeddedDevice},

    {eEVERY_DEVICE, L"deviceType", kUPnP, nullptr,
     &Parsed<&NmcDeviceElement::deviceType, &ReadTypeURN<nmcDeviceType> >},
    {eEVERY_DEVICE, L"friendlyName", kUPnP, nullptr, &Text<&NmcDeviceElement::friendlyName>},
    {eEVERY_DEVICE, L"manufacturer", kUPnP, nullptr, &Text<&NmcDeviceElement::manufacturer>},
    {eEVERY_DEVICE, L"manufacturerURL", kUPnP, nullptr, &Parsed<&NmcDeviceElement::manufacturerURL, &ReadURL>},
    {eEVERY_DEVICE, L"modelDescription", kUPnP, nullptr, &Text<&NmcDeviceElement::modelDescription>},
    {eEVERY_DEVICE, L"modelName", kUPnP, nullptr, &Text<&NmcDeviceElement::modelName>},
    {eEVERY_DEVICE, L"modelNumber", kUPnP, nullptr, &Text<&NmcDeviceElement::modelNumber>},
    {eEVERY_DEVICE, L"modelURL", kUPnP, nullptr, &Parsed<&NmcDeviceElement::modelURL, &ReadURL>},
    {eEVERY_DEVICE, L"serialNumber", kUPnP, nullptr, &Text<&NmcDeviceElement::serialNumber>},
    {eEVERY_DEVICE, L"UDN", kUPnP, nullptr, &Text<&NmcDeviceElement::UDN>},
    {eEVERY_DEVICE, L"UPC", kUPnP, nullptr, &Text<&NmcDeviceElement::UPC>},
    {eEVERY_DEVICE, L"iconList", kUPnP, &Begin<&Records::iconList>,
     &Attach<&NmcDeviceElement::iconList, &Records::iconList>},
    {eEVERY_DEVICE, L"iconList/icon", kUPnP, &BeginItem<&Records::iconList, &Records::icon, kIconsLimit>,
     &Append<&Records::iconList, &Records::icon>},
    {eEVERY_DEVICE, L"iconList/icon/mimetype", kUPnP, nullptr, &Text<&NmcIconElement::mimeType>},
    {eEVERY_DEVICE, L"iconList/icon/width", kUPnP, nullptr, &Parsed<&NmcIconElement::width, &ReadIconSize>},
    {eEVERY_DEVICE, L"iconList/icon/height", kUPnP, nullptr, &Parsed<&NmcIconElement::height, &ReadIconSize>},
    {eEVERY_DEVICE, L"iconList/icon/depth", kUPnP, nullptr, &Parsed<&NmcIconElement::depth, &ReadIconSize>},
    {eEVERY_DEVICE, L"iconList/icon/url", kUPnP, nullptr, &Parsed<&NmcIconElement::url, &ReadURL>},
    {eEVERY_DEVICE, L"serviceList", kUPnP, &Begin<&Records::serviceList>,
     &Attach<&NmcDeviceElement::serviceList, &Records::serviceList>},
    {eEVERY_DEVICE, L"serviceList/service", kUPnP,
     &BeginItem<&Records::serviceList, &Records::service, kServicesLimit>,
     &Append<&Records::serviceList, &Records::service>},
    {eEVERY_DEVICE, L"serviceList/service/serviceType", kUPnP, nullptr,
     &Parsed<&NmcServiceElement::serviceType, &ReadTypeURN<nmcServiceType> >},
    {eEVERY_DEVICE, L"serviceList/service/serviceId", kUPnP, nullptr,
     &Parsed<&NmcServiceElement::serviceId, &NmcSplitServiceId>},
    {eEVERY_DEVICE, L"serviceList/service/controlURL", kUPnP, nullptr,
     &Parsed<&NmcServiceElement::controlURL, &ReadURL>},
    {eEVERY_DEVICE, L"serviceList/service/eventSubURL", kUPnP, nullptr,
     &Parsed<&NmcServiceElement::eventSubURL, &ReadURL>},
    {eEVERY_DEVICE, L"serviceList/service/SCPDURL", kUPnP, nullptr, &Parsed<&NmcServiceElement::SCPDURL, &ReadURL>},
    {eEVERY_DEVICE, L"presentationURL", kUPnP, nullptr, &Parsed<&NmcDeviceElement::presentationURL, &ReadURL>},
    {eEVERY_DEVICE, L"deviceList", kUPnP, &BeginDeviceList, &EndDeviceList},
    {eEVERY_DEVICE, L"X_DLNADOC", kNmcDLNADeviceNamespace, nullptr,
     &Parsed<&NmcDeviceElement::X_DLNADOC, &NmcSplitDLNADOC>},

    {eROOT_DEVICE, L"X_DeviceInfo", kVendorNamespace, &Begin<&Records::deviceInfo>,
     &Attach<&NmcDeviceElement::X_DeviceInfo, &Records::deviceInfo>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_AVVersion", kVendorNamespace, nullptr, &Text<&NmcDeviceInfoElement::X_AVVersion>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_MediaTypeCode", kVendorNamespace, nullptr,
     &Text<&NmcDeviceInfoElement::X_MediaTypeCode>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_ModelName", kVendorNamespace, nullptr, &Text<&NmcDeviceInfoElement::X_ModelName>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_ModelVersion", kVendorNamespace, nullptr,
     &Text<&NmcDeviceInfoElement::X_ModelVersion>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_DeviceDetailCapabilities", kVendorNamespace, &Begin<&Records::capabilities>,
     &Attach<&NmcDeviceInfoElement::X_DeviceDetailCapabilities, &Records::capabilities>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_DeviceDetailCapabilities/X_MusicFunctionCode", kVendorNamespace, nullptr,
     &Parsed<&NmcDeviceDetailCapabilitiesElement::X_MusicFunctionCode, &ReadFunctionCode>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_DeviceDetailCapabilities/X_PhotoFunctionCode", kVendorNamespace, nullptr,
     &Parsed<&NmcDeviceDetailCapabilitiesElement::X_PhotoFunctionCode, &ReadFunctionCode>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_DeviceDetailCapabilities/X_VideoFunctionCode", kVendorNamespace, nullptr,
     &Parsed<&NmcDeviceDetailCapabilitiesElement::X_VideoFunctionCode, &ReadFunctionCode>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitFriendlyName", kVendorNamespace, nullptr,
     &Text<&NmcDeviceInfoElement::X_PhysicalUnitFriendlyName>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitID", kVendorNamespace, nullptr,
     &Text<&NmcDeviceInfoElement::X_PhysicalUnitID>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitIconList", kVendorNamespace, &Begin<&Records::iconList>,
     &Attach<&NmcDeviceInfoElement::X_PhysicalUnitIconList, &Records::iconList>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitIconList/X_PhysicalUnitIcon", kVendorNamespace,
     &BeginItem<&Records::iconList, &Records::icon, kIconsLimit>, &Append<&Records::iconList, &Records::icon>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_MimeType", kVendorNamespace, nullptr,
     &Text<&NmcIconElement::mimeType>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Width", kVendorNamespace, nullptr,
     &Parsed<&NmcIconElement::width, &ReadIconSize>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Height", kVendorNamespace, nullptr,
     &Parsed<&NmcIconElement::height, &ReadIconSize>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Depth", kVendorNamespace, nullptr,
     &Parsed<&NmcIconElement::depth, &ReadIconSize>},
    {eROOT_DEVICE, L"X_DeviceInfo/X_PhysicalUnitIconList/X_PhysicalUnitIcon/X_Url", kVendorNamespace, nullptr,
     &Parsed<&NmcIconElement::url, &ReadURL>},
};

struct PathEntry {
    std::wstring pattern;
    const ElementRow* row;
};

std::wstring LastStep(const std::wstring& pattern)
{
    const size_t slash = pattern.rfind(L'/');
    return slash == std::wstring::npos ? pattern : pattern.substr(slash + 1);
}

typedef std::unordered_map<std::wstring, std::vector<PathEntry> > PathTable;

// The rows' paths written out, keyed by the last step of each path so that an
// element is tested only against the few paths that end in its own name. A
// device row stands after "/root/device/" (the root device) and after
// "device/deviceList/device/" (an embedded device at any depth).
const PathTable& Paths()
{
    static const PathTable table = [] {
        PathTable byLastStep;
        const auto add = [&byLastStep](const std::wstring& pattern, const ElementRow& row) {
            byLastStep[LastStep(pattern)].push_back(PathEntry{pattern, &row});
        };
        for (const ElementRow& row : kElementRows) {
            if (row.scope == eAS_WRITTEN) {
                add(row.path, row);
                continue;
            }
            add(std::wstring(L"/root/device/") + row.path, row);
            if (row.scope == eEVERY_DEVICE)
                add(std::wstring(L"device/deviceList/device/") + row.path, row);
        }
        return byLastStep;
    }();
    return table;
}

const ElementRow* MatchRow(const NmcXMLUtil& xmlUtil, const NmcXMLElementStack& stack)
{
    if (stack.empty())
        return nullptr;
    const PathTable& table = Paths();
    const PathTable::const_iterator candidates = table.find(stack.back());
    if (candidates == table.end())
        return nullptr;
    for (const PathEntry& entry : candidates->second) {
        if (xmlUtil.MatchPath(entry.pattern.c_str(), stack))
            return entry.row;
    }
    return nullptr;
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

NmcDeviceDescriptionBuilder::NmcDeviceDescriptionBuilder() {}

NmcDeviceDescriptionBuilder::~NmcDeviceDescriptionBuilder() {}

void NmcDeviceDescriptionBuilder::SetTarget(const boost::shared_ptr<NmcRootDevice>& target)
{
    m_records.target = target;
}

HRESULT NmcDeviceDescriptionBuilder::StartDocument()
{
    if (!m_records.target)
        return RefuseNullTarget(L"RootDevice");
    m_records.deviceStack.clear();
    m_records.devicesBegun = 0;
    m_records.urlBaseText.clear();
    return S_OK;
}

HRESULT NmcDeviceDescriptionBuilder::EndDocument()
{
    // Only the last URLBase counts, so only its host name is looked up: one name
    // query per description however many URLBase elements it repeats, where each
    // query may take the resolver's whole timeout.
    if (!m_records.target)
        return S_OK;
    const NmcElementField<NmcURL>& base = Open<NmcRootElement>(m_records)->URLBase;
    if (base.GetLast())
        base.GetLast()->Set(m_records.urlBaseText.c_str(), 1);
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
    const ElementRow* row = MatchRow(m_xmlUtil, stack);
    if (row == nullptr) {
        *skip = 1;
        return S_OK;
    }
    // The root element in another namespace refuses the document; any other
    // element there is skipped.
    if (stack.size() == 1)
        return elementURI == row->uri ? S_OK : RefuseRootNamespace(elementURI, row->uri);
    // The vendor's elements count only with the prefix "av:", whatever namespace
    // another prefix is bound to.
    const bool inNamespace =
        row->uri == kVendorNamespace ? elementQName.compare(0, 3, L"av:") == 0 : elementURI == row->uri;
    if (!inNamespace) {
        *skip = 1;
        return S_OK;
    }
    const Limit* reached = row->start != nullptr ? row->start(m_records) : nullptr;
    return reached == nullptr ? S_OK : RefuseBeyondLimit(reached->what, reached->limit, kNmcDescriptionErrorLimit);
}

HRESULT NmcDeviceDescriptionBuilder::EndElement(const wchar_t* /*uri*/, int /*uriLength*/, const wchar_t* /*localName*/,
                                                int /*localNameLength*/, const wchar_t* /*qName*/, int /*qNameLength*/,
                                                const NmcXMLElementStack& stack, const wchar_t* text)
{
    const ElementRow* row = MatchRow(m_xmlUtil, stack);
    if (row == nullptr)
        return S_OK;
    if (std::wcslen(text) > kNmcMaxDescriptionTextLength)
        return RefuseBeyondLimit(L"characters in an element", kNmcMaxDescriptionTextLength,
                                 kNmcDescriptionErrorLimit);
    if (row->end != nullptr)
        row->end(m_records, text);
    return S_OK;
}
