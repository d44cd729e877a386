/*
 * Runs the text helpers over fixed inputs to check number parsing, ASCII case mapping and
 * printf-style formatting. The parsing tests walk tables of text and expected value, so a further
 * input is one more row. The formatting tests reuse an output string from call to call, so a later
 * result must replace the earlier text. The locale test changes state of the whole process and
 * puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/NmcWideText.h"

namespace {

struct NumberCase {
    const wchar_t* text;
    int value;
};

TEST(NmcWideText, WtoiReadsLikeTheWindowsRuntime)
{
    const NumberCase cases[] = {
        {L"42", 42},        {L"  -17x", -17}, {L"+5", 5},   {L"", 0},          {L"abc", 0},
        {L"99999999999", 2147483647},         {L"-99999999999", -2147483647 - 1}, {nullptr, 0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(c.value, NmcWtoi(c.text));
        // Both functions must give the same int, so the long result also has to stop at the 32-bit
        // limits where long has 64 bits.
        EXPECT_EQ(c.value, NmcWtol(c.text));
    }
}

TEST(NmcWideText, Wtoi64ReadsSixtyFourBits)
{
    const struct {
        const wchar_t* text;
        long long value;
    } cases[] = {
        {L"4294967295", 4294967295LL}, {L" -1", -1}, {L"12ab", 12}, {L"abc", 0},
        {L"99999999999999999999", 9223372036854775807LL}, {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, NmcWtoi64(c.text));
}

TEST(NmcWideText, WcstodIgnoresTheApplicationLocale)
{
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text behind the returned pointer.
    const std::string saved = old ? old : "C";
    // A locale with a decimal comma, when the machine has one.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        setlocale(LC_NUMERIC, "C");
    EXPECT_DOUBLE_EQ(1.5, NmcWcstod(L"1.5", nullptr));
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NmcWideText, CaseMappingTouchesOnlyAscii)
{
    EXPECT_EQ("CONTENT-LENGTH\xC3\xA4", NmcAsciiUpper("content-Length\xC3\xA4"));
    EXPECT_EQ(std::wstring(L"abc\u00C4"), NmcAsciiLower(L"ABC\u00C4"));
    EXPECT_EQ(0, NmcAsciiCaseCompare("Max-Age", "MAX-AGE"));
    // Only folded case gives this order: by raw code 'a' (97) comes after 'B' (66).
    EXPECT_LT(NmcAsciiCaseCompare(L"a", L"B"), 0);
    EXPECT_GT(NmcAsciiCaseCompare("b", "A"), 0);
}

TEST(NmcWideText, FormatGrowsAndKeepsWideArgumentsApart)
{
    std::wstring wide;
    EXPECT_EQ(9, NmcFormat(wide, L"%ls-%s-%d", L"ab", "cd", 123));
    EXPECT_EQ(L"ab-cd-123", wide);
    const std::wstring big(5000, L'x');
    EXPECT_EQ(5000, NmcFormat(wide, L"%ls", big.c_str()));
    EXPECT_EQ(big, wide);
    std::string narrow;
    EXPECT_EQ(7, NmcFormat(narrow, "%s=%u", "port", 80u));
    EXPECT_EQ("port=80", narrow);
}

TEST(NmcWideText, FormatStopsAtTheBoundInBothWidths)
{
    const std::string narrowAtBound(kNmcMaxFormattedLength, 'n');
    const std::wstring wideAtBound(kNmcMaxFormattedLength, L'w');
    std::string narrow;
    std::wstring wide;
    EXPECT_EQ(static_cast<int>(kNmcMaxFormattedLength), NmcFormat(narrow, "%s", narrowAtBound.c_str()));
    EXPECT_EQ(static_cast<int>(kNmcMaxFormattedLength), NmcFormat(wide, L"%ls", wideAtBound.c_str()));
    // One character over the bound yields -1 and an empty string, although the string still held
    // the previous call's full result.
    EXPECT_EQ(-1, NmcFormat(narrow, "%s!", narrowAtBound.c_str()));
    EXPECT_TRUE(narrow.empty());
    EXPECT_EQ(-1, NmcFormat(wide, L"%ls!", wideAtBound.c_str()));
    EXPECT_TRUE(wide.empty());
}

}  // namespace
