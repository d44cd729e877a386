#ifndef NMC_FAKE_RENDERER_H
#define NMC_FAKE_RENDERER_H

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "NmcAVTransport.h"
#include "NmcConnectionManager.h"
#include "NmcRenderingControl.h"
#include "support/NmcFakeSOAPDevice.h"

// A renderer on loopback: the fake SOAP device with AVTransport, ConnectionManager
// and RenderingControl, each with its scripted control endpoint, and a handle on
// each of them.
struct NmcFakeRenderer {
    static const char kAVT[];
    static const char kCM[];
    static const char kRCS[];

    NmcFakeRenderer();

    NmcFakeSOAPDevice device;
    NmcAVTransport avt;
    NmcConnectionManager cm;
    NmcRenderingControl rcs;
};

// Every kind of out-value a renderer action may fill, preset to values no action
// gives, and rendered as one line: the texts, then the numbers, then the flag.
struct NmcRendererOuts {
    NmcRendererOuts();
    std::string Render() const;

    NmcString texts[9];
    unsigned int unsignedNumber;
    int numbers[3];
    short volume;
    bool flag;
};

// One action of a renderer service: what the call sends, what the device answers
// and the out-values after that answer and after a failure.
struct NmcRendererActionCase {
    const char* service;
    const char* action;
    std::function<NmcOpStatus::nmcStatus(NmcFakeRenderer&, NmcRendererOuts&)> call;
    std::vector<NmcSOAPWireArgument> sent;
    std::vector<NmcSOAPWireArgument> answered;
    std::string afterSuccess;
    std::string afterFailure;
};

std::ostream& operator<<(std::ostream& out, const NmcRendererActionCase& c);

// The case's action answered with its out-values: it sends its arguments in order
// under its action name (the case's name up to the first blank) and fills its
// out-values. Then the action answered with a fault of that errorCode: it gives
// the status and clears them.
// A test on the fake renderer, and one over a table of its actions (each test file
// names its own, so the suites stay apart).
class NmcFakeRendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_renderer.device.Ready()); }

    NmcFakeRenderer m_renderer;
};

class NmcFakeRendererActionTest : public NmcFakeRendererTest,
                                  public ::testing::WithParamInterface<NmcRendererActionCase> {};

void NmcExpectActionSendsAndReads(NmcFakeRenderer& renderer, const NmcRendererActionCase& c);
void NmcExpectActionFailureClears(NmcFakeRenderer& renderer, const NmcRendererActionCase& c,
                                  const std::string& errorCode, NmcOpStatus::nmcStatus status);

#endif
