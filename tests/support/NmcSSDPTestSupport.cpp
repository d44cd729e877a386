/*
 * Builds the inputs of SSDP tests as plain values: description XML, parsed root devices, message
 * texts and packets ready for a queue. NmcMakeRootDevice parses what NmcRootDescription writes,
 * and NmcMakePacket joins a message text with an address from NmcSenderAddress. The message
 * builders put the UDN into the USN in the same form, so an alive, a byebye and a search response
 * made with one UDN speak of the same device.
 */
#include "support/NmcSSDPTestSupport.h"

#include <arpa/inet.h>

#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcNotificationQueue.h"
#include "support/NmcDescriptionFixtures.h"

void NmcDeviceManagerImplTest::SetInitialized(int initialized)
{
    // The value stays on the singleton until the next call, so a test that sets it also has to set
    // it back.
    NmcDeviceManagerImpl::GetInstance()->m_initialized = initialized;
}

std::string NmcRootDescription(const std::string& udn, const std::string& embeddedDevices)
{
    // Without embedded devices the deviceList element is left out altogether, not written empty.
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
           "<minor>0</minor></specVersion>" +
           NmcDeviceXML(udn, "", embeddedDevices.empty() ? std::string() : "<deviceList>" + embeddedDevices + "</deviceList>") +
           "</root>\n";
}

boost::shared_ptr<NmcRootDevice> NmcMakeRootDevice(const std::string& udn, const std::string& location,
                                                   const std::string& embeddedDevices)
{
    boost::shared_ptr<NmcRootDevice> root;
    // A failed build gives the caller a null pointer, whatever the builder had put into root by
    // then.
    if (NmcBuildDescription(NmcRootDescription(udn, embeddedDevices), root, location.c_str()) !=
        NmcOpStatus::eSUCCESS)
        root.reset();
    return root;
}

std::string NmcSSDPAlive(const std::string& udn, const std::string& location, unsigned int maxAge,
                         const std::string& extraHeaders)
{
    // The last CRLF is the blank line that ends the headers, so extraHeaders must bring a CRLF
    // after each header of its own, as in "X-TEST: 1\r\n".
    return "NOTIFY * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "CACHE-CONTROL: max-age=" + std::to_string(maxAge) + "\r\n"
           "LOCATION: " + location + "\r\n"
           "NT: upnp:rootdevice\r\n"
           "NTS: ssdp:alive\r\n"
           "SERVER: Linux/6 UPnP/1.0 Test/1.0\r\n"
           "USN: " + udn + "::upnp:rootdevice\r\n" +
           extraHeaders + "\r\n";
}

std::string NmcSSDPByebye(const std::string& udn)
{
    return "NOTIFY * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "NT: upnp:rootdevice\r\n"
           "NTS: ssdp:byebye\r\n"
           "USN: " + udn + "::upnp:rootdevice\r\n"
           "\r\n";
}

std::string NmcSSDPResponse(const std::string& udn, const std::string& location, unsigned int maxAge)
{
    return "HTTP/1.1 200 OK\r\n"
           "CACHE-CONTROL: max-age=" + std::to_string(maxAge) + "\r\n"
           "EXT:\r\n"
           "LOCATION: " + location + "\r\n"
           "SERVER: Linux/6 UPnP/1.0 Test/1.0\r\n"
           "ST: upnp:rootdevice\r\n"
           "USN: " + udn + "::upnp:rootdevice\r\n"
           "\r\n";
}

sockaddr_in NmcSenderAddress(const std::string& address, unsigned short port)
{
    sockaddr_in sender = {};
    sender.sin_family = AF_INET;
    // Network byte order: port 1900 is 0x076C and is stored as the bytes 07 6C.
    sender.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sender.sin_addr);
    return sender;
}

boost::shared_ptr<NmcSSDPPacket> NmcMakePacket(NmcSSDPPacketKind kind, const std::string& text,
                                               const std::string& sender, NmcDeviceLocationType locationType,
                                               double responseTime)
{
    boost::shared_ptr<NmcSSDPPacket> packet(new NmcSSDPPacket());
    packet->kind = kind;
    packet->text.reset(new std::string(text));
    packet->sender = NmcSenderAddress(sender);
    packet->locationType = locationType;
    packet->responseTime = responseTime;
    return packet;
}

unsigned int NmcCountNotifications(NmcNotificationQueue& queue, uint32_t type)
{
    unsigned int count = 0;
    // The count is read anew in each round and a failed GetAt is skipped, so an index that no
    // longer has a record adds nothing.
    for (unsigned int i = 0; i < queue.GetCount(); ++i) {
        boost::shared_ptr<NmcNotification> record;
        if (queue.GetAt(i, record))
            count += record->type == type ? 1 : 0;
    }
    return count;
}
