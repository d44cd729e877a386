#ifndef NMC_DISCOVERY_LOCAL_DEVICE_RESPONDER_H
#define NMC_DISCOVERY_LOCAL_DEVICE_RESPONDER_H

#include <cstddef>
#include <string>

#include "NmcOpStatus.h"
#include "NmcSingleton.h"

class NmcRegistryKey;

// Where sibling applications of the maker register the UPnP devices they serve: one
// subkey per application below the "Applications" key (the 2.0 layout, else the 1.0
// one), holding in its "UPnP" key the base of its devices' UDNs ("$UDNBase") and the
// loopback port of its HTTP server ("$port-soap").
const char* const kNmcLocalApplicationsKey20 = "Software\\Brix Corporation\\PELA Media Platform\\2.0\\Applications";
const char* const kNmcLocalApplicationsKey10 = "Software\\Brix Corporation\\PELA Media Platform\\1.0\\Applications";
const char* const kNmcLocalUDNBaseValue = "$UDNBase";
const char* const kNmcLocalPortValue = "$port-soap";
// The node part of the UDNs of the maker's devices on this PC: the maker's hardware
// address prefix and six zeros.
const wchar_t* const kNmcLocalMakerNode = L"5E0C3A000000";

// Opens the "Applications" key of the layout in use; 1 with the key open, else 0.
int NmcOpenLocalApplicationsKey(NmcRegistryKey& key, std::string* keyPath);
// The key path of an application's "UPnP" key below that "Applications" key.
std::string NmcLocalUPnPKeyPath(const std::string& applicationsKey, const std::string& application);

// Builds, before each search, the search responses of the devices that sibling
// applications serve on this PC, from their first device description fetched over
// the loopback address: so such devices are found even when multicast does not come
// back to this PC. It keeps no state; each call reads the registry and the
// descriptions afresh, on the caller's thread.
class NmcLocalDeviceResponder : public NmcSingleton<NmcLocalDeviceResponder> {
public:
    using NmcSingleton<NmcLocalDeviceResponder>::RemoveInstance;

    // The responses into out; 1.
    int GetResponses(std::string& out);
    // One "HTTP/1.1 200 OK" response per application whose description loads, in
    // registry order. eERR_ADDING_LOCALDEVICE_REGISTRY_OPEN without an
    // "Applications" key, eERR_REGISTRY when its subkeys cannot be read.
    NmcOpStatus::nmcStatus BuildResponses(std::string& out);
    // 0 with "http://127.0.0.1:<port>/<application>/DeviceDesc-0.xml" in url, -1 when
    // the key or a port from 1 to 65535 is missing.
    int GetDescriptionURL(const std::string& application, std::string& url, const std::string& keyPath);
    // The current date in the RFC 1123 form of HTTP ("Sun, 06 Nov 1994 08:49:37 GMT").
    std::string FormatHTTPDate();

private:
    friend class NmcSingleton<NmcLocalDeviceResponder>;

    NmcLocalDeviceResponder();
    virtual ~NmcLocalDeviceResponder();
    NmcLocalDeviceResponder(const NmcLocalDeviceResponder&) = delete;
    NmcLocalDeviceResponder& operator=(const NmcLocalDeviceResponder&) = delete;
};

#endif
