/*
 * Tests the HTTP side of event delivery: which NOTIFY requests the server accepts, what it
 * replies, and which events reach the queue. SetUp builds one subscribed record with a callback
 * path and a running server. Each test then changes a header, the record or the fake directory and
 * sends a request. The reply and the queue are checked separately, because a 200 does not mean
 * that an event was queued. No dispatcher runs, so queued events stay where the tests can count
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include "control/NmcGENAEventServer.h"
#include "control/NmcGENATables.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

// NOTIFYs from a raw loopback client against subscription records set up by hand:
// state 1, a SID, and the event URL of a device at 127.0.0.1.
namespace {

using Clock = std::chrono::steady_clock;

// Whole replies, compared byte for byte. The length header lets a client on a kept connection see
// where a reply ends, and the 18 below is the length of "Method Not Allowed".
const char kOK[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
const char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
const char kPreconditionFailed[] = "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n";
const char kMethodNotAllowed[] = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 18\r\n\r\nMethod Not Allowed";
const char kSID[] = "uuid:sid-1";

// Does nothing, as the server only queues. The tests tell callbacks apart by their context
// pointers.
void Callback(void*, const nmcNotifiedVariable*, unsigned int, unsigned long) {}

std::string PropertySet(const std::string& variables)
{
    return "<?xml version=\"1.0\"?>\n<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">" + variables +
           "</e:propertyset>";
}

// The value goes in without escaping, so it must already be valid XML text.
std::string Property(const std::string& name, const std::string& value)
{
    return "<e:property><" + name + ">" + value + "</" + name + "></e:property>";
}

// A NOTIFY; a header given the value "-" is left out, an absent one has its usual value.
struct Notify {
    std::string method = "NOTIFY";
    std::string path = "/callback0";
    std::string version = "HTTP/1.1";
    std::map<std::string, std::string> headers;
    std::string body = PropertySet(Property("Volume", "5"));
    std::string extra;

    // The port is needed for the usual HOST header. The map sorts the headers by name, and names
    // must be given in capitals to replace a usual one, or a second header would be sent.
    std::string Text(unsigned short port) const
    {
        std::map<std::string, std::string> all = {
            {"HOST", "127.0.0.1:" + std::to_string(port)},
            {"CONTENT-TYPE", "text/xml; charset=\"utf-8\""},
            {"NT", "upnp:event"},
            {"NTS", "upnp:propchange"},
            {"SID", kSID},
            {"SEQ", "1"},
        };
        for (const auto& header : headers)
            all[header.first] = header.second;
        // Counts the body as it is now, so tests can change the body freely. A "-" counts as
        // given, which keeps the header out of the request.
        if (all.find("CONTENT-LENGTH") == all.end())
            all["CONTENT-LENGTH"] = std::to_string(body.size());
        std::string text = method + " " + path + " " + version + "\r\n";
        for (const auto& header : all) {
            if (header.second != "-")
                text += header.first + ": " + header.second + "\r\n";
        }
        return text + extra + "\r\n" + body;
    }
};

class NmcGENAEventServerTest : public ::testing::Test {
protected:
    // The order matters. The socket comes first because its port goes into the directory, and the
    // directory must know the device and the port before ResolveURLs reads them.
    void SetUp() override
    {
        const int sock = NmcMakeLoopbackSocket(&m_port);
        ASSERT_GE(sock, 0);
        m_directory->AddDevice("uuid:device");
        m_directory->SetGENAPort(m_port);
        m_server.SetSubscribeInfoTable(m_subscriptions);
        m_server.SetCallbackInfoTable(m_callbacks);
        m_server.SetEventQueue(m_queue);
        m_server.SetSocket(sock);
        m_server.SetPort(m_port);
        // The record is added after the start. The server shares the table, so it sees records
        // that come later.
        ASSERT_EQ(1, m_server.Start());

        m_record = boost::make_shared<NmcGENASubscribeInfo>(L"uuid:device", kNmcFakeServiceId);
        ASSERT_EQ(1, m_subscriptions->Add(m_record));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, m_record->ResolveURLs());
        // The state, the SID and the path together make the usual NOTIFY acceptable. Tests for
        // refusals take away one of them.
        m_record->SetState(NmcGENASubscribeInfo::eGENA_SUBSCRIBED);
        m_record->SetSID(L"uuid:sid-1");
        m_server.AddCallbackPath(L"/callback0");
        AddCallback(L"*", &m_contexts[0]);
    }

    // The name "*" takes events with any variable, while another name takes only events that carry
    // that variable.
    void AddCallback(const wchar_t* name, void* context)
    {
        boost::shared_ptr<NmcGENACallbackInfo> callback = boost::make_shared<NmcGENACallbackInfo>();
        callback->m_name = name;
        callback->m_subscription = m_record;
        callback->m_key = NmcGENACallbackKey{&Callback, context};
        ASSERT_EQ(1, m_callbacks->Add(callback));
    }

    // The reply to one NOTIFY on a fresh connection.
    std::string Send(const Notify& notify, const char* source = nullptr)
    {
        NmcLoopbackClient client;
        // This text equals no real reply, so a failed connection shows up in the comparison.
        if (!client.Connect(m_port, source))
            return "no connection";
        client.Send(notify.Text(m_port));
        // Longer than the seven seconds that the slowest test here allows for a reply.
        return client.ReceiveResponse(8000);
    }

    // The value of the queued event at the index, or "" without one.
    std::wstring QueuedValue(unsigned int index, const wchar_t* name)
    {
        boost::shared_ptr<NmcGENAEvent> event;
        if (!m_queue->GetAt(index, &event))
            return L"";
        const auto found = event->m_values->find(name);
        // Tells an event that lacks the variable from an index without an event.
        return found != event->m_values->end() ? found->second.m_value : L"(absent)";
    }

    // Proves only that at least this many arrived. Tests that need the exact number wait a little
    // longer and then compare the count.
    bool WaitQueued(unsigned int count) { return NmcWaitUntil([&] { return m_queue->GetCount() >= count; }); }

    // Declared before the server and so destroyed after it, as are the three tables.
    NmcScopedReplacement<NmcGENADeviceDirectory, NmcFakeGENADirectory> m_directory;
    boost::shared_ptr<NmcGENASubscribeInfoTable> m_subscriptions = boost::make_shared<NmcGENASubscribeInfoTable>();
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbacks = boost::make_shared<NmcGENACallbackInfoTable>();
    boost::shared_ptr<NmcGENAEventQueue> m_queue = boost::make_shared<NmcGENAEventQueue>();
    NmcGENAEventServer m_server;
    unsigned short m_port = 0;
    boost::shared_ptr<NmcGENASubscribeInfo> m_record;
    // Only the addresses are used, as distinct contexts.
    int m_contexts[3] = {};
};

struct HeaderCase {
    const char* what;
    Notify notify;
    std::string reply;
};

Notify With(std::map<std::string, std::string> headers)
{
    Notify notify;
    notify.headers = headers;
    return notify;
}

TEST_F(NmcGENAEventServerTest, EachHeaderIsCheckedAndEveryReplySaysItsLength)
{
    // A registered path to which no subscription belongs gives 400. A path that is not registered
    // gives 404, as the last test shows.
    m_server.AddCallbackPath(L"/callback99");
    Notify get;
    get.method = "GET";
    Notify unknownPath;
    unknownPath.path = "/callback99";
    Notify noLength = With({{"CONTENT-LENGTH", "-"}});
    // With no length announced, body bytes would be left over on the connection after the headers.
    noLength.body.clear();
    // A missing NT or NTS gives 400 and a wrong one 412, while SID gives 412 in both cases. NT is
    // compared with its case, but the media type is not, and its parameters do not matter. Several
    // accepted cases repeat SEQ 1 and still get 200, since the reply does not depend on whether
    // the event is stale.
    const HeaderCase cases[] = {
        {"accepted", Notify(), kOK},
        {"GET", get, kMethodNotAllowed},
        {"a path without a subscription", unknownPath, kBadRequest},
        {"no SID", With({{"SID", "-"}}), kPreconditionFailed},
        {"another SID", With({{"SID", "uuid:sid-2"}}), kPreconditionFailed},
        {"an empty SID", With({{"SID", ""}}), kPreconditionFailed},
        {"NT in other case", With({{"NT", "upnp:Event"}}), kPreconditionFailed},
        {"no NT", With({{"NT", "-"}}), kBadRequest},
        {"NTS wrong", With({{"NTS", "upnp:propchanged"}}), kPreconditionFailed},
        {"no NTS", With({{"NTS", "-"}}), kBadRequest},
        {"HOST as a name", With({{"HOST", "localhost:" + std::to_string(m_port)}}), kBadRequest},
        {"HOST with another port", With({{"HOST", "127.0.0.1:1"}}), kBadRequest},
        {"HOST without a port, GENA port not 80", With({{"HOST", "127.0.0.1"}}), kBadRequest},
        {"no HOST", With({{"HOST", "-"}}), kBadRequest},
        {"text/xml alone", With({{"CONTENT-TYPE", "text/xml"}}), kOK},
        {"TEXT/XML with a charset", With({{"CONTENT-TYPE", "TEXT/XML; charset=utf-8"}}), kOK},
        {"application/xml", With({{"CONTENT-TYPE", "application/xml"}}), kBadRequest},
        {"no CONTENT-TYPE", With({{"CONTENT-TYPE", "-"}}), kBadRequest},
        {"no CONTENT-LENGTH", noLength, kBadRequest},
        {"no SEQ", With({{"SEQ", "-"}}), kBadRequest},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(c.reply, Send(c.notify)) << c.what;
}

TEST_F(NmcGENAEventServerTest, OnlyTheSubscribedDevicesAddressMaySend)
{
    // Another loopback address as the source. The request is otherwise the same as the accepted
    // one after it, so the address alone makes the difference.
    EXPECT_EQ(kBadRequest, Send(Notify(), "127.0.0.2"));
    EXPECT_EQ(kOK, Send(Notify(), "127.0.0.1"));
}

TEST_F(NmcGENAEventServerTest, ASubscriptionNotInStateOneOrInactiveIsRefused)
{
    for (const int state : {NmcGENASubscribeInfo::eGENA_NEW, NmcGENASubscribeInfo::eGENA_RESUBSCRIBE}) {
        m_record->SetState(state);
        EXPECT_EQ(kBadRequest, Send(Notify())) << state;
    }
    // Put back first, so the refusal that follows comes from Deactivate and not from the state.
    m_record->SetState(NmcGENASubscribeInfo::eGENA_SUBSCRIBED);
    m_record->Deactivate();
    EXPECT_EQ(kBadRequest, Send(Notify()));
    EXPECT_EQ(0u, m_queue->GetCount());
}

TEST_F(NmcGENAEventServerTest, AHostWithoutPortPassesOnlyWhenTheGENAPortIs80)
{
    // The client still connects to m_port. HOST is compared with the port in the device's URL and
    // not with the socket, and 80 is the default that HTTP lets a sender leave out.
    m_directory->SetGENAPort(80);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, m_record->ResolveURLs());
    EXPECT_EQ(kOK, Send(With({{"HOST", "127.0.0.1"}})));
    EXPECT_EQ(kOK, Send(With({{"HOST", "127.0.0.1:80"}})));
}

TEST_F(NmcGENAEventServerTest, AnAcceptedNotifyIsQueuedOncePerInterestedCallback)
{
    // The event carries only Volume, so this callback gets nothing while "*" and "Volume" get one
    // event each.
    AddCallback(L"Mute", &m_contexts[1]);
    AddCallback(L"Volume", &m_contexts[2]);
    const Notify notify = With({{"SEQ", "5"}});
    EXPECT_EQ(kOK, Send(notify));
    ASSERT_TRUE(WaitQueued(2));
    // Gives a wrong third event time to arrive before the exact count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(2u, m_queue->GetCount());
    boost::shared_ptr<NmcGENAEvent> event;
    ASSERT_EQ(1, m_queue->GetAt(0, &event));
    // Events are queued in the order in which the callbacks were added.
    EXPECT_EQ(&m_contexts[0], event->m_key.m_context);
    ASSERT_EQ(1, m_queue->GetAt(1, &event));
    EXPECT_EQ(&m_contexts[2], event->m_key.m_context);
    EXPECT_EQ(L"5", QueuedValue(1, L"Volume"));

    // The same SEQ again is stale and reaches nobody.
    EXPECT_EQ(kOK, Send(notify));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(2u, m_queue->GetCount());
}

TEST_F(NmcGENAEventServerTest, SequenceNumberZeroIsProcessedAndOtherNonNumbersAreDropped)
{
    // Only the text "0" means zero. "00", "x" and the empty text are no usable number, so their
    // events are dropped although the reply is 200.
    EXPECT_EQ(kOK, Send(With({{"SEQ", "00"}})));
    EXPECT_EQ(kOK, Send(With({{"SEQ", "x"}})));
    EXPECT_EQ(kOK, Send(With({{"SEQ", ""}})));
    Notify malformed;
    malformed.body = "<not-xml";
    EXPECT_EQ(kOK, Send(malformed));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0u, m_queue->GetCount());
    EXPECT_EQ(kOK, Send(With({{"SEQ", "0"}})));
    EXPECT_TRUE(WaitQueued(1));
}

TEST_F(NmcGENAEventServerTest, AKeptConnectionCarriesTwoNotifies)
{
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    // A higher number than the first, or the event would be dropped as stale.
    Notify second = With({{"SEQ", "2"}});
    second.body = PropertySet(Property("Volume", "6"));
    ASSERT_TRUE(client.Send(Notify().Text(m_port)));
    EXPECT_EQ(kOK, client.ReceiveResponse(2000));
    ASSERT_TRUE(client.Send(second.Text(m_port)));
    EXPECT_EQ(kOK, client.ReceiveResponse(2000));
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(L"5", QueuedValue(0, L"Volume"));
    EXPECT_EQ(L"6", QueuedValue(1, L"Volume"));
    // The connection must still be open after 200 ms, ready for a further request.
    EXPECT_FALSE(client.WaitClosed(200));
}

TEST_F(NmcGENAEventServerTest, CloseInAnyCaseAndHTTP10EndTheConnectionAfterProcessing)
{
    // Carries SEQ 1 and the older version SEQ 2, so both are new to the record and the queue grows
    // by one each time.
    Notify closing = With({{"CONNECTION", "ClOsE"}});
    Notify old = With({{"SEQ", "2"}});
    old.version = "HTTP/1.0";
    old.body = PropertySet(Property("Volume", "6"));
    unsigned int queued = 0;
    for (const Notify& notify : {closing, old}) {
        NmcLoopbackClient client;
        ASSERT_TRUE(client.Connect(m_port));
        ASSERT_TRUE(client.Send(notify.Text(m_port)));
        EXPECT_EQ(kOK, client.ReceiveResponse(2000));
        // The server must close by itself, as the client keeps its end open until the scope ends.
        EXPECT_TRUE(client.WaitClosed(2000));
        EXPECT_TRUE(WaitQueued(++queued));
    }
}

TEST_F(NmcGENAEventServerTest, ABodyOfTheLimitIsReadAndOneByteMoreClosesTheConnectionUnread)
{
    const std::string set = PropertySet(Property("Volume", "5"));
    Notify largest;
    // White space after the root element is valid XML, so the padded body still parses and its
    // event is queued.
    largest.body = set + std::string(204800 - set.size(), ' ');
    ASSERT_EQ(204800u, largest.body.size());
    EXPECT_EQ(kOK, Send(largest));
    EXPECT_TRUE(WaitQueued(1));

    // A new number and another value, so only the size can be the reason for dropping it.
    Notify tooLarge = With({{"SEQ", "2"}});
    tooLarge.body = PropertySet(Property("Volume", "6"));
    tooLarge.body += std::string(204801 - tooLarge.body.size(), ' ');
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    ASSERT_TRUE(client.Send(tooLarge.Text(m_port)));
    // The reply is 200 all the same. The refusal shows only in the closed connection and the
    // unchanged queue.
    EXPECT_EQ(kOK, client.ReceiveResponse(2000));
    EXPECT_TRUE(client.WaitClosed(2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1u, m_queue->GetCount());
}

TEST_F(NmcGENAEventServerTest, ABodyCutShortDropsTheEventAndClosesTheConnection)
{
    NmcHTTPServerTimeouts timeouts;
    // Shortens the wait for the missing bytes to 200 ms, well inside the limits used below.
    timeouts.m_bodyWait = 200;
    m_server.SetTimeouts(timeouts);
    Notify cut;
    const std::string whole = cut.Text(m_port);
    NmcLoopbackClient client;
    ASSERT_TRUE(client.Connect(m_port));
    // The headers are complete and still announce the whole length, so the server is left waiting
    // for the last ten bytes.
    ASSERT_TRUE(client.Send(whole.substr(0, whole.size() - 10)));
    EXPECT_EQ(kOK, client.ReceiveResponse(2000));
    EXPECT_TRUE(client.WaitClosed(3000));
    EXPECT_EQ(0u, m_queue->GetCount());
}

TEST_F(NmcGENAEventServerTest, TheInitialEventThatBeatsTheSubscribeAnswerIsKept)
{
    // The record as it stands while a SUBSCRIBE is on its way: no SID yet, and the flag set.
    m_record->SetSID(nullptr);
    m_record->SetSubscribeInFlight(1);
    std::thread answer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The SID has to be there before the flag is cleared, because the waiting NOTIFY is judged
        // once the flag is down.
        m_record->SetSID(L"uuid:sid-1");
        m_record->SetSubscribeInFlight(0);
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(kOK, Send(With({{"SEQ", "0"}})));
    // Less than the 300 ms of the sleep, because the thread may have begun before the clock was
    // read.
    EXPECT_GE(NmcMillisecondsSince(start), 250);
    answer.join();
    EXPECT_TRUE(WaitQueued(1));
}

TEST_F(NmcGENAEventServerTest, AWrongSIDWhileInFlightIsRefusedAfterTheWait)
{
    // The record keeps its own SID, so the wrong one is refused, but only after the flag is
    // cleared.
    m_record->SetSubscribeInFlight(1);
    std::thread answer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_record->SetSubscribeInFlight(0);
    });
    Clock::time_point start = Clock::now();
    EXPECT_EQ(kPreconditionFailed, Send(With({{"SID", "uuid:sid-2"}})));
    EXPECT_GE(NmcMillisecondsSince(start), 250);
    answer.join();

    // A SUBSCRIBE that never settles holds the NOTIFY for the bound, no longer.
    m_record->SetSubscribeInFlight(1);
    start = Clock::now();
    EXPECT_EQ(kPreconditionFailed, Send(With({{"SID", "uuid:sid-2"}})));
    const long long waited = NmcMillisecondsSince(start);
    // The bound is about five seconds. The lower limit allows for timer slack and the upper one
    // for a slow machine.
    EXPECT_GE(waited, 4900);
    EXPECT_LT(waited, 7000);
    EXPECT_EQ(0u, m_queue->GetCount());
}

TEST_F(NmcGENAEventServerTest, ASubscriptionSurvivesADeviceSearchButNotTheDevicesAbsenceAfterIt)
{
    // With the device gone, the answer depends on whether the directory reports a running search.
    // Both kinds of search keep the subscription alive.
    m_directory->RemoveDevice("uuid:device");
    m_directory->SetSearching(NmcOpStatus::eERR_SYNCSEARCHING);
    EXPECT_EQ(kOK, Send(Notify()));
    m_directory->SetSearching(NmcOpStatus::eERR_ASYNCSEARCHING);
    // A search does not loosen the other checks: a wrong SID is still refused, and so is a foreign
    // address on the next line.
    EXPECT_EQ(kPreconditionFailed, Send(With({{"SEQ", "2"}, {"SID", "uuid:sid-2"}})));
    EXPECT_EQ(kBadRequest, Send(With({{"SEQ", "2"}}), "127.0.0.2"));
    // Without a SID the record holds no subscription the search could leave alone.
    m_record->SetSID(nullptr);
    EXPECT_EQ(kBadRequest, Send(With({{"SEQ", "2"}})));
    m_record->SetSID(L"uuid:sid-1");

    // The search is over and the device was not found, so the same kind of request is now refused.
    m_directory->SetSearching(NmcOpStatus::eERR_DEVICE_NOT_FOUND);
    EXPECT_EQ(kBadRequest, Send(With({{"SEQ", "3"}})));
    EXPECT_TRUE(WaitQueued(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only the first NOTIFY was accepted. The later ones had new numbers, so they were not dropped
    // as stale.
    EXPECT_EQ(1u, m_queue->GetCount());
}

TEST_F(NmcGENAEventServerTest, ARemovedPathIsNoLongerServed)
{
    // The subscription stays in its table, so the path alone decides here.
    m_server.RemoveCallbackPath(L"/callback0");
    const std::string reply = Send(Notify());
    // Position 0 means that the reply begins with this status. The rest of the reply is left open.
    EXPECT_EQ(0u, reply.find("HTTP/1.1 404"));
}

}  // namespace
