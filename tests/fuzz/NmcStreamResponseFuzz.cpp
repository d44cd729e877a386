#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "NmcFuzzStream.h"
#include "platform/NmcClock.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamResponse.h"

// A streamed answer comes from any media server. The first byte chooses how the
// bytes are cut into receives and the size of each body read; the rest is the
// server's answer: head, then body in whatever framing the head chose. Besides
// finding no crash, this checks that no read hands out more than it was asked for
// or more than came in, and that a Content-Type value of the head parses safely.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const size_t piece = 1 + (control & 15);
    const int readSize = 1 + (control >> 4) * 97;

    NmcTCPConnection connection;
    connection.Attach(new NmcFuzzStream(data + 1, size - 1, piece));
    NmcStreamResponse response(&connection);
    (void)response.SetTimeout(30);                                  // only stores
    (void)response.SetStartTime(NmcClock::Get()->WallSeconds());    // only stores
    const NmcOpStatus::nmcStatus head = response.ReadHead();
    std::string contentType;
    if (response.GetHeaderValue("Content-Type", &contentType) == NmcOpStatus::eSUCCESS) {
        std::string type;
        std::string subtype;
        response.ParseContentType(contentType, &type, &subtype);
        NmcFuzzCheck(type.size() + subtype.size() <= contentType.size());
    }
    if (head != NmcOpStatus::eSUCCESS)
        return 0;

    std::vector<char> buffer(static_cast<size_t>(readSize));
    size_t total = 0;
    for (size_t reads = 0; reads <= size && !response.IsEndOfBody() && !response.IsConnectionClosed(); ++reads) {
        int count = -1;
        const NmcOpStatus::nmcStatus status = response.ReadBody(buffer.data(), readSize, &count);
        NmcFuzzCheck(count >= 0 && count <= readSize);
        total += static_cast<size_t>(count);
        if (status != NmcOpStatus::eSUCCESS)
            break;
    }
    NmcFuzzCheck(total <= size - 1);
    return 0;
}
