#ifndef NMC_GATEWAY_CONNECTION_MANAGER_H
#define NMC_GATEWAY_CONNECTION_MANAGER_H

#include <atomic>
#include <cstdint>

#include "NmcDeviceLocationType.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcSingleton.h"
#include "NmcString.h"
#include "NmcSync.h"

class NmcRMAPSession;
class NmcTCPConnection;

// The remote-access settings of the process: the gateway's address, an HTTP proxy on
// the way to it with its user ID and password, the gateway connect timeout and the
// working mode. In normal mode the library talks to devices on the local network
// directly; in mobile mode it reaches them through the gateway (and the proxy, when
// one is set) after an RMAP login. The manager owns the one control connection to
// the gateway and stamps its settings onto connections before they connect.
//
// Every operation except the connect timeout's, GetControlConnection and SetCAFile
// (a setting of the TLS layer, under that layer's lock) runs under the object's
// lock. The control connection has a lock of its own, which its users hold around
// each whole exchange through NmcGatewayExchangeLock.
//
// The locks of remote access, from the outside in; no thread takes them another way:
//   1. the RMAP session's lock;
//   2. the control connection's lock;
//   3. this object's lock: under it no code takes 1 or 2, reaches the RMAP session
//      or sends anything.
// m_syncSingleton of the manager and of the session guards only the instance
// pointer and is held around nothing else.
class NMC_EXPORT NmcGatewayConnectionManager : public NmcSync, public NmcSingleton<NmcGatewayConnectionManager> {
public:
    // A 32-bit mode; any value may be stored, only these two have a meaning.
    enum nmcMode : int32_t {
        eNORMAL = 0,  // devices on the local network
        eMOBILE = 1   // devices through the remote-access gateway
    };

    // The process-wide manager, made on first use: normal mode, a connect timeout
    // of 10 seconds, no gateway and no proxy.
    using NmcSingleton<NmcGatewayConnectionManager>::GetInstance;

    // The control connection, owned by the manager for its whole life.
    NmcTCPConnection* GetControlConnection();
    // Clears the connection's routing: it connects directly, without TLS or proxy.
    NmcOpStatus::nmcStatus SetNormalConnectionProperty(NmcTCPConnection* connection);
    // Routes the connection to the gateway (always with TLS) when a gateway is set,
    // and through the proxy (always with a CONNECT tunnel) when a proxy is set.
    NmcOpStatus::nmcStatus SetMobileConnectionProperty(NmcTCPConnection* connection);
    // One of the two above as the mode says; any other mode touches nothing.
    NmcOpStatus::nmcStatus SetCurrentConnectionProperty(NmcTCPConnection* connection);

    // An empty or null address means no gateway (or no proxy).
    NmcOpStatus::nmcStatus SetGatewayAddress(const wchar_t* host);
    NmcOpStatus::nmcStatus GetGatewayAddress(NmcString* host);
    NmcOpStatus::nmcStatus SetProxyAddress(const wchar_t* host);
    NmcOpStatus::nmcStatus GetProxyAddress(NmcString* host);
    // In normal mode 0; in mobile mode whether an address is set; in any other mode
    // the output is left as it was.
    NmcOpStatus::nmcStatus IsGatewayUsed(int* used);
    NmcOpStatus::nmcStatus IsProxyUsed(int* used);

    // Any value is stored; leaving mobile mode then logs out of the RMAP session.
    NmcOpStatus::nmcStatus SetMode(nmcMode mode);
    NmcOpStatus::nmcStatus GetMode(nmcMode* mode);

    // The proxy's credentials are kept in memory for the application only; the
    // library neither sends, logs nor stores them.
    NmcOpStatus::nmcStatus SetProxyUserID(const wchar_t* userID);
    NmcOpStatus::nmcStatus SetProxyPassword(const wchar_t* password);
    NmcOpStatus::nmcStatus GetProxyUserID(NmcString* userID);
    NmcOpStatus::nmcStatus GetProxyPassword(NmcString* password);

    NmcOpStatus::nmcStatus SetGatewayConnectTimeout(unsigned int seconds);
    NmcOpStatus::nmcStatus GetGatewayConnectTimeout(unsigned int* seconds);

    // 1 when a device of that location fits the mode (a local device in normal
    // mode, a remote one in mobile mode), else 0.
    int IsConsistent(NmcDeviceLocationType type);

    // A PEM file of CA certificates trusted, besides the system's store, by every
    // TLS connection of the library: a gateway with a certificate from a private CA
    // needs it. Null or empty goes back to the system store alone; a file that
    // cannot be read gives eERR_INVALID_PARAM and leaves the setting as it was.
    NmcOpStatus::nmcStatus SetCAFile(const wchar_t* path);

private:
    friend class NmcSingleton<NmcGatewayConnectionManager>;

    NmcGatewayConnectionManager();
    virtual ~NmcGatewayConnectionManager();
    NmcGatewayConnectionManager(const NmcGatewayConnectionManager&) = delete;
    NmcGatewayConnectionManager& operator=(const NmcGatewayConnectionManager&) = delete;

    // The device manager's shut-down removes the instance; in mobile mode the RMAP
    // session is logged out first, and the control connection is disconnected,
    // before the instance is cleared.
    static void RemoveInstance();
    friend class NmcDeviceManagerImpl;
    friend class NmcGatewayConnectionManagerTest;

    NmcTCPConnection* m_controlConnection;
    int m_gatewayUsed;
    int m_ssl;
    int m_tunnel;
    int m_proxyUsed;
    NmcString m_gatewayAddress;
    NmcString m_proxyAddress;
    NmcString m_proxyUserID;
    NmcString m_proxyPassword;
    nmcMode m_mode;
    std::atomic<unsigned int> m_gatewayConnectTimeout;
};

extern template class NmcSingleton<NmcGatewayConnectionManager>;

// For the library's own exchanges over the gateway's control connection (device and
// service descriptions and SOAP actions of remote devices, the RMAP commands): for
// its whole life it holds the RMAP session's lock and then the control connection's
// lock, and it has routed the connection through the gateway (and proxy) as the
// settings say. A connect that logs in enters the session's lock again on the same
// thread.
class NmcGatewayExchangeLock {
public:
    NmcGatewayExchangeLock();
    ~NmcGatewayExchangeLock();
    NmcGatewayExchangeLock(const NmcGatewayExchangeLock&) = delete;
    NmcGatewayExchangeLock& operator=(const NmcGatewayExchangeLock&) = delete;

    NmcTCPConnection* Connection() const { return m_connection; }

private:
    NmcRMAPSession* m_session;
    NmcTCPConnection* m_connection;
};

#endif
