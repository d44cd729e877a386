/*
 * Stands in for the remote-access gateway and prepares the test machine to log in to it. The key
 * store writes the shared keys under a fake drive identity, and the gateway checks each login step
 * by computing the same MD5 digests from those keys. A login runs Login1, where the gateway proves
 * itself and hands out its nonce, then Login2, where the client proves itself and gets a session
 * ID. Requests outside RMAP go to relay(). NmcMobileModeGateway joins these parts and switches the
 * process-wide connection manager to mobile mode and back.
 */
#include "support/NmcFakeGateway.h"

#include <cstdlib>
#include <cstring>

#include "foundation/NmcMD5.h"
#include "NmcGatewayConnectionManager.h"
#include "platform/NmcRegistry.h"
#include "support/NmcCredentialStoreWriter.h"
#include "support/NmcLoopbackClient.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcRMAPSession.h"

namespace {

const char kProtocol[] = "RMAP";
const char kVersion[] = "1.0";
// The drive serial of the test machine and the identity it gives after the reorder.
const char kSerial[] = "ABCDEFGHIJKLMNOPQRST";
// Each half of the serial has its two blocks of five swapped: ABCDEFGHIJ becomes FGHIJABCDE. The
// store is written for this identity, so it must change together with kSerial.
const char kIdentity[] = "FGHIJABCDEPQRSTKLMNO";
// The gateway's own nonce, fixed: the client's is the one that must not repeat.
const unsigned char kServerNonce[16] = {0x5A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                        0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

std::string Hex(const unsigned char* bytes)
{
    // Room for 32 hex digits and the terminator.
    char text[33];
    NmcRMAPSession::BytesToHex(bytes, 16, text, sizeof text);
    return text;
}

// MD5 of K1, K2 and (when given) the 16 bytes of a nonce text, as hex.
std::string Digest(const std::string& nonceText)
{
    NmcMD5 md5;
    md5.Update(NmcGatewayKeys::kFirstKey, 16);
    md5.Update(NmcGatewayKeys::kSecondKey, 16);
    unsigned char nonce[16];
    // An empty nonce text, or one that HexToBytes refuses, adds nothing, and the result is the
    // digest of the two keys alone.
    if (!nonceText.empty() && NmcRMAPSession::HexToBytes(nonceText.c_str(), nonce, 16))
        md5.Update(nonce, 16);
    unsigned char digest[16];
    md5.Final(digest);
    return Hex(digest);
}

NmcTestHTTPResponse Answer(const std::string& result, const std::string& method,
                           const NmcFakeCMTPPeer::Arguments& arguments = NmcFakeCMTPPeer::Arguments())
{
    return NmcFakeCMTPPeer::Answer(kProtocol, kVersion, result, method, arguments);
}

}  // namespace

const NmcGUID NmcGatewayKeys::kMachineID = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const unsigned char NmcGatewayKeys::kFirstKey[16] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                                     0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x10};
const unsigned char NmcGatewayKeys::kSecondKey[16] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                                      0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xF0};

void NmcGatewayKeys::StoredForm(const unsigned char* key, unsigned char* stored)
{
    // The first three GUID fields are little-endian in memory, so their bytes are reversed in
    // groups of 4, 2 and 2: 11 12 13 14 15 16 17 18 is stored as 14 13 12 11 16 15 18 17. The last
    // eight keep their places. key and stored must not overlap, because stored[0] is written
    // before key[0] is read.
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        stored[i] = key[kOrder[i]];
}

// Members are built in declaration order, so the registry folder exists before m_env points the
// root variable at it. The lock file lies in the store's own temporary folder too.
NmcGatewayKeyStore::NmcGatewayKeyStore() : m_env(kNmcRegistryRootVariable, m_registry.Path())
{
    m_source->SetDriveSerial(kSerial);
    m_registry.WriteFile("HKEY_LOCAL_MACHINE/Software/Brix Corporation/PELA Media/ClientSDK/CredentialStore/values",
                         "$Folder=sz:" + m_store.Path() + "\n$LockFile=sz:" + m_store.Path()
                             + "/halvdb_mutex\n$WaitMilliseconds=dword:2000\n");
    write(true);
}

void NmcGatewayKeyStore::WriteEmpty()
{
    write(false);
}

void NmcGatewayKeyStore::write(bool withKeys)
{
    NmcCredentialStoreWriter writer(kIdentity);
    writer.AddLine("; the test machine's store");
    // Without keys the file is still written, so a test gets a store that exists but has no entry
    // for the machine.
    if (withKeys) {
        unsigned char first[16];
        unsigned char second[16];
        NmcGatewayKeys::StoredForm(NmcGatewayKeys::kFirstKey, first);
        NmcGatewayKeys::StoredForm(NmcGatewayKeys::kSecondKey, second);
        writer.AddKeys(NmcGatewayKeys::kMachineID, second, first);
    }
    m_store.WriteFile("HalvdbClient.dat", writer.Text());
}

