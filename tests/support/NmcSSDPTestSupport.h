#ifndef NMC_TEST_SSDP_TEST_SUPPORT_H
#define NMC_TEST_SSDP_TEST_SUPPORT_H

#include <cstdint>
#include <netinet/in.h>
#include <string>

#include <boost/shared_ptr.hpp>

#include "NmcRootDevice.h"
#include "discovery/NmcSSDPPacketQueue.h"

// Lets tests act as if the device manager had been initialized, so that the SSDP
// processing can build root devices without the rest of the device manager.
class NmcDeviceManagerImplTest {
public:
    static void SetInitialized(int initialized);
};

// A description of one root device with the UDN, optionally holding embedded
// devices (device elements, as NmcDeviceXML makes them).
std::string NmcRootDescription(const std::string& udn, const std::string& embeddedDevices = "");
// A root device built from NmcRootDescription as if fetched from the location.
boost::shared_ptr<NmcRootDevice> NmcMakeRootDevice(const std::string& udn, const std::string& location,
                                                   const std::string& embeddedDevices = "");

// SSDP messages of a root device, with every header the rules ask for.
std::string NmcSSDPAlive(const std::string& udn, const std::string& location, unsigned int maxAge = 1800,
                         const std::string& extraHeaders = "");
std::string NmcSSDPByebye(const std::string& udn);
std::string NmcSSDPResponse(const std::string& udn, const std::string& location, unsigned int maxAge = 1800);

sockaddr_in NmcSenderAddress(const std::string& address, unsigned short port = 1900);
boost::shared_ptr<NmcSSDPPacket> NmcMakePacket(NmcSSDPPacketKind kind, const std::string& text,
                                               const std::string& sender,
                                               NmcDeviceLocationType locationType = eLOCATION_LOCAL,
                                               double responseTime = 0.0);

class NmcNotificationQueue;

// The records of the type in the notification queue.
unsigned int NmcCountNotifications(NmcNotificationQueue& queue, uint32_t type);

#endif
