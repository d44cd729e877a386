#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcService.h"
#include "platform/NmcWideText.h"
#include "control/NmcGENAManager.h"
#include "control/NmcGENASubscribeClient.h"
#include "control/NmcGENATables.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcSSDPNetworkSupport.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

// Event subscriptions against the rig's two real peers: gmediarender's
// RenderingControl, which sends its events, and minidlna's ContentDirectory, which
// grants 300 s and opens a callback connection it never writes on. Run through
// "peer-rig.sh exec".
namespace {

const wchar_t kRenderingControl[] = L"urn:upnp-org:serviceId:RenderingControl";
const wchar_t kContentDirectory[] = L"urn:upnp-org:serviceId:ContentDirectory";

// The LastChange texts a callback received, in call order.
struct Events {
    std::mutex lock;  // guards the fields
    std::vector<std::wstring> lastChanges;
    std::vector<unsigned long> counters;

    static void Callback(void* context, const nmcNotifiedVariable* variables, unsigned int count, unsigned long counter)
    {
        Events* self = static_cast<Events*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->counters.push_back(counter);
        for (unsigned int i = 0; i < count; ++i) {
            if (variables[i].name.compare(L"LastChange") == 0)
                self->lastChanges.push_back(variables[i].value.c_str());
        }
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return counters.size();
    }
    // 1 when a LastChange holds the text.
    bool Saw(const std::wstring& text)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::wstring& change : lastChanges) {
            if (change.find(text) != std::wstring::npos)
                return true;
        }
        return false;
    }
};

unsigned short RigPort(const char* variable)
{
    return static_cast<unsigned short>(std::stoi(NmcEnvironment(variable)));
}

// One HTTP exchange with a peer; the answer's head and body, "" without one.
std::string Exchange(const char* ipVariable, const char* portVariable, const std::string& request)
{
    NmcLoopbackClient client;
    if (!client.ConnectTo(NmcEnvironment(ipVariable).c_str(), RigPort(portVariable)))
        return "";
    client.Send(request);
    return client.ReceiveResponse(5000);
}

// SetVolume as a plain SOAP POST to the renderer's control URL.
std::string SetVolume(int volume)
{
    const std::string body =
        "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:SetVolume "
        "xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><InstanceID>0</InstanceID><Channel>Master"
        "</Channel><DesiredVolume>" + std::to_string(volume) + "</DesiredVolume></u:SetVolume></s:Body></s:Envelope>";
    return Exchange("RIG_GMEDIARENDER_IP", "RIG_GMEDIARENDER_PORT",
                    "POST /upnp/control/rendercontrol1 HTTP/1.1\r\nHOST: " + NmcEnvironment("RIG_GMEDIARENDER_IP") +
                        ":" + NmcEnvironment("RIG_GMEDIARENDER_PORT") +
                        "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nSOAPACTION: "
                        "\"urn:schemas-upnp-org:service:RenderingControl:1#SetVolume\"\r\nCONTENT-LENGTH: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
}

// A renewal of the SID sent by hand: the peer's status line tells whether it still
// knows the subscription.
std::string RenewByHand(const char* ipVariable, const char* portVariable, const std::string& path,
                        const std::wstring& sid)
{
    const std::string reply =
        Exchange(ipVariable, portVariable,
                 "SUBSCRIBE " + path + " HTTP/1.1\r\nHOST: " + NmcEnvironment(ipVariable) + ":" +
                     NmcEnvironment(portVariable) + "\r\nSID: " + std::string(sid.begin(), sid.end()) +
                     "\r\nTIMEOUT: Second-60\r\n\r\n");
    return reply.substr(0, reply.find("\r\n"));
}

boost::shared_ptr<NmcGENASubscribeInfo> Subscription(const std::wstring& udn, const wchar_t* serviceId)
{
    boost::shared_ptr<NmcGENASubscribeInfo> record;
    const boost::shared_ptr<NmcGENAManager> core = NmcGENAManager::GetExistingInstance();
    if (core)
        core->GetSubscribeInfoTable()->Find(udn.c_str(), serviceId, &record);
    return record;
}

// 1 while the table holds a record of the service, one already deactivated
// included: a pass drops the record only once its UNSUBSCRIBE has been answered,
// while a lookup stops finding it as soon as the pass deactivates it.
bool Recorded(const std::wstring& udn, const wchar_t* serviceId)
{
    const boost::shared_ptr<NmcGENAManager> core = NmcGENAManager::GetExistingInstance();
    if (!core)
        return false;
    boost::shared_ptr<NmcGENASubscribeInfo> record;
    for (unsigned int i = 0; core->GetSubscribeInfoTable()->GetAt(i, &record, NmcGENASubscribeInfoTable::eALL); ++i) {
        if (record->m_uuid.compare(udn.c_str()) == 0 && record->m_serviceID.compare(serviceId) == 0)
            return true;
    }
    return false;
}

// Waits for the subscription to hold a SID other than the one given.
std::wstring WaitForNewSID(const std::wstring& udn, const wchar_t* serviceId, const std::wstring& old,
                           int milliseconds = 5000)
{
    std::wstring sid;
    NmcWaitUntil(
        [&] {
            const boost::shared_ptr<NmcGENASubscribeInfo> record = Subscription(udn, serviceId);
            sid = record ? record->GetSID().c_str() : L"";
            return !sid.empty() && sid != old;
        },
        milliseconds, 20);
    return sid;
}

class NmcGENAPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string renderer = NmcEnvironment("RIG_GMEDIARENDER_UUID");
        const std::string server = NmcEnvironment("RIG_MINIDLNA_UUID");
        if (NmcEnvironment("RIG_CLIENT_IP").empty() || renderer.empty() || server.empty())
            GTEST_SKIP() << "needs both peers, through peer-rig.sh exec";
        m_renderer = NmcWide("uuid:" + renderer);
        m_server = NmcWide("uuid:" + server);
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        NmcDeviceUtil().SetMX(1);
        unsigned int count = 0;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
    }
    void TearDown() override { NmcDeviceManager::RemoveInstance(); }

    NmcScopedReplacement<NmcClock, NmcShiftedClock> m_clock;
    NmcCallbackRecorder m_recorder;
    std::wstring m_renderer;
    std::wstring m_server;
};

