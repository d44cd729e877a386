// Actions per second through the SOAP sender against a loopback endpoint that
// answers a fixed Browse envelope, one connection per action as the sender makes
// them; beside it, one curl process posting the same head and body to the same
// endpoint many times with "Connection: close", so that it, too, opens a new
// connection for each request. curl's time includes its start-up, spread over its
// requests.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "NmcCurlBench.h"
#include "NmcSOAPSender.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcSSDPTestSupport.h"

namespace {

const char kServiceId[] = "urn:upnp-org:serviceId:ContentDirectory";
const char kControlPath[] = "/control/urn:upnp-org:serviceId:ContentDirectory";
const wchar_t kUDN[] = L"uuid:root";
const int kCurlRequests = 200;

const char kAnswer[] =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:BrowseResponse "
    "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>&lt;DIDL-Lite "
    "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"&gt;&lt;container id=\"1\" parentID=\"0\" "
    "restricted=\"1\"&gt;&lt;dc:title&gt;Music&lt;/dc:title&gt;&lt;/container&gt;&lt;/DIDL-Lite&gt;</Result>"
    "<NumberReturned>1</NumberReturned><TotalMatches>1</TotalMatches><UpdateID>0</UpdateID>"
    "</u:BrowseResponse></s:Body></s:Envelope>\r\n";

// The endpoint, and the device in the table as if discovery had found it.
struct Endpoint {
    Endpoint()
    {
        // Closed after every answer, as the request asks.
        server.ServeRaw(kControlPath, NmcTestHTTPResponse::Make(200, "OK", kAnswer).bytes, true);
        boost::shared_ptr<NmcRootDevice> root;
        const std::string location = server.URL("/desc.xml");
        ok = NmcBuildDescription(NmcSmallDescription("<serviceList>" +
                                                     NmcServiceXML("urn:schemas-upnp-org:service:ContentDirectory:1",
                                                                   kServiceId) +
                                                     "</serviceList>"),
                                 root, location.c_str()) == NmcOpStatus::eSUCCESS;
        NmcDeviceManagerImplTest::SetInitialized(1);
        NmcURL url;
        ok = ok && root->GetLocation(&url) == NmcOpStatus::eSUCCESS &&
             NmcRootDeviceTable::GetInstance()->AddRootDevice(1800, &url, kUDN, root,
                                                              boost::shared_ptr<NmcSSDPPacket>()) == 1;
    }

    NmcTestHTTPServer server;
    bool ok = false;
};

Endpoint& SharedEndpoint()
{
    static Endpoint endpoint;
    return endpoint;
}

NmcOpStatus::nmcStatus Browse(NmcSOAPSender& sender)
{
    NmcSOAPActionRequest request;
    request.SetUUID(kUDN);
    request.SetServiceId(L"urn:upnp-org:serviceId:ContentDirectory");
    request.SetActionName(L"Browse");
    request.SetArgument(L"ObjectID", L"0");
    request.SetArgument(L"BrowseFlag", L"BrowseDirectChildren");
    request.SetArgument(L"Filter", L"*");
    request.SetArgument(L"StartingIndex", L"0");
    request.SetArgument(L"RequestedCount", L"0");
    request.SetArgument(L"SortCriteria", L"");
    NmcSOAPActionResponse response;
    const NmcOpStatus::nmcStatus status = sender.SendActionRequest(&request, &response);
    return status == NmcOpStatus::eSUCCESS && response.GetNumberOfArgument() == 4 ? status
                                                                                  : NmcOpStatus::eERR_UNDEFINED;
}

void BM_SOAPSender(benchmark::State& state)
{
    Endpoint& endpoint = SharedEndpoint();
    if (!endpoint.ok)
        state.SkipWithError("no device");
    NmcSOAPSender sender;
    for (auto _ : state) {
        if (Browse(sender) != NmcOpStatus::eSUCCESS) {
            state.SkipWithError("action failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The head and body the sender wrote, as the endpoint recorded them, become
// curl's header options and data file.
void BM_CurlPost(benchmark::State& state)
{
    Endpoint& endpoint = SharedEndpoint();
    NmcSOAPSender sender;
    if (!endpoint.ok || Browse(sender) != NmcOpStatus::eSUCCESS) {
        state.SkipWithError("no device");
        return;
    }
    const NmcTestHTTPRequest sent = endpoint.server.Requests().back();
    char bodyPath[] = "/tmp/nmc-soap-bench-XXXXXX";
    const int file = mkstemp(bodyPath);
    if (file < 0 || write(file, sent.body.data(), sent.body.size()) != static_cast<ssize_t>(sent.body.size())) {
        state.SkipWithError("no body file");
        return;
    }
    close(file);
    const int before = endpoint.server.FetchCount(kControlPath);
    const bool ran = NmcCurlPostBenchmark(state,
                                          "-H 'CONTENT-TYPE: " + sent.Header("CONTENT-TYPE") + "' -H 'SOAPACTION: " +
                                              sent.Header("SOAPACTION") + "'",
                                          bodyPath, endpoint.server.URL(kControlPath), kCurlRequests);
    unlink(bodyPath);
    if (ran && endpoint.server.FetchCount(kControlPath) - before != static_cast<int>(state.iterations()) * kCurlRequests)
        state.SkipWithError("curl sent another number of requests");
    state.counters["connections"] = static_cast<double>(endpoint.server.Connections());
}

BENCHMARK(BM_CurlPost)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SOAPSender)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
