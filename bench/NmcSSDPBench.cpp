// SSDP packets handled per second by the processing step when they are NOTIFY
// refreshes of devices the table knows: the head is parsed, the header rules are
// applied (the LOCATION is on the sender), the UDN, location and max-age are read,
// the adapters are read to see whether the sender is this PC, and the table entry
// is refreshed. "FakeAdapters" reads a fixed adapter list, "HostAdapters" the host's
// interfaces through getifaddrs, which the step does once per packet.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "discovery/NmcSSDPProcessThread.h"
#include "platform/NmcRegistry.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcSSDPTestSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

const int kDevices = 100;

std::string UDNOf(int device)
{
    return "uuid:4d696e69-444c-4e41-9000-" + std::to_string(100000000000 + device);
}

std::string LocationOf(int device)
{
    return "http://192.168.1.20:8200/dev-" + std::to_string(device) + ".xml";
}

// Puts the devices into the table; their announcements.
std::vector<std::string> AddKnownDevices(NmcRootDeviceTable* table)
{
    std::vector<std::string> announcements;
    for (int i = 0; i < kDevices; ++i) {
        NmcURL location;
        location.Set(LocationOf(i).c_str(), 0);
        table->AddRootDevice(1800, &location, NmcWide(UDNOf(i)).c_str(), NmcMakeRootDevice(UDNOf(i), LocationOf(i)),
                             boost::shared_ptr<NmcSSDPPacket>());
        announcements.push_back(NmcSSDPAlive(UDNOf(i), LocationOf(i)));
    }
    return announcements;
}

void RefreshKnownDevices(benchmark::State& state, bool hostAdapters)
{
    NmcTempDir registry;
    NmcScopedEnv registryRoot(kNmcRegistryRootVariable, registry.Path());
    boost::shared_ptr<NmcAdapterSource> adapters;
    if (!hostAdapters)
        adapters.reset(new NmcFakeAdapterSource({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")}));
    NmcScopedReplacement<NmcAdapterSource> scoped(adapters);
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    std::vector<boost::shared_ptr<NmcSSDPPacket> > packets;
    for (const std::string& announcement : AddKnownDevices(table))
        packets.push_back(NmcMakePacket(eSSDP_NOTIFY, announcement, "192.168.1.20"));
    NmcSSDPProcessThread thread;
    size_t next = 0;
    int refreshed = 0;
    for (auto _ : state) {
        refreshed += thread.HandlePacket(packets[next]);
        next = (next + 1) % packets.size();
    }
    if (refreshed != static_cast<int>(state.iterations()) || table->GetCount() != static_cast<unsigned int>(kDevices))
        state.SkipWithError("a packet was not taken as a refresh");
    state.SetItemsProcessed(state.iterations());
    NmcRootDeviceTable::RemoveInstance();
}

void BM_RefreshKnownDevices_FakeAdapters(benchmark::State& state)
{
    RefreshKnownDevices(state, false);
}
BENCHMARK(BM_RefreshKnownDevices_FakeAdapters);

void BM_RefreshKnownDevices_HostAdapters(benchmark::State& state)
{
    RefreshKnownDevices(state, true);
}
BENCHMARK(BM_RefreshKnownDevices_HostAdapters);

// The same through the queue, as the thread drains it: pushes of the datagrams
// the listener takes, then one drain.
void BM_DrainRefreshes(benchmark::State& state)
{
    NmcTempDir registry;
    NmcScopedEnv registryRoot(kNmcRegistryRootVariable, registry.Path());
    NmcScopedReplacement<NmcAdapterSource> scoped(boost::shared_ptr<NmcAdapterSource>(
        new NmcFakeAdapterSource({NmcFakeAdapterSource::Ethernet("eth0", "192.168.1.10")})));
    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    const std::vector<std::string> texts = AddKnownDevices(table);
    boost::shared_ptr<NmcSSDPPacketQueue> queue(new NmcSSDPPacketQueue());
    NmcSSDPProcessThread thread;
    thread.SetPacketQueue(queue);
    const sockaddr_in sender = NmcSenderAddress("192.168.1.20");
    for (auto _ : state) {
        for (const std::string& text : texts)
            queue->PushNotify(text.c_str(), &sender, eLOCATION_LOCAL);
        thread.DrainQueue();
    }
    state.SetItemsProcessed(state.iterations() * kDevices);
    NmcRootDeviceTable::RemoveInstance();
}
BENCHMARK(BM_DrainRefreshes);

}  // namespace

BENCHMARK_MAIN();
