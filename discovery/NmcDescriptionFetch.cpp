/*
 * Builds one GET request, sends it over the connection that fits the device's location and folds
 * the transport status and the HTTP status code into one result.
 */
#include "discovery/NmcDescriptionFetch.h"

#include <arpa/inet.h>

#include "NmcGatewayConnectionManager.h"
#include "NmcHTTPMessage.h"
#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "transport/NmcTCPConnection.h"

NmcOpStatus::nmcStatus NmcDescriptionFetch::Get(NmcHTTPMessage& message, const NmcURL& url,
                                                NmcDeviceLocationType locationType, std::string& body)
{
    std::string head;
    m_gStringUtil.AddAVVersionHeader(head);
    m_gStringUtil.AddAVPhysicalUnitInfoHeader(head);
    head += "\r\n";
    if (!message.SetRequest("GET", "HTTP/1.1", &url, head.c_str(), nullptr, nullptr))
        return NmcOpStatus::eERR_INVALID_URL;
    message.SetResponseBody(&body);
    if (locationType == eLOCATION_LOCAL && IsLoopback(url))
        message.SetConnectTimeout(0, kNmcLoopbackConnectTimeoutMicroseconds);

    NmcOpStatus::nmcStatus status;
    if (locationType == eLOCATION_REMOTE) {
        // The lock lives to the end of this block, so Go has to finish inside it.
        NmcGatewayExchangeLock exchange;
        status = message.Go(exchange.Connection());
    } else {
        status = message.Go(nullptr);
    }
    // A disconnect is not final yet: with code 200 it counts as success, while with 404 it is
    // returned in place of eERR_HTTP_STATUS_IS_NOT_200.
    if (status != NmcOpStatus::eSUCCESS && status != NmcOpStatus::eERR_SOCK_DISCONNECTED)
        return status;
    if (message.GetStatusCode() == "200")
        return NmcOpStatus::eSUCCESS;
    return status == NmcOpStatus::eSUCCESS ? NmcOpStatus::eERR_HTTP_STATUS_IS_NOT_200 : status;
}

int NmcDescriptionFetch::IsLoopback(const NmcURL& url)
{
    in_addr loopback;
    // s_addr is in network byte order, hence htonl.
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    return url.CompareIPAddress(loopback);
}
