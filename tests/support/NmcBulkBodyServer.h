#ifndef NMC_BULK_BODY_SERVER_H
#define NMC_BULK_BODY_SERVER_H

#include <string>

#include "support/NmcLoopbackServer.h"

// For throughput measurements: a loopback server that answers every request on a
// kept-alive connection with a 50 MB body from memory, with Content-Length for
// "/length" and in 16 KiB chunks for "/chunked".
class NmcBulkBodyServer {
public:
    static const size_t kBodyBytes = 50u * 1000 * 1000;
    static const size_t kChunkBytes = 16384;

    NmcBulkBodyServer();

    std::string URL(const char* path) const { return "http://" + m_server.HostPort() + path; }

private:
    void serve(NmcTestConnection& connection);

    std::string m_lengthResponse;
    std::string m_chunkedResponse;
    NmcLoopbackServer m_server;
};

// The one server of a benchmark program.
NmcBulkBodyServer& NmcSharedBulkBodyServer();

#endif
