// Throughput of the streaming engine against curl: a loopback server sends a 50 MB
// body, once with Content-Length and once chunked in 16 KiB chunks; the engine reads
// it into a 64 KiB buffer through NmcStreamResponse::ReadBody, as a media player
// would, and curl fetches the same URL from the same server into /dev/null.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "NmcCurlBench.h"
#include "platform/NmcClock.h"
#include "support/NmcBulkBodyServer.h"
#include "support/NmcDescriptionFixtures.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamRequest.h"
#include "vendor/NmcStreamResponse.h"

namespace {

const size_t kBodyBytes = NmcBulkBodyServer::kBodyBytes;
const int kReadBytes = 64 * 1024;

// One whole exchange: the number of body bytes read, or 0 on any failure.
size_t streamOnce(NmcTCPConnection& connection, const std::wstring& url, std::vector<char>& buffer)
{
    NmcStreamRequest request(&connection);
    NmcStreamResponse response(&connection);
    if (request.SetURL(url.c_str(), nullptr) != NmcOpStatus::eSUCCESS
        || request.Setup(NmcStreamRequest::eGET, 1, "", "", "") != NmcOpStatus::eSUCCESS
        || request.Send() != NmcOpStatus::eSUCCESS
        || response.SetStartTime(NmcClock::Get()->WallSeconds()) != NmcOpStatus::eSUCCESS
        || response.ReadHead() != NmcOpStatus::eSUCCESS)
        return 0;
    size_t total = 0;
    while (!response.IsEndOfBody() && !response.IsConnectionClosed()) {
        int count = 0;
        if (response.ReadBody(buffer.data(), kReadBytes, &count) != NmcOpStatus::eSUCCESS)
            return 0;
        total += static_cast<size_t>(count);
    }
    return total;
}

void engineFetch(benchmark::State& state, const char* path)
{
    const std::wstring url = NmcWide(NmcSharedBulkBodyServer().URL(path));
    NmcTCPConnection connection;
    std::vector<char> buffer(kReadBytes);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const size_t bytes = streamOnce(connection, url, buffer);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (bytes != kBodyBytes) {
            state.SkipWithError("stream failed");
            break;
        }
        state.SetIterationTime(took.count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}

void BM_EngineContentLength(benchmark::State& state)
{
    engineFetch(state, "/length");
}
void BM_CurlContentLength(benchmark::State& state)
{
    NmcCurlBenchmark(state, NmcSharedBulkBodyServer().URL("/length"), kBodyBytes);
}
void BM_EngineChunked(benchmark::State& state)
{
    engineFetch(state, "/chunked");
}
void BM_CurlChunked(benchmark::State& state)
{
    NmcCurlBenchmark(state, NmcSharedBulkBodyServer().URL("/chunked"), kBodyBytes);
}

BENCHMARK(BM_EngineContentLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlContentLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineChunked)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlChunked)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
