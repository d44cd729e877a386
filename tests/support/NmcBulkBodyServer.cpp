/*
 * Serves one large body in two framings, both prepared in memory so that a request costs only the
 * write. The constructor lays out the complete responses, headers included, and the connection
 * handler picks one by the request line. The handler keeps answering on the same connection until
 * a read or a write fails.
 */
#include "support/NmcBulkBodyServer.h"

#include <algorithm>
#include <cstdio>

NmcBulkBodyServer::NmcBulkBodyServer() : m_server([this](NmcTestConnection& connection) { serve(connection); })
{
    std::string body(kBodyBytes, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    m_lengthResponse = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                       + std::to_string(body.size()) + "\r\n\r\n" + body;
    m_chunkedResponse = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += kChunkBytes) {
        // The last piece is shorter: 3,051 full chunks (size line "4000") leave 12,416 bytes (size
        // line "3080").
        const size_t piece = std::min(kChunkBytes, body.size() - at);
        char size[16];
        snprintf(size, sizeof size, "%zx\r\n", piece);
        m_chunkedResponse += size;
        m_chunkedResponse.append(body, at, piece);
        m_chunkedResponse += "\r\n";
    }
    m_chunkedResponse += "0\r\n\r\n";
}

void NmcBulkBodyServer::serve(NmcTestConnection& connection)
{
    std::string head;
    while (connection.ReadHead(head)) {
        // The 13 characters include the space after the path, so a longer path with this beginning
        // gets the Content-Length response.
        const bool chunked = head.compare(0, 13, "GET /chunked ") == 0;
        if (!connection.Write(chunked ? m_chunkedResponse : m_lengthResponse))
            return;
    }
}

NmcBulkBodyServer& NmcSharedBulkBodyServer()
{
    static NmcBulkBodyServer server;
    return server;
}
