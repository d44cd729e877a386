#ifndef NMC_RENDERING_CONTROL_IMPL_H
#define NMC_RENDERING_CONTROL_IMPL_H

#include "NmcRenderingControl.h"
#include "av/NmcAVServiceImpl.h"

// The work of NmcRenderingControl: the AV action frame with the RenderingControl
// error table. Each action sends the arguments of the handle it is called on.
class NmcRenderingControlImpl : public NmcAVServiceImpl {
public:
    NmcRenderingControlImpl();

    NmcOpStatus::nmcStatus ListPresets(NmcService& handle, unsigned int instanceID, NmcString* currentPresetNameList);
    NmcOpStatus::nmcStatus SelectPreset(NmcService& handle, unsigned int instanceID, const wchar_t* presetName);
    NmcOpStatus::nmcStatus GetMute(NmcService& handle, unsigned int instanceID, const wchar_t* channel,
                                   bool* currentMute);
    NmcOpStatus::nmcStatus SetMute(NmcService& handle, unsigned int instanceID, const wchar_t* channel,
                                   bool desiredMute);
    NmcOpStatus::nmcStatus GetVolume(NmcService& handle, unsigned int instanceID, const wchar_t* channel,
                                     short* currentVolume);
    NmcOpStatus::nmcStatus SetVolume(NmcService& handle, unsigned int instanceID, const wchar_t* channel,
                                     short desiredVolume);
};

#endif
