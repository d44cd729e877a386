/*
 * Enciphers and deciphers stored values with RC4 under a key made from a password's MD5 hash. Both
 * directions run the same code, and each call builds its own key and cipher, so no state passes
 * between values.
 */
#include "vendor/NmcStoreCipher.h"

#include <cstring>

#include "foundation/NmcMD5.h"
#include "platform/NmcRC4.h"
#include "platform/NmcSystemError.h"

namespace {

// The bytes of the hash a 40-bit key keeps.
const size_t kShortKeyBytes = 5;

}  // namespace

void NmcStoreCipher::DeriveKey(const std::string& password, nmcKeyForm form, unsigned char key[kKeyBytes])
{
    NmcMD5 md5;
    md5.Init();
    md5.Update(reinterpret_cast<const unsigned char*>(password.data()), static_cast<int>(password.size()));
    // An MD5 digest is 16 bytes, which fills key exactly.
    md5.Final(key);
    if (form != eKEY_128_BIT)
        memset(key + kShortKeyBytes, 0, kKeyBytes - kShortKeyBytes);
}

uint32_t NmcStoreCipher::EncryptWithPassword(const std::string& password, nmcKeyForm form, const unsigned char* in,
                                             unsigned char* out, size_t length)
{
    if (in == nullptr || out == nullptr)
        return kNmcErrorInvalidParameter;
    unsigned char key[kKeyBytes];
    DeriveKey(password, form, key);
    NmcRC4 cipher(key, sizeof key);
    // The cipher has been built from the key by now. Writing through a volatile pointer keeps the
    // compiler from dropping the wipe of an array that is not read again.
    volatile unsigned char* wipe = key;
    for (size_t n = 0; n < sizeof key; ++n)
        wipe[n] = 0;
    return cipher.Apply(in, out, length) ? 0 : kNmcErrorInvalidParameter;
}

uint32_t NmcStoreCipher::DecryptWithPassword(const std::string& password, nmcKeyForm form, const unsigned char* in,
                                             unsigned char* out, size_t length)
{
    return EncryptWithPassword(password, form, in, out, length);
}