TEST_F(NmcGENAPeerTest, RenderingControlEventsRenewalsSearchesAndTheUnsubscribeAtShutdown)
{
    NmcService rendering(m_renderer.c_str(), kRenderingControl);
    Events events;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, rendering.RegisterEvent(L"*", &Events::Callback, &events));
    const std::wstring sid = WaitForNewSID(m_renderer, kRenderingControl, L"");
    ASSERT_EQ(0u, sid.find(L"uuid:"));
    // The initial NOTIFY (SEQ 0) carries LastChange.
    ASSERT_TRUE(NmcWaitUntil([&] { return events.Saw(L"<Event"); }, 3000));
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(1ul, events.counters[0]);
    }

    ASSERT_EQ(0u, SetVolume(37).find("HTTP/1.1 200"));
    EXPECT_TRUE(NmcWaitUntil([&] { return events.Saw(L"val=\"37\""); }, 1000));

    // A renewal made due at once keeps the SID.
    const boost::shared_ptr<NmcGENASubscribeInfo> record = Subscription(m_renderer, kRenderingControl);
    ASSERT_TRUE(record);
    const int64_t due = record->GetRenewTime();
    ASSERT_NE(0, due);
    m_clock->ShiftMonotonic(static_cast<uint64_t>(due - NmcGENASubscribeClient::Now() + 1) * 1000);
    ASSERT_TRUE(NmcWaitUntil([&] { return record->GetRenewTime() > due; }, 3000));
    EXPECT_EQ(sid, std::wstring(record->GetSID().c_str()));

    // A SID the device does not know: its renewal gets 412, and a fresh SUBSCRIBE
    // follows a minute later.
    record->SetSID(L"uuid:00000000-0000-0000-0000-000000000000");
    m_clock->ShiftMonotonic(static_cast<uint64_t>(record->GetRenewTime() - NmcGENASubscribeClient::Now() + 1) * 1000);
    ASSERT_TRUE(NmcWaitUntil([&] { return record->GetSID().size() == 0; }, 3000));
    m_clock->ShiftMonotonic(61 * 1000);
    const std::wstring fresh = WaitForNewSID(m_renderer, kRenderingControl, sid);
    ASSERT_EQ(0u, fresh.find(L"uuid:"));
    EXPECT_NE(L"uuid:00000000-0000-0000-0000-000000000000", fresh);

    // A search clears the device table while it runs; the subscription stays.
    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              NmcDeviceManager::GetInstance()->SyncGetDeviceList(&count, NmcDeviceManager::eSEARCH_LOCAL));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(fresh, std::wstring(Subscription(m_renderer, kRenderingControl)->GetSID().c_str()));
    ASSERT_EQ(0u, SetVolume(41).find("HTTP/1.1 200"));
    EXPECT_TRUE(NmcWaitUntil([&] { return events.Saw(L"val=\"41\""); }, 1000));

    // Shut-down cancels the subscription: the device no longer knows the SID.
    NmcDeviceManager::RemoveInstance();
    EXPECT_EQ("HTTP/1.1 412 Precondition Failed",
              RenewByHand("RIG_GMEDIARENDER_IP", "RIG_GMEDIARENDER_PORT", "/upnp/event/rendercontrol1", fresh));
}

