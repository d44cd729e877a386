#include <cstdint>
#include <string>

#include "NmcFuzzStream.h"
#include "platform/NmcClock.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcFilmRollIndexThread.h"
#include "vendor/NmcROVAEventThread.h"
#include "vendor/NmcROVAImpl.h"
#include "vendor/NmcStreamResponse.h"
#include "vendor/NmcVendorLimits.h"

namespace {

void checkEvent(void* calls, const nmcROVAInfo* info, NmcOpStatus::nmcStatus)
{
    NmcFuzzCheck(info->type >= 0 && info->type <= 9);
    NmcFuzzCheck(info->value.size() <= kNmcMaxStreamLineBytes);
    ++*static_cast<size_t*>(calls);
}

void checkRecord(void* calls, const nmcFilmRollInfo* info, NmcOpStatus::nmcStatus)
{
    NmcFuzzCheck(info->time.size() <= kNmcMaxStreamLineBytes);
    ++*static_cast<size_t*>(calls);
}

// Runs the reader's steps until it ends; each step takes at least one byte or ends
// it, so the count is bounded by the input.
template <class Reader>
size_t readAll(Reader& reader, size_t size)
{
    size_t steps = 0;
    while (reader.ReadStep())
        NmcFuzzCheck(++steps <= size + 2);
    return steps;
}

}  // namespace

// Event and index streams come from any vendor device. The first byte chooses the
// size of the pieces the stream is cut into and the target: the answer to a ROVA
// Subscribe (head, Content-Type, CMTP text up to the session ID) followed by its
// event lines, or a film roll's index lines. Besides finding no crash, this checks
// that a session ID handed out is within its bound, that every callback's record is
// sane, and that a line yields at most one callback.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = 1 + (data[0] & 127);
    size_t calls = 0;
    if (data[0] & 128) {
        NmcTCPConnection connection;
        connection.Attach(new NmcFuzzStream(data + 1, size - 1, piece));
        NmcStreamResponse response(&connection);
        NmcFilmRollIndexThread reader(&checkRecord, &calls, &connection, &response, std::string());
        readAll(reader, size);
    } else {
        NmcROVAImpl rova;
        rova.Connection()->Attach(new NmcFuzzStream(data + 1, size - 1, piece));
        std::string leftover;
        if (rova.ReceiveSubscribeAnswer(NmcClock::Get()->WallSeconds(), &leftover) != NmcOpStatus::eSUCCESS)
            return 0;
        NmcFuzzCheck(!rova.SessionID().empty() && rova.SessionID().size() <= kNmcROVAMaxSessionIDLength);
        NmcFuzzCheck(leftover.size() < kNmcStreamLinePieceBytes);
        NmcROVAEventThread reader(&checkEvent, &calls, rova.Connection(), rova.Response(), leftover);
        readAll(reader, size);
    }
    // One callback per CR LF at most, and one for the end.
    NmcFuzzCheck(calls <= size / 2 + 2);
    return 0;
}
