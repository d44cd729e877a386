/*
 * Keeps the login session between this client and its gateway. A login takes two requests, in
 * which both sides show by MD5 digests over two keys and a nonce that they hold the same keys; the
 * keys come from the credential store under the machine ID the gateway names. Login stores the
 * session ID and the time of the next extension, and a background thread extends the session once
 * that time has passed. Other requests take the gateway exchange lock and use its connection.
 * NmcRMAPGatewayLogin passes the connection's login steps to the singleton.
 */
#include "vendor/NmcRMAPSession.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

#include "NmcGatewayConnectionManager.h"
#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "foundation/NmcMD5.h"
#include "foundation/NmcSingletonMembers.h"
#include "platform/NmcClock.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcCMTPTransaction.h"
#include "vendor/NmcVendorLimits.h"

// The explicit instantiation generates the singleton's members in this translation unit, so their
// definitions have to be included above.
template class NmcSingleton<NmcRMAPSession>;

namespace {

const char kProtocol[] = "RMAP";
const char kVersion[] = "1.0";
const char kResultOK[] = "200";

const char kGetMachineID[] = "GetMachineID";
const char kLogin1[] = "Login1";
const char kLogin2[] = "Login2";
const char kGetDeviceList[] = "GetDeviceList";
const char kExtendSession[] = "ExtendSession";
const char kLogout[] = "Logout";

// The statuses that the result codes of one method give.
struct nmcResultCode {
    const char* code;
    NmcOpStatus::nmcStatus status;
};
struct nmcMethodResults {
    const char* method;
    // A malformed answer, one without a required argument, a failed transaction.
    NmcOpStatus::nmcStatus failed;
    // Any result code the list does not name.
    NmcOpStatus::nmcStatus other;
    // Rows with fewer codes leave null entries, which JudgeAnswer skips. Login1 fills all six
    // places; a seventh code needs a larger array.
    nmcResultCode codes[6];
};

const nmcMethodResults kResults[] = {
    {kLogin1,
     NmcOpStatus::eERR_RMAP_LOGIN1_FAILED,
     NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_UNKNOWN,
     {{"700", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_700},
      {"701", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_701},
      {"702", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_702},
      {"703", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_703},
      {"704", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704},
      {"706", NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_706}}},
    {kLogin2,
     NmcOpStatus::eERR_RMAP_LOGIN2_FAILED,
     NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_UNKNOWN,
     {{"700", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_700},
      {"701", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_701},
      {"705", NmcOpStatus::eERR_RMAP_LOGIN2_FAILED_705}}},
    {kExtendSession,
     NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED,
     NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_UNKNOWN,
     {{"701", NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_701},
      {"707", NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_707}}},
    {kGetMachineID, NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED, NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED, {}},
    {kGetDeviceList, NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED, NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED, {}},
    {kLogout, NmcOpStatus::eERR_RMAP_LOGOUT_FAILED, NmcOpStatus::eERR_RMAP_LOGOUT_FAILED, {}},
};

const nmcMethodResults& ResultsOf(const char* method)
{
    for (const nmcMethodResults& results : kResults) {
        if (strcmp(results.method, method) == 0)
            return results;
    }
    // Every method of this file has its row.
    abort();
}

// The status an answer to the method gives by its first lines alone: eSUCCESS for an
// acceptable "200"; the method's failure for an answer of another protocol, method or
// major version (a version shorter than "1." included).
NmcOpStatus::nmcStatus JudgeAnswer(const char* method, const NmcRMAPAnswer& answer)
{
    // The protocol, method and version are checked before the result, so a "200" that answers
    // another method is still a failure. "1.5" passes the version test, "10.0" does not. For
    // Login2, "705" finds its own status, while "704" is not in that row and gives the
    // unknown-failure status.
    const nmcMethodResults& results = ResultsOf(method);
    if (answer.protocol != kProtocol || answer.method != method || answer.version.compare(0, 2, "1.") != 0)
        return results.failed;
    if (answer.result == kResultOK)
        return NmcOpStatus::eSUCCESS;
    for (const nmcResultCode& code : results.codes) {
        if (code.code != nullptr && answer.result == code.code)
            return code.status;
    }
    return results.other;
}

// The values of "200" answers, all of them required; the method's failure when one
// is missing.
NmcOpStatus::nmcStatus ReadArguments(const NmcCMTPTransaction& transaction, const char* method,
                                     std::initializer_list<std::pair<const char*, std::string*>> arguments)
{
    // The values are collected here first, so the outputs stay untouched if a later argument is
    // missing: a Login1 answer with ServerAuth but no Nonce changes neither string. The array
    // holds two values, the most that a caller passes; an answer with three arguments needs a
    // larger one.
    std::string values[2];
    size_t i = 0;
    for (const auto& argument : arguments) {
        if (transaction.GetArgumentValue(argument.first, &values[i++]) != NmcOpStatus::eSUCCESS)
            return ResultsOf(method).failed;
    }
    i = 0;
    for (const auto& argument : arguments)
        argument.second->swap(values[i++]);
    return NmcOpStatus::eSUCCESS;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Builds the number from the first byte down, independent of the machine's byte order: the bytes
// 0x12 and 0x34 give 0x12 and then 0x1234. The result holds four bytes, so count may be 4 at most.
uint32_t BigEndian(const unsigned char* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// A key from a value of the store, which holds it as a GUID structure in memory: the
// key is the bytes of its GUID text, so the first three fields turn round.
void KeyFromStoredValue(const unsigned char* stored, unsigned char* key)
{
    // A first field of 0x00112233 lies in little-endian memory as 33 22 11 00; the indexes 3, 2,
    // 1, 0 turn it into 00 11 22 33. The two 16-bit fields are swapped the same way, and the last
    // eight bytes keep their order.
    static const int kOrder[NmcRMAPSession::kKeyBytes] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < NmcRMAPSession::kKeyBytes; ++i)
        key[i] = stored[kOrder[i]];
}

// A leading decimal number as atoi reads it, held within int.
long LeadingNumber(const char* text)
{
    // Text without leading digits gives 0. Where long has 64 bits, "3000000000" is cut to
    // 2147483647.
    const long value = strtol(text, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value;
}

// Names the failures after which transactOnControl may send again. It also requires that no byte
// of an answer was received.
bool IsRepeatable(NmcOpStatus::nmcStatus status)
{
    return status == NmcOpStatus::eERR_SOCK_DISCONNECTED || status == NmcOpStatus::eERR_SOCK_TRANSMIT_FAILED;
}

}  // namespace

NmcRMAPExtendSessionThread::NmcRMAPExtendSessionThread() : m_session(nullptr) {}

NmcRMAPExtendSessionThread::~NmcRMAPExtendSessionThread()
{
    Stop();
}

// Must be called before Start, because Run uses the pointer without a null check.
void NmcRMAPExtendSessionThread::SetSession(NmcRMAPSession* session)
{
    m_session = session;
}

int NmcRMAPExtendSessionThread::Run()
{
    // The session's constructor waits for this signal, so it comes before the first check.
    SetStarted();
    while (IsRunning()) {
        // A failed extension is the session's own affair: it is not extended again
        // until the next login sets a time.
        (void)m_session->CheckExtendSession();
        SleepSlice(kNmcRMAPExtendCheckMilliseconds);
    }
    SetStarted();
    return 0;
}

NmcRMAPSession::NmcRMAPSession() : m_machineID(), m_extendAt(0)
{
    memset(m_firstKey, 0, sizeof m_firstKey);
    memset(m_secondKey, 0, sizeof m_secondKey);
    // The thread may look at the session as soon as it runs, so the keys and m_extendAt are set
    // before it starts. With m_extendAt at 0 its first checks return at once. The wait has no time
    // limit and is therefore entered only if the thread did start.
    m_extendThread.SetSession(this);
    if (m_extendThread.Start())
        m_extendThread.WaitForStarted(INFINITE);
}

NmcRMAPSession::~NmcRMAPSession()
{
    // The thread works on this object, so it has to end before the keys and the other members go.
    m_extendThread.Stop();
    ClearKeys();
}

void NmcRMAPSession::RemoveInstance()
{
    NmcRMAPSession* self = GetExistingInstance();
    if (self == nullptr)
        return;
    // The upkeep's exchange logs in through GetInstance: it ends while the instance
    // is still in place.
    self->m_extendThread.Stop();
    {
        NmcScopedLock guard(&m_syncSingleton);
        // Another caller may have removed or replaced the instance since it was looked up; then it
        // is no longer this call's to delete.
        if (m_pSelf != self)
            return;
        m_pSelf = nullptr;
    }
    delete self;
}

// Swaps the pointer without deleting either object: the former instance, which may be null, is
// handed back to the caller.
NmcRMAPSession* NmcRMAPSession::ReplaceInstance(NmcRMAPSession* session)
{
    NmcScopedLock guard(&m_syncSingleton);
    NmcRMAPSession* previous = m_pSelf;
    m_pSelf = session;
    return previous;
}

int NmcRMAPSession::HasKeys()
{
    NmcScopedLock guard(&m_sync);
    for (size_t i = 0; i < kKeyBytes; ++i) {
        if (m_firstKey[i] != 0 || m_secondKey[i] != 0)
            return 1;
    }
    return 0;
}

// Zeroed keys are what HasKeys reports as no keys. The session ID and the extension time are left
// alone. Callers such as SetMachineID and Login already hold m_sync here, so the lock must allow
// the same thread to take it again.
void NmcRMAPSession::ClearKeys()
{
    NmcScopedLock guard(&m_sync);
    memset(m_firstKey, 0, sizeof m_firstKey);
    memset(m_secondKey, 0, sizeof m_secondKey);
    m_machineID = NmcGUID();
}

// Sets both values under one lock, and null for both ends the session locally. The extension falls
// due after half the timeout: "300" stored at second 1000 gives 1150. A missing timeout or one
// below 1 gives 0, which CheckExtendSession takes as nothing to do.
void NmcRMAPSession::SetSession(const char* sessionID, const char* timeout)
{
    NmcScopedLock guard(&m_sync);
    m_sessionID = sessionID != nullptr ? sessionID : "";
    const long seconds = timeout != nullptr ? LeadingNumber(timeout) : 0;
    m_extendAt = seconds < 1 ? 0 : static_cast<int64_t>(NmcClock::Get()->WallSeconds()) + seconds / 2;
}

// Either output may be null. Both are copied under one lock, so the ID and the time belong to the
// same session.
void NmcRMAPSession::GetSession(std::string* sessionID, int64_t* extendAt)
{
    NmcScopedLock guard(&m_sync);
    if (sessionID != nullptr)
        *sessionID = m_sessionID;
    if (extendAt != nullptr)
        *extendAt = m_extendAt;
}

// Loads the two keys that belong to a machine ID, given as 2 * kKeyBytes hex digits without
// separators. An empty text is valid and clears the keys and the ID.
NmcOpStatus::nmcStatus NmcRMAPSession::SetMachineID(const char* text)
{
    if (text == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcScopedLock guard(&m_sync);
    if (*text == '\0') {
        ClearKeys();
        return NmcOpStatus::eSUCCESS;
    }
    NmcGUID machineID;
    if (!TextToGUID(text, &machineID))
        return NmcOpStatus::eERR_MACHINE_ID_IS_NOT_GUID;
    m_machineID = machineID;
    unsigned char second[kKeyBytes];
    unsigned char first[kKeyBytes];
    // The store hands out the second key before the first. Swapping the two would change each
    // digest, as the order of the keys matters there.
    const uint32_t error = NmcCredentialStore::ReadClientEntry(machineID, second, first, nullptr);
    if (error != 0) {
        m_gStringUtil.PrintErrorString(static_cast<int>(error));
        return NmcOpStatus::eERR_INVALID_MACHINE_ID;
    }
    KeyFromStoredValue(first, m_firstKey);
    KeyFromStoredValue(second, m_secondKey);
    memset(first, 0, sizeof first);
    memset(second, 0, sizeof second);
    return NmcOpStatus::eSUCCESS;
}

// Hashes the first key, the second key and then the nonce, if there is one. login uses it three
// ways: without a nonce for its opening digest, with the client's nonce to check the server, and
// with the server's nonce to prove itself.
void NmcRMAPSession::digest(const unsigned char* nonce, unsigned char* out) const
{
    NmcMD5 md5;
    md5.Update(m_firstKey, kKeyBytes);
    md5.Update(m_secondKey, kKeyBytes);
    if (nonce != nullptr)
        md5.Update(nonce, kKeyBytes);
    md5.Final(out);
}

// Addresses the message to the gateway with the path "*" and opens the request; arguments are
// added by the caller afterwards. A failure to convert the address or to build the URL gives
// eERR_INVALID_URL_SCHEME.
NmcOpStatus::nmcStatus NmcRMAPSession::beginMessage(NmcCMTPTransaction& transaction, const char* method)
{
    NmcString address;
    std::string narrow;
    NmcURL url;
    (void)NmcGatewayConnectionManager::GetInstance()->GetGatewayAddress(&address);  // the pointer is not null
    if (m_gStringUtil.ConvertFromUNICODE(0, narrow, address.c_str()) < 0 || !url.Set(("http://" + narrow).c_str(), 0)
        || !url.SetPath("*"))
        return NmcOpStatus::eERR_INVALID_URL_SCHEME;
    NmcOpStatus::nmcStatus status = transaction.SetURL(url);
    if (status == NmcOpStatus::eSUCCESS)
        status = transaction.BeginRequest(kProtocol, kVersion, method);
    return status;
}

// Makes one attempt on the connection as it stands and does not connect or repeat. The login
// messages use it, since they run on a connection handed in by the caller.
NmcOpStatus::nmcStatus NmcRMAPSession::transactOn(NmcCMTPTransaction& transaction, NmcTCPConnection* connection,
                                                  NmcRMAPAnswer* answer)
{
    return transaction.Transact(connection, &answer->protocol, &answer->version, &answer->method, &answer->result,
                                kNmcRMAPMaxBodyLength, nullptr);
}

// Connects if needed, sends the request and repeats it only under the conditions below. A failed
// first Connect returns its own status; after a request was tried, the result is
// eERR_RMAP_COMMAND_FAILED, even if the failure is that of a later Connect. Callers turn that
// status into the one of their method.
NmcOpStatus::nmcStatus NmcRMAPSession::transactOnControl(NmcCMTPTransaction& transaction,
                                                         NmcTCPConnection* connection, unsigned int maximumBody,
                                                         NmcRMAPAnswer* answer)
{
    bool transacted = false;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    for (int attempt = 1; attempt <= kNmcRMAPControlAttempts; ++attempt) {
        status = transaction.Connect(connection);
        if (status != NmcOpStatus::eSUCCESS)
            break;
        transacted = true;
        unsigned int received = 0;
        status = transaction.Transact(connection, &answer->protocol, &answer->version, &answer->method,
                                      &answer->result, maximumBody, &received);
        if (status == NmcOpStatus::eSUCCESS)
            return status;
        // A kept connection that the gateway closed in the meantime: the request,
        // frozen by its first send, goes once more over a fresh connection.
        if (received != 0 || !IsRepeatable(status))
            break;
        connection->Disconnect();
    }
    return transacted ? NmcOpStatus::eERR_RMAP_COMMAND_FAILED : status;
}

// This reader and those below judge the first lines before they look for arguments, so the outputs
// are filled from an accepted "200" alone.
NmcOpStatus::nmcStatus NmcRMAPSession::ReadMachineIDAnswer(const NmcCMTPTransaction& transaction,
                                                           const NmcRMAPAnswer& answer, std::string* machineID)
{
    const NmcOpStatus::nmcStatus status = JudgeAnswer(kGetMachineID, answer);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return ReadArguments(transaction, kGetMachineID, {{"MachineID", machineID}});
}

NmcOpStatus::nmcStatus NmcRMAPSession::ReadLogin1Answer(const NmcCMTPTransaction& transaction,
                                                        const NmcRMAPAnswer& answer, std::string* serverAuth,
                                                        std::string* serverNonce)
{
    const NmcOpStatus::nmcStatus status = JudgeAnswer(kLogin1, answer);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return ReadArguments(transaction, kLogin1, {{"ServerAuth", serverAuth}, {"Nonce", serverNonce}});
}

NmcOpStatus::nmcStatus NmcRMAPSession::ReadLogin2Answer(const NmcCMTPTransaction& transaction,
                                                        const NmcRMAPAnswer& answer, std::string* sessionID,
                                                        std::string* timeout)
{
    const NmcOpStatus::nmcStatus status = JudgeAnswer(kLogin2, answer);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return ReadArguments(transaction, kLogin2, {{"SessionID", sessionID}, {"Timeout", timeout}});
}

NmcOpStatus::nmcStatus NmcRMAPSession::ReadExtendSessionAnswer(const NmcCMTPTransaction& transaction,
                                                               const NmcRMAPAnswer& answer, std::string* timeout)
{
    const NmcOpStatus::nmcStatus status = JudgeAnswer(kExtendSession, answer);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return ReadArguments(transaction, kExtendSession, {{"Timeout", timeout}});
}

NmcOpStatus::nmcStatus NmcRMAPSession::ReadDeviceListAnswer(const NmcCMTPTransaction& transaction,
                                                            const NmcRMAPAnswer& answer, std::string* deviceList)
{
    const NmcOpStatus::nmcStatus status = JudgeAnswer(kGetDeviceList, answer);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return ReadArguments(transaction, kGetDeviceList, {{"DeviceList", deviceList}});
}

NmcOpStatus::nmcStatus NmcRMAPSession::ReadLogoutAnswer(const NmcRMAPAnswer& answer)
{
    return JudgeAnswer(kLogout, answer);
}

// Asks the gateway for the machine ID and loads its keys through SetMachineID. Transaction
// failures are reported as eERR_RMAP_GETMACHINEID_FAILED. If the request, its answer or the key
// lookup fails, the keys and the ID are cleared so that no older ones stay in use; a message that
// could not be built returns earlier and changes nothing.
NmcOpStatus::nmcStatus NmcRMAPSession::RequestMachineID(NmcTCPConnection* connection, unsigned int*)
{
    NmcScopedLock guard(&m_sync);
    NmcCMTPTransaction transaction;
    NmcOpStatus::nmcStatus status = beginMessage(transaction, kGetMachineID);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcRMAPAnswer answer;
    status = transactOn(transaction, connection, &answer);
    std::string machineID;
    status = status == NmcOpStatus::eSUCCESS ? ReadMachineIDAnswer(transaction, answer, &machineID)
                                             : NmcOpStatus::eERR_RMAP_GETMACHINEID_FAILED;
    if (status == NmcOpStatus::eSUCCESS)
        status = SetMachineID(machineID.c_str());
    if (status != NmcOpStatus::eSUCCESS)
        ClearKeys();
    return status;
}

// Holds m_sync through both requests, so the keys and the session ID cannot change between the
// digests.
NmcOpStatus::nmcStatus NmcRMAPSession::Login(NmcTCPConnection* connection, unsigned int*)
{
    NmcScopedLock guard(&m_sync);
    const NmcOpStatus::nmcStatus status = login(connection);
    // A dropped session, and a value that did not decode, leave the keys as they
    // are; after any other failure the next connection asks for the machine ID again.
    if (status != NmcOpStatus::eSUCCESS && status != NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704
        && status != NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704_EX && status != NmcOpStatus::eERR_UNDEFINED)
        ClearKeys();
    return status;
}

// Login1 sends the session ID, a digest of the keys and a client nonce, and brings back the
// server's digest and nonce. Once the server's digest matches, Login2 sends the client's digest
// over the server's nonce and receives the session ID and timeout. The session is stored at the
// very end, so a failure on the way does not install half of a new one.
NmcOpStatus::nmcStatus NmcRMAPSession::login(NmcTCPConnection* connection)
{
    // The client nonce comes from the system's random source alone: a predictable
    // nonce would let a recorded exchange be replayed.
    unsigned char clientNonce[kKeyBytes];
    if (getrandom(clientNonce, sizeof clientNonce, 0) != static_cast<ssize_t>(sizeof clientNonce)) {
        m_gStringUtil.PrintErrorString(errno);
        return NmcOpStatus::eERR_RMAP_LOGIN1_FAILED;
    }
    unsigned char bytes[kKeyBytes];
    char digestText[2 * kKeyBytes + 1];
    char nonceText[2 * kKeyBytes + 1];
    digest(nullptr, bytes);
    BytesToHex(bytes, kKeyBytes, digestText, sizeof digestText);
    BytesToHex(clientNonce, kKeyBytes, nonceText, sizeof nonceText);
    // The copy records what was sent, as the handling of a 704 below depends on it.
    const std::string sentSessionID = m_sessionID;

    NmcCMTPTransaction transaction;
    NmcOpStatus::nmcStatus status = beginMessage(transaction, kLogin1);
    if (status == NmcOpStatus::eSUCCESS)
        status = transaction.AddArgument("SessionID", sentSessionID.c_str());
    if (status == NmcOpStatus::eSUCCESS)
        status = transaction.AddArgument("Digest", digestText);
    if (status == NmcOpStatus::eSUCCESS)
        status = transaction.AddArgument("Nonce", nonceText);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcRMAPAnswer answer;
    std::string serverAuthText;
    std::string serverNonceText;
    status = transactOn(transaction, connection, &answer);
    status = status == NmcOpStatus::eSUCCESS ? ReadLogin1Answer(transaction, answer, &serverAuthText, &serverNonceText)
                                             : NmcOpStatus::eERR_RMAP_LOGIN1_FAILED;
    // If a session ID was sent, it is forgotten and the next login sends an empty one. If it was
    // empty already, dropping it would change nothing, and the separate status tells the caller
    // so.
    if (status == NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704) {
        if (sentSessionID.empty())
            return NmcOpStatus::eERR_RMAP_LOGIN1_FAILED_704_EX;
        SetSession(nullptr, nullptr);
        return status;
    }
    if (status != NmcOpStatus::eSUCCESS)
        return status;

    unsigned char serverAuth[kKeyBytes];
    unsigned char serverNonce[kKeyBytes];
    // Both values must have the length of a key in hex. eERR_UNDEFINED makes Login keep the keys,
    // since such an answer says nothing about them.
    if (!HexToBytes(serverAuthText.c_str(), serverAuth, kKeyBytes)
        || !HexToBytes(serverNonceText.c_str(), serverNonce, kKeyBytes))
        return NmcOpStatus::eERR_UNDEFINED;
    // The server is checked before Login2 is begun, so a peer without the right keys does not
    // receive ClientAuth. A mismatch makes Login clear the keys.
    digest(clientNonce, bytes);
    if (memcmp(bytes, serverAuth, kKeyBytes) != 0)
        return NmcOpStatus::eERR_RMAP_SERVERAUTH_WRONG;

    char clientAuthText[2 * kKeyBytes + 1];
    digest(serverNonce, bytes);
    BytesToHex(bytes, kKeyBytes, clientAuthText, sizeof clientAuthText);
    // The same transaction carries the second request, with the URL that beginMessage gave it.
    status = transaction.BeginRequest(kProtocol, kVersion, kLogin2);
    if (status == NmcOpStatus::eSUCCESS)
        status = transaction.AddArgument("ClientAuth", clientAuthText);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    std::string sessionID;
    std::string timeout;
    status = transactOn(transaction, connection, &answer);
    status = status == NmcOpStatus::eSUCCESS ? ReadLogin2Answer(transaction, answer, &sessionID, &timeout)
                                             : NmcOpStatus::eERR_RMAP_LOGIN2_FAILED;
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // An empty Timeout reads as 0: a session that is never extended.
    SetSession(sessionID.c_str(), timeout.c_str());
    return NmcOpStatus::eSUCCESS;
}

// Uses a body limit of its own, as a device list may need another size than the other answers. The
// output changes only on an accepted answer that contains the list.
NmcOpStatus::nmcStatus NmcRMAPSession::GetDeviceList(std::string* deviceList)
{
    if (deviceList == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcGatewayExchangeLock exchange;
    NmcCMTPTransaction transaction;
    NmcOpStatus::nmcStatus status = beginMessage(transaction, kGetDeviceList);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcRMAPAnswer answer;
    status = transactOnControl(transaction, exchange.Connection(), kNmcRMAPMaxDeviceListBodyLength, &answer);
    if (status == NmcOpStatus::eERR_RMAP_COMMAND_FAILED)
        return NmcOpStatus::eERR_RMAP_GETDEVICELIST_FAILED;
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return ReadDeviceListAnswer(transaction, answer, deviceList);
}

// Sends a request without arguments over the exchange's connection and sets the next extension
// from the timeout in the answer. Result 707 forgets the session ID; other failures leave the
// session as it is.
NmcOpStatus::nmcStatus NmcRMAPSession::ExtendSession()
{
    NmcGatewayExchangeLock exchange;
    if (!HasKeys())
        return NmcOpStatus::eERR_RMAP_GUID_NOT_SET;
    NmcCMTPTransaction transaction;
    NmcOpStatus::nmcStatus status = beginMessage(transaction, kExtendSession);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    NmcRMAPAnswer answer;
    status = transactOnControl(transaction, exchange.Connection(), kNmcRMAPMaxBodyLength, &answer);
    if (status == NmcOpStatus::eERR_RMAP_COMMAND_FAILED)
        return NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED;
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    std::string timeout;
    status = ReadExtendSessionAnswer(transaction, answer, &timeout);
    if (status == NmcOpStatus::eSUCCESS) {
        // The ID is read after the exchange, since connecting may have logged in and changed it.
        // It is copied because SetSession assigns to m_sessionID and would otherwise read from the
        // string it writes.
        const std::string sessionID = m_sessionID;
        SetSession(sessionID.c_str(), timeout.c_str());
    }
    else if (status == NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_707)
        SetSession(nullptr, nullptr);
    return status;
}

// Once the request is built, the session and keys are dropped and the connection closed, whatever
// the gateway answers. Without a session ID no request is sent, but the keys and the connection go
// all the same, and the status says that no session was set.
NmcOpStatus::nmcStatus NmcRMAPSession::Logout()
{
    NmcGatewayExchangeLock exchange;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_RMAP_SESSION_ID_NOT_SET;
    if (!m_sessionID.empty()) {
        NmcCMTPTransaction transaction;
        status = beginMessage(transaction, kLogout);
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        NmcRMAPAnswer answer;
        status = transactOnControl(transaction, exchange.Connection(), kNmcRMAPMaxBodyLength, &answer);
        if (status == NmcOpStatus::eERR_RMAP_COMMAND_FAILED)
            status = NmcOpStatus::eERR_RMAP_LOGOUT_FAILED;
        else if (status == NmcOpStatus::eSUCCESS)
            status = ReadLogoutAnswer(answer);
        SetSession(nullptr, nullptr);
    }
    ClearKeys();
    exchange.Connection()->Disconnect();
    return status;
}

// Called by the background thread at intervals. The time must have passed in full: with m_extendAt
// at 1150, nothing happens at second 1150 and the extension runs from 1151 on.
NmcOpStatus::nmcStatus NmcRMAPSession::CheckExtendSession()
{
    NmcScopedLock guard(&m_sync);
    if (m_extendAt == 0 || m_extendAt >= static_cast<int64_t>(NmcClock::Get()->WallSeconds()))
        return NmcOpStatus::eSUCCESS;
    // Cleared before the attempt so that a failure is not repeated at each check; a success sets a
    // new time through SetSession.
    m_extendAt = 0;
    NmcOpStatus::nmcStatus status = ExtendSession();
    if (status == NmcOpStatus::eERR_RMAP_EXTEND_SESSION_FAILED_707) {
        // The gateway has forgotten the session: the next connect logs in afresh
        // with no session ID, and the new session is extended.
        NmcGatewayExchangeLock exchange;
        exchange.Connection()->Disconnect();
        status = ExtendSession();
    }
    return status;
}

// Writes two lower-case digits for each byte, high half first, so 0xAF becomes "af". The buffer
// needs 2 * count + 1 characters, 33 for 16 bytes; with less, out is not written and the result is
// 0.
int NmcRMAPSession::BytesToHex(const unsigned char* bytes, size_t count, char* out, size_t outSize)
{
    static const char kDigits[] = "0123456789abcdef";
    if (outSize < 2 * count + 1) {
        m_gLog.Log(0, 0, "hex size is too small.\n");
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[2 * count] = '\0';
    return 1;
}

// Accepts exactly 2 * count characters and returns 0 for null or another length. A pair counts up
// to its first character that is not a hex digit: "4g" gives 4 and "g4" gives 0.
int NmcRMAPSession::HexToBytes(const char* text, unsigned char* out, size_t count)
{
    if (text == nullptr || strlen(text) != 2 * count) {
        m_gLog.Log(0, 0, "data size is wrong.\n");
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        out[i] = static_cast<unsigned char>(high < 0 ? 0 : low < 0 ? high : high * 16 + low);
    }
    return 1;
}

// Prints the fields as 8, 4, 4 and 16 digits without separators, 32 in all, the form that
// TextToGUID reads back.
std::string NmcRMAPSession::GUIDToText(const NmcGUID& guid)
{
    char text[kGUIDTextLength + 1];
    snprintf(text, sizeof text, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2, guid.Data3,
             guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
             guid.Data4[7]);
    return text;
}

// Reads the fields from the highest digit down, so a text starting with "00112233" gives Data1 =
// 0x00112233 on a machine of either byte order. The output stays unchanged on failure.
int NmcRMAPSession::TextToGUID(const char* text, NmcGUID* guid)
{
    unsigned char bytes[kKeyBytes];
    if (guid == nullptr || !HexToBytes(text, bytes, sizeof bytes))
        return 0;
    guid->Data1 = BigEndian(bytes, 4);
    guid->Data2 = static_cast<uint16_t>(BigEndian(bytes + 4, 2));
    guid->Data3 = static_cast<uint16_t>(BigEndian(bytes + 6, 2));
    memcpy(guid->Data4, bytes + 8, sizeof guid->Data4);
    return 1;
}

// The instance is looked up anew in each of these calls and no pointer is kept, so one set by
// ReplaceInstance is used from the next call on.
int NmcRMAPGatewayLogin::HasKeys()
{
    return NmcRMAPSession::GetInstance()->HasKeys();
}

NmcOpStatus::nmcStatus NmcRMAPGatewayLogin::RequestMachineID(NmcTCPConnection* connection, unsigned int* statistics)
{
    return NmcRMAPSession::GetInstance()->RequestMachineID(connection, statistics);
}

NmcOpStatus::nmcStatus NmcRMAPGatewayLogin::Login(NmcTCPConnection* connection, unsigned int* statistics)
{
    return NmcRMAPSession::GetInstance()->Login(connection, statistics);
}