NmcFakeGateway::NmcFakeGateway(SSL_CTX* tls)
    : m_timeout("3600"), m_serverNonce(Hex(kServerNonce)), m_sessions(0), m_forgetSessions(false), m_closeAfterRelay(false), m_peer(tls)
{
    m_peer.On(kProtocol, "GetMachineID", [](const NmcTestCMTPRequest&) {
        return Answer("200", "GetMachineID", {{"MachineID", NmcRMAPSession::GUIDToText(NmcGatewayKeys::kMachineID)}});
    });
    m_peer.On(kProtocol, "Login1", [this](const NmcTestCMTPRequest& request) { return login1(request); });
    m_peer.On(kProtocol, "Login2", [this](const NmcTestCMTPRequest& request) { return login2(request); });
    m_peer.On(kProtocol, "ExtendSession", [this](const NmcTestCMTPRequest&) {
        std::lock_guard<std::mutex> guard(m_lock);
        return Answer("200", "ExtendSession", {{"Timeout", m_timeout}});
    });
    m_peer.On(kProtocol, "GetDeviceList", [this](const NmcTestCMTPRequest&) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string escaped;
        // Line breaks become the two-character texts \r and \n, which keeps the list on one
        // argument line: a, CR, LF, b goes out as six characters.
        for (char c : m_deviceList) {
            if (c == '\r')
                escaped += "\\r";
            else if (c == '\n')
                escaped += "\\n";
            else
                escaped += c;
        }
        return Answer("200", "GetDeviceList", {{"DeviceList", escaped}});
    });
    m_peer.On(kProtocol, "Logout", [](const NmcTestCMTPRequest&) { return Answer("200", "Logout"); });
    m_peer.OnOther([this](const NmcTestCMTPRequest& request) { return relay(request); });
}

void NmcFakeGateway::SetTimeout(const std::string& timeout)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_timeout = timeout;
}

void NmcFakeGateway::SetDeviceList(const std::string& deviceList)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_deviceList = deviceList;
}

void NmcFakeGateway::CloseAfterRelay()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_closeAfterRelay = true;
}

void NmcFakeGateway::ForgetSessions()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_forgetSessions = true;
}

int NmcFakeGateway::Count(const std::string& method) const
{
    int count = 0;
    // The answer plays no part, so a Login1 refused with 701 counts like a granted one.
    for (const NmcTestCMTPRequest& request : m_peer.Requests())
        count += request.method == method ? 1 : 0;
    return count;
}

std::string NmcFakeGateway::ServerAuthFor(const std::string& clientNonce)
{
    // Uses the same digest as login1(), so a test that replaces the Login1 answer can still send a
    // valid ServerAuth.
    return Digest(clientNonce);
}

NmcTestHTTPResponse NmcFakeGateway::login1(const NmcTestCMTPRequest& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The key check comes first, so a client with wrong keys gets 701 even when it names a
    // forgotten session. After ForgetSessions(), a Login1 without a SessionID still succeeds,
    // which lets the client start afresh.
    if (request.Argument("Digest") != Digest(""))
        return Answer("701", "Login1");
    if (m_forgetSessions && !request.Argument("SessionID").empty())
        return Answer("704", "Login1");
    return Answer("200", "Login1",
                  {{"ServerAuth", Digest(request.Argument("Nonce"))}, {"Nonce", m_serverNonce}});
}

NmcTestHTTPResponse NmcFakeGateway::login2(const NmcTestCMTPRequest& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The client must digest the nonce that login1() handed out. The nonce is the same for every
    // login, so no state has to be kept between the two steps.
    if (request.Argument("ClientAuth") != Digest(m_serverNonce))
        return Answer("705", "Login2");
    // Each accepted login takes a new number, and a refused one uses none up.
    NmcFakeCMTPPeer::Arguments arguments = {{"SessionID", "session-" + std::to_string(++m_sessions)}};
    if (!m_timeout.empty())
        arguments.emplace_back("Timeout", m_timeout);
    return Answer("200", "Login2", arguments);
}

NmcTestHTTPResponse NmcFakeGateway::relay(const NmcTestCMTPRequest& request)
{
    NmcLoopbackClient device;
    NmcTestHTTPResponse response;
    const std::string host = request.http.Header("Host");
    const size_t colon = host.rfind(':');
    const unsigned short port = colon == std::string::npos ? 80 : static_cast<unsigned short>(atoi(host.c_str() + colon + 1));
    if (!device.ConnectTo(host.substr(0, colon).c_str(), port) || !device.Send(request.http.head + request.http.body)) {
        response = NmcTestHTTPResponse::Make(502, "Bad Gateway", "");
        return response;
    }
    // m_lock is not held during this wait, so a slow device does not hold up logins or the test's
    // setters. The reply is passed on byte for byte, and an empty one becomes 504.
    response.bytes = device.ReceiveResponse(10000);
    if (response.bytes.empty())
        response = NmcTestHTTPResponse::Make(504, "Gateway Timeout", "");
    std::lock_guard<std::mutex> guard(m_lock);
    response.close = m_closeAfterRelay;
    return response;
}

NmcMobileModeGateway::NmcMobileModeGateway()
    : m_tls(NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD)), m_gateway(m_tls.get())
{
    // The address is set before the mode, so mobile mode does not begin without a gateway.
    UseGateway(m_gateway.HostPort());
    (void)NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eMOBILE);  // always eSUCCESS
}

NmcMobileModeGateway::~NmcMobileModeGateway()
{
    // This body runs before the members are destroyed, so the gateway, its certificate trust and
    // the key store are all still there while the library lets go of them. The manager outlives
    // this object, and anything left set would carry over into the next test.
    NmcGatewayConnectionManager* manager = NmcGatewayConnectionManager::GetInstance();
    (void)manager->SetMode(NmcGatewayConnectionManager::eNORMAL);  // always eSUCCESS
    (void)manager->SetGatewayAddress(nullptr);  // always eSUCCESS
    NmcRMAPSession::RemoveInstance();
    manager->GetControlConnection()->Disconnect();
}

void NmcMobileModeGateway::UseGateway(const std::string& hostPort)
{
    // Widens character by character, which is right for the plain ASCII of a host and port.
    const std::wstring wide(hostPort.begin(), hostPort.end());
    (void)NmcGatewayConnectionManager::GetInstance()->SetGatewayAddress(wide.c_str());  // always eSUCCESS
}
