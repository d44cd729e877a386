// CMTP transactions per second over one kept-alive loopback connection to the fake
// CMTP peer, against curl posting the same request body the same number of times
// over one kept-alive connection to the same peer. Each iteration is a batch of
// kBatch exchanges; curl runs the batch in one process (a config file of kBatch
// URLs), and the sum of its own per-transfer times (-w %{time_total}) is its time,
// so the start-up of its process is not counted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/NmcFakeCMTPPeer.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcCMTPTransaction.h"

namespace {

const int kBatch = 1000;
const unsigned int kBodyLimit = 4096;
const char kSessionID[] = "000102030405060708090A0B0C0D0E0F";
const char kStreamingURL[] = "http://192.168.0.5:9000/media/1.mp4";

// The peer, the body the library sends (which curl posts too) and curl's config.
struct BenchPeer {
    BenchPeer()
    {
        peer.On("SCAP", "InitiateSession", [](const NmcTestCMTPRequest&) {
            return NmcFakeCMTPPeer::Answer("SCAP", "1.0", "200", "InitiateSession", {{"TransactionID", "T-42"}});
        });
        body = std::string("Request SCAP/1.0\r\nMethod:InitiateSession\r\nSessionID:") + kSessionID
               + "\r\nStreamingURL:" + kStreamingURL + "\r\n\r\n";
        dir.WriteFile("body", body);
        std::string config = "silent\nwrite-out = \"%{time_total} %{http_code}\\n\"\n"
                             "header = \"Content-Type: application/x-cmtp; charset=UTF-8\"\n"
                             "data-binary = \"@" + dir.Path() + "/body\"\n";
        for (int i = 0; i < kBatch; ++i)
            config += "url = \"" + peer.URL("/scap") + "\"\noutput = \"/dev/null\"\n";
        dir.WriteFile("curl.conf", config);
    }

    NmcTempDir dir;
    NmcFakeCMTPPeer peer;
    std::string body;
};

BenchPeer& sharedPeer()
{
    static BenchPeer peer;
    return peer;
}

void BM_LibraryTransactions(benchmark::State& state)
{
    BenchPeer& bench = sharedPeer();
    NmcTCPConnection connection;
    NmcCMTPTransaction transaction;
    if (transaction.SetURL(bench.peer.URL("/scap").c_str()) != NmcOpStatus::eSUCCESS) {
        state.SkipWithError("URL refused");
        return;
    }
    const int connectionsBefore = bench.peer.Connections();
    std::string protocol, version, method, result, transactionID;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            unsigned int received = 0;
            NmcOpStatus::nmcStatus status = transaction.BeginRequest("SCAP", "1.0", "InitiateSession");
            if (status == NmcOpStatus::eSUCCESS)
                status = transaction.AddArgument("SessionID", kSessionID);
            if (status == NmcOpStatus::eSUCCESS)
                status = transaction.AddArgument("StreamingURL", kStreamingURL);
            if (status == NmcOpStatus::eSUCCESS)
                status = transaction.Connect(&connection);
            if (status == NmcOpStatus::eSUCCESS)
                status = transaction.Transact(&connection, &protocol, &version, &method, &result, kBodyLimit,
                                              &received);
            if (status == NmcOpStatus::eSUCCESS)
                status = transaction.GetArgumentValue("TransactionID", &transactionID);
            if (status != NmcOpStatus::eSUCCESS || result != "200") {
                state.SkipWithError("transaction failed");
                return;
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
    if (bench.peer.Connections() != connectionsBefore + 1)
        state.SkipWithError("the connection was not kept alive");
    (void)transaction.Close();  // the benchmark is over; nothing depends on it
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_CurlPosts(benchmark::State& state)
{
    BenchPeer& bench = sharedPeer();
    const std::string command = "curl -K " + bench.dir.Path() + "/curl.conf";
    for (auto _ : state) {
        const int connectionsBefore = bench.peer.Connections();
        FILE* curl = popen(command.c_str(), "r");
        if (curl == nullptr) {
            state.SkipWithError("curl did not start");
            return;
        }
        double total = 0;
        int transfers = 0;
        double seconds = 0;
        int code = 0;
        while (fscanf(curl, "%lf %d", &seconds, &code) == 2 && code == 200) {
            total += seconds;
            ++transfers;
        }
        if (pclose(curl) != 0 || transfers != kBatch || bench.peer.Connections() != connectionsBefore + 1) {
            state.SkipWithError("curl failed or did not keep its connection");
            return;
        }
        state.SetIterationTime(total);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_LibraryTransactions)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CurlPosts)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
