/*
 * Holds the gateway, proxy and mode settings and applies them to connections, and owns the one
 * control connection used for exchanges with the gateway. In eNORMAL mode a connection is reset to
 * plain properties; in eMOBILE mode it also gets the gateway and proxy that are set.
 * NmcGatewayExchangeLock guards a whole exchange. Locks are taken in the order session, control
 * connection, manager, and a call that needs the first two must not be made while holding the
 * manager's.
 */
#include "NmcGatewayConnectionManager.h"

#include <string>

#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "foundation/NmcSingletonMembers.h"
#include "transport/NmcSSLSocket.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcRMAPSession.h"

// Makes the singleton's member functions here, from the definitions in NmcSingletonMembers.h.
template class NmcSingleton<NmcGatewayConnectionManager>;

namespace {

// A null text empties the field (assigning null to an NmcString leaves it as it was).
void StoreOrErase(NmcString& field, const wchar_t* text)
{
    if (text != nullptr)
        field = text;
    else
        field.erase();
}

}  // namespace

NmcGatewayConnectionManager::NmcGatewayConnectionManager()
    : m_controlConnection(new NmcTCPConnection()),
      m_gatewayUsed(0),
      m_ssl(0),
      m_tunnel(0),
      m_proxyUsed(0),
      m_mode(eNORMAL),
      m_gatewayConnectTimeout(kNmcConnectTimeoutSeconds)
{
}

NmcGatewayConnectionManager::~NmcGatewayConnectionManager()
{
    // RemoveInstance has logged out and disconnected; no exchange is left to wait on.
    m_controlConnection->Disconnect();
    delete m_controlConnection;
}

void NmcGatewayConnectionManager::RemoveInstance()
{
    NmcGatewayConnectionManager* self = GetExistingInstance();
    if (self == nullptr)
        return;
    // The logout and the disconnect run while the instance is still in place (an
    // exchange reaches it through GetInstance) and outside m_syncSingleton. The
    // session is not made for this: without one there is nothing to log out.
    nmcMode mode = eNORMAL;
    (void)self->GetMode(&mode);  // the pointer is not null
    NmcRMAPSession* session = NmcRMAPSession::GetExistingInstance();
    if (session != nullptr) {
        // This lock is released at the end of the block, before the delete below destroys the
        // connection it holds.
        NmcGatewayExchangeLock exchange;
        if (mode == eMOBILE)
            (void)session->Logout();  // what the gateway answers changes nothing here
        exchange.Connection()->Disconnect();
    } else {
        self->m_controlConnection->Disconnect();
    }
    {
        NmcScopedLock guard(&m_syncSingleton);
        // Another thread may have removed the instance since it was looked up. Whoever clears
        // m_pSelf is the one that deletes, so it happens once.
        if (m_pSelf != self)
            return;
        m_pSelf = nullptr;
    }
    delete self;
}

// Brings the control connection to the current gateway and proxy settings after both locks are
// held, so no other exchange sees them change halfway. The mobile properties are applied whatever
// the mode is.
NmcGatewayExchangeLock::NmcGatewayExchangeLock()
    : m_session(NmcRMAPSession::GetInstance()),
      m_connection(NmcGatewayConnectionManager::GetInstance()->GetControlConnection())
{
    m_session->Lock();
    m_connection->Lock();
    // Fails only for a null connection, and the manager's is never null.
    (void)NmcGatewayConnectionManager::GetInstance()->SetMobileConnectionProperty(m_connection);
}

NmcGatewayExchangeLock::~NmcGatewayExchangeLock()
{
    // Released in the reverse of the order in which the constructor took them.
    m_connection->Unlock();
    m_session->Unlock();
}

