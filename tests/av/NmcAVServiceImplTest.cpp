/*
 * Checks the number and status helpers on their own, then the behaviour that the three
 * renderer-side services share, against one fake device. The device tests script an answer first
 * and then send the action, mostly through Run, so that a single table of faults or HTTP codes can
 * be played to each service. The last tests cover the handles themselves: what a copy shares with
 * its source, how a timeout or an abort set through one handle acts on another, and what is left
 * in the out-values of a failed call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "NmcAVTransport.h"
#include "NmcConnectionManager.h"
#include "NmcRenderingControl.h"
#include "NmcSOAPResponse.h"
#include "av/NmcAVServiceImpl.h"
#include "support/NmcFakeSOAPDevice.h"
#include "support/NmcTestSupport.h"

namespace {

TEST(NmcAVServiceImplTest, NumbersGoOutInDecimal)
{
    EXPECT_EQ(L"0", NmcAVNumberText(0u));
    EXPECT_EQ(L"4294967295", NmcAVNumberText(4294967295u));
    EXPECT_EQ(L"-1", NmcAVNumberText(-1));
    // INT_MIN has no positive counterpart in an int, so a conversion that negated the value before
    // writing the digits would overflow here.
    EXPECT_EQ(L"-2147483648", NmcAVNumberText(INT_MIN));
    EXPECT_EQ(L"32767", NmcAVNumberText(32767));
}

TEST(NmcAVServiceImplTest, NumbersComeInAsAtoiReadsThemInSixtyFourBits)
{
    // The two large values exceed 2147483647. A 32-bit reading would clamp both to that number,
    // while 64 bits keep them whole.
    const struct {
        const wchar_t* text;
        long long value;
    } cases[] = {
        {L"12", 12},          {L" 12abc", 12}, {L"+7", 7},  {L"-3", -3},         {L"abc", 0},
        {L"", 0},             {L"4294967295", 4294967295LL}, {L"3000000000", 3000000000LL},
        {L"\t-1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, NmcAVReadNumber(c.text)) << c.text;
    // What an unsigned out-value keeps of them.
    EXPECT_EQ(4294967295u, static_cast<unsigned int>(NmcAVReadNumber(L"-1")));
    // The conversion to unsigned wraps modulo 2 to the power 32: 4294967296 - 3 = 4294967293.
    EXPECT_EQ(4294967293u, static_cast<unsigned int>(NmcAVReadNumber(L"-3")));
}

TEST(NmcAVServiceImplTest, TheRunnerKeepsTheSendersFailuresAndReadsTheCodeOfTheOthers)
{
    // With an empty error table, the results below depend on the sender's status and the response
    // code alone.
    const NmcAVErrorTable none = {nullptr, 0};
    NmcSOAPActionResponse response;
    response.SetResponseCode(L"200");
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_DISCONNECTED,
              NmcAVRunnerStatus(NmcOpStatus::eERR_SOCK_DISCONNECTED, response, none));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_RECV_TIMEOUT,
              NmcAVRunnerStatus(NmcOpStatus::eERR_SOCK_RECV_TIMEOUT, response, none));
    response.SetResponseCode(L"404");
    // The same disconnect that was kept under code 200 gives way to the HTTP error under 404, but
    // a demand for authentication is kept as it is.
    EXPECT_EQ(NmcOpStatus::eERR_HTTP_ERROR, NmcAVRunnerStatus(NmcOpStatus::eERR_SOCK_DISCONNECTED, response, none));
    EXPECT_EQ(NmcOpStatus::eERR_AUTH_REQD, NmcAVRunnerStatus(NmcOpStatus::eERR_AUTH_REQD, response, none));
    response.SetResponseCode(L"302");
    // Neither 302 nor, further down, 600 turns a success into a failure.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVRunnerStatus(NmcOpStatus::eSUCCESS, response, none));
    response.SetResponseCode(L"600");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVRunnerStatus(NmcOpStatus::eSUCCESS, response, none));
}

}  // namespace

namespace {

// The three renderer-side services on one fake device.
class NmcAVServiceTest : public ::testing::Test {
protected:
    NmcAVServiceTest()
        : m_device({"AVTransport", "ConnectionManager", "RenderingControl"}),
          m_avt(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId("AVTransport").c_str()),
          m_cm(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId("ConnectionManager").c_str()),
          m_rc(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId("RenderingControl").c_str())
    {
    }

    // A fatal assertion needs a function returning void, so readiness is checked here and not in
    // the constructor. When it fails, the test body does not run.
    void SetUp() override { ASSERT_TRUE(m_device.Ready()); }

    // One action without out-values on each service, answered as scripted.
    NmcOpStatus::nmcStatus Run(const std::string& service, const NmcTestHTTPResponse& answer)
    {
        // The answer must be in place before the action goes out. A name other than the first two
        // falls through to RenderingControl.
        m_device.Script(service, {answer});
        if (service == "AVTransport")
            return m_avt.Stop(0);
        if (service == "ConnectionManager")
            return m_cm.ConnectionComplete(1);
        return m_rc.SelectPreset(0, L"FactoryDefaults");
    }

    // Declared before the three handles, so it is built before them and destroyed after them.
    NmcFakeSOAPDevice m_device;
    NmcAVTransport m_avt;
    NmcConnectionManager m_cm;
    NmcRenderingControl m_rc;
};

// One fault and the status each service should make of it. The services give some numbers meanings
// of their own, hence three expectations per row.
struct ErrorCase {
    const char* errorCode;
    // Separates a fault without an errorCode from one whose errorCode is empty: the first is
    // expected to be a SOAP syntax error, the second an undefined error.
    bool withCode;
    NmcOpStatus::nmcStatus avTransport, connectionManager, renderingControl;
};

// Names the row when googletest prints the parameter. It has to stay in the namespace of ErrorCase
// to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c)
{
    return out << (c.withCode ? c.errorCode : "no errorCode");
}

// Deriving from the fixture gives each row a fresh device and fresh handles.
class NmcAVServiceErrorTest : public NmcAVServiceTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(NmcAVServiceErrorTest, EachServiceReadsItsOwnTableFirst)
{
    const ErrorCase& c = GetParam();
    EXPECT_EQ(c.avTransport, Run("AVTransport", NmcFakeSOAPDevice::Fault(c.errorCode, c.withCode)));
    EXPECT_EQ(c.connectionManager, Run("ConnectionManager", NmcFakeSOAPDevice::Fault(c.errorCode, c.withCode)));
    EXPECT_EQ(c.renderingControl, Run("RenderingControl", NmcFakeSOAPDevice::Fault(c.errorCode, c.withCode)));
}

using S = NmcOpStatus;
// 705 shows the table order best: locked transport, denied access or read-only tag, depending on
// the service. 806 is known to ConnectionManager alone, while 718, 802 and 401 mean the same on
// all three. 805 and 999 end as undefined everywhere.
INSTANTIATE_TEST_SUITE_P(
    Codes, NmcAVServiceErrorTest,
    ::testing::Values(
        ErrorCase{"701", true, S::eERR_701_TRANSITION_NOT_AVAILABLE, S::eERR_701_INCOMPATIBLE_PROTO_INFO,
                  S::eERR_701_INVALID_NAME},
        ErrorCase{"711", true, S::eERR_711_ILLEGAL_SEEK_TARGET, S::eERR_711_RESTRICTED_OBJECT,
                  S::eERR_711_RESTRICTED_OBJECT},
        ErrorCase{"703", true, S::eERR_703_READ_ERROR, S::eERR_703_INSUF_NETWORK_RES, S::eERR_703_READ_ERROR},
        ErrorCase{"718", true, S::eERR_718_INVALID_INSTANCE_ID, S::eERR_718_INVALID_INSTANCE_ID,
                  S::eERR_718_INVALID_INSTANCE_ID},
        ErrorCase{"802", true, S::eERR_802_INVALID_CODEC, S::eERR_802_INVALID_CODEC, S::eERR_802_INVALID_CODEC},
        ErrorCase{"805", true, S::eERR_UNDEFINED, S::eERR_UNDEFINED, S::eERR_UNDEFINED},
        ErrorCase{"999", true, S::eERR_UNDEFINED, S::eERR_UNDEFINED, S::eERR_UNDEFINED},
        ErrorCase{"", true, S::eERR_UNDEFINED, S::eERR_UNDEFINED, S::eERR_UNDEFINED},
        ErrorCase{"", false, S::eERR_SOAP_SYNTAX_ERROR, S::eERR_SOAP_SYNTAX_ERROR, S::eERR_SOAP_SYNTAX_ERROR},
        ErrorCase{"401", true, S::eERR_401_INVALID_ACTION, S::eERR_401_INVALID_ACTION, S::eERR_401_INVALID_ACTION},
        ErrorCase{"705", true, S::eERR_705_TRANSPORT_LOCKED, S::eERR_705_ACCESS_DENIED, S::eERR_705_READ_ONLY_TAG},
        ErrorCase{"806", true, S::eERR_UNDEFINED, S::eERR_806_INVALID_AV_TRANSPORT_ID, S::eERR_UNDEFINED}));

class NmcAVServiceHTTPTest : public NmcAVServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(NmcAVServiceHTTPTest, AnHTTPFailureIsAFailureOnEveryService)
{
    const int code = GetParam();
    // 403 has a status of its own; the other codes in the list share the general HTTP error.
    const NmcOpStatus::nmcStatus expected = code == 403 ? S::eERR_ACCESS_FORBIDDEN : S::eERR_HTTP_ERROR;
    for (const char* service : {"AVTransport", "ConnectionManager", "RenderingControl"})
        EXPECT_EQ(expected, Run(service, NmcFakeSOAPDevice::Status(code))) << service;
}

INSTANTIATE_TEST_SUITE_P(Codes, NmcAVServiceHTTPTest, ::testing::Values(403, 404, 417, 501, 505, 418, 506));

TEST_F(NmcAVServiceTest, AHandleWithoutIDsFailsAtTheDeviceLookupAndClearsItsOutValues)
{
    NmcRenderingControl anonymous;
    // Starts at 9 so that the zero expected below proves the failed call wrote to it.
    short volume = 9;
    EXPECT_NE(S::eSUCCESS, anonymous.GetVolume(0, L"Master", &volume));
    EXPECT_EQ(0, volume);
}

TEST_F(NmcAVServiceTest, TheTimeoutIsStoredAndSharedByCopies)
{
    // The answer arrives 300 milliseconds late: a timeout of 30 lets it through and a timeout of 0
    // does not. The value is set on the copy while Run acts through m_avt, so both results also
    // show that the two handles share it.
    NmcTestHTTPResponse slow = NmcFakeSOAPDevice::Answer("AVTransport", "Stop", {});
    slow.delayMilliseconds = 300;
    NmcAVTransport copy(m_avt);
    EXPECT_EQ(S::eSUCCESS, copy.SetUPnPActionTimeoutValue(30));
    EXPECT_EQ(S::eSUCCESS, Run("AVTransport", slow));
    EXPECT_EQ(S::eSUCCESS, copy.SetUPnPActionTimeoutValue(0));
    EXPECT_NE(S::eSUCCESS, Run("AVTransport", slow));
}

TEST_F(NmcAVServiceTest, AnAbortEndsAStalledActionAndItsOutValuesAreCleared)
{
    // Nothing is running yet, and the abort still succeeds. It must not linger, because the
    // GetVolume below has to reach the device.
    EXPECT_EQ(S::eSUCCESS, m_rc.AbortUPnPAction());
    NmcTestHTTPResponse stalled = NmcFakeSOAPDevice::Answer("RenderingControl", "GetVolume", {{"CurrentVolume", "5"}});
    stalled.delayMilliseconds = 10000;
    m_device.Script("RenderingControl", {stalled});
    // Atomic because the action's thread writes it. The plain volume is read only after the join,
    // which orders that write before the read.
    std::atomic<int> status(-1);
    short volume = 9;
    const auto start = std::chrono::steady_clock::now();
    std::thread action([&] { status = m_rc.GetVolume(0, L"Master", &volume); });
    // Waiting for the request to arrive makes sure that the abort meets an action in progress and
    // not one yet to start.
    ASSERT_TRUE(NmcWaitUntil([&] { return m_device.Requests("RenderingControl").size() == 1; }));
    NmcRenderingControl copy(m_rc);
    EXPECT_EQ(S::eSUCCESS, copy.AbortUPnPAction());
    action.join();
    // The scripted answer takes 10000 milliseconds, so an end before 5000 can only come from the
    // abort.
    EXPECT_LT(NmcMillisecondsSince(start), 5000);
    EXPECT_NE(S::eSUCCESS, status.load());
    EXPECT_EQ(0, volume);
}

TEST_F(NmcAVServiceTest, ACopyOutlivesItsSourceAndActsWithItsOwnIDs)
{
    m_device.Script("ConnectionManager", {NmcFakeSOAPDevice::Answer("ConnectionManager", "GetCurrentConnectionIDs",
                                                                    {{"ConnectionIDs", "0,3"}})});
    // Held on the heap so that it can be deleted before either copy is used.
    NmcConnectionManager* source = new NmcConnectionManager(
        NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId("ConnectionManager").c_str());
    NmcConnectionManager copy(*source);
    NmcConnectionManager assigned;
    assigned = *source;
    delete source;
    NmcString ids;
    EXPECT_EQ(S::eSUCCESS, copy.GetCurrentConnectionIDs(&ids));
    EXPECT_STREQ(L"0,3", ids.c_str());
    // Self-assignment must keep the IDs; the call after it would fail at the device look-up
    // without them.
    assigned = assigned;
    EXPECT_EQ(S::eSUCCESS, assigned.GetCurrentConnectionIDs(&ids));
    // One request from the copy and one from the assigned handle, both served by the single
    // scripted answer.
    EXPECT_EQ(2u, m_device.Requests("ConnectionManager").size());
}

}  // namespace
