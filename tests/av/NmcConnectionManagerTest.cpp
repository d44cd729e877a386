/*
 * Checks the connection manager calls against a fake SOAP device, both the arguments that go out
 * and the values that come back. A test scripts the device's answer, makes the call, then compares
 * LastArguments and the out-values. The script has to be in place before the call, because the
 * device answers from it. Out-values are preset or left over from an earlier call, so that a
 * failure or an absent argument can be seen to clear them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NmcConnectionManager.h"
#include "support/NmcFakeSOAPDevice.h"

namespace {

// Names the service on the fake device and also forms the service id of the handle; both must
// match for a call to arrive.
const char kCM[] = "ConnectionManager";
const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;

class NmcConnectionManagerTest : public ::testing::Test {
protected:
    NmcConnectionManagerTest()
        : m_device({kCM}), m_cm(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kCM).c_str())
    {
    }

    // A failed ASSERT in SetUp makes gtest skip the test body, so no call is made to a device that
    // is not ready.
    void SetUp() override { ASSERT_TRUE(m_device.Ready()); }

    void Answer(const std::string& action, const std::vector<NmcSOAPWireArgument>& arguments)
    {
        m_device.Script(kCM, {NmcFakeSOAPDevice::Answer(kCM, action, arguments)});
    }

    // Declared before the handle, so it is constructed first and destroyed last; the handle never
    // outlives its device.
    NmcFakeSOAPDevice m_device;
    NmcConnectionManager m_cm;
};

TEST_F(NmcConnectionManagerTest, NumbersGoOutSignedAndArgumentsInOrder)
{
    Answer("ConnectionComplete", {});
    // The id is signed on the wire: -1 goes out as "-1", not as 4294967295.
    EXPECT_EQ(kOK, m_cm.ConnectionComplete(-1));
    EXPECT_EQ((std::vector<NmcSOAPWireArgument>{{"ConnectionID", "-1"}}), m_device.LastArguments(kCM));

    Answer("PrepareForConnection", {{"ConnectionID", "5"}, {"AVTransportID", "2"}, {"ResID", "9"}});
    int connection = 0, transport = 0, res = 0;
    EXPECT_EQ(kOK, m_cm.PrepareForConnection(L"http-get:*:audio/mpeg:*", L"/", -1, L"Input", &connection,
                                             &transport, &res));
    // Vectors compare element by element, so the order of the arguments is checked along with
    // their names and values.
    const std::vector<NmcSOAPWireArgument> sent = {{"RemoteProtocolInfo", "http-get:*:audio/mpeg:*"},
                                                   {"PeerConnectionManager", "/"},
                                                   {"PeerConnectionID", "-1"},
                                                   {"Direction", "Input"}};
    EXPECT_EQ(sent, m_device.LastArguments(kCM));
    EXPECT_EQ(5, connection);
    EXPECT_EQ(2, transport);
    EXPECT_EQ(9, res);

    NmcString source, sink;
    Answer("GetProtocolInfo", {{"Source", ""}, {"Sink", "http-get:*:audio/mpeg:*"}});
    EXPECT_EQ(kOK, m_cm.GetProtocolInfo(&source, &sink));
    // The action has no in-arguments, so the request must carry none.
    EXPECT_TRUE(m_device.LastArguments(kCM).empty());
    EXPECT_STREQ(L"http-get:*:audio/mpeg:*", sink.c_str());
}

// The standard name is RcsID; a vendor device answers ResID; a third name is not read.
TEST_F(NmcConnectionManagerTest, TheResourceIDIsReadAsResIDOrRcsID)
{
    // ResID wins when both names are present, giving 4 and not 6. When neither is present the
    // result is 0, not the preset 7.
    const struct {
        std::vector<NmcSOAPWireArgument> answer;
        int res;
    } cases[] = {
        {{{"ResID", "4"}, {"RcsID", "6"}}, 4},
        {{{"RcsID", "6"}}, 6},
        {{{"RenderingControlID", "6"}}, 0},
    };
    for (const auto& c : cases) {
        int connection = 0, transport = 0, res = 7;
        std::vector<NmcSOAPWireArgument> answer = c.answer;
        // Added to check that the other out-values are read whichever name carries the resource
        // id.
        answer.push_back({"ConnectionID", "5"});
        Answer("PrepareForConnection", answer);
        EXPECT_EQ(kOK, m_cm.PrepareForConnection(L"", L"", 0, L"Output", &connection, &transport, &res));
        EXPECT_EQ(c.res, res);
        EXPECT_EQ(5, connection);

        Answer("GetCurrentConnectionInfo", c.answer);
        int peer = 0;
        NmcString protocol, manager, direction, status;
        // The first call has overwritten res, so it is preset again for the second action.
        res = 7;
        EXPECT_EQ(kOK, m_cm.GetCurrentConnectionInfo(0, &res, &transport, &protocol, &manager, &peer, &direction,
                                                     &status));
        EXPECT_EQ(c.res, res);
    }
}

TEST_F(NmcConnectionManagerTest, ConnectionInfoFillsOrClearsItsSevenValues)
{
    Answer("GetCurrentConnectionInfo", {{"RcsID", "0"}, {"AVTransportID", "0"}, {"ProtocolInfo", "p"},
                                        {"PeerConnectionManager", "m"}, {"PeerConnectionID", "-1"},
                                        {"Direction", "Input"}, {"Status", "OK"}});
    int res = 7, transport = 7, peer = 7;
    NmcString protocol, manager, direction, status;
    ASSERT_EQ(kOK, m_cm.GetCurrentConnectionInfo(0, &res, &transport, &protocol, &manager, &peer, &direction,
                                                 &status));
    // The peer id keeps its sign on the way back as well.
    EXPECT_EQ(-1, peer);
    EXPECT_STREQ(L"p", protocol.c_str());
    EXPECT_STREQ(L"OK", status.c_str());
    EXPECT_EQ((std::vector<NmcSOAPWireArgument>{{"ConnectionID", "0"}}), m_device.LastArguments(kCM));

    // The errorCode inside the fault selects the status, here the one for 706.
    m_device.Script(kCM, {NmcFakeSOAPDevice::Fault("706")});
    res = transport = peer = 7;
    EXPECT_EQ(NmcOpStatus::eERR_706_INVALID_CONN_REF,
              m_cm.GetCurrentConnectionInfo(3, &res, &transport, &protocol, &manager, &peer, &direction, &status));
    // All three were preset to 7, so the sum is 0 when they are cleared and would be 21 if they
    // were left alone.
    EXPECT_EQ(0, res + transport + peer);
    for (const NmcString* text : {&protocol, &manager, &direction, &status})
        EXPECT_STREQ(L"", text->c_str());
}

TEST_F(NmcConnectionManagerTest, TheVendorActionsGoUnderTheirWireNames)
{
    // Eight entries serve the action with the most out-values; the smaller one uses the first two.
    NmcString texts[8];
    Answer("X_GetTimeInfo", {{"DateTime", "2026-12-26T20:00:00"}, {"TimeZone", "+09:00"}});
    EXPECT_EQ(kOK, m_cm.X_BrixGetTimeInfo(&texts[0], &texts[1]));
    EXPECT_STREQ(L"+09:00", texts[1].c_str());
    m_device.Script(kCM, {NmcFakeSOAPDevice::Fault("501")});
    // Both texts still hold the values of the successful call, so the empty strings below come
    // from the failure.
    EXPECT_EQ(NmcOpStatus::eERR_501_ACTION_FAILED, m_cm.X_BrixGetTimeInfo(&texts[0], &texts[1]));
    EXPECT_STREQ(L"", texts[0].c_str());
    EXPECT_STREQ(L"", texts[1].c_str());

    // Names just the first and the last of the eight out-values. Finding them in texts[0] and
    // texts[7] checks both ends of the parameter order.
    Answer("X_GetContentScaleCapabilities", {{"FastForwardLevel", "3"}, {"SlowReverseRatio", "1/2"}});
    EXPECT_EQ(kOK, m_cm.X_BrixGetContentScaleCapabilities(L"pi", L"ci", &texts[0], &texts[1], &texts[2], &texts[3],
                                                           &texts[4], &texts[5], &texts[6], &texts[7]));
    EXPECT_EQ((std::vector<NmcSOAPWireArgument>{{"ProtocolInfo", "pi"}, {"CodecInfo", "ci"}}),
              m_device.LastArguments(kCM));
    EXPECT_STREQ(L"3", texts[0].c_str());
    EXPECT_STREQ(L"1/2", texts[7].c_str());

    // The two actions share their arguments and results, so LastAction is what tells them apart.
    for (const char* action : {"X_SetAVTForDefaultRenderer", "X_ResetAVTForDefaultRenderer"}) {
        Answer(action, {{"VideoResID", "10"}, {"AudioResID", "20"}});
        int video = 0, audio = 0;
        const bool set = std::string(action) == "X_SetAVTForDefaultRenderer";
        EXPECT_EQ(kOK, set ? m_cm.X_BrixSetAVTForDefaultRenderer(1, 2, &video, &audio)
                           : m_cm.X_BrixResetAVTForDefaultRenderer(1, 2, &video, &audio));
        EXPECT_EQ(action, m_device.LastAction(kCM));
        EXPECT_EQ((std::vector<NmcSOAPWireArgument>{{"VideoAVTransportID", "1"}, {"AudioAVTransportID", "2"}}),
                  m_device.LastArguments(kCM));
        EXPECT_EQ(10, video);
        EXPECT_EQ(20, audio);
    }
}

}  // namespace
