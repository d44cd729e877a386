#ifndef NMC_VENDOR_RMAP_SESSION_H
#define NMC_VENDOR_RMAP_SESSION_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "NmcOpStatus.h"
#include "NmcSingleton.h"
#include "NmcSync.h"
#include "foundation/NmcThread.h"
#include "transport/NmcGatewayLogin.h"
#include "vendor/NmcCredentialStore.h"

class NmcCMTPTransaction;
class NmcRMAPSession;
class NmcTCPConnection;

// The session's upkeep: every 100 ms it lets the session extend itself when due.
// The wait between two looks is cut short by Stop.
class NmcRMAPExtendSessionThread : public NmcThread {
public:
    NmcRMAPExtendSessionThread();
    ~NmcRMAPExtendSessionThread() override;

    void SetSession(NmcRMAPSession* session);
    int Run() override;

private:
    NmcRMAPSession* m_session;
};

// What an RMAP answer said in its first lines.
struct NmcRMAPAnswer {
    std::string protocol;
    std::string version;
    std::string method;
    std::string result;
};

// The process-wide session with the remote-access gateway. Every connection that
// goes to the gateway proves, right after its TCP and TLS connect, that this side
// holds the two keys that the credential store keeps for the peer the gateway
// stands for (a mutual MD5 challenge, the keys never sent) and joins or opens the
// session; the session is then extended in time, asked for the gateway's device list
// and ended. Every RMAP message is one CMTP transaction. Nothing here logs a key,
// digest, nonce or session ID.
//
// Its lock (NmcSync's, recursive: the login that a connect runs enters it again on
// the same thread) guards every field and comes first in the order of the remote
// access locks written at NmcGatewayConnectionManager.
class NmcRMAPSession : public NmcGatewayLogin, public NmcSync, public NmcSingleton<NmcRMAPSession> {
public:
    static constexpr size_t kKeyBytes = 16;
    static constexpr size_t kGUIDTextLength = 32;

    // Stops the upkeep (which may be in an exchange that needs the instance), then
    // clears the instance and destroys it. A later GetInstance makes a new one.
    static void RemoveInstance();
    // The instance, or null; never makes one.
    using NmcSingleton<NmcRMAPSession>::GetExistingInstance;

    // The session's lock, for NmcGatewayExchangeLock.
    using NmcSync::Lock;
    using NmcSync::Unlock;

