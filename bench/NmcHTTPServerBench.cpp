// Event notifications handled per second by the embedded HTTP server: eight
// loopback clients send NOTIFY requests with a 2 KB property set, each answered
// 200 by a handler that reads the headers and the whole body, as the event
// receiver does. With keep-alive every client reuses one connection; without it
// every request comes on a new connection that the server closes after its answer.

#include <benchmark/benchmark.h>

#include <string>

#include "support/NmcLoopbackClient.h"
#include "transport/NmcHTTPServer.h"

namespace {

const size_t kBodyBytes = 2048;
const unsigned int kAnswerWaitMs = 5000;

extern "C" int notifyHandler(void*, NmcHTTPServerConnection* connection)
{
    std::string value;
    connection->GetHeaderValue("NT", &value);
    connection->GetHeaderValue("NTS", &value);
    connection->GetHeaderValue("SID", &value);
    connection->GetHeaderValue("SEQ", &value);
    const int length = connection->GetContentLength();
    std::string body(static_cast<size_t>(length), '\0');
    unsigned int received = 0;
    // A request that cannot be read or answered ends the connection.
    if (length > 0 &&
        connection->Receive(&body[0], static_cast<unsigned int>(length), &received) != NmcOpStatus::eSUCCESS)
        return 0;
    static const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    if (connection->Send(kOk, sizeof(kOk) - 1) != NmcOpStatus::eSUCCESS)
        return 0;
    if (connection->GetHeaderValue("CONNECTION", &value) && value == "close")
        connection->CloseSocket();
    return 1;
}

struct BenchServer {
    BenchServer()
    {
        unsigned short port = 0;
        server.SetSocket(NmcMakeLoopbackSocket(&port));
        server.SetPort(port);
        table.RegisterHandler(boost::shared_ptr<NmcHTTPHandlerInfo>(
            new NmcHTTPHandlerInfo(L"/callback0", notifyHandler, nullptr)));
        server.SetHandlerTable(&table);
        opened = server.Open() && server.WaitForStarted(1000);
    }

    NmcHTTPHandlerTable table;
    NmcHTTPServer server;
    bool opened = false;
};

BenchServer& sharedServer()
{
    static BenchServer server;
    return server;
}

std::string notifyRequest(unsigned short port, bool keepAlive)
{
    std::string body = "<?xml version=\"1.0\"?>\n<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
                       "<e:property><LastChange>";
    while (body.size() < kBodyBytes - 40)
        body += "&lt;Event&gt;&lt;InstanceID val=&quot;0&quot;/&gt;";
    body.resize(kBodyBytes - 40, ' ');
    body += "</LastChange></e:property></e:propertyset>";
    body.resize(kBodyBytes, '\n');
    return "NOTIFY /callback0 HTTP/1.1\r\nHOST: 127.0.0.1:" + std::to_string(port) +
           "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\n"
           "SID: uuid:0f3c5b3e-1d2a-4c6e-9b7a-2f1e0d9c8b7a\r\nSEQ: 1\r\n" +
           std::string(keepAlive ? "" : "CONNECTION: close\r\n") + "CONTENT-LENGTH: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void BM_Notify(benchmark::State& state, bool keepAlive)
{
    BenchServer& shared = sharedServer();
    if (!shared.opened) {
        state.SkipWithError("the server did not open");
        return;
    }
    const unsigned short port = shared.server.GetPort();
    const std::string request = notifyRequest(port, keepAlive);
    NmcLoopbackClient client;
    for (auto _ : state) {
        if ((!client.IsConnected() && !client.Connect(port)) || !client.Send(request) ||
            client.ReceiveResponse(kAnswerWaitMs).empty()) {
            state.SkipWithError("a request went unanswered");
            break;
        }
        if (!keepAlive)
            client.Close();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Notify, keep_alive, true)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Notify, connection_per_request, false)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
