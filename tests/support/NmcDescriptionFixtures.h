#ifndef NMC_DESCRIPTION_FIXTURES_H
#define NMC_DESCRIPTION_FIXTURES_H

#include <boost/shared_ptr.hpp>
#include <string>

#include "NmcOpStatus.h"
#include "NmcRootDevice.h"

// Device descriptions for the tests and benchmarks of the device model.

// A valid description of one Basic device (UDN "uuid:root") with no icons and no
// services. deviceExtra goes inside its device element after the required
// elements, rootExtra inside root after specVersion.
std::string NmcSmallDescription(const std::string& deviceExtra = "", const std::string& rootExtra = "");

// One service element with the given type and ID; the URLs are relative paths
// named after the ID.
std::string NmcServiceXML(const std::string& type, const std::string& id);
// A device element of type Basic with the UDN, services and the inner text (for
// instance a deviceList).
std::string NmcDeviceXML(const std::string& udn, const std::string& services, const std::string& inner = "");

// A description whose root device holds embedded devices directly, each device
// with servicesPerDevice services and padding characters of modelDescription.
std::string NmcFlatDescription(unsigned int embeddedDevices, unsigned int servicesPerDevice, unsigned int padding = 0);
// A description of levels devices each embedded in the one before.
std::string NmcNestedDescription(unsigned int levels);

// The loader's steps after the fetch, as for a description served at location (of
// a device found at that location type). The
// default location is a closed loopback port, so that a test that copies a service
// out (which fetches its SCPD) sends nothing off the machine.
NmcOpStatus::nmcStatus NmcBuildDescription(const std::string& xml, boost::shared_ptr<NmcRootDevice>& root,
                                           const char* location = "http://127.0.0.1:1/dir/desc.xml",
                                           const wchar_t* expectedUDN = nullptr,
                                           NmcDeviceLocationType locationType = eLOCATION_LOCAL);

// Wide text of ASCII or UTF-8 test text.
std::wstring NmcWide(const std::string& text);

#endif
