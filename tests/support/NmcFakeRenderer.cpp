/*
 * Runs table-driven checks of renderer actions against a scripted SOAP device. A check scripts one
 * answer for the service, makes the case's call with fresh out-values, then compares the status
 * and the out-values rendered as one line. The success check also compares the action name and
 * arguments the device received. The script has to be in place before the call, since the call is
 * what fetches the answer.
 */
#include "support/NmcFakeRenderer.h"

#include <gtest/gtest.h>

#include "support/NmcDescriptionFixtures.h"

const char NmcFakeRenderer::kAVT[] = "AVTransport";
const char NmcFakeRenderer::kCM[] = "ConnectionManager";
const char NmcFakeRenderer::kRCS[] = "RenderingControl";

// The device is declared before the three handles, so the device manager is started before they
// are built and removed after they are gone.
NmcFakeRenderer::NmcFakeRenderer()
    : device({kAVT, kCM, kRCS}),
      avt(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kAVT).c_str()),
      cm(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kCM).c_str()),
      rcs(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kRCS).c_str())
{
}

NmcRendererOuts::NmcRendererOuts() : unsignedNumber(7), numbers{7, 7, 7}, volume(7), flag(true)
{
    for (NmcString& text : texts)
        text.assign(L"old");
}

std::string NmcRendererOuts::Render() const
{
    // Each text is followed by a bar even when empty, so a cleared text keeps its place. An
    // untouched object renders as "old|" nine times, then "7|7|7|7|7|true".
    std::string rendered;
    for (const NmcString& text : texts)
        rendered += NmcNarrow(text.c_str()) + "|";
    rendered += std::to_string(unsignedNumber) + "|";
    for (int number : numbers)
        rendered += std::to_string(number) + "|";
    return rendered + std::to_string(volume) + "|" + (flag ? "true" : "false");
}

std::ostream& operator<<(std::ostream& out, const NmcRendererActionCase& c)
{
    return out << c.service << "." << c.action;
}

void NmcExpectActionSendsAndReads(NmcFakeRenderer& renderer, const NmcRendererActionCase& c)
{
    const std::string name(c.action);
    // Text after a blank only tells cases apart: "Play again" is sent as "Play". Without a blank,
    // find gives npos and substr keeps the whole name.
    const std::string action = name.substr(0, name.find(' '));
    renderer.device.Script(c.service, {NmcFakeSOAPDevice::Answer(c.service, action, c.answered)});
    NmcRendererOuts outs;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, c.call(renderer, outs));
    EXPECT_EQ(action, renderer.device.LastAction(c.service));
    EXPECT_EQ(c.sent, renderer.device.LastArguments(c.service));
    EXPECT_EQ(c.afterSuccess, outs.Render());
}

void NmcExpectActionFailureClears(NmcFakeRenderer& renderer, const NmcRendererActionCase& c,
                                  const std::string& errorCode, NmcOpStatus::nmcStatus status)
{
    renderer.device.Script(c.service, {NmcFakeSOAPDevice::Fault(errorCode)});
    // The presets matter here: an out-value the call forgets to clear still shows as old, 7 or
    // true.
    NmcRendererOuts outs;
    EXPECT_EQ(status, c.call(renderer, outs));
    EXPECT_EQ(c.afterFailure, outs.Render());
}
