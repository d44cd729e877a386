#include "av/NmcRenderingControlImpl.h"

#include <string>

namespace {

// The RenderingControl's own errorCode; the rest go to the shared table.
const NmcOpStatus::UPnpErrorStruct kRenderingControlErrorRows[] = {
    {L"701", NmcOpStatus::eERR_701_INVALID_NAME},
};

const NmcAVErrorTable kRenderingControlErrors = {
    kRenderingControlErrorRows, sizeof(kRenderingControlErrorRows) / sizeof(kRenderingControlErrorRows[0])};

// The runner is told no action number: no RenderingControl action needs its own step.
const int kAnyAction = 0;

// The mute texts devices write, compared whole and case-sensitively.
struct MuteText {
    const wchar_t* text;
    bool mute;
};

const MuteText kMuteTexts[] = {
    {L"TRUE", true},   {L"true", true},   {L"YES", true}, {L"yes", true}, {L"1", true},
    {L"FALSE", false}, {L"false", false}, {L"NO", false}, {L"no", false}, {L"0", false},
};

}  // namespace

NmcRenderingControlImpl::NmcRenderingControlImpl() : NmcAVServiceImpl(L"RenderingControl", kRenderingControlErrors)
{
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::ListPresets(NmcService& handle, unsigned int instanceID,
                                                            NmcString* currentPresetNameList)
{
    return invoke(handle, L"ListPresets", kAnyAction, {{L"InstanceID", instanceID}},
                  {{L"CurrentPresetNameList", currentPresetNameList}});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::SelectPreset(NmcService& handle, unsigned int instanceID,
                                                             const wchar_t* presetName)
{
    return invoke(handle, L"SelectPreset", kAnyAction, {{L"InstanceID", instanceID}, {L"PresetName", presetName}},
                  {});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::GetMute(NmcService& handle, unsigned int instanceID,
                                                        const wchar_t* channel, bool* currentMute)
{
    if (currentMute == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus status =
        invoke(handle, L"GetMute", kAnyAction, {{L"InstanceID", instanceID}, {L"Channel", channel}}, {});
    if (status != NmcOpStatus::eSUCCESS) {
        *currentMute = false;
        return status;
    }
    const std::wstring value = argumentValue(L"CurrentMute");
    for (const MuteText& row : kMuteTexts) {
        if (value == row.text) {
            *currentMute = row.mute;
            break;
        }
    }
    return status;
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::SetMute(NmcService& handle, unsigned int instanceID,
                                                        const wchar_t* channel, bool desiredMute)
{
    return invoke(handle, L"SetMute", kAnyAction,
                  {{L"InstanceID", instanceID}, {L"Channel", channel}, {L"DesiredMute", desiredMute ? L"1" : L"0"}},
                  {});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::GetVolume(NmcService& handle, unsigned int instanceID,
                                                          const wchar_t* channel, short* currentVolume)
{
    return invoke(handle, L"GetVolume", kAnyAction, {{L"InstanceID", instanceID}, {L"Channel", channel}},
                  {{L"CurrentVolume", currentVolume}});
}

NmcOpStatus::nmcStatus NmcRenderingControlImpl::SetVolume(NmcService& handle, unsigned int instanceID,
                                                          const wchar_t* channel, short desiredVolume)
{
    return invoke(handle, L"SetVolume", kAnyAction,
                  {{L"InstanceID", instanceID}, {L"Channel", channel}, {L"DesiredVolume", static_cast<int>(desiredVolume)}},
                  {});
}
