/*
 * Checks the Base64 coder in both directions against published vectors, the full byte range,
 * refused arguments and malformed text. Encode and Decode return a length, or -1 on refusal, and
 * hand the result out through a pointer argument. The two helpers copy that result into a
 * std::string, so the tests can compare values without handling the coder's buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/NmcBase64.h"

namespace {

// Comparing the length with strlen shows that the returned count leaves out the terminator and
// that the text is terminated right there.
std::string Encode(NmcBase64& coder, const std::string& bytes)
{
    char* text = nullptr;
    const int length = coder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), &text);
    EXPECT_NE(nullptr, text);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(text));
    return text;
}

// Builds the result from the returned length, because decoded bytes may contain zeros.
std::string Decode(NmcBase64& coder, const std::string& text)
{
    unsigned char* bytes = nullptr;
    const int length = coder.Decode(text.data(), static_cast<int>(text.size()), &bytes);
    EXPECT_GE(length, 0);
    EXPECT_NE(nullptr, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

struct Vector {
    const char* bytes;
    const char* text;
};

// RFC 4648, section 10.
const Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(NmcBase64, EncodesTheRfcVectors)
{
    NmcBase64 coder;
    for (const Vector& v : kRfcVectors)
        EXPECT_EQ(v.text, Encode(coder, v.bytes)) << v.bytes;
}

TEST(NmcBase64, DecodesTheRfcVectors)
{
    NmcBase64 coder;
    for (const Vector& v : kRfcVectors)
        EXPECT_EQ(v.bytes, Decode(coder, v.text)) << v.text;
}

TEST(NmcBase64, UsesTheWholeAlphabetAndAllByteValues)
{
    NmcBase64 coder;
    // The bits of FB FF BF split into 62, 63, 62, 63, the last two places of the alphabet.
    EXPECT_EQ("+/+/", Encode(coder, "\xFB\xFF\xBF"));
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    const std::string text = Encode(coder, all);
    // 256 bytes make 85 full groups and one of a single byte, so 86 groups of 4 characters. No
    // line breaks are inserted, however long the text.
    EXPECT_EQ(344u, text.size());
    EXPECT_EQ(std::string::npos, text.find_first_of("\r\n"));
    EXPECT_EQ(all, Decode(coder, text));
}

// A length of zero or less counts as empty input and still yields a terminated buffer, not a null
// pointer.
TEST(NmcBase64, EmptyOrNegativeInputGivesAnEmptyTerminatedText)
{
    NmcBase64 coder;
    char* text = nullptr;
    EXPECT_EQ(0, coder.Encode(reinterpret_cast<const unsigned char*>("x"), 0, &text));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ('\0', text[0]);
    EXPECT_EQ(0, coder.Encode(reinterpret_cast<const unsigned char*>("x"), -3, &text));
    EXPECT_STREQ("", text);
}

// A refusal returns -1 and leaves a null output pointer null.
TEST(NmcBase64, RefusesArgumentsItCannotServe)
{
    NmcBase64 coder;
    char* text = nullptr;
    EXPECT_EQ(-1, coder.Encode(nullptr, 3, &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(-1, coder.Encode(reinterpret_cast<const unsigned char*>("abc"), 3, nullptr));
    unsigned char* bytes = nullptr;
    EXPECT_EQ(-1, coder.Decode(nullptr, 4, &bytes));
    EXPECT_EQ(-1, coder.Decode("Zm9v", 4, nullptr));
}

// The second Encode comes without a release of the first result, and the second release finds
// nothing left to release.
TEST(NmcBase64, ASecondEncodeAndRepeatedReleasesAreSafe)
{
    NmcBase64 coder;
    char* first = nullptr;
    char* second = nullptr;
    coder.Encode(reinterpret_cast<const unsigned char*>("foo"), 3, &first);
    coder.Encode(reinterpret_cast<const unsigned char*>("foobar"), 6, &second);
    EXPECT_STREQ("Zm9vYmFy", second);
    coder.ReleaseEncoded();
    coder.ReleaseEncoded();
}

TEST(NmcBase64, DecodeRefusesLengthsThatAreNotWholeGroups)
{
    NmcBase64 coder;
    unsigned char* bytes = nullptr;
    EXPECT_EQ(-1, coder.Decode("Zm9vY", 5, &bytes));
    EXPECT_EQ(nullptr, bytes);
    // -4 is a multiple of four but is refused all the same, while length 0 succeeds with a
    // non-null buffer.
    EXPECT_EQ(-1, coder.Decode("Zm9v", -4, &bytes));
    EXPECT_EQ(nullptr, bytes);
    EXPECT_EQ(0, coder.Decode("", 0, &bytes));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(0, bytes[0]);
}

// The expected bytes are a std::string so that a row can hold an embedded zero byte.
struct DecodeCase {
    const char* text;
    std::string bytes;
};

// A foreign character is no error: Decode returns the groups before it. Padding in the first place
// counts as foreign too, so "====" gives nothing.
TEST(NmcBase64, DecodeStopsBeforeAGroupWithAForeignCharacter)
{
    const DecodeCase cases[] = {
        {"Zm9v*mFy", "foo"},   // first character of the second group
        {"Zm9vY*Fy", "foo"},   // second
        {"Zm9vYm*y", "foo"},   // third
        {"Zm9vYmE*", std::string("fooba\0", 6)},  // a foreign fourth character counts as 0
        {"Zm9vZ*==", "foo"},   // in the final group
        {"Zm9vYm*=", "foo"},
        {"*m9v", ""},
        {"====", ""},
    };
    NmcBase64 coder;
    for (const DecodeCase& c : cases)
        EXPECT_EQ(c.bytes, Decode(coder, c.text)) << c.text;
}

// Non-zero leftover bits become the top of one extra byte: 0001 gives 0x10 and 01 gives 0x40. With
// zero bits, as in "Zg==", no extra byte appears.
TEST(NmcBase64, DecodeKeepsLeftoverBitsOfANonCanonicalFinalGroup)
{
    NmcBase64 coder;
    // "Zh==" leaves the bits 0001 below "f"; "Zm9=" leaves the bits 01 below "fo".
    EXPECT_EQ(std::string("f\x10", 2), Decode(coder, "Zh=="));
    EXPECT_EQ(std::string("fo\x40", 3), Decode(coder, "Zm9="));
}

}  // namespace
