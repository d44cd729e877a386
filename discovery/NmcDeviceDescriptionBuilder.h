#ifndef NMC_DISCOVERY_DEVICE_DESCRIPTION_BUILDER_H
#define NMC_DISCOVERY_DEVICE_DESCRIPTION_BUILDER_H

#include <boost/shared_ptr.hpp>
#include <deque>
#include <string>

#include "NmcDeviceDescription.h"
#include "NmcRootDevice.h"
#include "NmcTypes.h"
#include "discovery/NmcDeviceDescriptionImpl.h"
#include "discovery/NmcSpecVersionElement.h"
#include "foundation/XMLRootElementBuilder.h"

// The namespaces of a device description: UPnP for the standard elements, DLNA for
// X_DLNADOC; the vendor's elements are known by their prefix "av:" alone.
extern const wchar_t* const kNmcDeviceNamespace;
extern const wchar_t* const kNmcDLNADeviceNamespace;

// The failure with which the builder stops a description beyond the discovery
// limits (devices, nesting, icons, services, text length); the loader answers it
// with eERR_ROOTDEVICE_SYNTAX_ERROR.
const HRESULT kNmcDescriptionErrorLimit = (HRESULT)0x80040211;

// Splits a device or service type URN: value the whole text, version the text
// after the last ':', simpleValue the text between the last two ':'.
void NmcSplitTypeURN(const wchar_t* text, NmcString& value, NmcString& simpleValue, NmcString& version);
// A service ID: simpleValue is the text after the last ':'.
void NmcSplitServiceId(const wchar_t* text, nmcServiceId& id);
// An X_DLNADOC text such as DMS-1.50: the class before the first '-', then the
// numbers before and after the first '.' after it; -1 where there is none.
void NmcSplitDLNADOC(const wchar_t* text, nmcDLNADOC& dlnadoc);

// The records a description is read into: the root device and, of each kind, the
// record whose element is open (null outside it).
struct NmcDescriptionRecords {
    NmcDescriptionRecords() : devicesBegun(0) {}

    boost::shared_ptr<NmcRootDevice> target;
    boost::shared_ptr<NmcSpecVersionElement> specVersion;
    boost::shared_ptr<NmcIconElement> icon;
    boost::shared_ptr<NmcIconList> iconList;
    boost::shared_ptr<NmcDeviceDescription> device;
    boost::shared_ptr<NmcServiceProperty> service;
    boost::shared_ptr<NmcServiceList> serviceList;
    // The parents of the devices being read, innermost at the back.
    std::deque<boost::shared_ptr<NmcDeviceDescription> > deviceStack;
    boost::shared_ptr<NmcDeviceInfoElement> deviceInfo;
    boost::shared_ptr<NmcDeviceDetailCapabilitiesElement> capabilities;
    // Device elements begun so far, root included.
    unsigned int devicesBegun;
    // The text of the last URLBase, whose host name is resolved once the document
    // has ended.
    std::wstring urlBaseText;
};

// Reads a UPnP device description into a root device: its root element, one
// NmcDeviceDescription per device element (root and embedded alike, each handed
// to the root device when its element ends), one stored NmcServiceProperty per
// service, and the vendor X_DeviceInfo block of the root device. Elements that the
// element table does not name, or that stand in another namespace, are skipped
// with their subtree; texts are stored untrimmed and numbers never fail. Only a
// root element root in another namespace, a missing target and a description
// beyond the limits stop the parse.
class NmcDeviceDescriptionBuilder : public XMLRootElementBuilder {
public:
    NmcDeviceDescriptionBuilder();
    ~NmcDeviceDescriptionBuilder() override;

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;
    virtual void SetTarget(const boost::shared_ptr<NmcRootDevice>& target);

    // An element in the UPnP namespace whose qualified name has the prefix "dlna:"
    // is a DLNA element: some devices declare the prefix on the wrong namespace.
    void FixDLNANamespace(std::wstring& uri, const std::wstring& localName, const std::wstring& qName) const;

private:
    NmcDescriptionRecords m_records;
};

#endif