TEST_F(NmcGENAPeerTest, ContentDirectoryKeepsItsGrantAndItsSilentConnectionBlocksNothing)
{
    NmcService content(m_server.c_str(), kContentDirectory);
    NmcService rendering(m_renderer.c_str(), kRenderingControl);
    Events contentEvents;
    Events renderingEvents;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, content.RegisterEvent(L"*", &Events::Callback, &contentEvents));
    const std::wstring sid = WaitForNewSID(m_server, kContentDirectory, L"");
    ASSERT_EQ(0u, sid.find(L"uuid:"));
    // Renewed from the TIMEOUT the device grants to our request (minidlna grants the
    // 60 s asked; only an infinite request becomes its 300 s).
    const std::string grant = Exchange("RIG_MINIDLNA_IP", "RIG_MINIDLNA_PORT",
                                       "SUBSCRIBE /evt/ContentDir HTTP/1.1\r\nHOST: " + NmcEnvironment("RIG_MINIDLNA_IP") +
                                           ":" + NmcEnvironment("RIG_MINIDLNA_PORT") + "\r\nCALLBACK: <http://" +
                                           NmcEnvironment("RIG_CLIENT_IP") +
                                           ":1/x>\r\nNT: upnp:event\r\nTIMEOUT: Second-60\r\n\r\n");
    const size_t timeoutAt = NmcAsciiUpper(grant).find("\r\nTIMEOUT: ");
    ASSERT_NE(std::string::npos, timeoutAt) << grant;
    const std::string granted = grant.substr(timeoutAt + 11, grant.find("\r\n", timeoutAt + 2) - timeoutAt - 11);
    const size_t sidAt = NmcAsciiUpper(grant).find("\r\nSID: ");
    ASSERT_NE(std::string::npos, sidAt);
    const std::string byHandSID = grant.substr(sidAt + 7, grant.find("\r\n", sidAt + 2) - sidAt - 7);
    Exchange("RIG_MINIDLNA_IP", "RIG_MINIDLNA_PORT",
             "UNSUBSCRIBE /evt/ContentDir HTTP/1.1\r\nHOST: " + NmcEnvironment("RIG_MINIDLNA_IP") + ":" +
                 NmcEnvironment("RIG_MINIDLNA_PORT") + "\r\nSID: " + byHandSID + "\r\n\r\n");
    const int64_t due = Subscription(m_server, kContentDirectory)->GetRenewTime();
    const int64_t expected = NmcGENASubscribeClient::RenewTime(granted, NmcGENASubscribeClient::Now());
    EXPECT_LE(expected - due, 3) << granted;
    EXPECT_GE(expected - due, 0) << granted;

    // minidlna's callback connection stays open and silent; the renderer's events
    // come all the same.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, rendering.RegisterEvent(L"*", &Events::Callback, &renderingEvents));
    ASSERT_TRUE(NmcWaitUntil([&] { return renderingEvents.Saw(L"<Event"); }, 3000));
    ASSERT_EQ(0u, SetVolume(23).find("HTTP/1.1 200"));
    EXPECT_TRUE(NmcWaitUntil([&] { return renderingEvents.Saw(L"val=\"23\""); }, 1000));
    EXPECT_EQ(0u, contentEvents.Count());

    ASSERT_EQ(NmcOpStatus::eSUCCESS, content.UnregisterEvent(&Events::Callback, &contentEvents));
    // The renewal by hand must follow the library's UNSUBSCRIBE, so wait for the
    // record to leave the table, not merely to stop being found.
    ASSERT_TRUE(NmcWaitUntil([&] { return !Subscription(m_server, kContentDirectory); }, 3000));
    ASSERT_TRUE(NmcWaitUntil([&] { return !Recorded(m_server, kContentDirectory); }, 8000));
    EXPECT_EQ("HTTP/1.1 412 Precondition Failed",
              RenewByHand("RIG_MINIDLNA_IP", "RIG_MINIDLNA_PORT", "/evt/ContentDir", sid));
}

}  // namespace
