#ifndef NMC_ROOT_DEVICE_H
#define NMC_ROOT_DEVICE_H

#include <netinet/in.h>

#include "NmcDeepPtr.h"
#include "NmcDeviceDescription.h"
#include "NmcDeviceLocationType.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcURL.h"

class NmcRootDeviceImpl;

// One discovered UPnP root device: its parsed description (specVersion, URLBase,
// the root device and every embedded device), where it was fetched from and how it
// is reached, the vendor classification and the vendor's "X-AV-Server-Info" text.
// The devices are listed root device first, then the embedded devices in the
// reverse order in which their elements closed (R holding A, which holds A1, and B
// gives R, B, A, A1). Copies share the parsed model; nothing in this interface
// changes it. A null out argument gives eERR_POINTER_IS_NULL.
class NMC_EXPORT NmcRootDevice {
public:
    NmcRootDevice();
    NmcRootDevice(const NmcRootDevice& other);
    NmcRootDevice& operator=(const NmcRootDevice& other);
    virtual ~NmcRootDevice();

    // eERR_ELEMENT_DOES_NOT_EXIST without specVersion, major or minor (major is
    // written before minor is looked at).
    NmcOpStatus::nmcStatus GetSpecVersion(unsigned int* major, unsigned int* minor) const;
    NmcOpStatus::nmcStatus GetNumberOfDeviceDescriptions(unsigned int* count) const;
    // The first device whose UDN equals the text exactly; eERR_DEVICE_NOT_FOUND.
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) const;
    // eERR_INVALID_INDEX past the end.
    NmcOpStatus::nmcStatus GetDeviceDescriptionByIndex(unsigned int index, NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus GetRootDeviceDescription(NmcDeviceDescription* device) const;
    // Devices whose deviceType begins with the text (case-sensitive). With a null
    // device, *number becomes their count; otherwise device receives the
    // *number-th of them (from 0), eERR_DEVICE_NOT_FOUND when there is none. A null
    // number gives eERR_POINTER_OF_INDEX_IS_NULL.
    NmcOpStatus::nmcStatus GetDeviceDescriptionIncludingSpecifiedDeviceType(unsigned int* number,
                                                                            const wchar_t* deviceType,
                                                                            NmcDeviceDescription* device) const;

    // The URL of the description document.
    NmcOpStatus::nmcStatus GetLocation(NmcURL* location) const;
    NmcOpStatus::nmcStatus GetIPAddress(in_addr* address) const;
    // The device's link-layer address from the neighbour table; when the table has
    // no entry yet, one datagram to the device's discard port makes the system
    // resolve it, which may take up to a second. *length holds the room in buffer
    // and becomes the bytes written (6 for Ethernet). eERR_LOOPBACK_IF for a device
    // on 127.0.0.1, eERR_CANNOT_GET_HARDWARE_ADDRESS for one behind the gateway
    // (nothing is sent), one that does not resolve or one whose address is longer
    // than an Ethernet address (nothing is sent either), eERR_NOT_ENOUGH_MEMORY
    // with the length unchanged when the buffer is too small.
    NmcOpStatus::nmcStatus GetHardwareAddress(unsigned char* buffer, unsigned long* length) const;
    NmcOpStatus::nmcStatus GetLocationType(NmcDeviceLocationType* type) const;

    // Devices of type MediaServer or MediaRenderer, any version.
    NmcOpStatus::nmcStatus GetNumberOfMediaServer(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetMediaServerByIndex(unsigned int index, NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus GetNumberOfMediaRenderer(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetMediaRendererByIndex(unsigned int index, NmcDeviceDescription* device) const;

    // eSUCCESS for the maker's own devices, else eERR_NOT_PELA_CORVO.
    NmcOpStatus::nmcStatus IsPELA() const;
    // eERR_NOT_CORVO for a device that does not speak the vendor protocol.
    NmcOpStatus::nmcStatus GetCorvoProtocolVersion(unsigned int* version) const;
    // The "X-AV-Server-Info" header of the description's response; empty without one.
    NmcOpStatus::nmcStatus GetAVServerInfo(NmcString* info) const;
    // Milliseconds from the M-SEARCH to the device's answer; 0 when the device was
    // not found by a search.
    NmcOpStatus::nmcStatus GetSSDPResponseTime(double* milliseconds) const;

private:
    friend class NmcRootDeviceImpl;

    NmcDeepPtr<NmcRootDeviceImpl> m_pImpl;
};

#endif
