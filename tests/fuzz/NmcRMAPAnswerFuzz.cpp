#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/make_shared.hpp>

#include "NmcFuzzStream.h"
#include "NmcGatewayConnectionManager.h"
#include "platform/NmcClock.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcCMTPTransaction.h"
#include "vendor/NmcRMAPSession.h"
#include "vendor/NmcVendorLimits.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Time stands still, so a session the fuzzer opens never falls due for an extension
// (which would go out over the network).
class StillClock : public NmcClock {
public:
    uint64_t MonotonicMilliseconds() override { return 1000000; }
    time_t WallSeconds() override { return 1700000000; }
};

// The decoders on a value the gateway sent.
void Decode(const std::string& value)
{
    unsigned char bytes[NmcRMAPSession::kKeyBytes];
    const int decoded = NmcRMAPSession::HexToBytes(value.c_str(), bytes, sizeof bytes);
    Check(decoded == (strlen(value.c_str()) == 2 * sizeof bytes ? 1 : 0));
    NmcGUID guid;
    if (NmcRMAPSession::TextToGUID(value.c_str(), &guid))
        Check(NmcRMAPSession::GUIDToText(guid).size() == NmcRMAPSession::kGUIDTextLength);
}

}  // namespace

// The gateway's answers come across the internet. The first byte chooses the message
// (the login runs whole, over both of its answers, read a byte at a time so that the
// second answer is not read with the first) and the rest is what the gateway sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const boost::shared_ptr<StillClock> clock = boost::make_shared<StillClock>();
    static bool ready = false;
    if (!ready) {
        NmcClock::Replace(clock);
        (void)NmcGatewayConnectionManager::GetInstance()->SetGatewayAddress(L"192.168.0.2:443");  // always succeeds
        ready = true;
    }
    if (size < 1)
        return 0;
    const uint8_t method = data[0] % 6;
    NmcTCPConnection connection;
    connection.Attach(new NmcFuzzStream(data + 1, size - 1, method == 0 ? 1 : 1 + (data[0] >> 3)));
    NmcRMAPSession* session = NmcRMAPSession::GetInstance();
    if (method == 0) {
        session->SetSession("known", nullptr);
        const NmcOpStatus::nmcStatus status = session->Login(&connection, nullptr);
        // Keys of zero never match a digest the gateway could send.
        Check(status != NmcOpStatus::eSUCCESS);
        session->SetSession(nullptr, nullptr);
        return 0;
    }

    NmcCMTPTransaction transaction;
    Check(transaction.SetURL("http://192.168.0.2:443/") == NmcOpStatus::eSUCCESS);
    Check(transaction.BeginRequest("RMAP", "1.0", "GetDeviceList") == NmcOpStatus::eSUCCESS);
    NmcRMAPAnswer answer;
    if (transaction.Transact(&connection, &answer.protocol, &answer.version, &answer.method, &answer.result,
                             kNmcRMAPMaxDeviceListBodyLength, nullptr)
        != NmcOpStatus::eSUCCESS)
        return 0;
    std::string first;
    std::string second;
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    switch (method) {
    case 1:
        status = NmcRMAPSession::ReadMachineIDAnswer(transaction, answer, &first);
        break;
    case 2:
        status = NmcRMAPSession::ReadLogin2Answer(transaction, answer, &first, &second);
        break;
    case 3:
        status = NmcRMAPSession::ReadExtendSessionAnswer(transaction, answer, &first);
        break;
    case 4:
        status = NmcRMAPSession::ReadDeviceListAnswer(transaction, answer, &first);
        break;
    default:
        status = NmcRMAPSession::ReadLogoutAnswer(answer);
        break;
    }
    if (status == NmcOpStatus::eSUCCESS) {
        Check(answer.result == "200" && answer.protocol == "RMAP");
        Decode(first);
        Decode(second);
    }
    return 0;
}
