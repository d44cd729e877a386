/*
 * Checks password encryption of stored values against known answers, written as hex. Key
 * derivation comes first in both key forms, then the RC4 key stream each key yields, then
 * decryption back to the plain bytes. The second test demands equal output from two equal calls,
 * and an error status when the source or the destination is null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/NmcSystemError.h"
#include "vendor/NmcStoreCipher.h"

namespace {

std::string Hex(const unsigned char* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t n = 0; n < length; ++n) {
        // The high half of each byte goes first, so 0x5e becomes "5e" and 16 bytes become 32
        // characters.
        text += kDigits[bytes[n] >> 4];
        text += kDigits[bytes[n] & 15];
    }
    return text;
}

// MD5("secret") = 5ebe2294ecd0e0f08eab7690d2a6ee69 (RFC 1321 arithmetic, worked out
// apart from the library); the key stream over 16 zero bytes under each derived key
// comes from an RC4 implementation other than ours.
TEST(NmcStoreCipherTest, KeysAreDerivedFromTheMD5OfThePasswordInBothForms)
{
    unsigned char key[NmcStoreCipher::kKeyBytes];
    NmcStoreCipher::DeriveKey("secret", NmcStoreCipher::eKEY_40_BIT, key);
    // Five bytes of the hash, then eleven zero bytes of salt.
    EXPECT_EQ(Hex(key, sizeof key), "5ebe2294ec0000000000000000000000");
    NmcStoreCipher::DeriveKey("secret", NmcStoreCipher::eKEY_128_BIT, key);
    EXPECT_EQ(Hex(key, sizeof key), "5ebe2294ecd0e0f08eab7690d2a6ee69");

    const struct {
        NmcStoreCipher::nmcKeyForm form;
        const char* stream;
    } cases[] = {{NmcStoreCipher::eKEY_40_BIT, "0fca62fa07da22aa087b127360d73b1a"},
                 {NmcStoreCipher::eKEY_128_BIT, "961cf8dfbb7faf867d15bff9147f077d"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.form);
        const unsigned char zeros[16] = {};
        unsigned char out[16];
        ASSERT_EQ(NmcStoreCipher::EncryptWithPassword("secret", row.form, zeros, out, sizeof out), 0u);
        EXPECT_EQ(Hex(out, sizeof out), row.stream);
        // Source and destination are the same buffer, so decryption has to work in place. Applying
        // the same XOR again turns the 16 bytes back to zero, which Hex writes as 32 zeros.
        ASSERT_EQ(NmcStoreCipher::DecryptWithPassword("secret", row.form, out, out, sizeof out), 0u);
        EXPECT_EQ(Hex(out, sizeof out), std::string(32, '0'));
    }
}

TEST(NmcStoreCipherTest, EachValueStartsTheKeyStreamAfresh)
{
    std::vector<unsigned char> block(1024, 0x5A);
    std::vector<unsigned char> first(block.size());
    std::vector<unsigned char> second(block.size());
    ASSERT_EQ(NmcStoreCipher::EncryptWithPassword("pw", NmcStoreCipher::eKEY_40_BIT, block.data(), first.data(),
                                                  block.size()),
              0u);
    ASSERT_EQ(NmcStoreCipher::EncryptWithPassword("pw", NmcStoreCipher::eKEY_40_BIT, block.data(), second.data(),
                                                  block.size()),
              0u);
    // If RC4 state survived the first call, the second block would be encrypted with stream bytes
    // 1024 to 2047 and the two results would differ.
    EXPECT_EQ(first, second);
    unsigned char byte = 0;
    EXPECT_EQ(NmcStoreCipher::EncryptWithPassword("pw", NmcStoreCipher::eKEY_40_BIT, nullptr, &byte, 1),
              kNmcErrorInvalidParameter);
    EXPECT_EQ(NmcStoreCipher::DecryptWithPassword("pw", NmcStoreCipher::eKEY_40_BIT, &byte, nullptr, 1),
              kNmcErrorInvalidParameter);
}

}  // namespace
