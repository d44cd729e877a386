/*
 * Answers GENA's questions about devices from a map that a test fills. AddDevice() writes a
 * description with one service and has the library's own loader turn it into a root device, which
 * then answers the lookups. The map, the status for unknown devices and the port are shared under
 * m_mutex, so a test can change them while the library asks.
 */
#include "NmcFakeGENADirectory.h"

#include "NmcDeviceDescription.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcRootDeviceImpl.h"
#include "support/NmcDescriptionFixtures.h"

// The header's extern declaration gives this const array external linkage. The text must match the
// narrow serviceId in AddDevice(), or lookups by this ID miss the service.
const wchar_t kNmcFakeServiceId[] = L"urn:upnp-org:serviceId:RenderingControl";

NmcFakeGENADirectory::NmcFakeGENADirectory() : m_unknownStatus(NmcOpStatus::eERR_DEVICE_NOT_FOUND), m_port(0) {}

NmcFakeGENADirectory::~NmcFakeGENADirectory() {}

void NmcFakeGENADirectory::AddDevice(const std::string& udn, const std::string& location, NmcDeviceLocationType type)
{
    const std::string xml = "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion>"
                            "<major>1</major><minor>0</minor></specVersion>" +
                            NmcDeviceXML(udn, NmcServiceXML("urn:schemas-upnp-org:service:RenderingControl:1",
                                                            "urn:upnp-org:serviceId:RenderingControl")) +
                            "</root>\n";
    boost::shared_ptr<NmcRootDevice> root(new NmcRootDevice());
    NmcURL url;
    url.Set(location.c_str(), 0);
    // A description that does not load is dropped without a report, and the map stays as it was.
    if (NmcDescriptionLoader().Build(xml.c_str(), &url, type, nullptr, root) != NmcOpStatus::eSUCCESS)
        return;
    const unsigned char loopback[4] = {127, 0, 0, 1};
    NmcRootDeviceImpl::Of(*root)->SetGENAServerIPAddress(loopback);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices[NmcWide(udn)] = root;
}

void NmcFakeGENADirectory::RemoveDevice(const std::string& udn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.erase(NmcWide(udn));
}

void NmcFakeGENADirectory::SetSearching(NmcOpStatus::nmcStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unknownStatus = status;
}

void NmcFakeGENADirectory::SetGENAPort(unsigned short port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_port = port;
}

NmcOpStatus::nmcStatus NmcFakeGENADirectory::CheckServiceAvailable(const wchar_t* udn, const wchar_t* serviceId)
{
    NmcDeviceDescription device;
    // The lookup locks m_mutex itself, so this method takes the lock only after it returns;
    // holding it across the call would deadlock. A failed lookup gives the SetSearching() status
    // here, while GetDeviceDescriptionByID() itself does not use it.
    if (GetDeviceDescriptionByID(udn, &device) != NmcOpStatus::eSUCCESS) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unknownStatus;
    }
    nmcServiceType type;
    return device.GetServiceTypeByServiceId(serviceId, &type);
}

NmcOpStatus::nmcStatus NmcFakeGENADirectory::GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // udn becomes a std::wstring key, so it must not be null, and the match is exact, case
    // included.
    const auto found = m_devices.find(udn);
    if (found == m_devices.end())
        return NmcOpStatus::eERR_DEVICE_NOT_FOUND;
    return found->second->GetDeviceDescriptionByID(udn, device);
}

NmcOpStatus::nmcStatus NmcFakeGENADirectory::GetGENAServerPort(unsigned short* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *port = m_port;
    return NmcOpStatus::eSUCCESS;
}