NmcTCPConnection* NmcGatewayConnectionManager::GetControlConnection()
{
    return m_controlConnection;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetNormalConnectionProperty(NmcTCPConnection* connection)
{
    if (connection == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    connection->ResetConnectionProperty();
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetMobileConnectionProperty(NmcTCPConnection* connection)
{
    if (connection == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    // The reset comes first so that a gateway or proxy from an earlier setting does not linger.
    // The two blocks below are independent: either, both or neither may apply.
    connection->ResetConnectionProperty();
    if (m_gatewayUsed) {
        // The address text is read under the lock, since a setter on another thread could replace
        // it.
        connection->SetGatewayAddress(m_gatewayAddress.c_str(), m_gatewayConnectTimeout.load());
        connection->SetSSL(m_ssl);
    }
    if (m_proxyUsed) {
        connection->SetProxyAddress(m_proxyAddress.c_str());
        connection->SetTunnel(m_tunnel);
    }
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

// The two setters called here take the same lock again, so it must let its own thread enter twice.
// Holding it throughout keeps the mode from changing between the test and the setting.
NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetCurrentConnectionProperty(NmcTCPConnection* connection)
{
    if (connection == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    Lock();
    if (m_mode == eNORMAL)
        status = SetNormalConnectionProperty(connection);
    else if (m_mode == eMOBILE)
        status = SetMobileConnectionProperty(connection);
    Unlock();
    return status;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetGatewayAddress(const wchar_t* host)
{
    Lock();
    StoreOrErase(m_gatewayAddress, host);
    // A connection to the gateway always speaks TLS.
    m_gatewayUsed = m_ssl = m_gatewayAddress.size() > 0 ? 1 : 0;
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

// Answers whatever the mode is: an address set in eNORMAL mode is returned here, although
// IsGatewayUsed then gives 0.
NmcOpStatus::nmcStatus NmcGatewayConnectionManager::GetGatewayAddress(NmcString* host)
{
    if (host == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    if (m_gatewayUsed)
        *host = m_gatewayAddress;
    else
        host->erase();
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetProxyAddress(const wchar_t* host)
{
    Lock();
    StoreOrErase(m_proxyAddress, host);
    // A connection through the proxy always opens a CONNECT tunnel.
    m_proxyUsed = m_tunnel = m_proxyAddress.size() > 0 ? 1 : 0;
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::GetProxyAddress(NmcString* host)
{
    if (host == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    if (m_proxyUsed)
        *host = m_proxyAddress;
    else
        host->erase();
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

// Tells whether the gateway applies now, not whether one is set: with an address stored, the
// result is 0 in eNORMAL and 1 in eMOBILE.
NmcOpStatus::nmcStatus NmcGatewayConnectionManager::IsGatewayUsed(int* used)
{
    if (used == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    if (m_mode == eNORMAL)
        *used = 0;
    else if (m_mode == eMOBILE)
        *used = m_gatewayUsed;
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::IsProxyUsed(int* used)
{
    if (used == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    if (m_mode == eNORMAL)
        *used = 0;
    else if (m_mode == eMOBILE)
        *used = m_proxyUsed;
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetMode(nmcMode mode)
{
    Lock();
    // Decided under the lock together with the change, so of two threads leaving eMOBILE only one
    // logs out. Setting eMOBILE again, or going from eNORMAL to eMOBILE, logs nobody out.
    const bool leavingMobile = m_mode == eMOBILE && mode != eMOBILE;
    m_mode = mode;
    Unlock();
    // The logout takes the session's and the control connection's locks, which
    // come before this object's. Its result does not change the mode.
    if (leavingMobile)
        (void)NmcRMAPSession::GetInstance()->Logout();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::GetMode(nmcMode* mode)
{
    if (mode == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    *mode = m_mode;
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetProxyUserID(const wchar_t* userID)
{
    Lock();
    // As with the addresses, null clears the stored text; GetProxyUserID then returns it empty.
    StoreOrErase(m_proxyUserID, userID);
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetProxyPassword(const wchar_t* password)
{
    Lock();
    StoreOrErase(m_proxyPassword, password);
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::GetProxyUserID(NmcString* userID)
{
    if (userID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    *userID = m_proxyUserID;
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::GetProxyPassword(NmcString* password)
{
    if (password == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    Lock();
    *password = m_proxyPassword;
    Unlock();
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetGatewayConnectTimeout(unsigned int seconds)
{
    // Needs no lock because the value is atomic. Connections pick it up when
    // SetMobileConnectionProperty next runs on them, and only if a gateway is set.
    m_gatewayConnectTimeout = seconds;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcGatewayConnectionManager::GetGatewayConnectTimeout(unsigned int* seconds)
{
    if (seconds == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *seconds = m_gatewayConnectTimeout;
    return NmcOpStatus::eSUCCESS;
}

int NmcGatewayConnectionManager::IsConsistent(NmcDeviceLocationType type)
{
    Lock();
    // Gives 1 for eNORMAL with a local device or eMOBILE with a remote one, and 0 for other pairs,
    // such as eMOBILE with eLOCATION_LOCAL.
    const int consistent = (m_mode == eNORMAL && type == eLOCATION_LOCAL) || (m_mode == eMOBILE && type == eLOCATION_REMOTE);
    Unlock();
    return consistent;
}

// The path goes to NmcTLSContext and is not kept in this object, so the manager's lock is not
// needed. A path that cannot be converted is refused before the TLS setting is touched.
NmcOpStatus::nmcStatus NmcGatewayConnectionManager::SetCAFile(const wchar_t* path)
{
    std::string narrow;
    if (path != nullptr && m_gStringUtil.ConvertFromUNICODE(0, narrow, path) < 0)
        return NmcOpStatus::eERR_INVALID_PARAM;
    return NmcTLSContext::SetCAFile(narrow.c_str());
}
