/*
 * Computes the MD5 digest of a message that may arrive in pieces. Init sets the starting state,
 * Update counts the bits and passes each full 64-byte block to Transform while the remainder waits
 * in m_buffer, and Final pads that remainder and writes out the state. Final sends its padding
 * through Update too, so the object no longer holds the message's own count and state afterwards,
 * and Init must run before the next message.
 */
#include "foundation/NmcMD5.h"

#include <cstring>

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The four auxiliary functions of RFC 1321, 3.4; F and G in the forms that need
// one operation less.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z)
{
    // A bit of x selects the bit of y when it is 1 and that of z when it is 0.
    return z ^ (x & (y ^ z));
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z)
{
    // Here z selects: x where its bit is 1, y where it is 0.
    return y ^ (z & (x ^ y));
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z)
{
    return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z)
{
    return y ^ (x | ~z);
}

// One step, changing only a. It expands to two statements, so it cannot be the body of an if or a
// loop without braces, and b is evaluated more than once, so the arguments must have no side
// effects.
#define NMC_MD5_STEP(f, a, b, c, d, x, s, t) \
    a += f(b, c, d) + (x) + (t);             \
    a = RotateLeft(a, s) + b

inline uint32_t LoadLittleEndian(const unsigned char* p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // In memory order the bytes already form the word here; the other branch builds the same value
    // by shifts on any byte order.
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
#else
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
#endif
}

inline void StoreLittleEndian(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A single 1 bit followed by zeros. Final takes from 1 to 64 bytes of it, so it must stay a full
// block long.
const unsigned char kPadding[64] = {0x80};

}  // namespace

NmcMD5::NmcMD5()
{
    Init();
}

void NmcMD5::Init()
{
    m_count[0] = 0;
    m_count[1] = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

void NmcMD5::Update(const unsigned char* bytes, int length)
{
    // An empty piece changes neither the count nor the state.
    if (length <= 0 || bytes == nullptr)
        return;
    const uint32_t size = static_cast<uint32_t>(length);
    // The bytes already waiting in m_buffer, taken from the count before this piece is added to
    // it.
    uint32_t index = (m_count[0] >> 3) & 0x3F;
    // The bit count is a 64-bit number kept in two words.
    m_count[0] += size << 3;
    // A sum smaller than what was added has wrapped: FFFFFFF8 plus 8 gives 0, and the carry goes
    // to the high word.
    if (m_count[0] < (size << 3))
        ++m_count[1];
    // The three bits that size << 3 pushes out of the low word.
    m_count[1] += size >> 29;

    const uint32_t partLength = 64 - index;
    uint32_t i = 0;
    // With 60 bytes waiting and 10 arriving, the first 4 complete a block and the other 6 start
    // the next one. A piece too short to complete the block is only appended.
    if (size >= partLength) {
        std::memcpy(&m_buffer[index], bytes, partLength);
        Transform(m_buffer);
        for (i = partLength; i + 63 < size; i += 64)
            Transform(bytes + i);
        index = 0;
    }
    std::memcpy(&m_buffer[index], bytes + i, size - i);
}

void NmcMD5::Final(unsigned char digest[16])
{
    unsigned char bits[8];
    // Saved before the padding, because Update would add the padding to the count.
    StoreLittleEndian(bits, m_count[0]);
    StoreLittleEndian(bits + 4, m_count[1]);
    // Pad to 56 bytes modulo 64, then append the length in bits (RFC 1321, 3.1-3.2).
    const uint32_t index = (m_count[0] >> 3) & 0x3F;
    // The padding is at least one byte, so a remainder of 55 takes 1, while 56 leaves no room for
    // the length and takes 64, running into another block.
    const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, static_cast<int>(padLength));
    // These eight bytes complete the block, so Update transforms it and the state is final.
    Update(bits, 8);
    for (int i = 0; i < 4; ++i)
        StoreLittleEndian(digest + 4 * i, m_state[i]);
}

void NmcMD5::Transform(const unsigned char block[64])
{
    // The words are read with byte-wise copies, so a block need not be aligned.
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittleEndian(block + 4 * i);
    // The steps work on copies, as the old state is needed again at the end.
    uint32_t a = m_state[0];
    uint32_t b = m_state[1];
    uint32_t c = m_state[2];
    uint32_t d = m_state[3];

    // The variables change places from step to step instead of being moved, so each result feeds
    // the next step. This round takes the words in order.
    NMC_MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
    NMC_MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
    NMC_MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
    NMC_MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
    NMC_MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
    NMC_MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
    NMC_MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
    NMC_MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
    NMC_MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
    NMC_MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
    NMC_MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
    NMC_MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
    NMC_MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
    NMC_MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
    NMC_MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
    NMC_MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

    // The word index now starts at 1 and advances by 5 modulo 16.
    NMC_MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
    NMC_MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
    NMC_MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
    NMC_MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    NMC_MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
    NMC_MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
    NMC_MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
    NMC_MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    NMC_MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
    NMC_MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
    NMC_MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
    NMC_MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
    NMC_MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
    NMC_MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
    NMC_MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
    NMC_MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // From 5 in steps of 3 modulo 16.
    NMC_MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
    NMC_MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
    NMC_MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
    NMC_MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
    NMC_MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
    NMC_MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    NMC_MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    NMC_MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
    NMC_MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
    NMC_MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
    NMC_MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
    NMC_MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
    NMC_MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
    NMC_MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
    NMC_MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    NMC_MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

    // From 0 in steps of 7 modulo 16.
    NMC_MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
    NMC_MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
    NMC_MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
    NMC_MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
    NMC_MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
    NMC_MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    NMC_MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
    NMC_MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
    NMC_MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    NMC_MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    NMC_MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
    NMC_MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
    NMC_MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
    NMC_MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
    NMC_MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    NMC_MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

    // Adding to the old state rather than replacing it chains the blocks, so the digest depends on
    // their order as well; the sums wrap at 32 bits.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}
