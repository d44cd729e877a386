#ifndef NMC_VENDOR_STREAM_CHANNEL_H
#define NMC_VENDOR_STREAM_CHANNEL_H

#include <memory>

#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamRequest.h"
#include "vendor/NmcStreamResponse.h"

// One connection of a streaming client with the request and the response of the
// streaming engine bound to it.
struct NmcStreamChannel {
    explicit NmcStreamChannel(long responseTimeout) : connection(new NmcTCPConnection()) { Renew(responseTimeout); }

    // Fresh request and response on the same connection (which the caller has
    // disconnected); the response gets the timeout.
    void Renew(long responseTimeout)
    {
        request.reset(new NmcStreamRequest(connection.get()));
        response.reset(new NmcStreamResponse(connection.get()));
        (void)response->SetTimeout(responseTimeout);  // only stores
    }

    std::unique_ptr<NmcTCPConnection> connection;
    std::unique_ptr<NmcStreamRequest> request;
    std::unique_ptr<NmcStreamResponse> response;
};

#endif
