#ifndef NMC_RENDERING_CONTROL_H
#define NMC_RENDERING_CONTROL_H

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcRenderingControlImpl;

// The application's handle on the RenderingControl service of one renderer (the
// device's UDN and the service's serviceId). Every action takes the rendering
// instance first, blocks the calling thread until the answer, a failure or the
// timeout (30 seconds unless set), and returns the device's UPnP error as its
// status (eERR_701_INVALID_NAME ...), an HTTP failure as eERR_ACCESS_FORBIDDEN
// (403) or eERR_HTTP_ERROR, and a transport failure as the sender gave it. On any
// failure the out-values are emptied (empty text, 0, false).
//
// Channel and preset names are sent as given. Null pointers (texts, out-values)
// give eERR_POINTER_IS_NULL before anything is sent. Copies share one
// implementation: the timeout and the action in progress. One thread at a time
// uses a handle and its copies; only AbortUPnPAction may come from another thread.
class NMC_EXPORT NmcRenderingControl : public NmcService {
public:
    NmcRenderingControl();
    NmcRenderingControl(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcRenderingControl(const NmcRenderingControl& other);
    NmcRenderingControl& operator=(const NmcRenderingControl& other);
    ~NmcRenderingControl() override;

    // The preset list as the device sent it.
    NmcOpStatus::nmcStatus ListPresets(unsigned int instanceID, NmcString* currentPresetNameList);
    NmcOpStatus::nmcStatus SelectPreset(unsigned int instanceID, const wchar_t* presetName);
    // "TRUE", "true", "YES", "yes" and "1" read as true, "FALSE", "false", "NO", "no"
    // and "0" as false; any other answer, or none, leaves the flag as it was.
    NmcOpStatus::nmcStatus GetMute(unsigned int instanceID, const wchar_t* channel, bool* currentMute);
    // Sent as "1" or "0".
    NmcOpStatus::nmcStatus SetMute(unsigned int instanceID, const wchar_t* channel, bool desiredMute);
    // The low 16 bits of the answer, read as signed.
    NmcOpStatus::nmcStatus GetVolume(unsigned int instanceID, const wchar_t* channel, short* currentVolume);
    NmcOpStatus::nmcStatus SetVolume(unsigned int instanceID, const wchar_t* channel, short desiredVolume);

    // Cancels the action in progress on another thread, if any; always eSUCCESS.
    NmcOpStatus::nmcStatus AbortUPnPAction();
    // Seconds allowed for each later action, stored as given (0 included).
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);

private:
    NmcRenderingControlImpl* m_pImpl;
};

#endif
