/*
 * Times the parsing of one fixed HTTP response head held in memory, with no network involved. One
 * benchmark takes the parts of the status line and the header map; the other takes the map alone
 * and then reads two headers from it, so its figure is parse plus lookup.
 */
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "NmcStringUtil.h"

namespace {

// A description response as a media server sends it: status line and 12 headers.
const char kResponseHead[] =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/xml; charset=\"utf-8\"\r\n"
    "Content-Length: 3187\r\n"
    "Date: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
    "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
    "Server: Linux/6.1 DLNADOC/1.50 UPnP/1.0 MiniDLNA/1.3.3\r\n"
    "EXT:\r\n"
    "Connection: close\r\n"
    "Cache-Control: no-cache\r\n"
    "Accept-Ranges: bytes\r\n"
    "transferMode.dlna.org: Interactive\r\n"
    "contentFeatures.dlna.org: DLNA.ORG_OP=01;DLNA.ORG_CI=0\r\n"
    "X-AV-Server-Info: av=5.0; cn=\"Vendor\"; mn=\"Server\"; mv=\"1.0\"\r\n"
    "\r\n";

void ParseResponseHead(benchmark::State& state)
{
    std::string version;
    std::string code;
    std::string reason;
    for (auto _ : state) {
        // A new map for each run, so that the parse inserts into an empty one; building and
        // freeing it is part of the measured time.
        std::map<std::string, std::string> headers;
        m_gStringUtil.ParseHTTPResponseHeader(kResponseHead, &version, &code, &reason, &headers);
        benchmark::DoNotOptimize(headers);
    }
    state.SetItemsProcessed(state.iterations());
    // The array's size includes the literal's terminating NUL, which is not part of the head.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (sizeof(kResponseHead) - 1));
}

void ParseAndLookUp(benchmark::State& state)
{
    for (auto _ : state) {
        std::map<std::string, std::string> headers;
        m_gStringUtil.ParseHTTPResponseHeader(kResponseHead, nullptr, nullptr, nullptr, &headers);
        // The head spells these names Content-Length and Content-Type, so a match needs case to be
        // ignored in the parse or the lookup.
        std::string length = m_gStringUtil.GetHeaderValue("content-length", &headers);
        std::string type = m_gStringUtil.GetHeaderValue("content-type", &headers);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(type);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ParseResponseHead);
BENCHMARK(ParseAndLookUp);

}  // namespace

BENCHMARK_MAIN();
