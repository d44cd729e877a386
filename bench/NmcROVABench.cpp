// Lines per second of a ROVA event stream to the application's callback, against
// curl reading the same stream from the same fake device into /dev/null: the device
// answers the Subscribe with its session ID, then writes 100,000 event lines and
// closes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "NmcCurlBench.h"
#include "NmcROVA.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeVendorDevice.h"

namespace {

const int kEvents = 100000;

// The events of one stream, counted; the end of the stream wakes the waiter.
struct EventCount {
    std::mutex mutex;  // guards ended
    std::condition_variable changed;
    bool ended = false;
    long events = 0;  // written by the event thread only, read after the end
};

void countEvent(void* context, const nmcROVAInfo* info, NmcOpStatus::nmcStatus status)
{
    EventCount* count = static_cast<EventCount*>(context);
    if (status == NmcOpStatus::eSUCCESS && info->type != 9) {
        ++count->events;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(count->mutex);
        count->ended = true;
    }
    count->changed.notify_all();
}

std::string eventLines()
{
    static const char* const kNames[] = {"LAST", "WARNING", "AVTEvent", "BufferInfo", "AudioMode", "VideoSignalInfo"};
    std::string lines;
    for (int i = 0; i < kEvents; ++i)
        lines += std::string("Event:") + kNames[i % 6] + "=" + std::to_string(i) + "\r\n";
    return lines;
}

NmcFakeVendorDevice& device()
{
    static NmcFakeVendorDevice* device = [] {
        NmcFakeVendorDevice* made = new NmcFakeVendorDevice();
        made->Serve("/rova", {{NmcFakeVendorDevice::StreamHead() + NmcFakeVendorDevice::SubscribeText("S-1")
                               + eventLines()}});
        return made;
    }();
    return *device;
}

void BM_ROVAEvents(benchmark::State& state)
{
    const std::wstring url = NmcWide(device().URL("/rova"));
    for (auto _ : state) {
        NmcROVA rova;
        EventCount count;
        NmcString session;
        const auto start = std::chrono::steady_clock::now();
        bool ok = rova.SetURL(url.c_str()) == NmcOpStatus::eSUCCESS
                  && rova.Subscribe(&countEvent, &count, &session) == NmcOpStatus::eSUCCESS;
        if (ok) {
            std::unique_lock<std::mutex> lock(count.mutex);
            ok = count.changed.wait_for(lock, std::chrono::seconds(30), [&] { return count.ended; });
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!ok || count.events != kEvents) {
            state.SkipWithError("the stream did not arrive whole");
            break;
        }
        (void)rova.Unsubscribe();  // the stream has ended
        state.SetIterationTime(took.count());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_CurlEvents(benchmark::State& state)
{
    const size_t bodyBytes = NmcFakeVendorDevice::SubscribeText("S-1").size() + eventLines().size();
    NmcCurlBenchmark(state, device().URL("/rova"), bodyBytes);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_ROVAEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
