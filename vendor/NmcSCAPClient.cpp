#include "vendor/NmcSCAPClient.h"

#include <cstring>

#include "NmcGatewayConnectionManager.h"
#include "vendor/NmcVendorLimits.h"

namespace {

const char kProtocol[] = "SCAP";
const char kVersion[] = "1.0";
const char kMethod[] = "InitiateSession";
const char kResultOK[] = "200";

// Two upper-case hexadecimal digits per byte, high nibble first, in byte order.
std::string HexText(const unsigned char* bytes, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

NmcSCAPClient::NmcSCAPClient()
{
    memset(m_sessionID, 0, sizeof m_sessionID);
}

NmcSCAPClient::~NmcSCAPClient() {}

NmcOpStatus::nmcStatus NmcSCAPClient::SetAuthenticationInfo(const char* url, const unsigned char* sessionID)
{
    if (sessionID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus status = m_transaction.SetURL(url);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    memcpy(m_sessionID, sessionID, sizeof m_sessionID);
    return NmcOpStatus::eSUCCESS;
}

void NmcSCAPClient::SetStreamingURL(const char* url)
{
    m_streamingURL = url != nullptr ? url : "";
}

NmcOpStatus::nmcStatus NmcSCAPClient::InitiateSession(std::string* transactionID)
{
    if (transactionID == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The connection lives for this one exchange, and goes on every path.
    NmcTCPConnection connection;
    connection.ResetConnectionProperty();
    const NmcOpStatus::nmcStatus status = exchange(connection, transactionID);
    // Close also forgets a request left half built, so the next session starts
    // afresh; it cannot fail.
    (void)m_transaction.Close();
    return status;
}

NmcOpStatus::nmcStatus NmcSCAPClient::exchange(NmcTCPConnection& connection, std::string* transactionID)
{
    NmcOpStatus::nmcStatus status = m_transaction.BeginRequest(kProtocol, kVersion, kMethod);
    if (status == NmcOpStatus::eSUCCESS)
        status = m_transaction.AddArgument("SessionID", HexText(m_sessionID, sizeof m_sessionID).c_str());
    if (status == NmcOpStatus::eSUCCESS)
        status = m_transaction.AddArgument("StreamingURL", m_streamingURL.c_str());
    if (status == NmcOpStatus::eSUCCESS)
        status = NmcGatewayConnectionManager::GetInstance()->SetCurrentConnectionProperty(&connection);
    if (status == NmcOpStatus::eSUCCESS)
        status = m_transaction.Connect(&connection);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    std::string protocol;
    std::string version;
    std::string method;
    std::string result;
    unsigned int received = 0;
    status = m_transaction.Transact(&connection, &protocol, &version, &method, &result, kNmcSCAPMaxBodyLength,
                                    &received);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // The version is not judged: a later minor or major version of the service
    // still answers in the same shape.
    if (protocol != kProtocol || result != kResultOK || method != kMethod)
        return NmcOpStatus::eERR_UNEXPECTED_SCAP_RESPONSE;
    return m_transaction.GetArgumentValue("TransactionID", transactionID);
}
