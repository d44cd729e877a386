// Full gateway connects per second to the fake gateway on loopback (TCP, TLS,
// GetMachineID with the credential store read, Login1, Login2, then a disconnect),
// against curl making one TLS connection and one POST of a GetMachineID request to
// the same gateway. curl's own transfer time (-w %{time_total}) is the time of each
// of its runs, so the start of its process is not counted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "NmcGatewayConnectionManager.h"
#include "support/NmcFakeGateway.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcRMAPSession.h"

namespace {

NmcMobileModeGateway& sharedGateway()
{
    static NmcMobileModeGateway gateway;
    return gateway;
}

void BM_LibraryGatewayConnects(benchmark::State& state)
{
    NmcMobileModeGateway& mobile = sharedGateway();
    const std::wstring host(mobile.Gateway().HostPort().begin(), mobile.Gateway().HostPort().end());
    NmcRMAPSession* session = NmcRMAPSession::GetInstance();
    NmcTCPConnection connection;
    for (auto _ : state) {
        // Without keys the connect asks for the machine ID and reads the store.
        session->ClearKeys();
        (void)NmcGatewayConnectionManager::GetInstance()->SetMobileConnectionProperty(&connection);  // never null
        const auto start = std::chrono::steady_clock::now();
        const NmcOpStatus::nmcStatus status = connection.Connect(host.c_str(), nullptr);
        connection.Disconnect();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (status != NmcOpStatus::eSUCCESS) {
            state.SkipWithError("the connect failed");
            return;
        }
        state.SetIterationTime(took.count());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CurlTLSPost(benchmark::State& state)
{
    NmcMobileModeGateway& mobile = sharedGateway();
    NmcTempDir dir;
    dir.WriteFile("body", "Request RMAP/1.0\r\nMethod:GetMachineID\r\n\r\n");
    NmcTrustTestCA trust;
    const std::string command = "curl -s -o /dev/null -w '%{time_total} %{http_code} %{time_connect} %{time_appconnect} %{time_starttransfer}' --cacert " + trust.Path()
                                + " -H 'Content-Type: application/x-cmtp; charset=UTF-8' --data-binary @"
                                + dir.Path() + "/body https://" + mobile.Gateway().HostPort() + "/";
    for (auto _ : state) {
        FILE* curl = popen(command.c_str(), "r");
        double seconds = 0;
        int code = 0;
        const int read = curl != nullptr ? fscanf(curl, "%lf %d", &seconds, &code) : 0;
        if (curl == nullptr || pclose(curl) != 0 || read != 2 || code != 200) {
            state.SkipWithError("curl failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LibraryGatewayConnects)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlTLSPost)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