    // 1 when either key has a non-zero byte, else 0.
    int HasKeys() override;
    // "GetMachineID" over the connection just opened to the gateway, then the keys of
    // that machine from the credential store. Any failure clears the keys. The
    // statistics word belongs to the connection and is not read.
    NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics) override;
    // "Login1" and "Login2" over the connection just opened to the gateway.
    // eERR_RMAP_LOGIN1_FAILED_704 means the gateway dropped the session the login
    // named; the session has then forgotten it and a fresh login may follow.
    NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics) override;
    // "Logout" over the control connection, which is disconnected afterwards; the
    // session, its time and the keys are forgotten whatever the gateway said.
    virtual NmcOpStatus::nmcStatus Logout();
    // The gateway's device list: SSDP search responses, each ending in an empty line.
    virtual NmcOpStatus::nmcStatus GetDeviceList(std::string* deviceList);
    // "ExtendSession" over the control connection; eERR_RMAP_GUID_NOT_SET, with
    // nothing sent, while there are no keys.
    NmcOpStatus::nmcStatus ExtendSession();
    // The upkeep's step: extends the session once its time has passed, and when the
    // gateway has forgotten it, logs in afresh and extends again.
    NmcOpStatus::nmcStatus CheckExtendSession();

    // Reads the machine ID from GUID text and the two keys stored for it; an empty
    // text forgets keys and ID.
    NmcOpStatus::nmcStatus SetMachineID(const char* text);
    // Stores the session ID (null: none) and the time of the next extension: now plus
    // half the timeout's leading decimal number, or never when that is below 1.
    void SetSession(const char* sessionID, const char* timeout);
    // Zeroes both keys and the machine ID.
    void ClearKeys();
    // The stored session ID and the wall-clock second after which it is extended
    // (0: never).
    void GetSession(std::string* sessionID, int64_t* extendAt);

    // 2 × count lower-case digits and a terminator into out; 0 (with a log line)
    // when out holds fewer than 2 × count + 1 characters, else 1.
    static int BytesToHex(const unsigned char* bytes, size_t count, char* out, size_t outSize);
    // Exactly 2 × count characters into count bytes, each pair read as base 16 as
    // far as it goes (a pair that is not hexadecimal gives the value of its leading
    // digit, 0 without one); 0 (with a log line) for any other length, else 1.
    static int HexToBytes(const char* text, unsigned char* out, size_t count);
    // The GUID as 32 lower-case digits without separators.
    static std::string GUIDToText(const NmcGUID& guid);
    // The 32-digit text back into a GUID (the first three fields big-endian); 0 when
    // the text has another length.
    static int TextToGUID(const char* text, NmcGUID* guid);

    // The judgements of the answers, each on a transaction that has just received
    // one. The status the answer gives; the values are written only on success.
    static NmcOpStatus::nmcStatus ReadMachineIDAnswer(const NmcCMTPTransaction& transaction,
                                                      const NmcRMAPAnswer& answer, std::string* machineID);
    static NmcOpStatus::nmcStatus ReadLogin1Answer(const NmcCMTPTransaction& transaction, const NmcRMAPAnswer& answer,
                                                   std::string* serverAuth, std::string* serverNonce);
    static NmcOpStatus::nmcStatus ReadLogin2Answer(const NmcCMTPTransaction& transaction, const NmcRMAPAnswer& answer,
                                                   std::string* sessionID, std::string* timeout);
    static NmcOpStatus::nmcStatus ReadExtendSessionAnswer(const NmcCMTPTransaction& transaction,
                                                          const NmcRMAPAnswer& answer, std::string* timeout);
    static NmcOpStatus::nmcStatus ReadDeviceListAnswer(const NmcCMTPTransaction& transaction,
                                                       const NmcRMAPAnswer& answer, std::string* deviceList);
    static NmcOpStatus::nmcStatus ReadLogoutAnswer(const NmcRMAPAnswer& answer);

protected:
    NmcRMAPSession();
    ~NmcRMAPSession() override;

    // Puts another session in the singleton's place and returns the one it
    // replaced, which the caller then owns; null puts nothing there. Tests install
    // a stand-in session this way.
    static NmcRMAPSession* ReplaceInstance(NmcRMAPSession* session);

private:
    friend class NmcSingleton<NmcRMAPSession>;

    // A request of the method to the gateway's address, path "*".
    static NmcOpStatus::nmcStatus beginMessage(NmcCMTPTransaction& transaction, const char* method);
    // One message over a connection being opened to the gateway.
    static NmcOpStatus::nmcStatus transactOn(NmcCMTPTransaction& transaction, NmcTCPConnection* connection,
                                             NmcRMAPAnswer* answer);
    // One message over the control connection (its lock held by the caller), with
    // the single repeat; eERR_RMAP_COMMAND_FAILED once a transaction has failed, the
    // connect's own status when only connects failed.
    static NmcOpStatus::nmcStatus transactOnControl(NmcCMTPTransaction& transaction, NmcTCPConnection* connection,
                                                    unsigned int maximumBody, NmcRMAPAnswer* answer);
    NmcOpStatus::nmcStatus login(NmcTCPConnection* connection);
    void digest(const unsigned char* nonce, unsigned char* out) const;

    unsigned char m_firstKey[kKeyBytes];
    unsigned char m_secondKey[kKeyBytes];
    std::string m_sessionID;
    NmcGUID m_machineID;
    int64_t m_extendAt;
    NmcRMAPExtendSessionThread m_extendThread;
};

// The gateway login of the transport, which the device manager installs when it
// starts: each call goes to the RMAP session in use at that moment.
class NmcRMAPGatewayLogin : public NmcGatewayLogin {
public:
    int HasKeys() override;
    NmcOpStatus::nmcStatus RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics) override;
    NmcOpStatus::nmcStatus Login(NmcTCPConnection* connection, unsigned int* statistics) override;
};

#endif
