// Event notifications handled per second by the embedded HTTP server: eight
// loopback clients send NOTIFY requests with a 2 KB property set, each answered
// 200 by a handler that reads the headers and the whole body, as the event
// receiver does. With keep-alive every client reuses one connection; without it
// every request comes on a new connection that the server closes after its answer.
//
// Beside it, in the same run, the GENA event server takes the same keep-alive
// traffic for one subscription: the difference is the header checks, the
// property-set parse, the merge and the queueing of one event per NOTIFY (a
// drainer empties the queue as a dispatcher would).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include "control/NmcGENAEventServer.h"
#include "control/NmcGENATables.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcScopedReplacement.h"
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

const wchar_t kSID[] = L"uuid:0f3c5b3e-1d2a-4c6e-9b7a-2f1e0d9c8b7a";

void ignoreEvent(void*, const nmcNotifiedVariable*, unsigned int, unsigned long) {}

// The event server with one subscription of a device at 127.0.0.1 and one "*"
// callback on it.
struct BenchEventServer {
    BenchEventServer()
    {
        unsigned short port = 0;
        const int sock = NmcMakeLoopbackSocket(&port);
        directory->AddDevice("uuid:device");
        directory->SetGENAPort(port);
        server.SetSubscribeInfoTable(subscriptions);
        server.SetCallbackInfoTable(callbacks);
        server.SetEventQueue(queue);
        server.SetSocket(sock);
        server.SetPort(port);
        const boost::shared_ptr<NmcGENASubscribeInfo> record =
            boost::make_shared<NmcGENASubscribeInfo>(L"uuid:device", kNmcFakeServiceId);
        boost::shared_ptr<NmcGENACallbackInfo> callback = boost::make_shared<NmcGENACallbackInfo>();
        callback->m_name = L"*";
        callback->m_subscription = record;
        callback->m_key = NmcGENACallbackKey{&ignoreEvent, nullptr};
        opened = subscriptions->Add(record) && record->ResolveURLs() == NmcOpStatus::eSUCCESS &&
                 callbacks->Add(callback) && server.Start();
        record->SetState(NmcGENASubscribeInfo::eGENA_SUBSCRIBED);
        record->SetSID(kSID);
        server.AddCallbackPath(L"/callback0");
        drainer = std::thread([this] {
            while (!stopping.load()) {
                const unsigned int count = queue->GetCount();
                queue->PopFrontN(count);
                events.fetch_add(count);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~BenchEventServer()
    {
        stopping.store(true);
        drainer.join();
        server.Stop();
    }

    NmcScopedReplacement<NmcGENADeviceDirectory, NmcFakeGENADirectory> directory;
    boost::shared_ptr<NmcGENASubscribeInfoTable> subscriptions = boost::make_shared<NmcGENASubscribeInfoTable>();
    boost::shared_ptr<NmcGENACallbackInfoTable> callbacks = boost::make_shared<NmcGENACallbackInfoTable>();
    boost::shared_ptr<NmcGENAEventQueue> queue = boost::make_shared<NmcGENAEventQueue>();
    NmcGENAEventServer server;
    std::atomic<bool> stopping{false};
    // Events queued and drained so far: one per accepted NOTIFY.
    std::atomic<unsigned long long> events{0};
    std::thread drainer;
    bool opened = false;
};

BenchEventServer& sharedEventServer()
{
    static BenchEventServer server;
    return server;
}

std::string notifyRequest(unsigned short port, bool keepAlive)
{
    std::string body = "<?xml version=\"1.0\"?>\n<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
                       "<e:property><LastChange>";
    // Whole escapes and the whole closing tags, so that the property set stays
    // well-formed for the event server's reader.
    const std::string escaped = "&lt;Event&gt;&lt;InstanceID val=&quot;0&quot;/&gt;";
    const std::string tail = "</LastChange></e:property></e:propertyset>";
    while (body.size() + escaped.size() + tail.size() <= kBodyBytes)
        body += escaped;
    body.resize(kBodyBytes - tail.size(), ' ');
    body += tail;
    return "NOTIFY /callback0 HTTP/1.1\r\nHOST: 127.0.0.1:" + std::to_string(port) +
           "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\n"
           "SID: uuid:0f3c5b3e-1d2a-4c6e-9b7a-2f1e0d9c8b7a\r\nSEQ: 1\r\n" +
           std::string(keepAlive ? "" : "CONNECTION: close\r\n") + "CONTENT-LENGTH: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

void sendNotifies(benchmark::State& state, unsigned short port, bool keepAlive)
{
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

void BM_Notify(benchmark::State& state, bool keepAlive)
{
    BenchServer& shared = sharedServer();
    if (!shared.opened) {
        state.SkipWithError("the server did not open");
        return;
    }
    sendNotifies(state, shared.server.GetPort(), keepAlive);
}

void BM_GENANotify(benchmark::State& state)
{
    BenchEventServer& shared = sharedEventServer();
    if (!shared.opened) {
        state.SkipWithError("the event server did not open");
        return;
    }
    const unsigned long long before = shared.events.load();
    sendNotifies(state, shared.server.GetPort(), true);
    if (state.thread_index() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Summed over the threads: the events of all eight clients' NOTIFYs.
        state.counters["events"] = static_cast<double>(shared.events.load() - before);
    }
}

BENCHMARK_CAPTURE(BM_Notify, keep_alive, true)->Threads(8)->UseRealTime();
BENCHMARK(BM_GENANotify)->Name("BM_GENANotify/keep_alive")->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Notify, connection_per_request, false)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
