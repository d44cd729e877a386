#ifndef NMC_DISCOVERY_DESCRIPTION_LOADER_H
#define NMC_DISCOVERY_DESCRIPTION_LOADER_H

#include <boost/shared_ptr.hpp>
#include <string>

#include "NmcDeviceDescription.h"
#include "NmcDeviceLocationType.h"
#include "NmcOpStatus.h"
#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "discovery/NmcDeviceDescriptionBuilder.h"
#include "foundation/NmcDocumentParse.h"

// Turns the LOCATION of a root device into a complete, checked NmcRootDevice: one
// HTTP GET of the description, the parse, the check of the UDN the caller expects,
// the recognition of the maker's own devices and their vendor protocol version, the
// rewrite of those devices' UDNs, the resolution of every URL against URLBase or
// the location, and the validation of the device tree. The loader keeps nothing
// between calls; a load runs start to end on the caller's thread and fills the
// caller's root device in place (partly, when it fails: the caller then discards
// it). Every problem ends in one status; nothing is logged. Parse answers a
// description beyond the discovery limits with eERR_ROOTDEVICE_SYNTAX_ERROR.
class NmcDescriptionLoader
    : public NmcDocumentParse<NmcDeviceDescriptionBuilder, NmcRootDevice, kNmcDescriptionErrorLimit,
                              NmcOpStatus::eERR_ROOTDEVICE_SYNTAX_ERROR> {
public:
    NmcDescriptionLoader();
    virtual ~NmcDescriptionLoader();

    // The fetch, then Build. A device on the local network gets a connect timeout
    // of 2 s (100 ms on 127.0.0.1) and a connection of its own; a device behind
    // the gateway goes over the gateway's control connection, whose lock is held
    // for the whole exchange. The status of the exchange comes back unchanged,
    // except that a response whose status code is not "200" gives
    // eERR_HTTP_STATUS_IS_NOT_200 (eERR_SOCK_DISCONNECTED when the device also
    // closed the connection early), while a "200" cut short by the device's close
    // is read as complete.
    NmcOpStatus::nmcStatus Load(const NmcURL* location, NmcDeviceLocationType locationType, const wchar_t* expectedUDN,
                                const boost::shared_ptr<NmcRootDevice>& root);
    // Every step after the fetch, on the body up to its first NUL. expectedUDN may
    // be null for no check; otherwise the root device's UDN must equal it exactly
    // (eERR_INVALID_UUID). eERR_INVALID_URL when a URL names another host than the
    // location, eERR_ROOTDEVICE_SYNTAX_ERROR when the tree breaks a rule or a
    // limit.
    NmcOpStatus::nmcStatus Build(const char* body, const NmcURL* location, NmcDeviceLocationType locationType,
                                 const wchar_t* expectedUDN, const boost::shared_ptr<NmcRootDevice>& root);

    // 1 when the tree is valid, else 0 (also for null). The walk is iterative and
    // bounded by the device and nesting limits.
    int Validate(NmcRootDevice* root);
    int ValidateDevice(NmcDeviceDescription* device);
    // The vendor X_DeviceInfo block.
    int ValidateDeviceInfo(NmcDeviceDescription* device);
    // How many of the texts begin with the prefix (case-sensitive).
    unsigned int CountServiceTypes(const wchar_t* prefix, const NmcString* types, unsigned int count);

    // *own becomes 1 for one of the maker's own devices, else 0; records the
    // vendor protocol version on the root device.
    void Classify(const boost::shared_ptr<NmcRootDevice>& root, int* own);
    // True at the first field of X_AVVersion from 2.0 up to (not including) 3.0.
    void IsAVVersion2(NmcDeviceDescription* device, bool* result);
    // True for a modelDescription "av:<1>.<minor>:..." (the major read as _wtol does).
    void CheckModelDescription(NmcDeviceDescription* device, bool* result);
    // Keeps the UDN up to and including "-1010-8000-" and appends "5E0C3A000000";
    // a UDN without that text stays as it is.
    void RewriteUDN(std::wstring& udn);

private:
    // The rules of one device's own elements, without its embedded devices.
    int ValidateDeviceElements(NmcDeviceDescription* device);
};

#endif
