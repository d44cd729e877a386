// The credential store: our RC4 over 1 MiB against OpenSSL's RC4 from its legacy
// provider (loaded here only; skipped with a message where the provider is missing),
// and one ReadClientEntry on a store of 1,000 sections, with the machine identity
// from an injected source and the lock file in a temporary folder.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "platform/NmcRC4.h"
#include "platform/NmcRegistry.h"
#include "support/NmcCredentialStoreWriter.h"
#include "support/NmcFakeIdentitySource.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "vendor/NmcCredentialStore.h"

namespace {

const size_t kBytes = 1u << 20;
const int kSections = 1000;
// Both RC4 benchmarks use this key, so their key set-up is alike.
const unsigned char kKey[16] = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void BM_OurRC4(benchmark::State& state)
{
    std::vector<unsigned char> data(kBytes, 0x5A);
    for (auto _ : state) {
        // The cipher is made anew in each pass, so key set-up is part of the time, as it is with
        // EVP_EncryptInit_ex2 below. The data is changed in place; as RC4 only XORs a key stream,
        // every second pass brings back the 0x5A bytes.
        NmcRC4 cipher(kKey, sizeof kKey);
        if (!cipher.Apply(data.data(), data.data(), data.size())) {
            state.SkipWithError("not keyed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_OpenSSLLegacyRC4(benchmark::State& state)
{
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider by hand stops OpenSSL from loading its default one by itself, so that one
    // is loaded here too.
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    // Without the legacy provider rc4 stays null, which leads to the skip message below.
    EVP_CIPHER* rc4 = legacy != nullptr ? EVP_CIPHER_fetch(nullptr, "RC4", nullptr) : nullptr;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (rc4 == nullptr || context == nullptr) {
        state.SkipWithError("OpenSSL's legacy provider (RC4) is not installed");
    } else {
        std::vector<unsigned char> data(kBytes, 0x5A);
        for (auto _ : state) {
            int length = 0;
            // Starting again with the key rewinds the key stream for each pass. RC4 is a stream
            // cipher, so the update writes all the bytes and no final call is needed.
            if (EVP_EncryptInit_ex2(context, rc4, kKey, nullptr, nullptr) != 1
                || EVP_EncryptUpdate(context, data.data(), &length, data.data(), static_cast<int>(data.size())) != 1) {
                state.SkipWithError("RC4 failed");
                break;
            }
            benchmark::DoNotOptimize(data.data());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    }
    // The context and cipher go before the providers they came from. Both free calls accept null,
    // so the skipped case also passes through here.
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(rc4);
    if (base != nullptr)
        OSSL_PROVIDER_unload(base);
    if (legacy != nullptr)
        OSSL_PROVIDER_unload(legacy);
}

void BM_ReadClientEntryOfAThousandSections(benchmark::State& state)
{
    NmcTempDir registry;
    NmcTempDir store;
    NmcScopedEnv env(kNmcRegistryRootVariable, registry.Path());
    // ReadClientEntry is given no path; the store folder and the lock file are named here, so this
    // must be written before the first read.
    registry.WriteFile("HKEY_LOCAL_MACHINE/Software/Brix Corporation/PELA Media/ClientSDK/CredentialStore/values",
                       "$Folder=sz:" + store.Path() + "\n$LockFile=sz:" + store.Path() + "/lock\n");
    NmcScopedReplacement<NmcIdentitySource, NmcFakeIdentitySource> source;
    source->SetDriveSerial("ABCDEFGHIJKLMNOPQRST");
    // This text is the serial set above with the two groups of five swapped in each half of ten.
    NmcCredentialStoreWriter writer("FGHIJABCDEPQRSTKLMNO");
    unsigned char first[16] = {1};
    unsigned char second[16] = {2};
    NmcGUID peer = {0, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Only Data1 differs between the sections, running from 0 to 999, so no two share a peer.
    for (int n = 0; n < kSections; ++n) {
        peer.Data1 = static_cast<uint32_t>(n);
        writer.AddKeys(peer, second, first);
    }
    if (!writer.WriteTo(store.Path() + "/HalvdbClient.dat")) {
        state.SkipWithError("store not written");
        return;
    }
    // The last section: the whole file is searched.
    peer.Data1 = kSections - 1;
    for (auto _ : state) {
        // Zero means success; any other result ends the run with an error.
        if (NmcCredentialStore::ReadClientEntry(peer, second, first, nullptr) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
    // Reported beside the time, so that the figure can be read against the size of the store's
    // text.
    state.counters["store_bytes"] = static_cast<double>(writer.Text().size());
}

BENCHMARK(BM_OurRC4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSLLegacyRC4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadClientEntryOfAThousandSections)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
