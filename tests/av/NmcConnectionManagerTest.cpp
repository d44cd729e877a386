#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NmcConnectionManager.h"
#include "support/NmcFakeRenderer.h"

namespace {

const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;
const char* const kCM = NmcFakeRenderer::kCM;
const char kUntouched[] = "old|old|old|old|old|old|old|old|old|7|7|7|7|7|true";

typedef NmcFakeRenderer R;
typedef NmcRendererOuts O;

NmcOpStatus::nmcStatus Prepare(R& r, O& o)
{
    return r.cm.PrepareForConnection(L"http-get:*:audio/mpeg:*", L"uuid:peer/urn:upnp-org:serviceId:ConnectionManager",
                                     -1, L"Input", &o.numbers[0], &o.numbers[1], &o.numbers[2]);
}

NmcOpStatus::nmcStatus Info(R& r, O& o)
{
    return r.cm.GetCurrentConnectionInfo(-1, &o.numbers[0], &o.numbers[1], &o.texts[0], &o.texts[1], &o.numbers[2],
                                         &o.texts[2], &o.texts[3]);
}

const std::vector<NmcSOAPWireArgument> kPrepareSent = {
    {"RemoteProtocolInfo", "http-get:*:audio/mpeg:*"},
    {"PeerConnectionManager", "uuid:peer/urn:upnp-org:serviceId:ConnectionManager"},
    {"PeerConnectionID", "-1"},
    {"Direction", "Input"}};
const char kPrepareFailed[] = "old|old|old|old|old|old|old|old|old|7|0|0|0|7|true";
const std::vector<NmcSOAPWireArgument> kInfoAnswer = {
    {"AVTransportID", "2"}, {"ProtocolInfo", "http-get:*:audio/mpeg:*"}, {"PeerConnectionManager", "/"},
    {"PeerConnectionID", "-1"}, {"Direction", "Input"}, {"Status", "OK"}};
const char kInfoRead[] = "http-get:*:audio/mpeg:*|/|Input|OK|old|old|old|old|old|7|%s|2|-1|7|true";
const char kInfoFailed[] = "||||old|old|old|old|old|7|0|0|0|7|true";

std::vector<NmcSOAPWireArgument> With(std::vector<NmcSOAPWireArgument> arguments, const NmcSOAPWireArgument& extra)
{
    arguments.insert(arguments.begin(), extra);
    return arguments;
}

std::string InfoRead(const char* resID)
{
    std::string text = kInfoRead;
    return text.replace(text.find("%s"), 2, resID);
}

const NmcRendererActionCase kActions[] = {
    {kCM, "GetProtocolInfo", [](R& r, O& o) { return r.cm.GetProtocolInfo(&o.texts[0], &o.texts[1]); }, {},
     {{"Source", ""}, {"Sink", "http-get:*:audio/mpeg:*,http-get:*:audio/wav:*"}},
     "|http-get:*:audio/mpeg:*,http-get:*:audio/wav:*|old|old|old|old|old|old|old|7|7|7|7|7|true",
     "||old|old|old|old|old|old|old|7|7|7|7|7|true"},
    {kCM, "PrepareForConnection with the vendor's ResID", Prepare, kPrepareSent,
     {{"ConnectionID", "5"}, {"AVTransportID", "2"}, {"ResID", "9"}},
     "old|old|old|old|old|old|old|old|old|7|5|2|9|7|true", kPrepareFailed},
    {kCM, "PrepareForConnection with the standard RcsID", Prepare, kPrepareSent,
     {{"ConnectionID", "5"}, {"AVTransportID", "2"}, {"RcsID", "-1"}},
     "old|old|old|old|old|old|old|old|old|7|5|2|-1|7|true", kPrepareFailed},
    {kCM, "PrepareForConnection with the identifier under another name", Prepare, kPrepareSent,
     {{"ConnectionID", "5"}, {"AVTransportID", "2"}, {"ResourceID", "9"}},
     "old|old|old|old|old|old|old|old|old|7|5|2|0|7|true", kPrepareFailed},
    {kCM, "ConnectionComplete", [](R& r, O&) { return r.cm.ConnectionComplete(-1); }, {{"ConnectionID", "-1"}}, {},
     kUntouched, kUntouched},
    {kCM, "GetCurrentConnectionIDs", [](R& r, O& o) { return r.cm.GetCurrentConnectionIDs(&o.texts[0]); }, {},
     {{"ConnectionIDs", "0,3"}}, "0,3|old|old|old|old|old|old|old|old|7|7|7|7|7|true",
     "|old|old|old|old|old|old|old|old|7|7|7|7|7|true"},
    {kCM, "GetCurrentConnectionInfo with the vendor's ResID", Info, {{"ConnectionID", "-1"}},
     With(kInfoAnswer, {"ResID", "4"}), InfoRead("4"), kInfoFailed},
    {kCM, "GetCurrentConnectionInfo with the standard RcsID", Info, {{"ConnectionID", "-1"}},
     With(kInfoAnswer, {"RcsID", "4"}), InfoRead("4"), kInfoFailed},
    {kCM, "GetCurrentConnectionInfo with the identifier under another name", Info, {{"ConnectionID", "-1"}},
     With(kInfoAnswer, {"ResourceID", "4"}), InfoRead("0"), kInfoFailed},
    {kCM, "X_GetTimeInfo", [](R& r, O& o) { return r.cm.X_BrixGetTimeInfo(&o.texts[0], &o.texts[1]); }, {},
     {{"DateTime", "2026-12-26T20:00:00"}, {"TimeZone", "+09:00"}},
     "2026-12-26T20:00:00|+09:00|old|old|old|old|old|old|old|7|7|7|7|7|true",
     "||old|old|old|old|old|old|old|7|7|7|7|7|true"},
    {kCM, "X_GetContentScaleCapabilities",
     [](R& r, O& o) {
         return r.cm.X_BrixGetContentScaleCapabilities(L"http-get:*:video/mpeg:*", L"MPEG2", &o.texts[0],
                                                       &o.texts[1], &o.texts[2], &o.texts[3], &o.texts[4],
                                                       &o.texts[5], &o.texts[6], &o.texts[7]);
     },
     {{"ProtocolInfo", "http-get:*:video/mpeg:*"}, {"CodecInfo", "MPEG2"}},
     {{"FastForwardLevel", "1"}, {"FastReverseLevel", "2"}, {"SlowForwardLevel", "3"}, {"SlowReverseLevel", "4"},
      {"FastForwardRatio", "5"}, {"FastReverseRatio", "6"}, {"SlowForwardRatio", "7"}, {"SlowReverseRatio", "8"}},
     "1|2|3|4|5|6|7|8|old|7|7|7|7|7|true", "||||||||old|7|7|7|7|7|true"},
    {kCM, "X_SetAVTForDefaultRenderer",
     [](R& r, O& o) { return r.cm.X_BrixSetAVTForDefaultRenderer(1, 2, &o.numbers[0], &o.numbers[1]); },
     {{"VideoAVTransportID", "1"}, {"AudioAVTransportID", "2"}}, {{"VideoResID", "3"}, {"AudioResID", "4"}},
     "old|old|old|old|old|old|old|old|old|7|3|4|7|7|true", "old|old|old|old|old|old|old|old|old|7|0|0|7|7|true"},
    {kCM, "X_ResetAVTForDefaultRenderer",
     [](R& r, O& o) { return r.cm.X_BrixResetAVTForDefaultRenderer(1, 2, &o.numbers[0], &o.numbers[1]); },
     {{"VideoAVTransportID", "1"}, {"AudioAVTransportID", "2"}}, {{"VideoResID", "3"}, {"AudioResID", "4"}},
     "old|old|old|old|old|old|old|old|old|7|3|4|7|7|true", "old|old|old|old|old|old|old|old|old|7|0|0|7|7|true"},
};

typedef NmcFakeRendererTest NmcConnectionManagerTest;
class NmcConnectionManagerActionTest : public NmcFakeRendererActionTest {};

TEST_P(NmcConnectionManagerActionTest, SendsItsArgumentsInOrderAndReadsItsOutValues)
{
    NmcExpectActionSendsAndReads(m_renderer, GetParam());
}

TEST_P(NmcConnectionManagerActionTest, AFailureClearsItsOutValues)
{
    NmcExpectActionFailureClears(m_renderer, GetParam(), "706", NmcOpStatus::eERR_706_INVALID_CONN_REF);
}

INSTANTIATE_TEST_SUITE_P(Actions, NmcConnectionManagerActionTest, ::testing::ValuesIn(kActions));

TEST_F(NmcConnectionManagerTest, NullPointersAreRefusedBeforeSending)
{
    NmcString text;
    int number = 0;
    const NmcOpStatus::nmcStatus statuses[] = {
        m_renderer.cm.GetProtocolInfo(&text, nullptr),
        m_renderer.cm.PrepareForConnection(L"", L"", 0, L"Input", &number, &number, nullptr),
        m_renderer.cm.PrepareForConnection(nullptr, L"", 0, L"Input", &number, &number, &number),
        m_renderer.cm.GetCurrentConnectionInfo(0, nullptr, &number, &text, &text, &number, &text, &text),
        m_renderer.cm.X_BrixGetContentScaleCapabilities(L"", nullptr, &text, &text, &text, &text, &text, &text,
                                                        &text, &text),
    };
    for (NmcOpStatus::nmcStatus status : statuses)
        EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, status);
    EXPECT_TRUE(m_renderer.device.Requests(kCM).empty());
}

}  // namespace
