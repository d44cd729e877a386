// GetVolume actions per second through NmcRenderingControl against the rig's
// gmediarender, one connection per action as the sender makes them; beside it, one
// curl process posting the same envelope to the same control URL many times with
// "Connection: close", so that it, too, opens a new connection for each request.
// curl's time includes its start-up, spread over its requests. Run through
// "peer-rig.sh exec".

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

// The body the sender writes for GetVolume of instance 0, channel Master.
const char kBody[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
    " s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
    "\t<s:Body>\r\n"
    "\t\t<u:GetVolume xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\">\r\n"
    "\t\t\t<InstanceID>0</InstanceID>\r\n"
    "\t\t\t<Channel>Master</Channel>\r\n"
    "\t\t</u:GetVolume>\r\n"
    "\t</s:Body>\r\n"
    "</s:Envelope>\r\n";

// The device manager with the renderer found by a search.
struct Renderer {
    Renderer()
    {
        if (NmcEnvironment("RIG_GMEDIARENDER_UUID").empty())
            return;
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        if (manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &recorder) != NmcOpStatus::eSUCCESS)
            return;
        NmcDeviceUtil().SetMX(1);
        if (manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &recorder,
                                        NmcDeviceManager::eSEARCH_LOCAL) != NmcOpStatus::eSUCCESS)
            return;
        const std::wstring udn = NmcWide("uuid:" + NmcEnvironment("RIG_GMEDIARENDER_UUID"));
        control.reset(new NmcRenderingControl(udn.c_str(), L"urn:upnp-org:serviceId:RenderingControl"));
        short volume = 0;
        ok = control->GetVolume(0, L"Master", &volume) == NmcOpStatus::eSUCCESS;
    }
    ~Renderer()
    {
        control.reset();
        NmcDeviceManager::RemoveInstance();
    }

    NmcCallbackRecorder recorder;
    std::unique_ptr<NmcRenderingControl> control;
    bool ok = false;
};

Renderer& SharedRenderer()
{
    static Renderer renderer;
    return renderer;
}

void BM_GetVolume(benchmark::State& state)
{
    Renderer& renderer = SharedRenderer();
    if (!renderer.ok) {
        state.SkipWithError("needs peer-rig.sh exec with gmediarender");
        return;
    }
    for (auto _ : state) {
        short volume = 0;
        if (renderer.control->GetVolume(0, L"Master", &volume) != NmcOpStatus::eSUCCESS) {
            state.SkipWithError("action failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CurlGetVolume(benchmark::State& state)
{
    if (!SharedRenderer().ok) {
        state.SkipWithError("needs peer-rig.sh exec with gmediarender");
        return;
    }
    char bodyPath[] = "/tmp/nmc-volume-bench-XXXXXX";
    const int file = mkstemp(bodyPath);
    const ssize_t length = static_cast<ssize_t>(sizeof(kBody) - 1);
    if (file < 0 || write(file, kBody, length) != length) {
        state.SkipWithError("no body file");
        return;
    }
    close(file);
    const std::string url = "http://" + NmcEnvironment("RIG_GMEDIARENDER_IP") + ":" +
                            NmcEnvironment("RIG_GMEDIARENDER_PORT") + "/upnp/control/rendercontrol1";
    (void)NmcCurlPostBenchmark(state,
                               "-H 'CONTENT-TYPE: text/xml; charset=\"utf-8\"' "
                               "-H 'SOAPACTION: \"urn:schemas-upnp-org:service:RenderingControl:1#GetVolume\"'",
                               bodyPath, url, kCurlRequests);  // a failed run has ended the benchmark already
    unlink(bodyPath);
}

BENCHMARK(BM_CurlGetVolume)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GetVolume)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
