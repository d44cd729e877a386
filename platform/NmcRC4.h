#ifndef NMC_PLATFORM_RC4_H
#define NMC_PLATFORM_RC4_H

#include <cstddef>
#include <cstdint>

// The RC4 stream cipher, in place of the system crypto provider's. OpenSSL 3 keeps
// RC4 only in its legacy provider, which an installation may lack, and the
// credential store needs nothing else of a provider. Enciphering and deciphering are
// the same operation.
class NmcRC4 {
public:
    // Key lengths of 1 to 256 bytes; any other length (or a null key) keys nothing,
    // and Apply then refuses to run.
    NmcRC4(const unsigned char* key, size_t length);
    ~NmcRC4();
    NmcRC4(const NmcRC4&) = delete;
    NmcRC4& operator=(const NmcRC4&) = delete;

    bool IsKeyed() const { return m_keyed; }
    // XORs the next length bytes of the key stream over in, into out (which may be
    // in itself); false, with out untouched, when the cipher has no key.
    bool Apply(const unsigned char* in, unsigned char* out, size_t length);

private:
    // Words rather than bytes: the loads and stores of the key-stream loop are faster.
    uint32_t m_state[256];
    uint8_t m_i;
    uint8_t m_j;
    bool m_keyed;
};

#endif
