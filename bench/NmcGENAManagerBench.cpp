// NOTIFY-to-callback latency of the GENA core: a loopback fake device subscribed
// through a service object sends 1,000 NOTIFYs on one kept connection, one at a
// time, each with a small property set. For each the time to our 200 reply (sent
// before the body is read) and the time to the application's callback are taken
// from the moment the NOTIFY was written; the difference is the parse, the merge,
// the queueing and the dispatch. Reported as p50 and p99 in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "NmcService.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcGENACoreFixture.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kNotifies = 1000;

std::atomic<long long> g_calledAt(0);

long long Microseconds(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

void OnEvent(void*, const nmcNotifiedVariable*, unsigned int, unsigned long)
{
    g_calledAt.store(Microseconds(Clock::now()));
}

double Percentile(std::vector<long long> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[static_cast<size_t>(fraction * (values.size() - 1))]);
}

void BM_NotifyToCallback(benchmark::State& state)
{
    NmcGENACoreFixture fixture;
    if (!fixture.Start()) {
        state.SkipWithError("the core did not start");
        return;
    }
    NmcService service(L"uuid:device", kNmcFakeServiceId);
    if (service.RegisterEvent(L"*", &OnEvent, nullptr) != NmcOpStatus::eSUCCESS ||
        !NmcWaitUntil([&] { return fixture.Device().Requests("SUBSCRIBE").size() == 1; })) {
        state.SkipWithError("no subscription");
        return;
    }
    std::vector<long long> replies;
    std::vector<long long> callbacks;
    for (auto _ : state) {
        NmcLoopbackClient client;
        if (!client.Connect(fixture.Port())) {
            state.SkipWithError("no connection");
            return;
        }
        for (int i = 0; i < kNotifies; ++i) {
            const std::string body = NmcFakeGENADevice::PropertySet({{"Volume", std::to_string(i)}});
            const std::string notify = "NOTIFY /callback0 HTTP/1.1\r\nHOST: 127.0.0.1:" +
                                       std::to_string(fixture.Port()) +
                                       "\r\nCONTENT-TYPE: text/xml\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\n"
                                       "SID: uuid:sid-1\r\nSEQ: " + std::to_string(i + 2) + "\r\nCONTENT-LENGTH: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body;
            g_calledAt.store(0);
            const Clock::time_point sent = Clock::now();
            if (!client.Send(notify) || client.ReceiveResponse(5000).find("HTTP/1.1 200") != 0) {
                state.SkipWithError("a NOTIFY was not accepted");
                return;
            }
            replies.push_back(Microseconds(Clock::now()) - Microseconds(sent));
            if (!NmcWaitUntil([] { return g_calledAt.load() != 0; }, 5000, 1)) {
                state.SkipWithError("a callback did not come");
                return;
            }
            callbacks.push_back(g_calledAt.load() - Microseconds(sent));
        }
    }
    state.counters["reply_p50_us"] = Percentile(replies, 0.50);
    state.counters["reply_p99_us"] = Percentile(replies, 0.99);
    state.counters["callback_p50_us"] = Percentile(callbacks, 0.50);
    state.counters["callback_p99_us"] = Percentile(callbacks, 0.99);
}

BENCHMARK(BM_NotifyToCallback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
