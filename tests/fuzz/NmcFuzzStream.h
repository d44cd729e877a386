#ifndef NMC_FUZZ_STREAM_H
#define NMC_FUZZ_STREAM_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transport/NmcSocket.h"

// A stream that hands out the fuzzer's bytes in pieces of a chosen size and then
// reads as closed; everything sent is taken. No socket is involved: the handle is a
// number that names no descriptor, and nothing ever closes it.
class NmcFuzzStream : public NmcSocket {
public:
    NmcFuzzStream(const uint8_t* data, size_t size, size_t piece)
        : NmcSocket(0x7FFFFFF0), m_data(data), m_size(size), m_at(0), m_piece(piece)
    {
    }
    bool Close() override
    {
        m_handle = INVALID_SOCKET;
        return true;
    }
    int Receive(char* buffer, int length) override
    {
        const size_t count = std::min({m_size - m_at, m_piece, static_cast<size_t>(length)});
        memcpy(buffer, m_data + m_at, count);
        m_at += count;
        return static_cast<int>(count);
    }
    bool SendAll(const char*, int) override { return true; }
    int WaitReadable(int) override { return 1; }
    int Peek() override { return m_at < m_size ? 1 : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at;
    size_t m_piece;
};

// A property a target checks: the run stops, as at a crash, when it does not hold.
inline void NmcFuzzCheck(bool condition)
{
    if (!condition)
        std::abort();
}

#endif
