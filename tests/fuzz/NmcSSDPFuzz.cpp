#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "NmcFuzzOfflineLookup.h"
#include "NmcRootDevice.h"
#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPMessageValidator.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "discovery/NmcSSDPProcessThread.h"
#include "platform/NmcAdapterSource.h"
#include "platform/NmcRegistry.h"

// Input: a flag byte, then one SSDP datagram as it comes off the network.
//   bits 0-1: how it arrived: 0 a multicast NOTIFY, 1 a NOTIFY on the search
//             socket, 2 a search response, 3 a text of synthesized responses
//   bits 2-3: the sender: 0 another host (10.0.0.1, whose name is "device"), 1 this
//             PC (192.168.1.10), 2 the loopback address, 3 none
// Each datagram meets the header rules, then the processing step as the queue
// hands it over, with one known device (uuid:fuzz-device at 10.0.0.1) in the
// table. Nothing leaves the process: host names resolve from a table of one, the
// adapters are fixed, the registry is empty, and a description fetch for a new
// device ends at once because the device manager has not been initialized.

namespace {

const char kKnownUDN[] = "uuid:fuzz-device";
const char kKnownLocation[] = "http://10.0.0.1:8200/d.xml";

class FixedAdapters : public NmcAdapterSource {
public:
    int GetAdapters(std::vector<NmcAdapterRecord>& adapters) override
    {
        NmcAdapterRecord adapter;
        adapter.name = "eth0";
        adapter.type = kNmcAdapterTypeEthernet;
        adapter.hardwareAddress = {0x02, 0x00, 0x0a, 0x00, 0x00, 0x01};
        adapter.ipAddresses.push_back("192.168.1.10");
        adapters.assign(1, adapter);
        return 0;
    }
};

struct Setup {
    Setup()
    {
        setenv(kNmcRegistryRootVariable, "/nonexistent/nmc-fuzz-registry", 1);
        NmcHostLookup::Replace(boost::make_shared<NmcFuzzOfflineLookup>());
        NmcAdapterSource::Replace(boost::shared_ptr<NmcAdapterSource>(new FixedAdapters()));
        std::string description = "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                                  "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
                                  "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
                                  "<friendlyName>Fuzz</friendlyName><manufacturer>M</manufacturer>"
                                  "<modelName>N</modelName><UDN>";
        description += kKnownUDN;
        description += "</UDN></device></root>";
        known.reset(new NmcRootDevice());
        location.Set(kKnownLocation, 1);
        built = NmcDescriptionLoader().Build(description.c_str(), &location, eLOCATION_LOCAL, nullptr, known) ==
                NmcOpStatus::eSUCCESS;
        thread.reset(new NmcSSDPProcessThread());
        queue.reset(new NmcSSDPPacketQueue());
        thread->SetPacketQueue(queue);
    }

    NmcURL location;
    boost::shared_ptr<NmcRootDevice> known;
    bool built = false;
    boost::shared_ptr<NmcSSDPProcessThread> thread;
    boost::shared_ptr<NmcSSDPPacketQueue> queue;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void Validate(const std::string& text, uint32_t kind, const sockaddr_in& sender)
{
    NmcSSDPPacket packet;
    packet.kind = kind;
    packet.sender = sender;
    packet.text.reset(new std::string(text));
    NmcSSDPHeaderMap headers;
    m_gStringUtil.ParseHTTPResponseHeader(text.c_str(), nullptr, nullptr, nullptr, &headers);
    NmcSSDPMessageValidator validator;
    const int valid = validator.IsValidMessage(headers, packet);
    if (valid != 0 && valid != 1)
        std::abort();
    validator.CheckHost(headers, packet);
    validator.CheckLocation(headers, packet);
    validator.CheckEXT(headers, packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kNmcSSDPMaxDatagramBytes + 1)
        return 0;
    Setup& setup = TheSetup();
    const unsigned int arrival = data[0] & 3;
    static const char* const kSenders[] = {"10.0.0.1", "192.168.1.10", "127.0.0.1", "0.0.0.0"};
    sockaddr_in sender = {};
    sender.sin_family = AF_INET;
    sender.sin_port = htons(1900);
    inet_pton(AF_INET, kSenders[(data[0] >> 2) & 3], &sender.sin_addr);
    // The readers see the datagram up to its first NUL, as the receivers pass it on.
    const std::string datagram(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text(datagram.c_str());

    static const uint32_t kKinds[] = {eSSDP_NOTIFY, eSSDP_SEARCH_NOTIFY, eSSDP_SEARCH_RESPONSE, eSSDP_SEARCH_RESPONSE};
    Validate(text, kKinds[arrival], sender);

    NmcRootDeviceTable* table = NmcRootDeviceTable::GetInstance();
    if (setup.built && table->Find(L"uuid:fuzz-device", nullptr, nullptr) == 0)
        table->AddRootDevice(1800, &setup.location, L"uuid:fuzz-device", setup.known,
                             boost::shared_ptr<NmcSSDPPacket>());
    switch (arrival) {
    case 0:
        setup.queue->PushNotify(text.c_str(), &sender, eLOCATION_LOCAL);
        break;
    case 1:
        setup.queue->PushSearchNotify(text.c_str(), &sender, eLOCATION_LOCAL);
        break;
    case 2:
        setup.queue->PushSearchResponse(text.c_str(), &sender, eLOCATION_LOCAL, 12.5);
        break;
    default:
        setup.queue->PushResponseText(text.c_str(), eLOCATION_LOCAL);
        break;
    }
    setup.thread->DrainQueue();
    if (setup.queue->GetSize() != 0 || table->GetCount() > 1)
        std::abort();
    return 0;
}
