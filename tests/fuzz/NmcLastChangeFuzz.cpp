// The LastChange reader on wide text made from the fuzzer's bytes (read as
// UTF-8), then the queries by index and by instance ID on what it kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NmcLastChangeStateVariable.h"
#include "control/NmcControlLimits.h"
#include "platform/NmcCodePage.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        abort();
}

// A query may find the property or report that it is missing; any other status fails the check.
bool Answered(NmcOpStatus::nmcStatus status)
{
    return status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_LASTCHANGE_PROPERTY_NOT_FOUND;
}

// The names include empty ones, bare '@' signs and prefixes on either side of the '@'.
const wchar_t* const kNames[] = {
    L"TransportState@val", L"Volume@val", L"Volume@channel", L"Mute", L"@val", L"@", L"",
    L"avt:TransportState@val", L"Volume@x:val", L"CurrentTrackURI@val", L"Volume@", L"@x:val",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring text;
    NmcCodePageToWide(kNmcCodePageUtf8, reinterpret_cast<const char*>(data), size, text);
    NmcLastChangeStateVariable lastChange;
    // Parsing stops at the first zero character. A syntax error does not end the run, since the
    // queries must also work on what is left then.
    const NmcOpStatus::nmcStatus status = lastChange.Parse(text.c_str());
    Require(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_XML_SYNTAX_ERROR);
    unsigned int count = 0;
    Require(lastChange.GetNumberOfInstanceID(&count) == NmcOpStatus::eSUCCESS);
    Require(count <= kNmcLastChangeMaxInstances);
    // The named queries by index go to the copy and those by ID to the original, so both objects
    // are used after copying.
    const NmcLastChangeStateVariable copy(lastChange);
    for (unsigned int i = 0; i < count; ++i) {
        NmcString id;
        // Without a readable ID there is nothing to search by, so the query by ID is left out for
        // that instance.
        const bool hasID = lastChange.GetStateVariableByInstanceIDIndex(i, L"@val", &id) == NmcOpStatus::eSUCCESS;
        for (const wchar_t* name : kNames) {
            NmcString byIndex, byID;
            Require(Answered(copy.GetStateVariableByInstanceIDIndex(i, name, &byIndex)));
            if (hasID)
                Require(Answered(lastChange.GetStateVariableByInstanceIDVal(id.c_str(), name, &byID)));
        }
        // The name found in the document is asked too.
        NmcString value;
        // The whole input serves as one property name, which can be very long.
        Require(Answered(lastChange.GetStateVariableByInstanceIDIndex(i, text.c_str(), &value)));
    }
    NmcString value;
    // The index equal to the count is the first invalid one and must give the index error, not a
    // missing property. With no instances this is index 0.
    Require(lastChange.GetStateVariableByInstanceIDIndex(count, L"@val", &value) == NmcOpStatus::eERR_INVALID_INDEX);
    // The input decides whether an instance "0" exists, so both answers pass.
    Require(Answered(lastChange.GetStateVariableByInstanceIDVal(L"0", L"@val", &value)));
    return 0;
}
