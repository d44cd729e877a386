#ifndef NMC_DISCOVERY_ROOT_DEVICE_IMPL_H
#define NMC_DISCOVERY_ROOT_DEVICE_IMPL_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "NmcElementHolder.h"
#include "NmcRootDevice.h"
#include "discovery/NmcSpecVersionElement.h"

// The root element of a device description.
struct NmcRootElement {
    NmcElementField<NmcSpecVersionElement> specVersion;
    NmcElementField<NmcURL> URLBase;
    // The value is always 0: the count is the number of device elements directly
    // under root, which must be 1.
    NmcElementField<unsigned int> device;
};

typedef std::vector<boost::shared_ptr<NmcDeviceDescription> > NmcDeviceDescriptionList;

// The implementation of one NmcRootDevice. Copies share the root element and the
// device list and copy the rest. Filled by the description loader on one thread
// before the root device is published, read-only afterwards; no lock.
class NmcRootDeviceImpl {
public:
    NmcRootDeviceImpl();
    virtual ~NmcRootDeviceImpl();

    NmcRootDeviceImpl(const NmcRootDeviceImpl& source) = default;
    NmcRootDeviceImpl& operator=(const NmcRootDeviceImpl&) = delete;

    static NmcRootDeviceImpl* Of(const NmcRootDevice& root);

    const boost::shared_ptr<NmcRootElement>& GetRootElement() const { return m_rootElement; }
    // Inserts at the front: the parser adds each device when its element closes, so
    // the root device, which closes last, ends at index 0.
    void AddDeviceDescription(const boost::shared_ptr<NmcDeviceDescription>& device);
    unsigned int GetNumberOfDevices() const;
    // 1 with the index-th device, 0 past the end.
    int GetDevicePointer(unsigned int index, boost::shared_ptr<NmcDeviceDescription>& device) const;
    // 1 with a copy of the URLBase, 0 without one.
    int GetURLBase(NmcURL& base) const;

    // Each device records its parent's UDN and each parent the UDNs of its
    // children, walking the tree from the root device.
    void LinkDevices();
    // Makes every URL of every device absolute against URLBase (when present and
    // not empty) or the location, and refuses (0) the whole tree when one of them
    // names another host than the location. 1 when every URL passed.
    int ResolveURLs(const NmcURL& location);

    void SetLocation(const NmcURL& location);
    // Also gives the type to every device.
    void SetLocationType(NmcDeviceLocationType type);
    // Four bytes in network order, given to every device.
    void SetGENAServerIPAddress(const unsigned char address[4]);
    void SetPELAStatus();
    void SetCorvoProtocolVersion(uint32_t version);
    // Also gives the text to every device.
    void SetAVServerInfo(const wchar_t* info);
    int SetSSDPResponseTime(double milliseconds);

    NmcOpStatus::nmcStatus GetSpecVersion(unsigned int* major, unsigned int* minor) const;
    NmcOpStatus::nmcStatus GetNumberOfDeviceDescriptions(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus GetDeviceDescriptionByIndex(unsigned int index, NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus GetDeviceDescriptionIncludingSpecifiedDeviceType(unsigned int* number,
                                                                            const wchar_t* deviceType,
                                                                            NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus GetLocation(NmcURL* location) const;
    NmcOpStatus::nmcStatus GetIPAddress(in_addr* address) const;
    NmcOpStatus::nmcStatus GetHardwareAddress(unsigned char* buffer, unsigned long* length) const;
    NmcOpStatus::nmcStatus GetLocationType(NmcDeviceLocationType* type) const;
    NmcOpStatus::nmcStatus GetNumberOfDevicesOfType(const wchar_t* prefix, unsigned int* count) const;
    NmcOpStatus::nmcStatus CopyDeviceOfType(const wchar_t* prefix, unsigned int index,
                                            NmcDeviceDescription* device) const;
    NmcOpStatus::nmcStatus IsPELA() const;
    NmcOpStatus::nmcStatus GetCorvoProtocolVersion(unsigned int* version) const;
    NmcOpStatus::nmcStatus GetAVServerInfo(NmcString* info) const;
    NmcOpStatus::nmcStatus GetSSDPResponseTime(double* milliseconds) const;

    // Devices whose deviceType begins with the prefix; one whose type cannot be read
    // does not match.
    unsigned int CountDevicesOfType(const wchar_t* prefix) const;
    // The index-th (from 0) such device in list order, or null.
    boost::shared_ptr<NmcDeviceDescription> GetDeviceOfTypeByIndex(const wchar_t* prefix, unsigned int index) const;

private:
    static int ResolveDeviceURLs(const NmcURL& location, const NmcURL& base, const NmcDeviceDescription& device);

    boost::shared_ptr<NmcRootElement> m_rootElement;
    boost::shared_ptr<NmcDeviceDescriptionList> m_devices;
    NmcURL m_location;
    NmcDeviceLocationType m_locationType;
    NmcOpStatus::nmcStatus m_pelaStatus;
    uint32_t m_corvoProtocolVersion;
    NmcString m_avServerInfo;
    double m_ssdpResponseTime;
};

#endif
