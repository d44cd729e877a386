// Throughput of NmcLocalPlayback::Read against curl, on the rig's minidlna: a
// generated 50 MB 16-bit WAV is copied into RIG_MEDIA_DIR, found by a Search once
// minidlna has imported it, read whole through playback in 64 KiB reads and fetched
// by curl into /dev/null from the same URL; the file is deleted afterwards. Run
// through "peer-rig.sh exec".

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "NmcCurlBench.h"
#include "NmcLocalPlayback.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcMiniDLNAItems.h"
#include "support/NmcTestSupport.h"

namespace {

const char kTitle[] = "nmc-playback-bench";
const size_t kDataBytes = 50u * 1000 * 1000;
// RIFF and WAVE tags with the size take 12 bytes, the fmt chunk 24 and the data chunk's head 8,
// which makes 44. Both benchmarks expect this plus kDataBytes, so a change to the header in
// writeWav must be matched here.
const size_t kHeaderBytes = 44;
const int kReadBytes = 64 * 1024;

// Appends the low bytes of value, least significant first, as WAV fields need on a host of either
// byte order: 44100 is 0xAC44, so four bytes come out as 44 AC 00 00.
void putLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 44.1 kHz stereo 16-bit PCM WAV of a slow saw tone.
bool writeWav(const std::string& path)
{
    std::string bytes = "RIFF";
    // The RIFF size leaves out the tag and the size field itself: 36 + 50,000,000 here, in a file
    // of 50,000,044 bytes.
    putLE(bytes, static_cast<uint32_t>(36 + kDataBytes), 4);
    bytes += "WAVEfmt ";
    putLE(bytes, 16, 4);
    putLE(bytes, 1, 2);
    putLE(bytes, 2, 2);
    putLE(bytes, 44100, 4);
    // Bytes per second: a frame is 2 channels of 2 bytes, so 44100 * 4 = 176400. The next field is
    // that frame size.
    putLE(bytes, 44100 * 4, 4);
    putLE(bytes, 4, 2);
    putLE(bytes, 16, 2);
    bytes += "data";
    putLE(bytes, static_cast<uint32_t>(kDataBytes), 4);
    bytes.reserve(kHeaderBytes + kDataBytes);
    // The division by 4 gives all bytes of one frame the same value, which climbs from 0 to 250
    // and starts again after 251 frames.
    for (size_t i = 0; i < kDataBytes; ++i)
        bytes += static_cast<char>(i / 4 % 251);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Shared between main and both benchmarks. It must be filled before the benchmarks run, since they
// read it without checking for an empty string.
std::string& itemURL()
{
    static std::string url;
    return url;
}

void BM_PlaybackRead(benchmark::State& state)
{
    NmcLocalPlayback playback;
    std::vector<char> buffer(kReadBytes);
    for (auto _ : state) {
        // The time covers SetURL, Play and every read, so connecting counts as it does for a
        // fetch. Stop comes after the clock is read.
        const auto start = std::chrono::steady_clock::now();
        size_t total = 0;
        bool ok = playback.SetURL(NmcWide(itemURL()).c_str()) == NmcOpStatus::eSUCCESS
                  && playback.Play() == NmcOpStatus::eSUCCESS;
        while (ok) {
            int count = 0;
            ok = playback.Read(buffer.data(), kReadBytes, &count, 5) == NmcOpStatus::eSUCCESS;
            total += static_cast<size_t>(count);
            // A successful read of zero bytes is the end of the stream and leaves ok true, while a
            // failed read ends the loop through ok.
            if (count == 0)
                break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        (void)playback.Stop();  // only resets
        // An early end looks like success to the loop above, so only the byte total shows that the
        // whole file arrived.
        if (!ok || total != kHeaderBytes + kDataBytes) {
            state.SkipWithError("playback failed");
            break;
        }
        state.SetIterationTime(took.count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (kHeaderBytes + kDataBytes)));
}

void BM_CurlRead(benchmark::State& state)
{
    NmcCurlBenchmark(state, itemURL(), kHeaderBytes + kDataBytes);
}

BENCHMARK(BM_PlaybackRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    if (NmcEnvironment("RIG_MEDIA_DIR").empty()) {
        fprintf(stderr, "needs the peer rig: run through peer-rig.sh exec\n");
        return 0;
    }
    const std::string path = NmcEnvironment("RIG_MEDIA_DIR") + "/" + kTitle + ".wav";
    if (!writeWav(path)) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    // Each try stores its lookup in itemURL(), so the URL found is still there when the wait ends.
    // The result of the wait is not needed, as the string is tested next.
    NmcWaitUntil([] { return !(itemURL() = NmcMiniDLNAItemURL(kTitle)).empty(); }, 20000, 200);
    int result = 1;
    if (itemURL().empty()) {
        fprintf(stderr, "minidlna did not import %s\n", path.c_str());
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = 0;
    }
    // Reached whether or not the import worked, and only after the benchmarks have finished
    // streaming the file.
    std::remove(path.c_str());
    return result;
}
