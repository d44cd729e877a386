#ifndef NMC_RENDERING_CONTROL_H
#define NMC_RENDERING_CONTROL_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcRenderingControlImpl;

// The application's handle on the RenderingControl service of one renderer:
// presets, and mute and volume per channel. The actions behave as those of
// NmcAVTransport (blocking, statuses, out-values emptied on failure, null
// pointers refused, copies sharing one implementation), with the one
// RenderingControl error of its own (701 as eERR_701_INVALID_NAME). The volume is
// a signed 16-bit value: the low 16 bits of the number the device sends. A mute
// flag is read from "1", "true", "TRUE", "yes", "YES" (on) and "0", "false",
// "FALSE", "no", "NO" (off); any other text leaves the caller's flag as it was.
class NMC_EXPORT NmcRenderingControl : public NmcService {
public:
    NmcRenderingControl();
    NmcRenderingControl(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcRenderingControl(const NmcRenderingControl& other);
    NmcRenderingControl& operator=(const NmcRenderingControl& other);
    ~NmcRenderingControl() override;

    NmcOpStatus::nmcStatus ListPresets(unsigned int instanceID, NmcString* currentPresetNameList);
    NmcOpStatus::nmcStatus SelectPreset(unsigned int instanceID, const wchar_t* presetName);
    NmcOpStatus::nmcStatus GetMute(unsigned int instanceID, const wchar_t* channel, bool* currentMute);
    NmcOpStatus::nmcStatus SetMute(unsigned int instanceID, const wchar_t* channel, bool desiredMute);
    NmcOpStatus::nmcStatus GetVolume(unsigned int instanceID, const wchar_t* channel, short* currentVolume);
    NmcOpStatus::nmcStatus SetVolume(unsigned int instanceID, const wchar_t* channel, short desiredVolume);

    // From any thread: breaks off the action in progress, which then fails with the
    // sender's status. Always eSUCCESS, also when no action runs.
    NmcOpStatus::nmcStatus AbortUPnPAction();
    // Stored as given (0 included) for every later action.
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);

private:
    NmcRenderingControlImpl* m_pImpl;
};

#endif
