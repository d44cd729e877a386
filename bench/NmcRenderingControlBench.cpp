// GetVolume actions per second through NmcRenderingControl against the rig's
// gmediarender (run through "peer-rig.sh exec"), one connection per action as the
// SOAP sender makes them; beside it, one curl process posting the same envelope to
// the same control URL many times with "Connection: close", so that it, too, opens
// a new connection for each request. curl's time includes its start-up, spread
// over its requests.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "NmcCurlBench.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcRenderingControl.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcTestSupport.h"

namespace {

const int kCurlRequests = 200;
const char kEnvelope[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n\t<s:Body>\r\n\t\t<u:GetVolume "
    "xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\">\r\n\t\t\t<InstanceID>0</InstanceID>\r\n"
    "\t\t\t<Channel>Master</Channel>\r\n\t\t</u:GetVolume>\r\n\t</s:Body>\r\n</s:Envelope>\r\n";

// The device manager with the rig's devices found, for the life of the process.
struct Rig {
    Rig()
    {
        if (NmcEnvironment("RIG_GMEDIARENDER_UUID").empty())
            return;
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        unsigned int count = 0;
        NmcDeviceUtil().SetMX(1);
        ok = manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &recorder) == NmcOpStatus::eSUCCESS &&
             manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL) == NmcOpStatus::eSUCCESS;
    }

    NmcCallbackRecorder recorder;
    bool ok = false;
};

Rig& SharedRig()
{
    static Rig rig;
    return rig;
}

void BM_GetVolume(benchmark::State& state)
{
    if (!SharedRig().ok) {
        state.SkipWithError("needs peer-rig.sh exec");
        return;
    }
    NmcRenderingControl rcs(NmcWide("uuid:" + NmcEnvironment("RIG_GMEDIARENDER_UUID")).c_str(),
                            L"urn:upnp-org:serviceId:RenderingControl");
    for (auto _ : state) {
        short volume = -1;
        if (rcs.GetVolume(0, L"Master", &volume) != NmcOpStatus::eSUCCESS || volume < 0) {
            state.SkipWithError("action failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CurlGetVolume(benchmark::State& state)
{
    if (!SharedRig().ok) {
        state.SkipWithError("needs peer-rig.sh exec");
        return;
    }
    char bodyPath[] = "/tmp/nmc-volume-bench-XXXXXX";
    const int file = mkstemp(bodyPath);
    const ssize_t size = static_cast<ssize_t>(sizeof(kEnvelope) - 1);
    if (file < 0 || write(file, kEnvelope, size) != size) {
        state.SkipWithError("no body file");
        return;
    }
    close(file);
    const std::string url = "http://" + NmcEnvironment("RIG_GMEDIARENDER_IP") + ":" +
                            NmcEnvironment("RIG_GMEDIARENDER_PORT") + "/upnp/control/rendercontrol1";
    std::string command =
        "curl -s -f -H 'Connection: close' -H 'CONTENT-TYPE: text/xml; charset=\"utf-8\"' -H 'SOAPACTION: "
        "\"urn:schemas-upnp-org:service:RenderingControl:1#GetVolume\"' --data-binary @" +
        std::string(bodyPath);
    for (int i = 0; i < kCurlRequests; ++i)
        command += " " + url;
    command += " | grep -c '<CurrentVolume>' | grep -qx " + std::to_string(kCurlRequests);
    NmcTimedCommandBenchmark(state, command);
    unlink(bodyPath);
    state.SetItemsProcessed(state.iterations() * kCurlRequests);
}

BENCHMARK(BM_CurlGetVolume)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GetVolume)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
