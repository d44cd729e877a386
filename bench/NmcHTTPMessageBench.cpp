// Throughput of the HTTP client message against curl: a loopback server sends a
// 50 MB body, once with Content-Length and once chunked in 16 KiB chunks; the
// library reads it into a string (size limit off), curl fetches the same URL from
// the same server into /dev/null. curl's own transfer time (-w %{time_total}) is the
// time of its runs, so the start-up of its process is not counted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "NmcHTTPMessage.h"
#include "support/NmcLoopbackServer.h"

namespace {

const size_t kBodyBytes = 50u * 1000 * 1000;
const size_t kChunkBytes = 16384;

// Answers each request on a kept-alive connection with one of the two prepared
// responses, sent from memory as they are.
struct BenchServer {
    BenchServer()
        : server([this](NmcTestConnection& connection) { serve(connection); })
    {
        std::string body(kBodyBytes, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>('a' + i % 26);
        lengthResponse = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                         + std::to_string(body.size()) + "\r\n\r\n" + body;
        chunkedResponse = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n";
        for (size_t at = 0; at < body.size(); at += kChunkBytes) {
            const size_t piece = std::min(kChunkBytes, body.size() - at);
            char size[16];
            snprintf(size, sizeof size, "%zx\r\n", piece);
            chunkedResponse += size;
            chunkedResponse.append(body, at, piece);
            chunkedResponse += "\r\n";
        }
        chunkedResponse += "0\r\n\r\n";
    }

    void serve(NmcTestConnection& connection)
    {
        std::string head;
        while (connection.ReadHead(head)) {
            const bool chunked = head.compare(0, 13, "GET /chunked ") == 0;
            if (!connection.Write(chunked ? chunkedResponse : lengthResponse))
                return;
        }
    }

    std::string URL(const char* path) const { return "http://" + server.HostPort() + path; }

    std::string lengthResponse;
    std::string chunkedResponse;
    NmcLoopbackServer server;
};

BenchServer& sharedServer()
{
    static BenchServer server;
    return server;
}

void libraryFetch(benchmark::State& state, const char* path)
{
    NmcURL url;
    url.Set(sharedServer().URL(path).c_str(), 1);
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

void curlFetch(benchmark::State& state, const char* path)
{
    const std::string command = "curl -s -o /dev/null -w '%{time_total} %{size_download}' " + sharedServer().URL(path);
    for (auto _ : state) {
        FILE* curl = popen(command.c_str(), "r");
        double seconds = 0;
        double bytes = 0;
        const int read = curl != nullptr ? fscanf(curl, "%lf %lf", &seconds, &bytes) : 0;
        if (curl == nullptr || pclose(curl) != 0 || read != 2 || bytes != static_cast<double>(kBodyBytes)) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}

void BM_LibraryContentLength(benchmark::State& state)
{
    libraryFetch(state, "/length");
}
void BM_CurlContentLength(benchmark::State& state)
{
    curlFetch(state, "/length");
}
void BM_LibraryChunked(benchmark::State& state)
{
    libraryFetch(state, "/chunked");
}
void BM_CurlChunked(benchmark::State& state)
{
    curlFetch(state, "/chunked");
}

BENCHMARK(BM_LibraryContentLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlContentLength)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibraryChunked)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlChunked)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
