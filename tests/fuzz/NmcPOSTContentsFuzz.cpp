#include <cstdint>
#include <string>

#include "NmcFuzzStream.h"
#include "foundation/NmcLimits.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcPOSTContentsImpl.h"

// An upload's answer comes from the media server. The first byte chooses how the
// bytes are cut into receives and whether the body counts as complete; the rest is
// the server's answer. Besides finding no crash, this checks that a success has a
// code no longer than the head bound and that the outputs stay within the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const size_t piece = 1 + (control >> 1);
    NmcTCPConnection connection;
    connection.Attach(new NmcFuzzStream(data + 1, size - 1, piece));
    std::string code;
    std::string challenge;
    const NmcOpStatus::nmcStatus status = NmcReadUploadAnswer(&connection, (control & 1) != 0, &code, &challenge);
    if (status == NmcOpStatus::eSUCCESS)
        NmcFuzzCheck(code.size() + challenge.size() <= size - 1 && code.size() < kNmcMaxResponseHeadSize);
    return 0;
}
