/*
 * Public handle for a UPnP ConnectionManager service: the base class NmcService holds the service
 * side, and the impl carries out the actions. Each action method passes *this along with its
 * arguments, because the impl receives the handle per call. A newly built handle creates its own
 * impl, while copying and assignment go through NmcAVShareImpl and destruction through
 * NmcAVServiceImpl::Release. Outputs are written through the caller's pointers and the status is
 * returned unchanged.
 */
#include "NmcConnectionManager.h"

#include "av/NmcConnectionManagerImpl.h"

NmcConnectionManager::NmcConnectionManager() : m_pImpl(new NmcConnectionManagerImpl()) {}

NmcConnectionManager::NmcConnectionManager(const wchar_t* deviceID, const wchar_t* serviceID)
    : NmcService(deviceID, serviceID), m_pImpl(new NmcConnectionManagerImpl())
{
}

// m_pImpl starts as null because this object holds no impl yet; operator= uses the same helper
// with a member that already holds one.
NmcConnectionManager::NmcConnectionManager(const NmcConnectionManager& other) : NmcService(other), m_pImpl(nullptr)
{
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
}

// The base part and the impl are both taken from other, so the handle does not end up with one
// service's identity and another's impl. There is no self-assignment test here, which leaves that
// case to the two calls.
NmcConnectionManager& NmcConnectionManager::operator=(const NmcConnectionManager& other)
{
    NmcService::operator=(other);
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
    return *this;
}

// Released rather than deleted, since copies obtain their impl by sharing and another handle may
// still use it.
NmcConnectionManager::~NmcConnectionManager()
{
    NmcAVServiceImpl::Release(m_pImpl);
}

NmcOpStatus::nmcStatus NmcConnectionManager::GetProtocolInfo(NmcString* source, NmcString* sink)
{
    return m_pImpl->GetProtocolInfo(*this, source, sink);
}

// The connectionID received here is the one to pass to GetCurrentConnectionInfo() and, when the
// connection is finished, to ConnectionComplete().
NmcOpStatus::nmcStatus NmcConnectionManager::PrepareForConnection(const wchar_t* remoteProtocolInfo,
                                                                  const wchar_t* peerConnectionManager,
                                                                  int peerConnectionID, const wchar_t* direction,
                                                                  int* connectionID, int* avTransportID, int* resID)
{
    return m_pImpl->PrepareForConnection(*this, remoteProtocolInfo, peerConnectionManager, peerConnectionID, direction, connectionID, avTransportID, resID);
}

NmcOpStatus::nmcStatus NmcConnectionManager::ConnectionComplete(int connectionID)
{
    return m_pImpl->ConnectionComplete(*this, connectionID);
}

NmcOpStatus::nmcStatus NmcConnectionManager::GetCurrentConnectionIDs(NmcString* connectionIDs)
{
    return m_pImpl->GetCurrentConnectionIDs(*this, connectionIDs);
}

// resID comes before avTransportID here, the reverse of PrepareForConnection(). Both are int
// pointers, so swapping them compiles without a warning and exchanges the two results.
NmcOpStatus::nmcStatus NmcConnectionManager::GetCurrentConnectionInfo(int connectionID, int* resID, int* avTransportID,
                                                                      NmcString* protocolInfo,
                                                                      NmcString* peerConnectionManager,
                                                                      int* peerConnectionID, NmcString* direction,
                                                                      NmcString* status)
{
    return m_pImpl->GetCurrentConnectionInfo(*this, connectionID, resID, avTransportID, protocolInfo, peerConnectionManager, peerConnectionID, direction, status);
}

NmcOpStatus::nmcStatus NmcConnectionManager::X_BrixGetTimeInfo(NmcString* dateTime, NmcString* timeZone)
{
    return m_pImpl->X_BrixGetTimeInfo(*this, dateTime, timeZone);
}

// The eight outputs share one type and are told apart by position alone: four levels, then four
// ratios, each group in the order fast forward, fast reverse, slow forward, slow reverse.
NmcOpStatus::nmcStatus NmcConnectionManager::X_BrixGetContentScaleCapabilities(const wchar_t* protocolInfo,
                                                                               const wchar_t* codecInfo,
                                                                               NmcString* fastForwardLevel,
                                                                               NmcString* fastReverseLevel,
                                                                               NmcString* slowForwardLevel,
                                                                               NmcString* slowReverseLevel,
                                                                               NmcString* fastForwardRatio,
                                                                               NmcString* fastReverseRatio,
                                                                               NmcString* slowForwardRatio,
                                                                               NmcString* slowReverseRatio)
{
    return m_pImpl->X_BrixGetContentScaleCapabilities(*this, protocolInfo, codecInfo, fastForwardLevel, fastReverseLevel, slowForwardLevel, slowReverseLevel, fastForwardRatio, fastReverseRatio, slowForwardRatio, slowReverseRatio);
}

// Video comes before audio in both the inputs and the outputs, and
// X_BrixResetAVTForDefaultRenderer() keeps the same order.
NmcOpStatus::nmcStatus NmcConnectionManager::X_BrixSetAVTForDefaultRenderer(int videoAVTransportID,
                                                                            int audioAVTransportID, int* videoResID,
                                                                            int* audioResID)
{
    return m_pImpl->X_BrixSetAVTForDefaultRenderer(*this, videoAVTransportID, audioAVTransportID, videoResID, audioResID);
}

NmcOpStatus::nmcStatus NmcConnectionManager::X_BrixResetAVTForDefaultRenderer(int videoAVTransportID,
                                                                              int audioAVTransportID, int* videoResID,
                                                                              int* audioResID)
{
    return m_pImpl->X_BrixResetAVTForDefaultRenderer(*this, videoAVTransportID, audioAVTransportID, videoResID, audioResID);
}

// Unlike the actions, this and the timeout setter get no handle: they address the impl itself, not
// one handle of it.
NmcOpStatus::nmcStatus NmcConnectionManager::AbortUPnPAction()
{
    return m_pImpl->AbortUPnPAction();
}

NmcOpStatus::nmcStatus NmcConnectionManager::SetUPnPActionTimeoutValue(unsigned int seconds)
{
    return m_pImpl->SetUPnPActionTimeoutValue(seconds);
}
