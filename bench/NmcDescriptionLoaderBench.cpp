// Building a root device from a device description: a large one (200 embedded
// devices with 10 services each, just under the HTTP message's 1 MiB body limit)
// and a typical one (the description minidlna serves). From memory the figures
// are the parse, classification, URL resolution and validation; through a loopback
// HTTP server they add the GET and the reading of the response.

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <string>

#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFixtureFile.h"
#include "support/NmcLoopbackServer.h"

namespace {

const unsigned int kEmbeddedDevices = 200;
const unsigned int kServicesPerDevice = 10;
// Stays below the HTTP message's body limit of 1,048,576 bytes, which a body must
// not reach.
const size_t kLargeDescriptionBytes = 1040000;

const std::string& LargeDescription()
{
    static const std::string xml = [] {
        const size_t bare = NmcFlatDescription(kEmbeddedDevices, kServicesPerDevice).size();
        const unsigned int padding =
            static_cast<unsigned int>((kLargeDescriptionBytes - bare) / (kEmbeddedDevices + 1));
        return NmcFlatDescription(kEmbeddedDevices, kServicesPerDevice, padding);
    }();
    return xml;
}

const std::string& MiniDLNADescription()
{
    static const std::string xml = [] {
        // The captured description lies with the discovery tests.
        const std::string here = __FILE__;
        const std::string discoveryTest = here.substr(0, here.rfind('/')) + "/../tests/discovery/bench";
        return NmcReadFixture(discoveryTest.c_str(), "minidlna-rootDesc.xml");
    }();
    return xml;
}

void BuildFromMemory(benchmark::State& state, const std::string& xml)
{
    NmcURL location;
    location.Set("http://127.0.0.1:1/desc.xml", 0);
    for (auto _ : state) {
        const boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
        if (NmcDescriptionLoader().Build(xml.c_str(), &location, eLOCATION_LOCAL, nullptr, root) !=
            NmcOpStatus::eSUCCESS) {
            state.SkipWithError("the description did not load");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
    state.counters["bytes"] = static_cast<double>(xml.size());
}

void LoadOverLoopback(benchmark::State& state, const std::string& xml)
{
    NmcTestHTTPServer server;
    server.Serve("/desc.xml", xml);
    NmcURL location;
    location.Set(server.URL("/desc.xml").c_str(), 0);
    for (auto _ : state) {
        const boost::shared_ptr<NmcRootDevice> root = boost::make_shared<NmcRootDevice>();
        if (NmcDescriptionLoader().Load(&location, eLOCATION_LOCAL, nullptr, root) != NmcOpStatus::eSUCCESS) {
            state.SkipWithError("the description did not load");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void BM_BuildLargeDescription(benchmark::State& state)
{
    BuildFromMemory(state, LargeDescription());
}

void BM_BuildMiniDLNADescription(benchmark::State& state)
{
    BuildFromMemory(state, MiniDLNADescription());
}

void BM_LoadLargeDescriptionOverLoopback(benchmark::State& state)
{
    LoadOverLoopback(state, LargeDescription());
}

void BM_LoadMiniDLNADescriptionOverLoopback(benchmark::State& state)
{
    LoadOverLoopback(state, MiniDLNADescription());
}

}  // namespace

BENCHMARK(BM_BuildLargeDescription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMiniDLNADescription)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLargeDescriptionOverLoopback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMiniDLNADescriptionOverLoopback)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
