/*
 * Declares the class that carries out the RenderingControl actions on top of NmcAVServiceImpl.
 * Each action method takes the public handle with its arguments and passes both to the base's
 * invoke. Results come back through the pointer parameters, and the returned status tells whether
 * they count.
 */
#ifndef NMC_AV_RENDERING_CONTROL_IMPL_H
#define NMC_AV_RENDERING_CONTROL_IMPL_H

#include "NmcRenderingControl.h"
#include "av/NmcAVServiceImpl.h"

// The work of NmcRenderingControl: its actions on the AV action frame, with the
// RenderingControl error table.
class NmcRenderingControlImpl : public NmcAVServiceImpl {
public:
    NmcRenderingControlImpl();
    ~NmcRenderingControlImpl() override;

    NmcOpStatus::nmcStatus ListPresets(NmcRenderingControl& handle, unsigned int instanceID,
                                       NmcString* currentPresetNameList);
    NmcOpStatus::nmcStatus SelectPreset(NmcRenderingControl& handle, unsigned int instanceID,
                                        const wchar_t* presetName);
    // Returns eERR_POINTER_IS_NULL for a null currentMute. Any other failure sets the flag to
    // false.
    NmcOpStatus::nmcStatus GetMute(NmcRenderingControl& handle, unsigned int instanceID, const wchar_t* channel,
                                   bool* currentMute);
    NmcOpStatus::nmcStatus SetMute(NmcRenderingControl& handle, unsigned int instanceID, const wchar_t* channel,
                                   bool desiredMute);
    NmcOpStatus::nmcStatus GetVolume(NmcRenderingControl& handle, unsigned int instanceID, const wchar_t* channel,
                                     short* currentVolume);
    NmcOpStatus::nmcStatus SetVolume(NmcRenderingControl& handle, unsigned int instanceID, const wchar_t* channel,
                                     short desiredVolume);
};

#endif
