#ifndef NMC_FAKE_GENA_DIRECTORY_H
#define NMC_FAKE_GENA_DIRECTORY_H

#include <map>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "NmcDeviceLocationType.h"
#include "NmcRootDevice.h"
#include "control/NmcGENADeviceDirectory.h"

// The serviceId of the one service of every device the directory holds.
extern const wchar_t kNmcFakeServiceId[];

// The device manager's answers to GENA, from devices a test adds: each a root
// device with one RenderingControl service (kNmcFakeServiceId) whose eventSubURL
// is "/event/<serviceId>" on the device's location, and whose GENA address is
// 127.0.0.1. A test installs it with
// NmcScopedReplacement<NmcGENADeviceDirectory, NmcFakeGENADirectory>. Thread-safe.
class NmcFakeGENADirectory : public NmcGENADeviceDirectory {
public:
    NmcFakeGENADirectory();
    ~NmcFakeGENADirectory() override;

    // location: "http://127.0.0.1:<port>/desc.xml" or the like.
    void AddDevice(const std::string& udn, const std::string& location = "http://127.0.0.1:1/desc.xml",
                   NmcDeviceLocationType type = eLOCATION_LOCAL);
    void RemoveDevice(const std::string& udn);
    // The status an unknown device gets: eERR_DEVICE_NOT_FOUND, or the search's.
    void SetSearching(NmcOpStatus::nmcStatus status);
    void SetGENAPort(unsigned short port);

    NmcOpStatus::nmcStatus CheckServiceAvailable(const wchar_t* udn, const wchar_t* serviceId) override;
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) override;
    NmcOpStatus::nmcStatus GetGENAServerPort(unsigned short* port) override;

private:
    std::mutex m_mutex;  // guards every field
    std::map<std::wstring, boost::shared_ptr<NmcRootDevice> > m_devices;
    NmcOpStatus::nmcStatus m_unknownStatus;
    unsigned short m_port;
};

#endif
