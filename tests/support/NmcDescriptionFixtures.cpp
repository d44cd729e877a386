/*
 * Generates UPnP device descriptions of chosen shape and size and feeds them to the description
 * loader. The small description is a fixed frame with two insertion points, while the flat and
 * nested ones are put together from the device and service builders. Arguments go into the XML
 * unescaped, so callers pass text that is already valid markup. The numbering of UDNs and service
 * ids follows the position in the tree, which lets a test work out which device it should find.
 */
#include "support/NmcDescriptionFixtures.h"

#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"

namespace {

std::string Number(unsigned int value)
{
    return std::to_string(value);
}

}  // namespace

// rootExtra goes between specVersion and the device, deviceExtra after the UDN as the last
// children of the device.
std::string NmcSmallDescription(const std::string& deviceExtra, const std::string& rootExtra)
{
    return "<?xml version=\"1.0\"?>\n"
           "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
           "<specVersion><major>1</major><minor>0</minor></specVersion>\n" +
           rootExtra +
           "<device>\n"
           "<deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType>\n"
           "<friendlyName>Box</friendlyName>\n"
           "<manufacturer>Maker</manufacturer>\n"
           "<modelName>Model</modelName>\n"
           "<UDN>uuid:root</UDN>\n" +
           deviceExtra +
           "</device>\n"
           "</root>\n";
}

// The id also forms the three URL paths, so services with different ids get different URLs.
std::string NmcServiceXML(const std::string& type, const std::string& id)
{
    return "<service><serviceType>" + type + "</serviceType><serviceId>" + id + "</serviceId><SCPDURL>/scpd/" + id +
           ".xml</SCPDURL><controlURL>/control/" + id + "</controlURL><eventSubURL>/event/" + id +
           "</eventSubURL></service>";
}

// Without services the serviceList element is left out altogether. inner is inserted as it stands,
// so embedded devices must arrive already wrapped in a deviceList.
std::string NmcDeviceXML(const std::string& udn, const std::string& services, const std::string& inner)
{
    return "<device><deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType><friendlyName>Device " + udn +
           "</friendlyName><manufacturer>Maker</manufacturer><modelName>Model</modelName><UDN>" + udn + "</UDN>" +
           (services.empty() ? std::string() : "<serviceList>" + services + "</serviceList>") + inner + "</device>";
}

// The root carries services and padding like the embedded devices: 2 embedded devices with 3
// services each make 3 devices and 9 services, and the padding appears 3 times. Service types
// repeat from device to device, but the ids do not: the second service of device 1 is "D1S1".
std::string NmcFlatDescription(unsigned int embeddedDevices, unsigned int servicesPerDevice, unsigned int padding)
{
    const std::string description = "<modelDescription>" + std::string(padding, 'd') + "</modelDescription>";
    auto services = [&](unsigned int device) {
        std::string xml;
        for (unsigned int s = 0; s < servicesPerDevice; ++s)
            xml += NmcServiceXML("urn:example-org:service:Part" + Number(s) + ":1",
                                 "urn:example-org:serviceId:D" + Number(device) + "S" + Number(s));
        return xml;
    };
    std::string children;
    // Counts from 1 because number 0 is the root device.
    for (unsigned int d = 1; d <= embeddedDevices; ++d)
        children += NmcDeviceXML("uuid:device-" + Number(d), services(d), description);
    const std::string inner = description + (embeddedDevices != 0 ? "<deviceList>" + children + "</deviceList>" : "");
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
           "<minor>0</minor></specVersion>" +
           NmcDeviceXML("uuid:device-0", services(0), inner) + "</root>\n";
}

std::string NmcNestedDescription(unsigned int levels)
{
    std::string device;
    // Builds from the inside out, each round wrapping the device made so far. With 3 levels,
    // level-3 is made first and level-1 ends up outermost; with 0 levels the root element holds no
    // device.
    for (unsigned int level = levels; level >= 1; --level)
        device = NmcDeviceXML("uuid:level-" + Number(level), "",
                              device.empty() ? std::string() : "<deviceList>" + device + "</deviceList>");
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
           "<minor>0</minor></specVersion>" +
           device + "</root>\n";
}

NmcOpStatus::nmcStatus NmcBuildDescription(const std::string& xml, boost::shared_ptr<NmcRootDevice>& root,
                                           const char* location, const wchar_t* expectedUDN,
                                           NmcDeviceLocationType locationType)
{
    // A root device the caller's pointer already held is let go, so each build starts from a new
    // one.
    root.reset(new NmcRootDevice());
    NmcURL url;
    url.Set(location, 0);
    return NmcDescriptionLoader().Build(xml.c_str(), &url, locationType, expectedUDN, root);
}

std::wstring NmcWide(const std::string& text)
{
    std::wstring wide;
    // 65001 is the Windows code page number of UTF-8.
    m_gStringUtil.ConvertToUNICODE(65001, wide, text.c_str());
    return wide;
}
