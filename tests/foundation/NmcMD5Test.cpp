/*
 * Checks the MD5 code by comparing hex text, both through the one-call helper and through an
 * object fed by Init, Update and Final. The published vectors and the padding cases fix absolute
 * digests; the piecewise test compares with the one-call result and so leans on them. The object
 * carries state from one Update to the next, so Init has to open a digest and Final has to close
 * it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/NmcMD5.h"
#include "support/NmcTestSupport.h"

namespace {

std::string Hex(const unsigned char digest[16])
{
    return NmcMD5DigestHex(digest);
}

std::string Digest(const std::string& input)
{
    return NmcMD5Hex(input);
}

struct Vector {
    const char* input;
    const char* digest;
};

TEST(NmcMD5, GivesTheDigestsOfTheRfcTestSuite)
{
    // RFC 1321, appendix A.5.
    const Vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(v.digest, Digest(v.input)) << v.input;
}

TEST(NmcMD5, PaddingBoundariesAroundOneBlock)
{
    // Lengths 55, 56 and 64 put the length field in the same block, in a second
    // block and after a full block of data.
    EXPECT_EQ("ef1772b6dff9a122358552954ad0df65", Digest(std::string(55, 'a')));
    // At 55 bytes the 0x80 marker and the 8-byte length fill the block to exactly 64; one more
    // byte makes 65 and forces the second block.
    EXPECT_EQ("3b0c8ac703f828b04c6c197006d17218", Digest(std::string(56, 'a')));
    EXPECT_EQ("014842d480b571495a4a0363793f7367", Digest(std::string(64, 'a')));
}

TEST(NmcMD5, PiecesOfAnyLengthAndAlignmentGiveTheSameDigest)
{
    std::string input;
    // The values wrap modulo 256 and the pattern repeats after 256 bytes, so neighbouring 64-byte
    // blocks differ and a misplaced piece changes the digest.
    for (int i = 0; i < 1000; ++i)
        input += static_cast<char>(i * 7 + 3);
    const std::string whole = Digest(input);
    for (int piece : {1, 3, 63, 64, 65, 200}) {
        NmcMD5 md5;
        md5.Init();
        for (size_t at = 0; at < input.size(); at += piece) {
            // The last piece is cut to what is left: with 64 the sixteenth piece holds 40 bytes.
            const int length = static_cast<int>(std::min<size_t>(piece, input.size() - at));
            md5.Update(reinterpret_cast<const unsigned char*>(input.data()) + at, length);
        }
        unsigned char digest[16];
        md5.Final(digest);
        EXPECT_EQ(whole, Hex(digest)) << piece;
    }
}

TEST(NmcMD5, NonPositiveLengthsChangeNothing)
{
    NmcMD5 md5;
    md5.Init();
    md5.Update(reinterpret_cast<const unsigned char*>("abc"), 3);
    md5.Update(reinterpret_cast<const unsigned char*>("xyz"), -1);
    md5.Update(reinterpret_cast<const unsigned char*>("xyz"), 0);
    unsigned char digest[16];
    md5.Final(digest);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Hex(digest));
}

TEST(NmcMD5, InitStartsAFreshDigest)
{
    NmcMD5 md5;
    // Init must drop these four bytes from the running length too, since the length is part of the
    // padding.
    md5.Update(reinterpret_cast<const unsigned char*>("junk"), 4);
    md5.Init();
    md5.Update(reinterpret_cast<const unsigned char*>("a"), 1);
    unsigned char digest[16];
    md5.Final(digest);
    EXPECT_EQ("0cc175b9c0f1b6a831c399e269772661", Hex(digest));
}

}  // namespace
