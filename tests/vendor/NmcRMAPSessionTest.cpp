/*
 * Runs NmcRMAPSession in mobile mode against a fake gateway in the same process and checks what it
 * sends, which status it gives and what it keeps. A device list request drives many of the tests:
 * it opens the control connection, asks for the machine ID when no keys are held, logs in with
 * Login1 and Login2, and then sends the command. Tests replace the gateway's answer to a method,
 * then read back the recorded requests and the session's ID, keys and extension time. Time comes
 * from a fake clock, while the upkeep runs on its own thread, so its effects are polled for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NmcGatewayConnectionManager.h"
#include "NmcHTTPMessage.h"
#include "NmcSOAPSender.h"
#include "NmcURL.h"
#include "discovery/NmcDescriptionFetch.h"
#include "support/NmcFakeGateway.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcRMAPStandIn.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "support/NmcTestTLS.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcCMTPTransaction.h"
#include "vendor/NmcRMAPSession.h"

namespace {

const char kRMAP[] = "RMAP";

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Builds a scripted RMAP answer. Left without arguments, a 200 lacks the values its method needs,
// a case the result table below makes use of.
NmcTestHTTPResponse Answer(const std::string& result, const std::string& method,
                           const NmcFakeCMTPPeer::Arguments& arguments = NmcFakeCMTPPeer::Arguments(),
                           const std::string& version = "1.0")
{
    return NmcFakeCMTPPeer::Answer(kRMAP, version, result, method, arguments);
}

// A port on 127.0.0.1 where nothing listens.
unsigned short ClosedPort()
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port field is still 0, so bind picks a free port and getsockname reads it back. The
    // socket is closed without ever listening, so a connect to that port is refused.
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

// The library in mobile mode against the fake gateway, and a clock the test moves.
class NmcRMAPSessionTest : public ::testing::Test {
protected:
    NmcRMAPSessionTest()
        : m_gateway(m_mobile.Gateway()),
          m_manager(NmcGatewayConnectionManager::GetInstance()),
          m_session(NmcRMAPSession::GetInstance())
    {
    }

    static void UseGateway(const std::string& hostPort) { NmcMobileModeGateway::UseGateway(hostPort); }

    // The usual way to make the session connect: on an open, logged-in connection it sends just
    // the command, otherwise the login comes first.
    NmcOpStatus::nmcStatus List(std::string* list = nullptr)
    {
        std::string ignored;
        return m_session->GetDeviceList(list != nullptr ? list : &ignored);
    }

    std::string SessionID()
    {
        std::string id;
        m_session->GetSession(&id, nullptr);
        return id;
    }
    int64_t ExtendAt()
    {
        // The -1 would show a call that wrote nothing, since 0 already means that no extension is
        // planned.
        int64_t at = -1;
        m_session->GetSession(nullptr, &at);
        return at;
    }
    // Collects one argument of a method's requests in order of arrival, so the result shows both
    // how often the method was sent and how the value changed.
    std::vector<std::string> Sent(const std::string& method, const std::string& argument)
    {
        std::vector<std::string> values;
        for (const NmcTestCMTPRequest& request : m_gateway.Peer().Requests()) {
            if (request.method == method)
                values.push_back(request.Argument(argument));
        }
        return values;
    }
    bool ControlConnectionOpen()
    {
        return m_manager->GetControlConnection()->CheckConnection() == NmcOpStatus::eSUCCESS;
    }

    // The order of the members matters: the fake clock is in place before mobile mode starts and
    // is taken away after it ends, and m_gateway refers into m_mobile.
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcMobileModeGateway m_mobile;
    NmcFakeGateway& m_gateway;
    NmcGatewayConnectionManager* m_manager;
    NmcRMAPSession* m_session;
};

TEST_F(NmcRMAPSessionTest, AConnectLogsInWithTheStoredKeysAndKeepsTheConnection)
{
    m_gateway.SetDeviceList("HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n");
    std::string list;
    ASSERT_EQ(List(&list), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(list, "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n");
    std::vector<std::string> methods;
    for (const NmcTestCMTPRequest& request : m_gateway.Peer().Requests()) {
        methods.push_back(request.method);
        EXPECT_EQ(request.http.target, "*");
        EXPECT_EQ(request.version, "1.0");
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"GetMachineID", "Login1", "Login2", "GetDeviceList"}));
    EXPECT_EQ(m_session->HasKeys(), 1);
    EXPECT_EQ(SessionID(), "session-1");
    // The extension is planned for half the granted timeout after the login, in whole seconds of
    // the wall clock.
    EXPECT_EQ(ExtendAt(), static_cast<int64_t>(m_clock->WallSeconds()) + 1800);
    EXPECT_EQ(Sent("Login1", "SessionID"), std::vector<std::string>{""});
    EXPECT_EQ(Sent("Login1", "Nonce")[0].size(), 32u);

    // The kept connection serves the next command without a login; a new
    // connection logs in with the session it has.
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_gateway.Peer().Connections(), 1);
    // Closing the connection drops neither the keys nor the session ID, so the next login skips
    // GetMachineID and offers session-1.
    m_manager->GetControlConnection()->Disconnect();
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_gateway.Count("GetMachineID"), 1);
    EXPECT_EQ(Sent("Login1", "SessionID"), (std::vector<std::string>{"", "session-1"}));
    // Every login sends a fresh nonce.
    EXPECT_NE(Sent("Login1", "Nonce")[0], Sent("Login1", "Nonce")[1]);
}

TEST_F(NmcRMAPSessionTest, AWrongServerAuthClearsTheKeys)
{
    m_gateway.Peer().On(kRMAP, "Login1", [](const NmcTestCMTPRequest&) {
        // Both values have the expected length of 32, so it is the comparison of ServerAuth that
        // fails and not the length check of the next test.
        return Answer("200", "Login1", {{"ServerAuth", std::string(32, 'a')}, {"Nonce", std::string(32, 'b')}});
    });
    EXPECT_EQ(List(), NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG);
    EXPECT_EQ(m_session->HasKeys(), 0);
    EXPECT_EQ(m_gateway.Count("Login2"), 0);
    EXPECT_EQ(List(), NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG);
    // The count of 2 shows that the keys were dropped: a connect without keys has to ask for the
    // machine ID again.
    EXPECT_EQ(m_gateway.Count("GetMachineID"), 2);
}

TEST_F(NmcRMAPSessionTest, AServerValueOfTheWrongLengthKeepsTheKeys)
{
    // The first number is the length of ServerAuth, with -1 for a correct value, and the second
    // that of Nonce. The rounds try an auth too short, an auth too long, and a nonce too short
    // beside a good auth.
    for (const auto& values : {std::make_pair(31, 32), std::make_pair(33, 32), std::make_pair(-1, 31)}) {
        m_gateway.Peer().On(kRMAP, "Login1", [values](const NmcTestCMTPRequest& request) {
            const std::string good = NmcFakeGateway::ServerAuthFor(request.Argument("Nonce"));
            const std::string auth = values.first < 0 ? good : std::string(values.first, 'a');
            return Answer("200", "Login1", {{"ServerAuth", auth}, {"Nonce", std::string(values.second, 'b')}});
        });
        EXPECT_EQ(List(), NmcOpStatus::eERR_UNDEFINED) << values.first << " " << values.second;
        EXPECT_EQ(m_session->HasKeys(), 1);
    }
    // One request over three connects: a value of the wrong length says nothing about the keys, so
    // they stay and are used again.
    EXPECT_EQ(m_gateway.Count("GetMachineID"), 1);
}

TEST_F(NmcRMAPSessionTest, AForgottenSessionLogsInOnceMoreWithoutIt)
{
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    // The gateway no longer knows session-1, so Login1 is sent with it, refused, and repeated with
    // an empty ID; that login yields session-2.
    m_gateway.ForgetSessions();
    m_manager->GetControlConnection()->Disconnect();
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(Sent("Login1", "SessionID"), (std::vector<std::string>{"", "session-1", ""}));
    EXPECT_EQ(SessionID(), "session-2");
    EXPECT_EQ(m_session->HasKeys(), 1);
}

TEST_F(NmcRMAPSessionTest, A704WithoutASessionEndsTheConnect)
{
    // No session was offered, so there is none to drop before another try; a repeat would send the
    // same request and get the same 704.
    m_gateway.Peer().On(kRMAP, "Login1", [](const NmcTestCMTPRequest&) { return Answer("704", "Login1"); });
    EXPECT_EQ(List(), NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704_EX);
    EXPECT_EQ(m_gateway.Count("Login1"), 1);
    EXPECT_EQ(m_session->HasKeys(), 1);
}

TEST_F(NmcRMAPSessionTest, Login2WithoutTimeoutFails)
{
    m_gateway.SetTimeout("");
    EXPECT_EQ(List(), NmcOpStatus::eERR_RMAP_LOGIN2_FAILED);
    EXPECT_EQ(m_session->HasKeys(), 0);
}

TEST_F(NmcRMAPSessionTest, AnEmptyOrZeroTimeoutIsNeverExtended)
{
    // Timeout is present in these answers, so the login succeeds; a text that gives no positive
    // number sets the extension time to 0, which means none.
    for (const char* timeout : {"", "0", "-5", "x"}) {
        m_gateway.Peer().On(kRMAP, "Login2", [timeout](const NmcTestCMTPRequest&) {
            return Answer("200", "Login2", {{"SessionID", "s"}, {"Timeout", timeout}});
        });
        // Without this the kept connection would serve the next round, and its new Login2 answer
        // would not be asked for.
        m_manager->GetControlConnection()->Disconnect();
        ASSERT_EQ(List(), NmcOpStatus::eSUCCESS) << timeout;
        EXPECT_EQ(ExtendAt(), 0) << timeout;
    }
    // The unit is milliseconds: 100000 seconds pass, and still no extension becomes due.
    m_clock->Advance(100000000);
    EXPECT_EQ(m_session->CheckExtendSession(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_gateway.Count("ExtendSession"), 0);
}

TEST_F(NmcRMAPSessionTest, TheUpkeepExtendsRightAfterHalfTheTimeout)
{
    // An odd timeout shows the rounding: 3601 / 2 gives 1800 in whole seconds.
    m_gateway.SetTimeout("3601");
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    const int64_t loggedIn = m_clock->WallSeconds();
    EXPECT_EQ(ExtendAt(), loggedIn + 1800);
    // At exactly loggedIn + 1800 the extension is not yet due; it takes one second more. The test
    // does not call for it, so the request counted below comes from the upkeep thread.
    m_clock->Advance(1800 * 1000);
    EXPECT_FALSE(NmcWaitUntil([&] { return m_gateway.Count("ExtendSession") > 0; }, 300));
    m_clock->Advance(1000);
    ASSERT_TRUE(NmcWaitUntil([&] { return m_gateway.Count("ExtendSession") == 1; }));
    // The new time counts from the extension at second 1801, not from the login. It is polled
    // because the gateway counts the request before the client has handled the answer.
    ASSERT_TRUE(NmcWaitUntil([&] { return ExtendAt() == loggedIn + 1801 + 1800; }));
    EXPECT_EQ(SessionID(), "session-1");
}

TEST_F(NmcRMAPSessionTest, AnExpiredSessionIsOpenedAfreshAndThenExtended)
{
    std::atomic<int> extensions(0);
    m_gateway.Peer().On(kRMAP, "ExtendSession", [&extensions](const NmcTestCMTPRequest&) {
        // The first request hears 707, the code for an expired session; later ones succeed with a
        // timeout of 600.
        return ++extensions == 1 ? Answer("707", "ExtendSession") : Answer("200", "ExtendSession", {{"Timeout", "600"}});
    });
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    m_clock->Advance(1801 * 1000);
    ASSERT_TRUE(NmcWaitUntil([&] { return extensions.load() == 2; }));
    ASSERT_TRUE(NmcWaitUntil([&] { return ExtendAt() != 0; }));
    // The second login offers no ID, for the old session is known to be gone. The new session is
    // then extended, and 600 / 2 puts the next time 300 seconds ahead.
    EXPECT_EQ(Sent("Login1", "SessionID"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(SessionID(), "session-2");
    EXPECT_EQ(ExtendAt(), static_cast<int64_t>(m_clock->WallSeconds()) + 300);
}

TEST_F(NmcRMAPSessionTest, LogoutWithoutASessionStillDisconnectsAndForgetsTheKeys)
{
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    // This clears the session ID but leaves the open connection and the keys, so the checks below
    // show that Logout drops those even when it has no ID to send.
    m_session->SetSession(nullptr, nullptr);
    EXPECT_EQ(m_session->Logout(), NmcOpStatus::eERR_RMAP_SESSION_ID_NOT_SET);
    EXPECT_FALSE(ControlConnectionOpen());
    EXPECT_EQ(m_session->HasKeys(), 0);
    EXPECT_EQ(m_gateway.Count("Logout"), 0);
}

TEST_F(NmcRMAPSessionTest, LogoutEndsTheSessionWhateverTheGatewaySays)
{
    for (const char* result : {"200", "700"}) {
        m_gateway.Peer().On(kRMAP, "Logout", [result](const NmcTestCMTPRequest&) { return Answer(result, "Logout"); });
        // The second round has to log in from the start, because Logout in the first one left no
        // connection, keys or session.
        ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(m_session->Logout(), std::string(result) == "200" ? NmcOpStatus::eSUCCESS
                                                                    : NmcOpStatus::eERR_RMAP_LOGOUT_FAILED);
        EXPECT_EQ(SessionID(), "");
        EXPECT_EQ(ExtendAt(), 0);
        EXPECT_EQ(m_session->HasKeys(), 0);
        EXPECT_FALSE(ControlConnectionOpen());
    }
}

TEST_F(NmcRMAPSessionTest, ExtendSessionWithoutKeysSendsNothing)
{
    // The fixture itself does not connect, so no keys are held yet and the call fails before it
    // opens a connection.
    EXPECT_EQ(m_session->ExtendSession(), NmcOpStatus::eERR_RMAP_GUID_NOT_SET);
    EXPECT_EQ(m_gateway.Peer().Connections(), 0);
}

TEST_F(NmcRMAPSessionTest, AGatewayThatCannotBeReachedGivesTheConnectsStatus)
{
    UseGateway("127.0.0.1:" + std::to_string(ClosedPort()));
    const NmcOpStatus::nmcStatus status = List();
    NmcTCPConnection direct;
    // The expected status is taken from a plain connect to another closed port, so the test shows
    // that the connect's own status passes through the session unchanged.
    EXPECT_EQ(status, direct.Connect(("127.0.0.1:" + std::to_string(ClosedPort())).c_str(), nullptr));
    EXPECT_NE(status, NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED);
    EXPECT_NE(status, NmcOpStatus::eSUCCESS);
}

TEST_F(NmcRMAPSessionTest, AGatewayClosingWithoutAnswerGetsTheSameRequestOnceMore)
{
    m_gateway.Peer().On(kRMAP, "GetDeviceList", [](const NmcTestCMTPRequest&) {
        NmcTestHTTPResponse response;
        // The connection ends without an answer. The session connects again and repeats the
        // request once, which makes two identical sends over two connections; a second silent
        // close is final.
        response.close = true;
        return response;
    });
    EXPECT_EQ(List(), NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED);
    std::vector<std::string> sends;
    for (const NmcTestCMTPRequest& request : m_gateway.Peer().Requests()) {
        if (request.method == "GetDeviceList")
            sends.push_back(request.Bytes());
    }
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0], sends[1]);
    EXPECT_EQ(m_gateway.Peer().Connections(), 2);
}

TEST_F(NmcRMAPSessionTest, ADeviceListOfTwoHundredResponsesIsTaken)
{
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: http://192.168.1." + std::to_string(i)
                    + ":8200/rootDesc.xml\r\nSERVER: Linux/5.10 UPnP/1.0 Server/1.3\r\nST: upnp:rootdevice\r\n"
                      "USN: uuid:4d696e69-444c-164e-9d41-" + std::to_string(100000000000 + i)
                    + "::upnp:rootdevice\r\n\r\n";
    }
    // Keeps the text above 40960 bytes should its lines ever be shortened, so that the test still
    // covers a long answer.
    ASSERT_GT(expected.size(), 4096u * 10);
    m_gateway.SetDeviceList(expected);
    std::string list;
    ASSERT_EQ(List(&list), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(list, expected);
}

TEST_F(NmcRMAPSessionTest, TheMachineIDDecidesTheKeys)
{
    struct Case {
        std::string machineID;
        NmcOpStatus::nmcStatus status;
        int keys;
    };
    // An empty ID is a valid answer that leaves the client without keys. The dashed text is not
    // taken as a GUID, and the third value has the form of one but is refused; both also cost the
    // client its keys.
    const Case cases[] = {
        {"", NmcOpStatus::eSUCCESS, 0},
        {"12345678-9abc-def0-0102-030405060708", NmcOpStatus::eERR_MACHINE_ID_IS_NOT_GUID, 0},
        {"0badf00d111122220909090909090909", NmcOpStatus::eERR_INVALID_MACHINE_ID, 0},
        {NmcRMAPSession::GUIDToText(NmcGatewayKeys::kMachineID), NmcOpStatus::eSUCCESS, 1},
    };
    NmcTCPConnection connection;
    (void)connection.SetSSL(1);  // settings cannot fail
    for (const Case& c : cases) {
        m_gateway.Peer().On(kRMAP, "GetMachineID", [c](const NmcTestCMTPRequest&) {
            return Answer("200", "GetMachineID", {{"MachineID", c.machineID}});
        });
        // Keys are set before each request, so a 0 afterwards shows that the answer removed them.
        ASSERT_EQ(m_session->SetMachineID(NmcRMAPSession::GUIDToText(NmcGatewayKeys::kMachineID).c_str()),
                  NmcOpStatus::eSUCCESS);
        ASSERT_EQ(m_session->HasKeys(), 1);
        ASSERT_EQ(connection.Connect(Wide(m_gateway.HostPort()).c_str(), nullptr), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(m_session->RequestMachineID(&connection, nullptr), c.status) << c.machineID;
        EXPECT_EQ(m_session->HasKeys(), c.keys) << c.machineID;
        connection.Disconnect();
    }
}

// Each method answered with each result code, on a fresh gateway.
struct ResultCase {
    const char* method;
    const char* result;
    NmcOpStatus::nmcStatus status;
};

class NmcRMAPResultTest : public NmcRMAPSessionTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(NmcRMAPResultTest, TheResultCodeGivesTheMethodsStatus)
{
    const ResultCase& c = GetParam();
    // The answer has no arguments, so a row with 200 checks a success that lacks its values and
    // must still give a failure.
    m_gateway.Peer().On(kRMAP, c.method, [c](const NmcTestCMTPRequest&) { return Answer(c.result, c.method); });
    const std::string method = c.method;
    NmcOpStatus::nmcStatus status;
    // These two need a session first; the other methods are sent on the way to a device list.
    if (method == "ExtendSession" || method == "Logout") {
        ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
        status = method == "Logout" ? m_session->Logout() : m_session->ExtendSession();
    } else {
        status = List();
    }
    EXPECT_EQ(status, c.status);
    // Only a dropped session keeps the keys among the login failures.
    if (method == "Login1" || method == "Login2" || method == "GetMachineID") {
        EXPECT_EQ(m_session->HasKeys(), std::string(c.result) == "704" ? 1 : 0);
    }
}

// The codes are read per method: 705 has a status of its own for Login2 but is unknown for Login1,
// 706 is known to Login1, and ExtendSession tells 701 and 707 apart from the rest. GetMachineID,
// GetDeviceList and Logout give one general failure status each in these rows.
INSTANTIATE_TEST_SUITE_P(
    EveryMethod, NmcRMAPResultTest,
    ::testing::Values(ResultCase{"Login1", "700", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_700},
                      ResultCase{"Login1", "701", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_701},
                      ResultCase{"Login1", "702", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_702},
                      ResultCase{"Login1", "703", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_703},
                      ResultCase{"Login1", "704", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704_EX},
                      ResultCase{"Login1", "705", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_UNKNOWN},
                      ResultCase{"Login1", "706", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_706},
                      ResultCase{"Login1", "707", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_UNKNOWN},
                      ResultCase{"Login1", "200", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED},
                      ResultCase{"Login2", "700", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_700},
                      ResultCase{"Login2", "701", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_701},
                      ResultCase{"Login2", "702", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_UNKNOWN},
                      ResultCase{"Login2", "705", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_705},
                      ResultCase{"Login2", "707", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_UNKNOWN},
                      ResultCase{"Login2", "200", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED},
                      ResultCase{"ExtendSession", "700", NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_UNKNOWN},
                      ResultCase{"ExtendSession", "701", NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_701},
                      ResultCase{"ExtendSession", "704", NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_UNKNOWN},
                      ResultCase{"ExtendSession", "707", NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_707},
                      ResultCase{"ExtendSession", "200", NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED},
                      ResultCase{"GetMachineID", "700", NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED},
                      ResultCase{"GetMachineID", "200", NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED},
                      ResultCase{"GetDeviceList", "707", NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED},
                      ResultCase{"GetDeviceList", "200", NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED},
                      ResultCase{"Logout", "701", NmcOpStatus::eERR_RMAP_LOGOUT_FAILED}));

TEST_F(NmcRMAPSessionTest, OnlyAMinorVersionOfOneIsAccepted)
{
    // A different minor number passes, a different major number does not, and neither does text
    // without both parts. The device list is empty but present, so the version alone decides.
    for (const char* version : {"1.5", "2.0", "1", ""}) {
        m_gateway.Peer().On(kRMAP, "GetDeviceList", [version](const NmcTestCMTPRequest&) {
            return Answer("200", "GetDeviceList", {{"DeviceList", ""}}, version);
        });
        EXPECT_EQ(List(), std::string(version) == "1.5" ? NmcOpStatus::eSUCCESS
                                                        : NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED)
            << version;
    }
}

TEST_F(NmcRMAPSessionTest, LeavingMobileModeLogsOutOnce)
{
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);
    // Setting the mode that already holds sends nothing. Leaving it sends one Logout, and the
    // unnamed value 5 is stored as it is and causes no second one.
    EXPECT_EQ(m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_gateway.Count("Logout"), 0);
    EXPECT_EQ(m_manager->SetMode(NmcGatewayConnectionManager::eNORMAL), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_gateway.Count("Logout"), 1);
    EXPECT_EQ(m_manager->SetMode(static_cast<NmcGatewayConnectionManager::nmcMode>(5)), NmcOpStatus::eSUCCESS);
    NmcGatewayConnectionManager::nmcMode mode = NmcGatewayConnectionManager::eNORMAL;
    EXPECT_EQ(m_manager->GetMode(&mode), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(m_gateway.Count("Logout"), 1);
}

TEST(NmcRMAPSessionTextTest, HexAndGUIDTexts)
{
    unsigned char bytes[2] = {0xAB, 0x01};
    char text[5];
    // Two bytes need four digits and a terminator, so a size of 4 is refused and 5 is just enough.
    EXPECT_EQ(NmcRMAPSession::BytesToHex(bytes, 2, text, 4), 0);
    ASSERT_EQ(NmcRMAPSession::BytesToHex(bytes, 2, text, 5), 1);
    EXPECT_STREQ(text, "ab01");
    // Each pair as far as it is hexadecimal.
    const struct {
        const char* text;
        unsigned char first;
        unsigned char second;
    } cases[] = {{"AB01", 0xAB, 0x01}, {"1g0f", 0x01, 0x0F}, {"g1zz", 0x00, 0x00}};
    // The pair 1g yields 0x01 because reading stops at the g, while g1 and zz yield 0x00; a bad
    // digit does not make the call fail.
    for (const auto& c : cases) {
        ASSERT_EQ(NmcRMAPSession::HexToBytes(c.text, bytes, 2), 1) << c.text;
        EXPECT_EQ(bytes[0], c.first) << c.text;
        EXPECT_EQ(bytes[1], c.second) << c.text;
    }
    // Three digits cannot fill two bytes, and unlike a bad digit this wrong length fails the call.
    EXPECT_EQ(NmcRMAPSession::HexToBytes("abc", bytes, 2), 0);
    EXPECT_EQ(NmcRMAPSession::GUIDToText(NmcGatewayKeys::kMachineID), "123456789abcdef00102030405060708");
    NmcGUID guid;
    ASSERT_EQ(NmcRMAPSession::TextToGUID("123456789ABCDEF00102030405060708", &guid), 1);
    EXPECT_EQ(memcmp(&guid, &NmcGatewayKeys::kMachineID, sizeof guid), 0);
}

TEST(NmcRMAPSessionStandInTest, AStandInTakesTheSessionsPlaceForItsLifetime)
{
    NmcRMAPSession* before = NmcRMAPSession::GetInstance();
    {
        NmcRMAPStandIn standIn;
        standIn.deviceList = "HTTP/1.1 200 OK\r\n\r\n";
        EXPECT_EQ(NmcRMAPSession::GetInstance(), &standIn);
        std::string list;
        EXPECT_EQ(NmcRMAPSession::GetInstance()->GetDeviceList(&list), NmcOpStatus::eSUCCESS);
        EXPECT_EQ(list, standIn.deviceList);
    }
    EXPECT_EQ(NmcRMAPSession::GetInstance(), before);
    NmcRMAPSession::RemoveInstance();
    NmcRMAPSession::RemoveInstance();
}

// Every user of the control connection at once, round after round, against the
// fake gateway: SOAP exchanges and description loads of a remote device, the
// upkeep made due by the clock, mode switches with their logouts, device lists, and
// finally the session's removal. A watchdog ends the program should any of them
// wait for ever.
TEST_F(NmcRMAPSessionTest, TheUsersOfTheControlConnectionNeverWaitOnEachOther)
{
    const int kRounds = 100;
    NmcTestHTTPServer device;
    device.Serve("/desc.xml", "<root/>");
    const char kEnvelope[] = "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<s:Body><u:ActResponse xmlns:u=\"urn:x\"/></s:Body></s:Envelope>";
    device.Serve("/control", kEnvelope);
    // Half of 2 seconds is 1, so a step of 2000 milliseconds on the fake clock is enough to make
    // the extension due.
    m_gateway.SetTimeout("2");
    // Every remote exchange then connects and logs in, the moment two orders of
    // the locks would meet.
    m_gateway.CloseAfterRelay();
    ASSERT_EQ(List(), NmcOpStatus::eSUCCESS);

    std::atomic<bool> finished(false);
    // Measures with the real steady clock, since the fake one is moved by a test thread. It has to
    // abort, because a thread stuck on a lock could not be joined.
    std::thread watchdog([&finished] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!finished.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                fprintf(stderr, "the users of the control connection stalled\n");
                abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // These count successes alone; an exchange may fail while another thread switches the mode or
    // logs out, so the checks at the end ask for more than zero and not for kRounds.
    std::atomic<int> descriptions(0);
    std::atomic<int> actions(0);
    std::vector<std::thread> users;
    users.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            NmcHTTPMessage message;
            NmcURL url;
            url.Set(device.URL("/desc.xml").c_str(), 1);
            std::string body;
            if (NmcDescriptionFetch::Get(message, url, eLOCATION_REMOTE, body) == NmcOpStatus::eSUCCESS)
                ++descriptions;
        }
    });
    users.emplace_back([&] {
        NmcSOAPSender sender;
        NmcURL url;
        url.Set(device.URL("/control").c_str(), 1);
        for (int i = 0; i < kRounds; ++i) {
            NmcSOAPActionResponse response;
            if (sender.SendReceive("POST", url, "SOAPACTION: \"urn:x#Act\"\r\n\r\n", kEnvelope, 30, nullptr,
                                   eLOCATION_REMOTE, nullptr, &response)
                == NmcOpStatus::eSUCCESS)
                ++actions;
        }
    });
    users.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            m_clock->Advance(2000);
            (void)m_session->CheckExtendSession();  // the thread's step, also due now
        }
    });
    users.emplace_back([&] {
        // Even rounds leave mobile mode, which logs out, and odd rounds return to it, so the
        // device list request that follows has to log in again.
        for (int i = 0; i < kRounds; ++i) {
            // Always eSUCCESS.
            (void)m_manager->SetMode(i % 2 == 0 ? NmcGatewayConnectionManager::eNORMAL : NmcGatewayConnectionManager::eMOBILE);
            std::string list;
            (void)m_session->GetDeviceList(&list);  // fails while the mode is normal and the keys are gone
        }
        (void)m_manager->SetMode(NmcGatewayConnectionManager::eMOBILE);  // always eSUCCESS
    });
    for (std::thread& user : users)
        user.join();
    // The removal comes after the join because the threads call the session through the pointer in
    // m_session.
    NmcRMAPSession::RemoveInstance();
    // Set after the removal, so the watchdog covers that step as well.
    finished = true;
    watchdog.join();
    EXPECT_GT(descriptions.load(), 0);
    EXPECT_GT(actions.load(), 0);
    EXPECT_GT(m_gateway.Count("Logout"), 0);
}

}  // namespace
