#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/NmcFakeRenderer.h"
#include "support/NmcTestSupport.h"

// The AV action frame as the three renderer clients share it: each maps the
// device's UPnP errorCode through its own table, then the shared one; HTTP
// failures; the timeout, the abort and copies of a handle.
namespace {

const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;
typedef NmcFakeRenderer R;

// One action per service that reads one number, so a failure shows as 0.
NmcOpStatus::nmcStatus ReadOne(R& renderer, const std::string& service, int* number)
{
    if (service == R::kAVT) {
        unsigned int track = 7;
        NmcString text;
        int count = 0;
        return renderer.avt.GetPositionInfo(0, &track, &text, &text, &text, &text, &text, number, &count);
    }
    if (service == R::kCM) {
        int other = 0;
        return renderer.cm.X_BrixSetAVTForDefaultRenderer(1, 2, number, &other);
    }
    short volume = 7;
    const NmcOpStatus::nmcStatus status = renderer.rcs.GetVolume(0, L"Master", &volume);
    *number = volume;
    return status;
}

struct FaultCase {
    const char* service;
    const char* errorCode;
    NmcOpStatus::nmcStatus status;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c)
{
    return out << c.service << " " << c.errorCode;
}

typedef NmcFakeRendererTest NmcAVServiceImplTest;

class NmcAVServiceFaultTest : public NmcAVServiceImplTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NmcAVServiceFaultTest, MapsTheErrorCodeThroughTheServiceTableThenTheSharedOne)
{
    m_renderer.device.Script(GetParam().service, {NmcFakeSOAPDevice::Fault(GetParam().errorCode)});
    int number = 7;
    EXPECT_EQ(GetParam().status, ReadOne(m_renderer, GetParam().service, &number));
    EXPECT_EQ(0, number);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NmcAVServiceFaultTest,
    ::testing::Values(FaultCase{R::kAVT, "701", NmcOpStatus::eERR_701_TRANSITION_NOT_AVAILABLE},
                      FaultCase{R::kCM, "701", NmcOpStatus::eERR_701_INCOMPATIBLE_PROTO_INFO},
                      FaultCase{R::kRCS, "701", NmcOpStatus::eERR_701_INVALID_NAME},
                      FaultCase{R::kAVT, "711", NmcOpStatus::eERR_711_ILLEGAL_SEEK_TARGET},
                      FaultCase{R::kCM, "711", NmcOpStatus::eERR_711_RESTRICTED_OBJECT},
                      FaultCase{R::kRCS, "711", NmcOpStatus::eERR_711_RESTRICTED_OBJECT},
                      FaultCase{R::kAVT, "703", NmcOpStatus::eERR_703_READ_ERROR},
                      FaultCase{R::kCM, "703", NmcOpStatus::eERR_703_INSUF_NETWORK_RES},
                      FaultCase{R::kAVT, "718", NmcOpStatus::eERR_718_INVALID_INSTANCE_ID},
                      FaultCase{R::kAVT, "801", NmcOpStatus::eERR_801_ILLEGAL_FUNC_ID},
                      FaultCase{R::kCM, "801", NmcOpStatus::eERR_801_UNSUPPORTED_AV_TRANSPORT},
                      FaultCase{R::kCM, "802", NmcOpStatus::eERR_802_INVALID_CODEC},
                      FaultCase{R::kCM, "806", NmcOpStatus::eERR_806_INVALID_AV_TRANSPORT_ID},
                      FaultCase{R::kCM, "805", NmcOpStatus::eERR_UNDEFINED},
                      FaultCase{R::kRCS, "702", NmcOpStatus::eERR_702_INVALID_CRNT_TAG_VAL},
                      FaultCase{R::kRCS, "402", NmcOpStatus::eERR_402_INVALID_ARGS},
                      FaultCase{R::kAVT, "999", NmcOpStatus::eERR_UNDEFINED},
                      FaultCase{R::kCM, "999", NmcOpStatus::eERR_UNDEFINED},
                      FaultCase{R::kRCS, "999", NmcOpStatus::eERR_UNDEFINED},
                      FaultCase{R::kAVT, "", NmcOpStatus::eERR_UNDEFINED},
                      FaultCase{R::kAVT, "401", NmcOpStatus::eERR_401_INVALID_ACTION},
                      FaultCase{R::kCM, "401", NmcOpStatus::eERR_401_INVALID_ACTION},
                      FaultCase{R::kRCS, "401", NmcOpStatus::eERR_401_INVALID_ACTION}));

struct HTTPCase {
    int code;
    NmcOpStatus::nmcStatus status;
};

std::ostream& operator<<(std::ostream& out, const HTTPCase& c)
{
    return out << c.code;
}

class NmcAVServiceHTTPTest : public NmcAVServiceImplTest, public ::testing::WithParamInterface<HTTPCase> {};

