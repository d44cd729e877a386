/*
 * Turns the applications registered on this PC into SSDP search responses, joined in one text.
 * BuildResponses lists the subkeys of the applications key, makes a loopback URL from each one's
 * registered port, loads the description found there and puts its UDN into a response. An
 * application that fails at some step is skipped without ending the loop, while failing to open or
 * list the key ends the whole build with an error status. GetResponses drops that status, so its
 * callers can judge only by the text.
 */
#include "discovery/NmcLocalDeviceResponder.h"

#include <ctime>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcDeviceDescription.h"
#include "NmcRootDevice.h"
#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "foundation/NmcSingletonMembers.h"
#include "platform/NmcClock.h"
#include "platform/NmcRegistry.h"
#include "platform/NmcWideText.h"

namespace {

const char kDescriptionDocument[] = "DeviceDesc-0.xml";
// How long a synthesized response says the device stays; the table keeps answers
// without a sender for ever all the same.
const char kResponseMaxAge[] = "600";
const char kResponseServer[] = "Windows NT/5.1 UPnP/1.0 Brix Media Server/2.0";

}  // namespace

int NmcOpenLocalApplicationsKey(NmcRegistryKey& key, std::string* keyPath)
{
    // The first key that opens wins, even if it has no subkeys; the second is tried only when the
    // first cannot be opened. The path is written on success alone.
    for (const char* path : {kNmcLocalApplicationsKey20, kNmcLocalApplicationsKey10}) {
        if (key.Open(path)) {
            *keyPath = path;
            return 1;
        }
    }
    return 0;
}

std::string NmcLocalUPnPKeyPath(const std::string& applicationsKey, const std::string& application)
{
    return applicationsKey + "\\" + application + "\\UPnP";
}

template class NmcSingleton<NmcLocalDeviceResponder>;

NmcLocalDeviceResponder::NmcLocalDeviceResponder() {}

NmcLocalDeviceResponder::~NmcLocalDeviceResponder() {}

int NmcLocalDeviceResponder::GetResponses(std::string& out)
{
    // A registry that cannot be read leaves the answer empty (BuildResponses clears
    // it first): this PC then speaks for no application, which is all it can do.
    (void)BuildResponses(out);
    return 1;
}

NmcOpStatus::nmcStatus NmcLocalDeviceResponder::BuildResponses(std::string& out)
{
    out.clear();
    NmcRegistryKey applications;
    std::string applicationsPath;
    if (!NmcOpenLocalApplicationsKey(applications, &applicationsPath))
        return NmcOpStatus::eERR_ADDING_LOCALDEVICE_REGISTRY_OPEN;
    std::vector<std::string> names;
    if (!applications.EnumSubkeys(names))
        return NmcOpStatus::eERR_REGISTRY;
    NmcDescriptionLoader loader;
    for (const std::string& name : names) {
        const std::string keyPath = NmcLocalUPnPKeyPath(applicationsPath, name);
        std::string url;
        // A path of 259 characters is still tried, one of 260 is skipped before the registry is
        // touched. GetDescriptionURL reports success as 0, unlike the registry calls here, whose
        // nonzero result means success.
        if (keyPath.size() > kNmcLocalMaxUPnPKeyPath || GetDescriptionURL(name, url, keyPath) != 0)
            continue;
        NmcURL location;
        // A fresh root device for each application keeps one description's data out of the next
        // one's response.
        boost::shared_ptr<NmcRootDevice> root(new NmcRootDevice());
        if (!location.Set(url.c_str(), 1) ||
            loader.Load(&location, eLOCATION_LOCAL, nullptr, root) != NmcOpStatus::eSUCCESS)
            continue;
        // An application whose description has no UDN has nothing to answer with;
        // the others still answer.
        NmcDeviceDescription device;
        NmcString wideUDN;
        std::string UDN;
        const char* value = location.GetCharValue();
        // The null test must stay ahead of the appends below, since adding a null char pointer to
        // a std::string is undefined.
        if (value == nullptr || root->GetRootDeviceDescription(&device) != NmcOpStatus::eSUCCESS ||
            device.GetUDN(&wideUDN) != NmcOpStatus::eSUCCESS ||
            m_gStringUtil.ConvertFromUNICODE(0, UDN, wideUDN.c_str()) < 0)
            continue;
        // Appending starts only after the last check that can skip the application, so the text
        // never holds a partial response.
        out += "HTTP/1.1 200 OK\r\n";
        out += std::string("CACHE-CONTROL: max-age=") + kResponseMaxAge + "\r\n";
        out += "DATE: " + FormatHTTPDate() + "\r\n";
        out += "EXT:\r\n";
        out += std::string("LOCATION: ") + value + "\r\n";
        out += std::string("SERVER: ") + kResponseServer + "\r\n";
        out += "ST: upnp:rootdevice\r\n";
        // A UDN of "uuid:1" gives "USN: uuid:1::upnp:rootdevice"; the part after the double colon
        // repeats the ST value.
        out += "USN: " + UDN + "::upnp:rootdevice\r\n";
        // The empty line ends this response's headers and so marks where the next response begins.
        out += "\r\n";
    }
    return NmcOpStatus::eSUCCESS;
}

int NmcLocalDeviceResponder::GetDescriptionURL(const std::string& application, std::string& url,
                                               const std::string& keyPath)
{
    NmcRegistryKey key;
    uint32_t port = 0;
    if (!key.Open(keyPath) || !key.QueryDword(kNmcLocalPortValue, &port))
        return -1;
    // A port the application cannot have bound would send the fetch somewhere else.
    if (port < 1 || port > 65535)
        return -1;
    NmcFormat(url, "http://127.0.0.1:%d/%s/%s", static_cast<int>(port), application.c_str(), kDescriptionDocument);
    return 0;
}

std::string NmcLocalDeviceResponder::FormatHTTPDate()
{
    // Fixed English names, indexed by tm_wday (Sunday is 0) and tm_mon (January is 0), keep the
    // date independent of the process locale.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = NmcClock::Get()->WallSeconds();
    tm utc = {};
    gmtime_r(&now, &utc);
    std::string date;
    // The precision in %2.2d pads with zeros, and tm_year counts from 1900: second 0 of the clock
    // gives "Thu, 01 Jan 1970 00:00:00 GMT".
    NmcFormat(date, "%3.3s, %2.2d %3.3s %4.4d %2.2d:%2.2d:%2.2d GMT", kDays[utc.tm_wday], utc.tm_mday,
              kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return date;
}
