#ifndef NMC_CURL_BENCH_H
#define NMC_CURL_BENCH_H

#include <benchmark/benchmark.h>

#include <cstdio>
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

#endif