TEST_P(NmcAVServiceHTTPTest, AnHTTPFailureIsAFailureOnEveryService)
{
    for (const char* service : {R::kAVT, R::kCM, R::kRCS}) {
        m_renderer.device.Script(service, {NmcFakeSOAPDevice::Status(GetParam().code)});
        int number = 7;
        EXPECT_EQ(GetParam().status, ReadOne(m_renderer, service, &number)) << service;
        EXPECT_EQ(0, number);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, NmcAVServiceHTTPTest,
                         ::testing::Values(HTTPCase{403, NmcOpStatus::eERR_ACCESS_FORBIDDEN},
                                           HTTPCase{404, NmcOpStatus::eERR_HTTP_ERROR},
                                           HTTPCase{417, NmcOpStatus::eERR_HTTP_ERROR},
                                           HTTPCase{501, NmcOpStatus::eERR_HTTP_ERROR},
                                           HTTPCase{505, NmcOpStatus::eERR_HTTP_ERROR},
                                           HTTPCase{418, NmcOpStatus::eERR_HTTP_ERROR},
                                           HTTPCase{506, NmcOpStatus::eERR_HTTP_ERROR},
                                           HTTPCase{401, NmcOpStatus::eERR_AUTH_REQD}));

TEST_F(NmcAVServiceImplTest, TheTimeoutIsStoredAsGivenAndSharedWithCopies)
{
    NmcTestHTTPResponse slow = NmcFakeSOAPDevice::Answer(R::kRCS, "GetVolume", {{"CurrentVolume", "5"}});
    slow.delayMilliseconds = 300;
    m_renderer.device.Script(R::kRCS, {slow});
    short volume = 7;
    EXPECT_EQ(kOK, m_renderer.rcs.GetVolume(0, L"Master", &volume));
    EXPECT_EQ(5, volume);
    NmcRenderingControl copy(m_renderer.rcs);
    EXPECT_EQ(kOK, copy.SetUPnPActionTimeoutValue(0));
    // A response timeout of 0 seconds does not wait for a device that pauses.
    EXPECT_NE(kOK, m_renderer.rcs.GetVolume(0, L"Master", &volume));
    EXPECT_EQ(0, volume);
    EXPECT_EQ(kOK, copy.SetUPnPActionTimeoutValue(30));
    EXPECT_EQ(kOK, m_renderer.rcs.GetVolume(0, L"Master", &volume));
}

TEST_F(NmcAVServiceImplTest, AnAbortFromAnotherThreadEndsAStalledAction)
{
    EXPECT_EQ(kOK, m_renderer.avt.AbortUPnPAction());
    NmcTestHTTPResponse stalled = NmcFakeSOAPDevice::Answer(R::kAVT, "GetTransportInfo", {{"CurrentSpeed", "1"}});
    stalled.delayMilliseconds = 10000;
    m_renderer.device.Script(R::kAVT, {stalled});
    std::atomic<int> status(-1);
    NmcString state, transportStatus, speed;
    speed.assign(L"old");
    const auto start = std::chrono::steady_clock::now();
    std::thread action([&] { status = m_renderer.avt.GetTransportInfo(0, &state, &transportStatus, &speed); });
    ASSERT_TRUE(NmcWaitUntil([&] { return m_renderer.device.Requests(R::kAVT).size() == 1; }));
    NmcAVTransport copy(m_renderer.avt);
    EXPECT_EQ(kOK, copy.AbortUPnPAction());
    action.join();
    EXPECT_LT(NmcMillisecondsSince(start), 5000);
    EXPECT_NE(kOK, status.load());
    EXPECT_STREQ(L"", speed.c_str());
}

TEST_F(NmcAVServiceImplTest, CopiesAndAssignmentsShareOneImplementationThatOutlivesTheSource)
{
    m_renderer.device.Script(R::kCM, {NmcFakeSOAPDevice::Answer(R::kCM, "ConnectionComplete", {})});
    NmcConnectionManager* source = new NmcConnectionManager(m_renderer.cm);
    NmcConnectionManager copy(*source);
    NmcConnectionManager assigned;
    assigned = *source;
    assigned = assigned;
    delete source;
    EXPECT_EQ(kOK, copy.ConnectionComplete(1));
    EXPECT_EQ(kOK, assigned.ConnectionComplete(2));
    EXPECT_EQ(2u, m_renderer.device.Requests(R::kCM).size());
    NmcConnectionManager anonymous;
    assigned = anonymous;
    // The handle's own (empty) identifiers are what its actions send.
    EXPECT_NE(kOK, assigned.ConnectionComplete(3));
    EXPECT_EQ(2u, m_renderer.device.Requests(R::kCM).size());
}

TEST_F(NmcAVServiceImplTest, AHandleWithoutIDsFailsAtTheDeviceLookupAndClearsItsOutValues)
{
    NmcRenderingControl anonymous;
    NmcString presets;
    presets.assign(L"old");
    EXPECT_NE(kOK, anonymous.ListPresets(0, &presets));
    EXPECT_STREQ(L"", presets.c_str());
}

TEST_F(NmcAVServiceImplTest, AnAnswerCutOffAfterTheHeadFailsAndClearsItsOutValues)
{
    NmcTestHTTPResponse cut = NmcFakeSOAPDevice::Answer(R::kRCS, "GetVolume", {{"CurrentVolume", "5"}});
    cut.bytes.resize(cut.bytes.size() - 20);
    cut.close = true;
    m_renderer.device.Script(R::kRCS, {cut});
    short volume = 7;
    EXPECT_NE(kOK, m_renderer.rcs.GetVolume(0, L"Master", &volume));
    EXPECT_EQ(0, volume);
}

}  // namespace
