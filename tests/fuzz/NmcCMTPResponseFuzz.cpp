#include <cstdint>
#include <cstdlib>
#include <string>

#include "NmcFuzzStream.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcCMTPTransaction.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const char* const kNames[] = {"SessionID", "ID", "Nonce", "TransactionID", "DeviceList", ""};

}  // namespace

// A CMTP answer comes from the session service or the gateway, across the internet.
// The first byte chooses how the bytes are cut into reads and the body limit; the
// rest is the peer's answer. Besides finding no crash, this checks the bounds of what
// is kept and that an answered request is never sent again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const unsigned int limit = (control & 1) ? 4096 : 64;
    const size_t piece = 1 + (control >> 1);

    NmcTCPConnection connection;
    connection.Attach(new NmcFuzzStream(data + 1, size - 1, piece));
    NmcCMTPTransaction transaction;
    Check(transaction.SetURL("http://192.168.0.2:8080/cmtp") == NmcOpStatus::eSUCCESS);
    Check(transaction.BeginRequest("RMAP", "1.0", "Login1") == NmcOpStatus::eSUCCESS);
    Check(transaction.AddArgument("Digest", "0123\\\r\n") == NmcOpStatus::eSUCCESS);
    std::string protocol;
    std::string version;
    std::string method;
    std::string result;
    unsigned int received = 0;
    const NmcOpStatus::nmcStatus status =
        transaction.Transact(&connection, &protocol, &version, &method, &result, limit, &received);
    Check(received <= size - 1);
    for (const char* name : kNames) {
        std::string value;
        const NmcOpStatus::nmcStatus found = transaction.GetArgumentValue(name, &value);
        if (status != NmcOpStatus::eSUCCESS)
            Check(found == NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
        Check(value.size() <= limit);
    }
    if (status == NmcOpStatus::eSUCCESS) {
        Check(result.find("\r\n") == std::string::npos && method.find("\r\n") == std::string::npos);
        Check(version.find("\r\n") == std::string::npos);
        Check(transaction.Transact(&connection, &protocol, &version, &method, &result, limit, &received)
              == NmcOpStatus::eERR_ILLEGAL_SCAP_STATE);
    }
    return 0;
}
