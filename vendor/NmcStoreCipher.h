#ifndef NMC_VENDOR_STORE_CIPHER_H
#define NMC_VENDOR_STORE_CIPHER_H

#include <cstddef>
#include <cstdint>
#include <string>

// The value cipher of the credential store: RC4 under a key that the system's crypto
// provider derives from the MD5 hash of a password. Its base provider, the default on
// the machines that write the store, derives 40-bit keys: the first 5 bytes of the
// hash followed by 11 zero bytes of salt make the 16-byte RC4 key. A machine whose
// default provider derives 128-bit RC4 keys uses the whole hash. RC4 starts afresh
// for each value.
class NmcStoreCipher {
public:
    enum nmcKeyForm { eKEY_40_BIT = 40, eKEY_128_BIT = 128 };

    static constexpr size_t kKeyBytes = 16;

    // The RC4 key for the password's bytes (no terminator).
    static void DeriveKey(const std::string& password, nmcKeyForm form, unsigned char key[kKeyBytes]);
    // Enciphers length bytes of in into out (which may be in): 0, or
    // kNmcErrorInvalidParameter for a null buffer.
    static uint32_t EncryptWithPassword(const std::string& password, nmcKeyForm form, const unsigned char* in,
                                        unsigned char* out, size_t length);
    // The same operation: RC4 is its own inverse.
    static uint32_t DecryptWithPassword(const std::string& password, nmcKeyForm form, const unsigned char* in,
                                        unsigned char* out, size_t length);
};

#endif
