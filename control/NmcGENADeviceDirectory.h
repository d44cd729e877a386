#ifndef NMC_CONTROL_GENA_DEVICE_DIRECTORY_H
#define NMC_CONTROL_GENA_DEVICE_DIRECTORY_H

#include <boost/shared_ptr.hpp>

#include "NmcOpStatus.h"

class NmcDeviceDescription;

// What GENA asks the device manager: whether a device and service are known, a
// device's description, and the event server's port. Tests and fuzzers put a
// directory of their own in place of the device manager's.
class NmcGENADeviceDirectory {
public:
    virtual ~NmcGENADeviceDirectory() {}

    // eSUCCESS when the device is known and offers the service; without waiting,
    // the running search's status (eERR_SYNCSEARCHING, eERR_ASYNCSEARCHING) while
    // it is not, else eERR_DEVICE_NOT_FOUND or eERR_SERVICE_ID_NOT_FOUND.
    virtual NmcOpStatus::nmcStatus CheckServiceAvailable(const wchar_t* udn, const wchar_t* serviceId) = 0;
    virtual NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) = 0;
    virtual NmcOpStatus::nmcStatus GetGENAServerPort(unsigned short* port) = 0;

    // The directory in use, and its replacement (see NmcReplaceable); the device
    // manager's unless a test replaced it.
    static boost::shared_ptr<NmcGENADeviceDirectory> Get();
    static boost::shared_ptr<NmcGENADeviceDirectory> Replace(
        const boost::shared_ptr<NmcGENADeviceDirectory>& directory);
};

// The device manager's answers.
class NmcDeviceManagerDirectory : public NmcGENADeviceDirectory {
public:
    NmcOpStatus::nmcStatus CheckServiceAvailable(const wchar_t* udn, const wchar_t* serviceId) override;
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) override;
    NmcOpStatus::nmcStatus GetGENAServerPort(unsigned short* port) override;
};

#endif
