// Throughput of the HTTP client message against curl: a loopback server sends a
// 50 MB body, once with Content-Length and once chunked in 16 KiB chunks; the
// library reads it into a string (size limit off), curl fetches the same URL from
// the same server into /dev/null. curl's own transfer time (-w %{time_total}) is the
// time of its runs, so the start-up of its process is not counted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "NmcCurlBench.h"
#include "NmcHTTPMessage.h"
#include "support/NmcBulkBodyServer.h"

namespace {

const size_t kBodyBytes = NmcBulkBodyServer::kBodyBytes;

void libraryFetch(benchmark::State& state, const char* path)
{
    NmcURL url;
    url.Set(NmcSharedBulkBodyServer().URL(path).c_str(), 1);
    NmcHTTPMessage message;
    message.SetRequest("GET", "HTTP/1.1", &url, nullptr, nullptr, nullptr);
    message.SetMaxResponseSize(0);
    std::string body;
    message.SetResponseBody(&body);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const NmcOpStatus::nmcStatus status = message.Go(nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (status != NmcOpStatus::eSUCCESS || body.size() != kBodyBytes) {
            state.SkipWithError("fetch failed");
            break;
        }
        state.SetIterationTime(took.count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}

void BM_LibraryContentLength(benchmark::State& state)
{
    libraryFetch(state, "/length");
}
void BM_CurlContentLength(benchmark::State& state)
{
    NmcCurlBenchmark(state, NmcSharedBulkBodyServer().URL("/length"), kBodyBytes);
}
void BM_LibraryChunked(benchmark::State& state)
{
    libraryFetch(state, "/chunked");
}
void BM_CurlChunked(benchmark::State& state)
{
    NmcCurlBenchmark(state, NmcSharedBulkBodyServer().URL("/chunked"), kBodyBytes);
}

BENCHMARK(BM_LibraryContentLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlContentLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibraryChunked)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlChunked)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
