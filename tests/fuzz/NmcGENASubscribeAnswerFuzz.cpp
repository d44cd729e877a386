#include <cstddef>
#include <cstdint>
#include <string>

#include "control/NmcControlLimits.h"
#include "control/NmcGENASubscribeClient.h"

// Input: the status line and headers of a device's answer to SUBSCRIBE (the first
// byte chooses whether the exchange ended with the device closing the connection).
// The verdict must be one of the GENA statuses, and a granted subscription must
// carry a "uuid:" SID and a renewal that is never, or at least a second away and
// not past the largest grant.

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const int64_t kNow = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const NmcOpStatus::nmcStatus exchange = (data[0] & 1) ? NmcOpStatus::eERR_SOCK_DISCONNECTED : NmcOpStatus::eSUCCESS;
    const std::string head(reinterpret_cast<const char*>(data) + 1, size - 1);
    NmcString sid;
    int64_t renew = -1;
    const NmcOpStatus::nmcStatus status =
        NmcGENASubscribeClient::CheckAnswer("SUBSCRIBE", exchange, head, &sid, &renew, kNow);
    Require(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_GENA_400_BAD_REQUEST ||
            status == NmcOpStatus::eERR_GENA_412_PRECONDITION_FAILED || status == NmcOpStatus::eERR_GENA_XXX ||
            status == NmcOpStatus::eERR_GENA_SYNTAX_ERROR);
    if (status == NmcOpStatus::eSUCCESS) {
        Require(sid.compare(0, 5, L"uuid:") == 0);
        Require(renew == 0 || (renew >= kNow + kNmcGENAMinimumRenewSeconds && renew <= kNow + kNmcGENAMaxGrantedSeconds));
    } else {
        Require(renew == -1);
    }
    return 0;
}
