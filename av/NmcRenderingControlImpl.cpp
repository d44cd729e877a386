/*
 * Turns each RenderingControl action into one call of the inherited invoke, given the action's
 * name, a list of named inputs and a list of named outputs with the pointers to fill. The
 * constructor hands the base the service name and the error table; the action methods keep no
 * state here and need no order among themselves. The status of invoke is returned unchanged, and
 * only GetMute works on the answer itself, because it fetches the flag as text.
 */
#include "av/NmcRenderingControlImpl.h"

#include <cwchar>

namespace {

// The one RenderingControl error of its own.
const NmcOpStatus::UPnpErrorStruct kErrorRows[] = {
    {L"701", NmcOpStatus::eERR_701_INVALID_NAME},
};
// The row count is worked out from the array, so a row added above is counted without a change
// here.
const NmcAVErrorTable kErrors = {kErrorRows, sizeof(kErrorRows) / sizeof(kErrorRows[0])};

}  // namespace

NmcRenderingControlImpl::NmcRenderingControlImpl() : NmcAVServiceImpl(L"RenderingControl", kErrors) {}

NmcRenderingControlImpl::~NmcRenderingControlImpl() {}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::ListPresets(NmcRenderingControl& handle, unsigned int instanceID,
                                                            NmcString* currentPresetNameList)
{
    return invoke(handle, L"ListPresets", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}},
                  {{L"CurrentPresetNameList", currentPresetNameList}});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::SelectPreset(NmcRenderingControl& handle, unsigned int instanceID,
                                                             const wchar_t* presetName)
{
    return invoke(handle, L"SelectPreset", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"PresetName", presetName}},
                  {});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::GetMute(NmcRenderingControl& handle, unsigned int instanceID,
                                                        const wchar_t* channel, bool* currentMute)
{
    // Checked before invoke, since the code below writes through the pointer; with null the action
    // is not sent at all.
    if (currentMute == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcString mute;
    const NmcOpStatus::nmcStatus status = invoke(handle, L"GetMute", kNmcNoActionNumber,
                                                 {{L"InstanceID", instanceID}, {L"Channel", channel}},
                                                 {{L"CurrentMute", &mute}});
    // A failed call reports false as well, so only the status tells a failure from a channel that
    // is not muted.
    if (status != NmcOpStatus::eSUCCESS) {
        *currentMute = false;
        return status;
    }
    // The texts are compared exactly; any other (none included) leaves the flag.
    static const wchar_t* const kOn[] = {L"TRUE", L"true", L"YES", L"yes", L"1"};
    static const wchar_t* const kOff[] = {L"FALSE", L"false", L"NO", L"no", L"0"};
    // The two lists share no text, so at most one loop writes. "1" gives true and "no" gives
    // false, while "True" matches neither and the caller's earlier value stays, still with
    // eSUCCESS.
    for (const wchar_t* text : kOn) {
        if (wcscmp(mute.c_str(), text) == 0)
            *currentMute = true;
    }
    for (const wchar_t* text : kOff) {
        if (wcscmp(mute.c_str(), text) == 0)
            *currentMute = false;
    }
    return status;
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::SetMute(NmcRenderingControl& handle, unsigned int instanceID,
                                                        const wchar_t* channel, bool desiredMute)
{
    return invoke(handle, L"SetMute", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"Channel", channel}, {L"DesiredMute", desiredMute ? 1 : 0}},
                  {});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::GetVolume(NmcRenderingControl& handle, unsigned int instanceID,
                                                          const wchar_t* channel, short* currentVolume)
{
    // The caller's pointer goes straight into the output list, so filling it is left to invoke.
    return invoke(handle, L"GetVolume", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"Channel", channel}},
                  {{L"CurrentVolume", currentVolume}});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::SetVolume(NmcRenderingControl& handle, unsigned int instanceID,
                                                          const wchar_t* channel, short desiredVolume)
{
    // Widening to int keeps every short value, negative ones included.
    return invoke(handle, L"SetVolume", kNmcNoActionNumber,
                  {{L"InstanceID", instanceID}, {L"Channel", channel}, {L"DesiredVolume", static_cast<int>(desiredVolume)}},
                  {});
}
