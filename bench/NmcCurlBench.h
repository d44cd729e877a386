#ifndef NMC_CURL_BENCH_H
#define NMC_CURL_BENCH_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// The reference side of a throughput benchmark: curl fetches the URL into /dev/null.
// curl's own transfer time (-w %{time_total}) is the time of each run, so the start
// of its process is not counted; a run that did not get exactly the bytes expected
// ends the benchmark with an error.
inline void NmcCurlBenchmark(benchmark::State& state, const std::string& url, size_t expectedBytes)
{
    const std::string command = "curl -s -o /dev/null -w '%{time_total} %{size_download}' '" + url + "'";
    for (auto _ : state) {
        FILE* curl = popen(command.c_str(), "r");
        double seconds = 0;
        double bytes = 0;
        const int read = curl != nullptr ? fscanf(curl, "%lf %lf", &seconds, &bytes) : 0;
        if (curl == nullptr || pclose(curl) != 0 || read != 2 || bytes != static_cast<double>(expectedBytes)) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expectedBytes));
}

// The reference side of an action-rate benchmark: one curl process per run posts
// the body file with the header options (each "-H 'name: value'") to the URL
// requests times, with "Connection: close", so each request opens a connection of
// its own; a run's time includes curl's start-up. False, with the benchmark ended
// by an error, when a run failed.
inline bool NmcCurlPostBenchmark(benchmark::State& state, const std::string& headerOptions,
                                 const std::string& bodyPath, const std::string& url, int requests)
{
    std::string command = "curl -s -f -H 'Connection: close' " + headerOptions + " --data-binary @" + bodyPath;
    for (int i = 0; i < requests; ++i)
        command += " " + url;
    command += " >/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != 0) {
            state.SkipWithError("curl failed");
            return false;
        }
    }
    state.SetItemsProcessed(state.iterations() * requests);
    return true;
}

#endif
