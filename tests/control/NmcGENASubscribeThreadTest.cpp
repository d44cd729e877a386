/*
 * Checks how event subscriptions are requested, renewed, cancelled and shared between callbacks.
 * Registering puts a key and a subscription record into shared tables; a Maintain pass then sends
 * what is due, and the fake device keeps the requests for the tests to compare. Renewal time
 * passes when a test advances the fake clock, so a renewal half an hour away costs no real time.
 * The client tests check answers, timeouts and arguments without a device. One test starts the
 * real thread, to show what waking it does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>

#include "NmcICFSetting.h"
#include "control/NmcGENAEventServer.h"
#include "control/NmcGENASubscribeThread.h"
#include "support/NmcFakeGENADevice.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

// The subscription manager's passes, one at a time on the test's thread, against a
// loopback fake device, with the clock in the test's hand.
namespace {

const wchar_t kUDN[] = L"uuid:device";

// Does nothing: it serves as one half of a callback key, and the tests tell keys apart by the
// context pointer.
void Callback(void*, const nmcNotifiedVariable*, unsigned int, unsigned long) {}

class NmcGENASubscribeThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No firewall worker runs here to report the GENA port open.
        ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Disable());
        // The socket comes first because its port is needed by the directory, which supplies it
        // for the CALLBACK header, by the server, and by the tests' expected text.
        const int sock = NmcMakeLoopbackSocket(&m_port);
        ASSERT_GE(sock, 0);
        m_directory->AddDevice("uuid:device", m_device.Location());
        m_directory->SetGENAPort(m_port);
        // Server and manager get the same tables and queue: a NOTIFY taken by the server has to
        // find the records the manager made.
        m_server->SetSubscribeInfoTable(m_subscriptions);
        m_server->SetCallbackInfoTable(m_callbacks);
        m_server->SetEventQueue(m_queue);
        m_server->SetSocket(sock);
        m_server->SetPort(m_port);
        ASSERT_EQ(1, m_server->Start());
        m_manager.SetEventServer(m_server);
        m_manager.SetSubscribeInfoTable(m_subscriptions);
        m_manager.SetCallbackInfoTable(m_callbacks);
        m_manager.SetEventQueue(m_queue);
    }

    void TearDown() override { (void)NmcICFSetting::GetInstance()->Enable(1); }  // as the library starts

    NmcOpStatus::nmcStatus Register(void* context, const wchar_t* name = L"*", const wchar_t* udn = kUDN)
    {
        // The key is the pair of function and context, so registering the same context twice is a
        // duplicate.
        const NmcGENACallbackKey key = {&Callback, context};
        return m_manager.RegisterEvent(udn, kNmcFakeServiceId, name, &key, &m_keys);
    }

    NmcOpStatus::nmcStatus Unregister(void* context)
    {
        const NmcGENACallbackKey key = {&Callback, context};
        return m_manager.UnregisterEvent(kUDN, kNmcFakeServiceId, &key, &m_keys);
    }

    boost::shared_ptr<NmcGENASubscribeInfo> Record()
    {
        boost::shared_ptr<NmcGENASubscribeInfo> record;
        m_subscriptions->Find(kUDN, kNmcFakeServiceId, &record);
        return record;
    }

    // Renewals count too, since they are SUBSCRIBE requests that carry a SID.
    size_t Subscribes() const { return m_device.Requests("SUBSCRIBE").size(); }
    size_t Unsubscribes() const { return m_device.Requests("UNSUBSCRIBE").size(); }

    // Grants every SUBSCRIBE the timeout text.
    void Grant(const std::string& timeout)
    {
        // The text is captured by value because the answer function is called after Grant has
        // returned.
        m_device.SetAnswer([timeout](const NmcTestHTTPRequest& request) {
            NmcTestHTTPResponse response;
            response.bytes = "HTTP/1.1 200 OK\r\nSID: uuid:granted\r\nTIMEOUT: " + timeout + "\r\nContent-Length: 0\r\n\r\n";
            if (request.method != "SUBSCRIBE")
                response.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            return response;
        });
    }

    // Declared first, so the fake clock is in place before the other members are built and goes
    // away after they are destroyed.
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcFakeGENADevice m_device;
    NmcScopedReplacement<NmcGENADeviceDirectory, NmcFakeGENADirectory> m_directory;
    boost::shared_ptr<NmcGENASubscribeInfoTable> m_subscriptions = boost::make_shared<NmcGENASubscribeInfoTable>();
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbacks = boost::make_shared<NmcGENACallbackInfoTable>();
    boost::shared_ptr<NmcGENAEventQueue> m_queue = boost::make_shared<NmcGENAEventQueue>();
    boost::shared_ptr<NmcGENAEventServer> m_server = boost::make_shared<NmcGENAEventServer>();
    NmcGENASubscribeThread m_manager;
    NmcGENAKeyList m_keys;
    unsigned short m_port = 0;
    int m_contexts[3] = {};
};

struct RenewCase {
    const char* timeout;
    int64_t delay;  // -1: never renewed
};

TEST(NmcGENASubscribeClientTest, RenewalsFollowTheGrantedTimeoutAndNeverComeSoonerThanASecond)
{
    // The renewal comes 10 seconds before the grant runs out, but at least 1 second from now: 1800
    // gives 1790, 21 gives 11, and 3 would give -7 and becomes 1. Empty, zero and negative counts
    // also end at 1. A count too large for the type is capped at 0x7FFFFFFF before the 10 is taken
    // off.
    const RenewCase cases[] = {
        {"Second-1800", 1790}, {"Second-21", 11},      {"Second-20", 10},           {"Second-3", 1},
        {"Second-0", 1},       {"Second-1", 1},        {"Second--5", 1},            {"second-100", 90},
        {"Second-", 1},        {"infinite", -1},       {"INFINITE", -1},            {"Second-infinite", -1},
        {"SECOND-Infinite", -1}, {"Second-99999999999999999999", 0x7FFFFFFF - 10},
    };
    for (const RenewCase& c : cases) {
        const int64_t renew = NmcGENASubscribeClient::RenewTime(c.timeout, 5000);
        // With the current time at 5000, a delay of 1790 means 6790; 0 stands for no renewal at
        // all.
        EXPECT_EQ(c.delay < 0 ? 0 : 5000 + c.delay, renew) << c.timeout;
    }
}

struct AnswerCase {
    const char* what;
    const char* method;
    // How the exchange on the socket ended, judged together with the head: the answer may be
    // complete though the connection broke.
    NmcOpStatus::nmcStatus exchange;
    std::string head;
    NmcOpStatus::nmcStatus status;
};

TEST(NmcGENASubscribeClientTest, AnAnswerIsCheckedByItsStatusLineSIDAndTimeout)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // A disconnect after a complete head is a success, since the server may close behind its
    // answer, while a disconnect with no status line is an error; a timeout is passed through
    // unchanged. Header names and the word Second match in any case, but the SID value must start
    // with a lower-case uuid. UNSUBSCRIBE is content with a 200 and needs neither header.
    const AnswerCase cases[] = {
        {"granted", "SUBSCRIBE", NmcOpStatus::eSUCCESS, ok + "SID: uuid:x\r\nTIMEOUT: Second-300\r\n\r\n",
         NmcOpStatus::eSUCCESS},
        {"names in any case", "SUBSCRIBE", NmcOpStatus::eSUCCESS, ok + "sid: uuid:x\r\ntimeout: second-300\r\n\r\n",
         NmcOpStatus::eSUCCESS},
        {"SID in capitals", "SUBSCRIBE", NmcOpStatus::eSUCCESS, ok + "SID: UUID:x\r\nTIMEOUT: Second-300\r\n\r\n",
         NmcOpStatus::eERR_GENA_SYNTAX_ERROR},
        {"no TIMEOUT", "SUBSCRIBE", NmcOpStatus::eSUCCESS, ok + "SID: uuid:x\r\n\r\n", NmcOpStatus::eERR_GENA_SYNTAX_ERROR},
        {"TIMEOUT of another form", "SUBSCRIBE", NmcOpStatus::eSUCCESS, ok + "SID: uuid:x\r\nTIMEOUT: 300\r\n\r\n",
         NmcOpStatus::eERR_GENA_SYNTAX_ERROR},
        {"no SID", "SUBSCRIBE", NmcOpStatus::eSUCCESS, ok + "TIMEOUT: Second-300\r\n\r\n",
         NmcOpStatus::eERR_GENA_SYNTAX_ERROR},
        {"closed after the answer", "SUBSCRIBE", NmcOpStatus::eERR_SOCK_DISCONNECTED,
         ok + "SID: uuid:x\r\nTIMEOUT: infinite\r\n\r\n", NmcOpStatus::eSUCCESS},
        {"closed without a status line", "SUBSCRIBE", NmcOpStatus::eERR_SOCK_DISCONNECTED, "", NmcOpStatus::eERR_GENA_XXX},
        {"timed out", "SUBSCRIBE", NmcOpStatus::eERR_SOCK_RECV_TIMEOUT, "", NmcOpStatus::eERR_SOCK_RECV_TIMEOUT},
        {"400", "SUBSCRIBE", NmcOpStatus::eSUCCESS, "HTTP/1.1 400 Bad Request\r\n\r\n",
         NmcOpStatus::eERR_GENA_400_BAD_REQUEST},
        {"412", "SUBSCRIBE", NmcOpStatus::eSUCCESS, "HTTP/1.1 412 Precondition Failed\r\n\r\n",
         NmcOpStatus::eERR_GENA_412_PRECONDITION_FAILED},
        {"500", "UNSUBSCRIBE", NmcOpStatus::eSUCCESS, "HTTP/1.1 500 Internal\r\n\r\n", NmcOpStatus::eERR_GENA_XXX},
        {"UNSUBSCRIBE needs only 200", "UNSUBSCRIBE", NmcOpStatus::eSUCCESS, ok + "\r\n", NmcOpStatus::eSUCCESS},
    };
    for (const AnswerCase& c : cases) {
        NmcString sid;
        int64_t renew = -1;
        EXPECT_EQ(c.status, NmcGENASubscribeClient::CheckAnswer(c.method, c.exchange, c.head, &sid, &renew, 100))
            << c.what;
    }
    NmcString sid;
    int64_t renew = -1;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              NmcGENASubscribeClient::CheckAnswer("SUBSCRIBE", NmcOpStatus::eSUCCESS,
                                                  ok + "SID: uuid:abc\r\nTIMEOUT: Second-300\r\n\r\n", &sid, &renew, 100));
    EXPECT_EQ(L"uuid:abc", std::wstring(sid.c_str()));
    // The 300 seconds granted, less 10, counted from the current time of 100: 100 + 290 = 390.
    EXPECT_EQ(390, renew);
}

TEST(NmcGENASubscribeClientTest, RequestsOfOtherMethodsOrWithoutOutputsAreRefused)
{
    NmcGENASubscribeClient client;
    NmcURL url;
    url.Set(L"http://127.0.0.1:1/event", 0);
    NmcString sid;
    int64_t renew = 0;
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_METHOD, client.SendRequest("NOTIFY", &url, L"\r\n", &sid, &renew, -1));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, client.SendRequest("SUBSCRIBE", &url, L"\r\n", nullptr, &renew, -1));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, client.Subscribe(&url, nullptr, &sid, &renew));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, client.Renew(&url, nullptr, &renew));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, client.Unsubscribe(nullptr, &sid));
}

TEST_F(NmcGENASubscribeThreadTest, SubscribeRenewalAndUnsubscribeHaveTheirExactHeads)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    m_manager.Maintain();
    ASSERT_EQ(1u, Subscribes());
    const std::string callback = "http://127.0.0.1:" + std::to_string(m_port) + "/callback0";
    // HOST is cut out of the location: the 7 characters of the scheme are skipped, and the text up
    // to the next slash, host and port, is kept.
    EXPECT_EQ("SUBSCRIBE " + NmcFakeGENADevice::EventPath() + " HTTP/1.1\r\nHOST: " +
                  m_device.Location().substr(7, m_device.Location().find('/', 7) - 7) + "\r\nCALLBACK: <" + callback +
                  ">\r\nNT: upnp:event\r\nTIMEOUT: Second-60\r\n\r\n",
              m_device.Requests("SUBSCRIBE")[0].head);
    EXPECT_EQ(L"uuid:sid-1", std::wstring(Record()->GetSID().c_str()));
    EXPECT_EQ(0, Record()->IsSubscribeInFlight());

    // Granted 1800 s: renewed 1790 s later, not before.
    m_clock->Advance(1789 * 1000);
    m_manager.Maintain();
    EXPECT_EQ(1u, Subscribes());
    m_clock->Advance(1000);
    m_manager.Maintain();
    ASSERT_EQ(2u, Subscribes());
    const std::string renewal = m_device.Requests("SUBSCRIBE")[1].head;
    // A renewal identifies the subscription by its SID; CALLBACK and NT belong to a first
    // subscription.
    EXPECT_NE(std::string::npos, renewal.find("\r\nSID: uuid:sid-1\r\nTIMEOUT: Second-60\r\n\r\n"));
    EXPECT_EQ(std::string::npos, renewal.find("CALLBACK"));
    EXPECT_EQ(std::string::npos, renewal.find("NT:"));

    ASSERT_EQ(NmcOpStatus::eSUCCESS, Unregister(&m_contexts[0]));
    m_manager.Maintain();
    ASSERT_EQ(1u, Unsubscribes());
    const std::string cancel = m_device.Requests("UNSUBSCRIBE")[0].head;
    EXPECT_EQ(0u, cancel.find("UNSUBSCRIBE " + NmcFakeGENADevice::EventPath() + " HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, cancel.find("\r\nSID: uuid:sid-1\r\n\r\n"));
    EXPECT_EQ(0u, m_subscriptions->GetCount(NmcGENASubscribeInfoTable::eALL));
}

TEST_F(NmcGENASubscribeThreadTest, ShortGrantsAreRenewedAtMostOncePerSecond)
{
    for (const char* grant : {"Second-1", "Second-0", "Second--5"}) {
        Grant(grant);
        ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
        const size_t before = Subscribes();
        // Five passes at the same clock time send one request between them: without the one-second
        // floor, a grant of 0 would be due again on every pass.
        for (int i = 0; i < 5; ++i)
            m_manager.Maintain();
        EXPECT_EQ(before + 1, Subscribes()) << grant;
        m_clock->Advance(1000);
        m_manager.Maintain();
        m_manager.Maintain();
        EXPECT_EQ(before + 2, Subscribes()) << grant;
        // Unregistering and one more pass clear the record, so the next grant starts with a fresh
        // subscription.
        ASSERT_EQ(NmcOpStatus::eSUCCESS, Unregister(&m_contexts[0]));
        m_manager.Maintain();
    }
}

TEST_F(NmcGENASubscribeThreadTest, AnInfiniteGrantIsNeverRenewed)
{
    Grant("infinite");
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    m_manager.Maintain();
    // 100000 seconds, more than a day, pass without a renewal; a renew time of 0 is what marks the
    // grant as endless.
    m_clock->Advance(100000000ull);
    m_manager.Maintain();
    EXPECT_EQ(1u, Subscribes());
    EXPECT_EQ(0, Record()->GetRenewTime());
}

TEST_F(NmcGENASubscribeThreadTest, ABadAnswerOrA412RenewalLeadsToAFreshSubscribeAMinuteLater)
{
    m_device.SetAnswer([](const NmcTestHTTPRequest&) {
        NmcTestHTTPResponse response;
        // The status is 200, but a SID in capitals is refused, so the record keeps none and the
        // attempt counts as failed.
        response.bytes = "HTTP/1.1 200 OK\r\nSID: UUID:capitals\r\nTIMEOUT: Second-1800\r\nContent-Length: 0\r\n\r\n";
        return response;
    });
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    m_manager.Maintain();
    EXPECT_EQ(1u, Subscribes());
    EXPECT_EQ(0u, Record()->GetSID().size());
    // Null puts back the device's own answers. These number the SIDs by their own count, hence
    // sid-1 for the second request.
    m_device.SetAnswer(nullptr);
    // The retry waits 60 seconds: nothing at 59, a full SUBSCRIBE one second later.
    m_clock->Advance(59 * 1000);
    m_manager.Maintain();
    EXPECT_EQ(1u, Subscribes());
    m_clock->Advance(1000);
    m_manager.Maintain();
    ASSERT_EQ(2u, Subscribes());
    EXPECT_NE(std::string::npos, m_device.Requests("SUBSCRIBE")[1].head.find("CALLBACK: <"));
    EXPECT_EQ(L"uuid:sid-1", std::wstring(Record()->GetSID().c_str()));

    // The device forgot us: the renewal gets 412.
    m_device.SetAnswer([](const NmcTestHTTPRequest&) {
        NmcTestHTTPResponse response;
        response.bytes = "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n";
        return response;
    });
    m_clock->Advance(1790 * 1000);
    m_manager.Maintain();
    ASSERT_EQ(3u, Subscribes());
    // The refused SID is dropped, so the next attempt cannot be another renewal with it.
    EXPECT_EQ(0u, Record()->GetSID().size());
    m_device.SetAnswer(nullptr);
    m_clock->Advance(60 * 1000);
    m_manager.Maintain();
    ASSERT_EQ(4u, Subscribes());
    const std::string fresh = m_device.Requests("SUBSCRIBE")[3].head;
    EXPECT_NE(std::string::npos, fresh.find("CALLBACK: <"));
    EXPECT_EQ(std::string::npos, fresh.find("SID:"));
}

TEST_F(NmcGENASubscribeThreadTest, TwoKeysShareOneSubscriptionUntilTheLastGoes)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    // Same device and service under another key and variable: the two keys share one record, and
    // the device sees one SUBSCRIBE.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[1], L"Volume"));
    EXPECT_EQ(2u, m_keys.m_keys.size());
    EXPECT_EQ(1u, m_subscriptions->GetCount(NmcGENASubscribeInfoTable::eALL));
    m_manager.Maintain();
    EXPECT_EQ(1u, Subscribes());
    EXPECT_EQ(0u, m_device.SendNotify("uuid:sid-1", "0", NmcFakeGENADevice::PropertySet({{"A", "1"}})).find("HTTP/1.1 200"));

    ASSERT_EQ(NmcOpStatus::eSUCCESS, Unregister(&m_contexts[0]));
    m_manager.Maintain();
    EXPECT_EQ(0u, Unsubscribes());
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Unregister(&m_contexts[1]));
    EXPECT_TRUE(m_keys.m_keys.empty());
    m_manager.Maintain();
    EXPECT_EQ(1u, Unsubscribes());
    // The path is no longer served.
    EXPECT_EQ(0u, m_device.SendNotify("uuid:sid-1", "2", NmcFakeGENADevice::PropertySet({{"A", "2"}})).find("HTTP/1.1 404"));
}

TEST_F(NmcGENASubscribeThreadTest, AKeyIsRegisteredOnceAndOnlyARegisteredKeyCanBeRemoved)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    // Keys are unique across devices: the same pair is refused even for another UDN, and the list
    // does not grow.
    EXPECT_EQ(NmcOpStatus::eERR_GENA_CALLBACKFUNC_EXISTS, Register(&m_contexts[0], L"*", L"uuid:other"));
    EXPECT_EQ(1u, m_keys.m_keys.size());
    EXPECT_EQ(NmcOpStatus::eERR_GENA_CALLBACKFUNC_DOES_NOT_EXIST, Unregister(&m_contexts[1]));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, Register(&m_contexts[1], nullptr));
    // This manager was given no server, tables or queue, so its methods have to refuse instead of
    // using them.
    NmcGENASubscribeThread unwired;
    const NmcGENACallbackKey key = {&Callback, &m_contexts[2]};
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, unwired.RegisterEvent(kUDN, kNmcFakeServiceId, L"*", &key, nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, unwired.UnregisterEvent(kUDN, kNmcFakeServiceId, &key, nullptr));
    EXPECT_EQ(0, unwired.UnregisterAll());
}

TEST_F(NmcGENASubscribeThreadTest, ALateJoinerGetsTheStoredValuesOfItsVariableAtOnce)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    m_manager.Maintain();
    EXPECT_EQ(0u, m_device.SendNotify("uuid:sid-1", "0",
                                      NmcFakeGENADevice::PropertySet({{"Volume", "7"}, {"Mute", "0"}}))
                      .find("HTTP/1.1 200"));
    // Nothing takes events off the queue in this fixture, so the first key's event is cleared by
    // hand; what is counted below comes from the late registrations.
    ASSERT_TRUE(NmcWaitUntil([&] { return m_queue->GetCount() == 1; }));
    m_queue->Clear();

    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[1], L"Volume"));
    // No stored value has this name, so this registration queues nothing and the count stays at 1.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[2], L"Absent"));
    ASSERT_EQ(1u, m_queue->GetCount());
    boost::shared_ptr<NmcGENAEvent> event;
    ASSERT_EQ(1, m_queue->GetAt(0, &event));
    EXPECT_EQ(&m_contexts[1], event->m_key.m_context);
    // Mute was stored as well, but a key for one variable gets that variable alone.
    ASSERT_EQ(1u, event->m_values->size());
    EXPECT_EQ(L"7", event->m_values->at(L"Volume").m_value);
}

TEST_F(NmcGENASubscribeThreadTest, ResubscribingCancelsTheOldSIDAndSubscribesWithTheNewPort)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    m_manager.Maintain();
    // The server goes on listening on the old port; here the new number matters just for the
    // CALLBACK text.
    m_directory->SetGENAPort(40001);
    m_subscriptions->MarkResubscribe();
    m_manager.Maintain();
    ASSERT_EQ(1u, Unsubscribes());
    EXPECT_NE(std::string::npos, m_device.Requests("UNSUBSCRIBE")[0].head.find("SID: uuid:sid-1\r\n"));
    ASSERT_EQ(2u, Subscribes());
    EXPECT_NE(std::string::npos,
              m_device.Requests("SUBSCRIBE")[1].head.find("CALLBACK: <http://127.0.0.1:40001/callback0>"));
    EXPECT_EQ(L"uuid:sid-2", std::wstring(Record()->GetSID().c_str()));
}

TEST_F(NmcGENASubscribeThreadTest, TheThreadResubscribesWhenWokenAndOnlyThen)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    ASSERT_EQ(1, m_manager.Start());
    ASSERT_EQ(1, m_manager.WaitForStarted(2000));
    ASSERT_TRUE(NmcWaitUntil([&] { return Subscribes() == 1; }));
    // Real time, since the thread runs by itself: the pause gives it room for an unwanted
    // resubscription, which the next check would see.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(0u, Unsubscribes());
    m_manager.Wake();
    EXPECT_TRUE(NmcWaitUntil([&] { return Unsubscribes() == 1 && Subscribes() == 2; }));
    const auto start = std::chrono::steady_clock::now();
    m_manager.Stop();
    EXPECT_LT(NmcMillisecondsSince(start), 100);
}

TEST_F(NmcGENASubscribeThreadTest, AGatewayDeviceIsNeverSubscribed)
{
    m_directory->AddDevice("uuid:device", m_device.Location(), eLOCATION_REMOTE);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    for (int i = 0; i < 3; ++i)
        m_manager.Maintain();
    EXPECT_EQ(0u, Subscribes());
    EXPECT_EQ(NmcGENASubscribeInfo::eGENA_NEW, Record()->GetState());
}

TEST_F(NmcGENASubscribeThreadTest, TheInitialEventThatBeatsTheSubscribeAnswerReachesTheQueue)
{
    std::string notifyReply;
    std::thread sender;
    m_device.SetAnswer([&](const NmcTestHTTPRequest& request) {
        // Renewals carry a SID and get the plain answer; just a first SUBSCRIBE starts the sender.
        if (request.method == "SUBSCRIBE" && request.Header("SID").empty()) {
            // The device sends its initial event first, then answers 300 ms later.
            sender = std::thread([&] {
                notifyReply = m_device.SendNotify("uuid:sid-1", "0", NmcFakeGENADevice::PropertySet({{"Volume", "3"}}));
            });
            // Holds back the SUBSCRIBE answer, so the NOTIFY arrives while the record has no SID
            // to match it against.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return m_device.DefaultAnswer(request);
    });
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    m_manager.Maintain();
    // Ends the test here if the answer function never started the sender, because join on an empty
    // thread throws. The join also ensures that the reply is fully written before it is read.
    ASSERT_TRUE(sender.joinable());
    sender.join();
    EXPECT_EQ(0u, notifyReply.find("HTTP/1.1 200 OK"));
    ASSERT_TRUE(NmcWaitUntil([&] { return m_queue->GetCount() == 1; }, 5000));
    boost::shared_ptr<NmcGENAEvent> event;
    ASSERT_EQ(1, m_queue->GetAt(0, &event));
    EXPECT_EQ(L"3", event->m_values->at(L"Volume").m_value);
}

TEST_F(NmcGENASubscribeThreadTest, ASearchThatEmptiesTheDeviceTableLeavesTheSubscriptionAlone)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    m_manager.Maintain();
    m_directory->RemoveDevice("uuid:device");
    // The table is empty but a search is under way, so the device may yet come back: the passes
    // must neither cancel nor drop the subscription.
    m_directory->SetSearching(NmcOpStatus::eERR_SYNCSEARCHING);
    for (int i = 0; i < 3; ++i)
        m_manager.Maintain();
    m_directory->AddDevice("uuid:device", m_device.Location());
    m_directory->SetSearching(NmcOpStatus::eERR_DEVICE_NOT_FOUND);
    m_manager.Maintain();
    EXPECT_EQ(1u, Subscribes());
    EXPECT_EQ(0u, Unsubscribes());
    EXPECT_EQ(NmcGENASubscribeInfo::eGENA_SUBSCRIBED, Record()->GetState());
    EXPECT_EQ(L"uuid:sid-1", std::wstring(Record()->GetSID().c_str()));

    // A device still unknown when the renewal comes is given up.
    m_directory->RemoveDevice("uuid:device");
    m_clock->Advance(1790 * 1000);
    m_manager.Maintain();
    // No search is running now, so the missing device is taken as gone: the record returns to its
    // new state without sending the renewal.
    EXPECT_EQ(NmcGENASubscribeInfo::eGENA_NEW, Record()->GetState());
    m_directory->AddDevice("uuid:device", m_device.Location());
    // The clock has not moved, so a record given up this way is subscribed as soon as its device
    // is known, without the minute's wait of a failed attempt.
    m_manager.Maintain();
    EXPECT_EQ(2u, Subscribes());
    EXPECT_NE(std::string::npos, m_device.Requests("SUBSCRIBE")[1].head.find("CALLBACK: <"));
}

TEST_F(NmcGENASubscribeThreadTest, UnregisterAllCancelsEverySubscriptionOnTheCallersThread)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[0]));
    // No device has this UDN, so this record is never subscribed and needs no UNSUBSCRIBE, though
    // it must still be removed.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Register(&m_contexts[1], L"*", L"uuid:unknown"));
    m_manager.Maintain();
    EXPECT_EQ(1, m_manager.UnregisterAll());
    // No pass runs after the call, so the one request was sent inside it.
    EXPECT_EQ(1u, Unsubscribes());
    EXPECT_EQ(0u, m_callbacks->GetCount());
    EXPECT_EQ(0u, m_subscriptions->GetCount(NmcGENASubscribeInfoTable::eALL));
}

}  // namespace
