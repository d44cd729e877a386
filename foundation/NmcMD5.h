#ifndef NMC_FOUNDATION_MD5_H
#define NMC_FOUNDATION_MD5_H

#include <cstdint>

// The MD5 message digest of RFC 1321: Init, any number of Update calls, Final.
class NmcMD5 {
public:
    NmcMD5();

    void Init();
    // Nothing happens for a length of 0 or less.
    void Update(const unsigned char* bytes, int length);
    // Writes the 16-byte digest. The context is not reset afterwards.
    void Final(unsigned char digest[16]);

private:
    void Transform(const unsigned char block[64]);

    // Number of bits hashed, modulo 2^64, low word first.
    uint32_t m_count[2];
    uint32_t m_state[4];
    unsigned char m_buffer[64];
};

#endif
