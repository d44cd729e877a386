/*
 * Takes each input down two separate paths: the property-set parser alone, and the event server's
 * handler over a local socket pair. One static Subscription holds the server, its tables and its
 * queue for the whole process, so the setup runs once. Each request that is handled may queue
 * events, which are checked and then cleared before the next input. The setup installs the device
 * directory first, before the record is made and its URLs are resolved.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/make_shared.hpp>

#include "NmcDeviceDescription.h"
#include "NmcRootDevice.h"
#include "NmcURL.h"
#include "control/NmcGENADeviceDirectory.h"
#include "control/NmcGENAEventServer.h"
#include "control/NmcGENANotifyParser.h"
#include "control/NmcGENATables.h"
#include "discovery/NmcDescriptionLoader.h"
#include "discovery/NmcRootDeviceImpl.h"

// Input: one NOTIFY request, head and body, as a device at 127.0.0.1 would send it
// to the callback path "/callback0" of a subscription with SID "uuid:fuzz" (GENA
// port 80). It goes through the event server's handler on a connection whose
// other end holds the bytes after the head; the property-set reader also reads the
// whole input on its own.

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const char kDescription[] =
    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major>"
    "<minor>0</minor></specVersion><device><deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType>"
    "<friendlyName>R</friendlyName><manufacturer>M</manufacturer><modelName>N</modelName><UDN>uuid:device</UDN>"
    "<serviceList><service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:RenderingControl</serviceId><SCPDURL>/scpd.xml</SCPDURL>"
    "<controlURL>/control</controlURL><eventSubURL>/event</eventSubURL></service></serviceList></device></root>";

// One known local device; nothing is ever looked up or sent.
class FuzzDirectory : public NmcGENADeviceDirectory {
public:
    // The root is created in the initializer because Build fills an existing object. A description
    // that does not load stops the run at once, before any input is tried.
    FuzzDirectory() : m_root(new NmcRootDevice())
    {
        NmcURL location;
        location.Set("http://127.0.0.1:1/desc.xml", 0);
        Require(NmcDescriptionLoader().Build(kDescription, &location, eLOCATION_LOCAL, nullptr, m_root) ==
                NmcOpStatus::eSUCCESS);
        // This is the same address as the peer that HandleNotify gives to each connection.
        const unsigned char loopback[4] = {127, 0, 0, 1};
        NmcRootDeviceImpl::Of(*m_root)->SetGENAServerIPAddress(loopback);
    }
    // Each service counts as available, so this answer does not depend on the device or service
    // named.
    NmcOpStatus::nmcStatus CheckServiceAvailable(const wchar_t*, const wchar_t*) override
    {
        return NmcOpStatus::eSUCCESS;
    }
    // The lookup is left to the root built above, so an unknown UDN gets that model's own error.
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* udn, NmcDeviceDescription* device) override
    {
        return m_root->GetDeviceDescriptionByID(udn, device);
    }
    NmcOpStatus::nmcStatus GetGENAServerPort(unsigned short* port) override
    {
        *port = 80;
        return NmcOpStatus::eSUCCESS;
    }

private:
    boost::shared_ptr<NmcRootDevice> m_root;
};

// Does nothing; its address gives the callback key a real function to hold.
void Callback(void*, const nmcNotifiedVariable*, unsigned int, unsigned long) {}

// The member initializers at the end run before the constructor's body, so the tables and the
// queue exist when the server receives them. The server shares them with this struct, which lets
// HandleNotify look into the queue afterwards.
struct Subscription {
    Subscription()
    {
        NmcGENADeviceDirectory::Replace(boost::make_shared<FuzzDirectory>());
        server.SetSubscribeInfoTable(subscriptions);
        server.SetCallbackInfoTable(callbacks);
        server.SetEventQueue(queue);
        record = boost::make_shared<NmcGENASubscribeInfo>(L"uuid:device", L"urn:upnp-org:serviceId:RenderingControl");
        Require(subscriptions->Add(record) == 1);
        // The URLs are resolved while the record is new; only then is it marked as subscribed and
        // given its SID.
        Require(record->ResolveURLs() == NmcOpStatus::eSUCCESS);
        record->SetState(NmcGENASubscribeInfo::eGENA_SUBSCRIBED);
        record->SetSID(L"uuid:fuzz");
        boost::shared_ptr<NmcGENACallbackInfo> callback = boost::make_shared<NmcGENACallbackInfo>();
        callback->m_name = L"*";
        // The callback points to the same record that the subscription table holds, not to a
        // second one.
        callback->m_subscription = record;
        callback->m_key = NmcGENACallbackKey{&Callback, nullptr};
        Require(callbacks->Add(callback) == 1);
    }

    boost::shared_ptr<NmcGENASubscribeInfoTable> subscriptions = boost::make_shared<NmcGENASubscribeInfoTable>();
    boost::shared_ptr<NmcGENACallbackInfoTable> callbacks = boost::make_shared<NmcGENACallbackInfoTable>();
    boost::shared_ptr<NmcGENAEventQueue> queue = boost::make_shared<NmcGENAEventQueue>();
    boost::shared_ptr<NmcGENASubscribeInfo> record;
    NmcGENAEventServer server;
};

void ReadPropertySet(const std::string& input)
{
    boost::shared_ptr<NmcGENAPropertyMap> values = boost::make_shared<NmcGENAPropertyMap>();
    const NmcOpStatus::nmcStatus status = NmcGENANotifyParser().Parse(input.c_str(), 5, &values);
    // Success must come with at least one variable and failure with none, so a half-read set may
    // not be left in the map.
    Require(status == NmcOpStatus::eSUCCESS ? !values->empty() : values->empty());
    for (const auto& entry : *values)
        Require(entry.second.m_seq == 5);
}

void HandleNotify(Subscription& subscription, const std::string& input)
{
    // Input without an empty line has no complete head, so only the property-set reader sees it.
    const size_t headEnd = input.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return;
    int pair[2];
    // A failure here concerns the machine and not the input, so the run is skipped and not
    // reported.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    // The 4 skips the CR LF CR LF. For "A", that marker and "BC", headEnd is 1 and the rest starts
    // at 5, which leaves "BC".
    const std::string rest = input.substr(headEnd + 4);
    // Small inputs fit the socket buffer whole; the handler then sees the end.
    if (!rest.empty() && send(pair[1], rest.data(), rest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(rest.size())) {
        // No connection exists yet to take the first socket, so both ends are closed here.
        close(pair[0]);
        close(pair[1]);
        return;
    }
    // Only the writing side is shut. The handler reads an end after the body instead of waiting
    // for more, and can still send its answer to this end.
    shutdown(pair[1], SHUT_WR);
    sockaddr_in peer;
    memset(&peer, 0, sizeof(peer));
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    NmcHTTPServerTimeouts timeouts;
    timeouts.m_bodyWait = 100;
    {
        // The first socket is handed to the connection and not closed in this function afterwards.
        // The inner block ends the connection's life before the other end is closed.
        NmcHTTPServerConnection connection(pair[0], peer, 0, nullptr, timeouts);
        if (connection.ParseRequestHead(input.substr(0, headEnd + 4))) {
            const int keep = subscription.server.HandleNotify(&connection);
            Require(keep == 0 || keep == 1);
        }
    }
    close(pair[1]);
    boost::shared_ptr<NmcGENAEvent> event;
    // The loop stops at the first index that GetAt refuses. Each queued event must carry at least
    // one variable.
    for (unsigned int i = 0; subscription.queue->GetAt(i, &event); ++i)
        Require(event->m_values && !event->m_values->empty());
    // The queue outlives this input. Without clearing it, old events would pile up and be checked
    // again on later runs.
    subscription.queue->Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept, so changes the handler makes to the record also last into
    // later runs.
    static Subscription subscription;
    const std::string input(reinterpret_cast<const char*>(data), size);
    ReadPropertySet(input);
    HandleNotify(subscription, input);
    return 0;
}
