/*
 * Checks the RC4 stream cipher against published key streams, then for a round trip and for keys
 * it must refuse. A cipher object is keyed by its constructor, and each Apply call continues the
 * key stream where the last one stopped. Enciphering and deciphering are the same operation, so
 * both directions must start from a freshly keyed object. IsKeyed tells whether the key was
 * accepted; without one, Apply returns false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/NmcRC4.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    // Takes two digits at a time, so "b239" gives the bytes 0xB2 and 0x39. The n + 1 bound leaves
    // out a single digit at the end and keeps an empty string from being read.
    for (size_t n = 0; n + 1 < hex.size(); n += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(n, 2), nullptr, 16)));
    return bytes;
}

// RFC 6229, section 2: the key stream at a few offsets for keys of 40 and 128 bits,
// from both sets of test keys.
struct StreamCase {
    const char* key;
    // Bytes of key stream to pass over before the 16 that are compared.
    size_t offset;
    const char* stream;
};

// Offsets 240 and 256 lie on either side of the point where the cipher's index has gone once round
// its 256-entry state; 4096 shows that the state is still right after many rounds.
const StreamCase kCases[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 4096, "bf42c3018c2f7c66bfde524975768115"},
    {"ebb46227c6cc8b37641910833222772a", 0, "720c94b63edf44e131d950ca211a5a30"},
    {"ebb46227c6cc8b37641910833222772a", 4096, "5bbeb4787d59e5373fdbea6c6f75c29b"},
};

TEST(NmcRC4Test, KeyStreamMatchesTheRFC6229Vectors)
{
    for (const StreamCase& row : kCases) {
        SCOPED_TRACE(std::string(row.key) + " at " + std::to_string(row.offset));
        const std::vector<unsigned char> key = Bytes(row.key);
        NmcRC4 cipher(key.data(), key.size());
        ASSERT_TRUE(cipher.IsKeyed());
        // Zeros enciphered are the key stream; taken in uneven pieces up to the offset.
        std::vector<unsigned char> zeros(row.offset + 16, 0);
        size_t done = 0;
        // Pieces grow by one byte each time: the 16 bytes for offset 0 are taken as 1, 2, 3, 4, 5
        // and a last piece of 1. The stream comes out right only if the cipher keeps its position
        // between calls.
        for (size_t piece = 1; done < zeros.size(); ++piece) {
            const size_t length = std::min(piece, zeros.size() - done);
            // Input and output are the same buffer, so enciphering in place is covered too.
            ASSERT_TRUE(cipher.Apply(zeros.data() + done, zeros.data() + done, length));
            done += length;
        }
        EXPECT_EQ(std::vector<unsigned char>(zeros.begin() + static_cast<long>(row.offset), zeros.end()),
                  Bytes(row.stream));
    }
}

TEST(NmcRC4Test, DecipheringIsEncipheringAgainFromTheStart)
{
    const unsigned char key[] = {1, 2, 3, 4, 5};
    const std::string text = "a plain text of some length";
    std::vector<unsigned char> data(text.begin(), text.end());
    std::vector<unsigned char> out(data.size());
    NmcRC4 encipher(key, sizeof key);
    ASSERT_TRUE(encipher.Apply(data.data(), out.data(), data.size()));
    EXPECT_NE(out, data);
    // A second object is needed because the first has moved on by the length of the text and would
    // give a later part of the key stream.
    NmcRC4 decipher(key, sizeof key);
    ASSERT_TRUE(decipher.Apply(out.data(), out.data(), out.size()));
    EXPECT_EQ(out, data);
}

TEST(NmcRC4Test, AKeyOfNoUsableLengthEnciphersNothing)
{
    // One byte more than the longest RC4 key of 256 bytes, so that a length of 257 can be passed
    // without reading past the array.
    const unsigned char key[257] = {};
    unsigned char data[4] = {1, 2, 3, 4};
    for (size_t length : {size_t(0), size_t(257)}) {
        NmcRC4 cipher(key, length);
        EXPECT_FALSE(cipher.IsKeyed());
        EXPECT_FALSE(cipher.Apply(data, data, sizeof data));
    }
    // A null key is refused although its length of 16 would be usable.
    NmcRC4 none(nullptr, 16);
    EXPECT_FALSE(none.IsKeyed());
    // The refused Apply calls had the same buffer as input and output and must not have written to
    // it.
    EXPECT_EQ(data[0], 1);
    NmcRC4 longest(key, 256);
    EXPECT_TRUE(longest.IsKeyed());
}

}  // namespace
