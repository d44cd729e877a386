/*
 * Compares the throughput of NmcMD5 with OpenSSL's MD5 over the same generated input, at 1 KiB and
 * 1 MiB. The small size shows the cost of setting up and finishing a digest, the large one mostly
 * the hashing itself.
 */
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <string>

#include "foundation/NmcMD5.h"

namespace {

// Fills the buffer with a repeatable pattern, byte i being (i * 131 + 7) mod 256: 7, 138, 13 and
// so on.
std::string Input(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + 7);
    return bytes;
}

void OwnMD5(benchmark::State& state)
{
    const std::string input = Input(static_cast<size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state) {
        // A new object in each pass keeps set-up inside the measured time, as the one-shot
        // EVP_Digest does on the other side.
        NmcMD5 md5;
        md5.Init();
        md5.Update(reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()));
        md5.Final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OpenSslMD5(benchmark::State& state)
{
    const std::string input = Input(static_cast<size_t>(state.range(0)));
    unsigned char digest[16];
    unsigned int length = 0;
    for (auto _ : state) {
        if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) {
            state.SkipWithError("EVP_Digest failed");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(OwnMD5)->Arg(1024)->Arg(1024 * 1024);
BENCHMARK(OpenSslMD5)->Arg(1024)->Arg(1024 * 1024);

}  // namespace

BENCHMARK_MAIN();
