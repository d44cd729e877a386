#ifndef NMC_DISCOVERY_DESCRIPTION_FETCH_H
#define NMC_DISCOVERY_DESCRIPTION_FETCH_H

#include <string>

#include "NmcDeviceLocationType.h"
#include "NmcOpStatus.h"

class NmcHTTPMessage;
class NmcURL;

// The HTTP GET of a description document, the same for device descriptions and
// service descriptions (SCPD).
class NmcDescriptionFetch {
public:
    // Requests the URL with "GET <path> HTTP/1.1", the HOST line, the vendor
    // "X-AV-Client-Info" and "X-AV-Physical-Unit-Info" lines (when their values are
    // set) and the empty line; the body is appended to body. The caller sets the
    // connect timeout beforehand; a local device on 127.0.0.1 is given the
    // loopback connect timeout whatever the caller set. A remote device is asked
    // over the gateway's control connection, which stays locked from before its
    // routing is set until the response has been read, so that no other user of
    // that connection comes in between; any other device over a connection of the
    // message's own.
    //
    // eSUCCESS when the response's status code is exactly "200", also when the
    // device closed the connection at its end (the body is then what arrived).
    // Another status code gives eERR_HTTP_STATUS_IS_NOT_200, or
    // eERR_SOCK_DISCONNECTED when the device closed; a failure of the exchange
    // itself is returned as it is. Nothing is retried.
    static NmcOpStatus::nmcStatus Get(NmcHTTPMessage& message, const NmcURL& url, NmcDeviceLocationType locationType,
                                      std::string& body);
    // 1 when the URL's resolved IPv4 address is 127.0.0.1.
    static int IsLoopback(const NmcURL& url);
};

#endif
