/*
 * Checks the conversions between wide strings and code pages: UTF-8, pages handled by iconv, and
 * UTF-16LE. Malformed input is not an error in the Unicode conversions; it becomes U+FFFD and the
 * rest of the text is still converted. Only an unknown code page makes a call fail. The Decode and
 * Encode helpers expect success, so the failure test calls the functions directly.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/NmcCodePage.h"

namespace {

std::wstring Decode(unsigned int codePage, const std::string& bytes)
{
    std::wstring out;
    EXPECT_EQ(0, NmcCodePageToWide(codePage, bytes.data(), bytes.size(), out));
    return out;
}

std::string Encode(unsigned int codePage, const std::wstring& text)
{
    std::string out;
    EXPECT_EQ(0, NmcWideToCodePage(codePage, text.data(), text.size(), out));
    return out;
}

struct Utf8Case {
    std::string bytes;
    std::wstring text;
};

TEST(NmcCodePage, Utf8DecodesAndReplacesMalformedSequences)
{
    // The number of U+FFFD depends on how far a sequence was valid. E2 82 is a correct start of a
    // three-byte character and is replaced once as a whole. C0 and F5 can never start a character,
    // and A0 may not follow ED, so there each byte is replaced by itself.
    const Utf8Case cases[] = {
        {"abc", L"abc"},
        {"\xC3\xBC", L"\u00FC"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x8E\xB5", L"\U0001F3B5"},
        {"\xC3", L"\uFFFD"},                   // truncated
        {"\x80x", L"\uFFFDx"},                 // stray continuation
        {"\xC0\xAF", L"\uFFFD\uFFFD"},         // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xE2\x82x", L"\uFFFDx"},             // maximal prefix replaced once
        {"\xF5\x80", L"\uFFFD\uFFFD"},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(c.text, Decode(kNmcCodePageUtf8, c.bytes));
        // The ANSI code page is treated as UTF-8, so it must give the same result for every case.
        EXPECT_EQ(c.text, Decode(kNmcCodePageAnsi, c.bytes));
    }
}

// Run lengths from 0 to 19 move the non-ASCII bytes to different offsets, which would expose a
// decoder that mishandles the edge of a block of ASCII. With a run of 3, the 3+2+3+1+3 = 12 bytes
// give 11 characters.
TEST(NmcCodePage, Utf8DecodesLongASCIIRunsAroundOtherCharacters)
{
    for (size_t run = 0; run < 20; ++run) {
        const std::string ascii(run, 'a');
        const std::wstring wide(run, L'a');
        const std::string bytes = ascii + "\xC3\xBC" + ascii + "\x80" + ascii;
        EXPECT_EQ(wide + L"\u00FC" + wide + L"\uFFFD" + wide, Decode(kNmcCodePageUtf8, bytes)) << run;
    }
}

TEST(NmcCodePage, Utf8AppendsToWhatTheStringHolds)
{
    std::wstring text = L"kept ";
    NmcUtf8AppendToWide("gr\xC3\xBC\xC3\x9F", 6, text);
    EXPECT_EQ(L"kept gr\u00FC\u00DF", text);
    wchar_t buffer[8];
    // Five bytes give three characters: one byte, three bytes, one byte. The literal is split
    // because "b" is a hex digit and would otherwise be taken into the \xAC escape.
    EXPECT_EQ(3u, NmcUtf8ToWide("a\xE2\x82\xAC" "b", 5, buffer));
    EXPECT_EQ(std::wstring(L"a\u20ACb"), std::wstring(buffer, 3));
}

TEST(NmcCodePage, Utf8EncodesAndReplacesUnencodableCharacters)
{
    EXPECT_EQ("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8E\xB5", Encode(kNmcCodePageUtf8, L"a\u00FC\u20AC\U0001F3B5"));
    const std::wstring surrogate(1, static_cast<wchar_t>(0xD800));
    EXPECT_EQ("\xEF\xBF\xBD", Encode(kNmcCodePageAnsi, surrogate));
    const std::wstring tooLarge(1, static_cast<wchar_t>(0x110000));
    EXPECT_EQ("\xEF\xBF\xBD", Encode(kNmcCodePageAnsi, tooLarge));
}

TEST(NmcCodePage, OtherCodePagesGoThroughIconv)
{
    EXPECT_EQ(L"\u00E9t\u00E9", Decode(1252, "\xE9t\xE9"));
    EXPECT_EQ("\xE9t\xE9", Encode(1252, L"\u00E9t\u00E9"));
    // Shift_JIS: "日本"
    EXPECT_EQ(L"\u65E5\u672C", Decode(932, "\x93\xFA\x96\x7B"));
    EXPECT_EQ("\x93\xFA\x96\x7B", Encode(932, L"\u65E5\u672C"));
    // A character the code page lacks becomes "?".
    EXPECT_EQ("a?b", Encode(1252, L"a\u65E5b"));
}

TEST(NmcCodePage, UnknownCodePageFailsAndLeavesOutput)
{
    std::string bytes = "kept";
    // Cleared first so that an EINVAL left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(-1, NmcWideToCodePage(4242, L"x", 1, bytes));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ("kept", bytes);
    std::wstring text = L"kept";
    EXPECT_EQ(-1, NmcCodePageToWide(4242, "x", 1, text));
    EXPECT_EQ(L"kept", text);
}

TEST(NmcCodePage, Utf16LEUsesSurrogatePairs)
{
    EXPECT_EQ(std::string("a\0", 2), NmcWideToUtf16LE(L"a"));
    // U+1F3B5 less 0x10000 is 0xF3B5. Its upper ten bits, 0x3C, give D83C and its lower ten,
    // 0x3B5, give DFB5; each unit is stored low byte first.
    EXPECT_EQ(std::string("\x3C\xD8\xB5\xDF", 4), NmcWideToUtf16LE(L"\U0001F3B5"));
}

TEST(NmcCodePage, Utf16LEReadsBackPairsAndReplacesLoneSurrogates)
{
    const std::string pair = NmcWideToUtf16LE(L"a\U0001F3B5b");
    EXPECT_EQ(L"a\U0001F3B5b", NmcUtf16LEToWide(reinterpret_cast<const unsigned char*>(pair.data()), pair.size()));
    // Read as the units D83C, 0041 and DC00 with the byte 42 left over. The two surrogates become
    // U+FFFD, and the leftover byte yields no character.
    const unsigned char lone[] = {0x3C, 0xD8, 0x41, 0x00, 0x00, 0xDC, 0x42};
    // A high surrogate without its partner, a low one alone, and an odd last byte.
    EXPECT_EQ(std::wstring(L"\xFFFD") + L"A" + L"\xFFFD", NmcUtf16LEToWide(lone, sizeof lone));
}

}  // namespace
