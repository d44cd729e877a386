/*
 * Checks the string utility object through its results, its return values and what it leaves in
 * the outputs on failure. The groups cover code page conversion, system error texts, case mapping,
 * parsing of header and time values, replacing and XML escaping, comma-separated values, file
 * reading and heap helpers. Many tests walk a table of cases and fill the outputs with a marker
 * first, so that an untouched output can be told from a written one. Return values differ by
 * group: conversions give a length or -1, while most parsers give 1 or 0.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "support/NmcTestSupport.h"

namespace {

// Conversions

TEST(NmcStringUtilConversion, Utf8TwoByteSequenceGivesOneCharacterInEveryForm)
{
    // The two bytes carry the bits 00011 and 111100, which join to 0xFC. The result counts units
    // of the target: one wide character this way, two bytes on the way back.
    const char* bytes = "\xC3\xBC";
    std::wstring wide;
    EXPECT_EQ(1, m_gStringUtil.ConvertToUNICODE(65001, wide, bytes));
    EXPECT_EQ(L"\u00FC", wide);
    NmcString string;
    EXPECT_EQ(1, m_gStringUtil.ConvertToUNICODE(65001, string, bytes));
    EXPECT_STREQ(L"\u00FC", string.c_str());
    wchar_t* buffer = nullptr;
    EXPECT_EQ(1, m_gStringUtil.ConvertToUNICODE(65001, &buffer, bytes));
    ASSERT_NE(nullptr, buffer);
    EXPECT_STREQ(L"\u00FC", buffer);
    // The wide buffer belongs to the caller and goes with delete[], while the narrow one goes back
    // through ReleaseCharArray.
    delete[] buffer;

    std::string narrow;
    EXPECT_EQ(2, m_gStringUtil.ConvertFromUNICODE(65001, narrow, L"\u00FC"));
    EXPECT_EQ(bytes, narrow);
    char* array = nullptr;
    // Code page 0 gives the same UTF-8 bytes as 65001 does.
    EXPECT_EQ(2, m_gStringUtil.ConvertFromUNICODE(0, &array, L"\u00FC"));
    ASSERT_NE(nullptr, array);
    EXPECT_STREQ(bytes, array);
    m_gStringUtil.ReleaseCharArray(array);
}

TEST(NmcStringUtilConversion, EmptyTextGivesEmptyResult)
{
    std::wstring wide = L"old";
    // Length 0 is a success and replaces the old text, unlike -1, which leaves it.
    EXPECT_EQ(0, m_gStringUtil.ConvertToUNICODE(0, wide, ""));
    EXPECT_EQ(L"", wide);
    NmcString string(L"old");
    EXPECT_EQ(0, m_gStringUtil.ConvertToUNICODE(0, string, ""));
    EXPECT_EQ(0u, string.size());
    std::string narrow = "old";
    EXPECT_EQ(0, m_gStringUtil.ConvertFromUNICODE(0, narrow, L""));
    EXPECT_EQ("", narrow);
    char* array = nullptr;
    EXPECT_EQ(0, m_gStringUtil.ConvertFromUNICODE(0, &array, L""));
    // Even empty text yields an allocated array, which has to be released.
    ASSERT_NE(nullptr, array);
    EXPECT_STREQ("", array);
    m_gStringUtil.ReleaseCharArray(array);
}

TEST(NmcStringUtilConversion, InvalidSequencesAreReplacedNotRefused)
{
    std::wstring wide;
    // C3 opens a two-byte sequence that b cannot continue, so C3 alone is replaced and b survives,
    // giving four characters. The literal is split so that the b is not read as a hex digit of the
    // escape.
    EXPECT_EQ(4, m_gStringUtil.ConvertToUNICODE(65001, wide, "a\xC3" "b\xFF"));
    EXPECT_EQ(L"a\uFFFDb\uFFFD", wide);
    std::string narrow;
    // A low surrogate without its partner has no UTF-8 form. It becomes U+FFFD, three bytes, which
    // with the x makes 4.
    const wchar_t surrogate[] = {L'x', static_cast<wchar_t>(0xDC00), L'\0'};
    EXPECT_EQ(4, m_gStringUtil.ConvertFromUNICODE(0, narrow, surrogate));
    EXPECT_EQ("x\xEF\xBF\xBD", narrow);
}

TEST(NmcStringUtilConversion, NullArgumentsFailWithoutTouchingOutputs)
{
    std::wstring wide = L"kept";
    EXPECT_EQ(-1, m_gStringUtil.ConvertToUNICODE(0, wide, nullptr));
    EXPECT_EQ(L"kept", wide);
    NmcString string(L"kept");
    EXPECT_EQ(-1, m_gStringUtil.ConvertToUNICODE(0, string, nullptr));
    EXPECT_STREQ(L"kept", string.c_str());
    std::string narrow = "kept";
    EXPECT_EQ(-1, m_gStringUtil.ConvertFromUNICODE(0, narrow, nullptr));
    EXPECT_EQ("kept", narrow);
    // Some non-null value is needed here to show the reset: on failure a pointer output becomes
    // null, whereas a string output keeps its text.
    wchar_t* buffer = reinterpret_cast<wchar_t*>(&wide);
    EXPECT_EQ(-1, m_gStringUtil.ConvertToUNICODE(0, &buffer, nullptr));
    EXPECT_EQ(nullptr, buffer);
    char* array = reinterpret_cast<char*>(&narrow);
    EXPECT_EQ(-1, m_gStringUtil.ConvertFromUNICODE(0, &array, nullptr));
    EXPECT_EQ(nullptr, array);
    // The cast selects the overload that takes a pointer to a buffer.
    EXPECT_EQ(-1, m_gStringUtil.ConvertToUNICODE(0, static_cast<wchar_t**>(nullptr), "x"));
    EXPECT_EQ(-1, m_gStringUtil.ConvertFromUNICODE(0, static_cast<char**>(nullptr), L"x"));
}

TEST(NmcStringUtilConversion, OtherCodePagesConvertThroughIconv)
{
    std::wstring wide;
    // In code page 1252 the byte 80 is the euro sign, U+20AC, so a plain widening of bytes would
    // fail here.
    EXPECT_EQ(3, m_gStringUtil.ConvertToUNICODE(1252, wide, "\x80\xE9" "a"));
    EXPECT_EQ(L"\u20AC\u00E9a", wide);
    std::string narrow;
    EXPECT_EQ(3, m_gStringUtil.ConvertFromUNICODE(1252, narrow, L"\u20AC\u00E9a"));
    EXPECT_EQ("\x80\xE9" "a", narrow);
    // Shift_JIS for "日本語"
    EXPECT_EQ(6, m_gStringUtil.ConvertFromUNICODE(932, narrow, L"\u65E5\u672C\u8A9E"));
    // Each of the three characters takes two bytes, hence the length of 6 above and of 3 on the
    // way back.
    EXPECT_EQ("\x93\xFA\x96\x7B\x8C\xEA", narrow);
    EXPECT_EQ(3, m_gStringUtil.ConvertToUNICODE(932, wide, narrow.c_str()));
    EXPECT_EQ(L"\u65E5\u672C\u8A9E", wide);
}

TEST(NmcStringUtilConversion, UnknownCodePageFailsAndLeavesOutput)
{
    std::wstring wide = L"kept";
    // An unknown code page is reported like a null argument, with -1 and the output string kept.
    EXPECT_EQ(-1, m_gStringUtil.ConvertToUNICODE(4242, wide, "x"));
    EXPECT_EQ(L"kept", wide);
    NmcString string(L"kept");
    EXPECT_EQ(-1, m_gStringUtil.ConvertToUNICODE(4242, string, "x"));
    EXPECT_STREQ(L"kept", string.c_str());
    std::string narrow = "kept";
    EXPECT_EQ(-1, m_gStringUtil.ConvertFromUNICODE(4242, narrow, L"x"));
    EXPECT_EQ("kept", narrow);
    wchar_t* buffer = nullptr;
    EXPECT_EQ(-1, m_gStringUtil.ConvertToUNICODE(4242, &buffer, "x"));
    // This pointer was null beforehand, so a non-null value would mean a buffer handed out despite
    // the failure.
    EXPECT_EQ(nullptr, buffer);
    char* array = nullptr;
    EXPECT_EQ(-1, m_gStringUtil.ConvertFromUNICODE(4242, &array, L"x"));
    EXPECT_EQ(nullptr, array);
}

// System error texts

TEST(NmcStringUtilErrorText, KnownCodeGivesTheSystemTextWithLineBreak)
{
    NmcString text;
    EXPECT_EQ(1, m_gStringUtil.GetErrorString(ENOENT, &text));
    // The text ends with a line break, which callers that add their own must allow for.
    EXPECT_STREQ(L"No such file or directory\n", text.c_str());
    EXPECT_EQ(1, m_gStringUtil.PrintErrorString(ENOENT));
}

TEST(NmcStringUtilErrorText, UnknownCodeGivesTheFallbackText)
{
    NmcString text;
    // The result 0 does not mean an empty output: the fallback text is still written, with the
    // same line break.
    EXPECT_EQ(0, m_gStringUtil.GetErrorString(987654, &text));
    EXPECT_STREQ(L"cannot get error message\n", text.c_str());
    EXPECT_EQ(0, m_gStringUtil.GetErrorString(ENOENT, nullptr));
    EXPECT_EQ(0, m_gStringUtil.PrintErrorString(-5));
}

// Case mapping

TEST(NmcStringUtilCase, OnlyAsciiLettersChange)
{
    std::string narrow = "old";
    // The bytes C3 A9 are one accented letter in UTF-8. Mapping them singly by locale could break
    // the sequence, so bytes above ASCII pass unchanged.
    m_gStringUtil.MakeUpper(narrow, "Content-Type: \xC3\xA9t\xC3\xA9");
    EXPECT_EQ("CONTENT-TYPE: \xC3\xA9T\xC3\xA9", narrow);
    m_gStringUtil.MakeLower(narrow, "ABC-\xC3\x89");
    EXPECT_EQ("abc-\xC3\x89", narrow);
    std::wstring wide;
    m_gStringUtil.MakeLower(wide, L"AUDIO/L16 \u00C9");
    EXPECT_EQ(L"audio/l16 \u00C9", wide);
}

TEST(NmcStringUtilCase, NullTextEmptiesAndOwnTextMayBeMapped)
{
    std::string narrow = "old";
    m_gStringUtil.MakeUpper(narrow, nullptr);
    EXPECT_EQ("", narrow);
    narrow = "Mixed";
    // The source is the output's own buffer, so the output must not be cleared before the source
    // has been read.
    m_gStringUtil.MakeUpper(narrow, narrow.c_str());
    EXPECT_EQ("MIXED", narrow);
    m_gStringUtil.MakeLower(narrow, narrow.c_str());
    EXPECT_EQ("mixed", narrow);
    std::wstring wide = L"Mixed";
    m_gStringUtil.MakeLower(wide, wide.c_str());
    EXPECT_EQ(L"mixed", wide);
    m_gStringUtil.MakeLower(wide, nullptr);
    EXPECT_EQ(L"", wide);
}

// Cache-Control max-age

struct MaxAgeCase {
    const char* value;
    int result;
    unsigned int maxAge;
};

TEST(NmcStringUtilMaxAge, DirectiveIsReadWithoutRegardToCaseUpToTheFirstNonDigit)
{
    // A failed call must leave this value in place, so a caller may preset a default.
    const unsigned int kUntouched = 77;
    // A missing or blank number reads as 0, but another character in its place is a failure.
    // 4294967295 is the largest 32-bit value; one more is refused instead of wrapping to 0. Text
    // after the digits is ignored, be it a comma or a blank.
    const MaxAgeCase cases[] = {
        {"max-age=1800", 1, 1800},
        {"max-age = 1800", 1, 1800},
        {"max-age=1800, private", 1, 1800},
        {"MAX-AGE = 1800", 1, 1800},
        {"MAX-AGE=5", 1, 5},
        {"no-cache, Max-Age=60", 1, 60},
        {"max-age=1800 ", 1, 1800},
        {"max-age=", 1, 0},
        {"max-age=   ", 1, 0},
        {"max-age=4294967295", 1, 4294967295u},
        {"max-age=4294967296", 0, kUntouched},
        {"max-age=99999999999999999999999", 0, kUntouched},
        {"max-age=abc", 0, kUntouched},
        {"max-age=, private", 0, kUntouched},
        {"max-age=-5", 0, kUntouched},
        {"max-age", 0, kUntouched},
        {"no-cache", 0, kUntouched},
        {"", 0, kUntouched},
    };
    for (const MaxAgeCase& c : cases) {
        unsigned int maxAge = kUntouched;
        EXPECT_EQ(c.result, m_gStringUtil.GetMaxAge(c.value, &maxAge)) << c.value;
        EXPECT_EQ(c.maxAge, maxAge) << c.value;
    }
    EXPECT_EQ(0, m_gStringUtil.GetMaxAge("max-age=5", nullptr));
}

// Replacing and XML escaping

struct ReplaceCase {
    const wchar_t* text;
    const wchar_t* pattern;
    const wchar_t* replacement;
    const wchar_t* expected;
};

TEST(NmcStringUtilReplace, EveryOccurrenceIsReplacedAndInsertedTextIsNotSearchedAgain)
{
    // The search goes on behind the inserted text: "aaa" with a replaced by aa ends at six
    // characters instead of growing without end. Matches do not overlap, so "aaaa" holds aa twice.
    // An empty pattern matches nothing.
    const ReplaceCase cases[] = {
        {L"aaaa", L"aa", L"b", L"bb"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"abcabc", L"bc", L"", L"aa"},
        {L"abc", L"", L"x", L"abc"},
        {L"", L"a", L"b", L""},
        {L"xyz", L"q", L"r", L"xyz"},
    };
    for (const ReplaceCase& c : cases) {
        std::wstring text = c.text;
        // The arguments run replacement, pattern, text, and the result is the new length of the
        // text.
        EXPECT_EQ(std::wcslen(c.expected), m_gStringUtil.Replace(c.replacement, c.pattern, text)) << c.text;
        EXPECT_EQ(c.expected, text) << c.text;
    }
    std::string narrow = "a\r\nb\r\n";
    // Both pairs are two characters long, so the length stays 6.
    EXPECT_EQ(6u, m_gStringUtil.Replace(std::string("\n\n"), std::string("\r\n"), narrow));
    EXPECT_EQ("a\n\nb\n\n", narrow);
}

struct EscapeCase {
    // The mode is kept as an int so that a table row can also hold a number such as 2.
    const wchar_t* text;
    int flag;
    const wchar_t* expected;
};

TEST(NmcStringUtilXML, EscapingFollowsItsMode)
{
    // Markup mode leaves both kinds of quotes alone, and full mode escapes them too; the bare 2
    // changes nothing. Text that is already escaped is escaped again, so "&lt;" becomes
    // "&amp;lt;".
    const EscapeCase cases[] = {
        {L"<a href=\"x\">Tom & 'Jerry'</a>", NmcStringUtil::eESCAPE_MARKUP,
         L"&lt;a href=\"x\"&gt;Tom &amp; 'Jerry'&lt;/a&gt;"},
        {L"<a href=\"x\">Tom & 'Jerry'</a>", NmcStringUtil::eESCAPE_ALL,
         L"&lt;a href=&quot;x&quot;&gt;Tom &amp; &apos;Jerry&apos;&lt;/a&gt;"},
        {L"<a & \"b\">", 2, L"<a & \"b\">"},
        {L"&lt;", NmcStringUtil::eESCAPE_MARKUP, L"&amp;lt;"},
    };
    for (const EscapeCase& c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(std::wcslen(c.expected),
                  m_gStringUtil.XMLEscape(text, static_cast<NmcStringUtil::xmlEscapeFlag>(c.flag)));
        EXPECT_EQ(c.expected, text);
    }
}

TEST(NmcStringUtilXML, UnescapingLeavesAnEscapedEntityAsText)
{
    // The ampersand that comes out of &amp; must not join with "lt;" to form a new entity.
    // Decoding it first and then searching again would give "<".
    std::wstring text = L"&amp;lt;";
    EXPECT_EQ(4u, m_gStringUtil.XMLUnescape(text));
    EXPECT_EQ(L"&lt;", text);
    text = L"&lt;a b=&quot;c&apos;&quot;&gt; &#38; &nbsp;";
    m_gStringUtil.XMLUnescape(text);
    // Numeric references and entities other than the five of XML stay as they stand.
    EXPECT_EQ(L"<a b=\"c'\"> &#38; &nbsp;", text);
    // The text already holds an entity, so the round trip works only if its ampersand is escaped
    // and restored exactly once.
    const std::wstring original = L"<x a=\"1\">'&amp;'</x>";
    text = original;
    m_gStringUtil.XMLEscape(text, NmcStringUtil::eESCAPE_ALL);
    m_gStringUtil.XMLUnescape(text);
    EXPECT_EQ(original, text);
}

// Host names and small numbers

struct FlagCase {
    const wchar_t* text;
    int expected;
};

TEST(NmcStringUtilHostname, OnlyFourDottedNumbersUpTo255Pass)
{
    // Empty parts count as numbers, so three dots alone pass, while a closing dot after the fourth
    // number adds a fifth part and fails. Leading zeros are accepted, blanks and signs are not.
    const FlagCase cases[] = {
        {L"192.168.0.1", 1}, {L"192.168.0.256", 0}, {L"1.2.3", 0},      {L"1.2.3.4.5", 0},
        {L"1.2.3.4.", 0},    {L"...", 1},           {L"0.0.0.0", 1},     {L"255.255.255.255", 1},
        {L"010.1.1.1", 1},   {L"1.2.3.-4", 0},      {L"host.example", 0}, {L"", 0},
        {L"1.2.3.4 ", 0},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(c.expected, m_gStringUtil.IsNumericalHostname(c.text)) << c.text;
    EXPECT_EQ(0, m_gStringUtil.IsNumericalHostname(nullptr));
}

TEST(NmcStringUtilHostname, UnsignedCharIsDigitsUpTo255)
{
    // Empty text passes, which is also why the bare dots pass as a host name. The value decides
    // and not the number of digits: "0000255" passes, and twenty nines must not wrap into range.
    const FlagCase cases[] = {
        {L"0", 1},   {L"255", 1}, {L"256", 0}, {L"", 1},   {L"0000255", 1},
        {L"+1", 0},  {L"1 ", 0},  {L"x", 0},   {L"99999999999999999999", 0},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(c.expected, m_gStringUtil.IsUnsignedChar(c.text)) << c.text;
    EXPECT_EQ(0, m_gStringUtil.IsUnsignedChar(nullptr));
}

struct HexCase {
    const wchar_t* text;
    unsigned int value;
};

TEST(NmcStringUtilHex, LastEightDigitsAreRead)
{
    // Nine digits lose the first, so "123456789" reads as 23456789 hex. Reading stops at the first
    // character that is no hex digit, as in "12zz", and a 0x prefix is accepted.
    const HexCase cases[] = {
        {L"1F", 31},
        {L"123456789", 0x23456789},
        {L"", 0},
        {L"ffffFFFF", 0xFFFFFFFF},
        {L"0x1F", 31},
        {L"00010000", 0x10000},
        {L"12zz", 0x12},
    };
    for (const HexCase& c : cases) {
        // Starts at 7 so that the 0 for empty text is seen to be written.
        unsigned int value = 7;
        EXPECT_EQ(1, m_gStringUtil.HexToUINT(c.text, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
    unsigned int value = 7;
    EXPECT_EQ(0, m_gStringUtil.HexToUINT(nullptr, &value));
    EXPECT_EQ(7u, value);
    EXPECT_EQ(0, m_gStringUtil.HexToUINT(L"1", nullptr));
}

// Trimming and dividing

TEST(NmcStringUtilTrim, WhiteSpaceGoesAtBothEndsOnly)
{
    // The blank between a and b has to survive, and text made of white space alone becomes empty.
    std::wstring text = L" \t\r\na b\r\n \t";
    m_gStringUtil.Trim(text);
    EXPECT_EQ(L"a b", text);
    text = L" \r\n";
    m_gStringUtil.Trim(text);
    EXPECT_EQ(L"", text);
}

struct DivideCase {
    const wchar_t* text;
    wchar_t separator;
    int result;
    const wchar_t* left;
    const wchar_t* right;
};

TEST(NmcStringUtilDivide, SplitsAtTheFirstSeparatorAndEmptiesOutputsOtherwise)
{
    // Further separators stay in the right part, as in ":b:c". A null character as separator finds
    // nothing, although it ends every C string.
    const DivideCase cases[] = {
        {L"a:b", L':', 1, L"a", L"b"},
        {L"a:", L':', 1, L"a", L""},
        {L":b:c", L':', 1, L"", L"b:c"},
        {L"ab", L':', 0, L"", L""},
        {L"", L':', 0, L"", L""},
        {L"a:b", L'\0', 0, L"", L""},
        {nullptr, L':', 0, L"", L""},
    };
    for (const DivideCase& c : cases) {
        // Without a separator both outputs are emptied, so the text is not handed back as the left
        // part.
        std::wstring left = L"old", right = L"old";
        EXPECT_EQ(c.result, m_gStringUtil.Divide(c.text, c.separator, left, right));
        EXPECT_EQ(c.left, left);
        EXPECT_EQ(c.right, right);
    }
    std::string left = "old", right = "old";
    EXPECT_EQ(1, m_gStringUtil.Divide("host:80", ':', left, right));
    EXPECT_EQ("host", left);
    EXPECT_EQ("80", right);
    EXPECT_EQ(0, m_gStringUtil.Divide("host", ':', left, right));
    EXPECT_EQ("", left);
    EXPECT_EQ("", right);
}

TEST(NmcStringUtilDivide, TextMayLieInAnOutput)
{
    std::wstring part, rest = L"a;b;c";
    // The text lies in the output for the right part, so both parts must be taken before either
    // output is written.
    EXPECT_EQ(1, m_gStringUtil.Divide(rest.c_str(), L';', part, rest));
    EXPECT_EQ(L"a", part);
    EXPECT_EQ(L"b;c", rest);
    // Now the text "b;c" lies in the output for the left part, which covers the opposite order of
    // writing.
    EXPECT_EQ(1, m_gStringUtil.Divide(rest.c_str(), L';', rest, part));
    EXPECT_EQ(L"b", rest);
    EXPECT_EQ(L"c", part);
}

// NPT time values

struct NPTCase {
    const char* text;
    int result;
    long milliseconds;
    unsigned int hours, minutes, seconds, fraction;
};

TEST(NmcStringUtilNPT, FractionIsDecimalSeconds)
{
    const unsigned int k = 99;  // untouched
    // The first row is 3600 + 120 + 3 seconds and a half, 3723500 ms. Fractions are cut to three
    // digits: .05 is 50 ms and .3456 is 345. What follows the third digit is ignored, so "12.345x"
    // passes while "1.2x" fails. Empty parts are 0, but one colon alone is refused. 596:31:23.647
    // is 2147483647 ms, the 32-bit maximum, and one more millisecond fails even where long is
    // wider.
    const NPTCase cases[] = {
        {"1:02:03.5", 1, 3723500, 1, 2, 3, 500},
        {"0:00:10.250", 1, 10250, 0, 0, 10, 250},
        {"12", 1, 12000, 0, 0, 12, 0},
        {".05", 1, 50, 0, 0, 0, 50},
        {"12.3456", 1, 12345, 0, 0, 12, 345},
        {"12.345x", 1, 12345, 0, 0, 12, 345},
        {"7.", 1, 7000, 0, 0, 7, 0},
        {"", 1, 0, 0, 0, 0, 0},
        {"::5", 1, 5000, 0, 0, 5, 0},
        {"596:31:23.647", 1, 2147483647, 596, 31, 23, 647},
        {"1:30", 0, -1, k, k, k, k},
        {"1.2x", 0, -1, k, k, k, k},
        {"1:2:3:4", 0, -1, k, k, k, k},
        {"a:00:01", 0, -1, k, k, k, k},
        {"-1", 0, -1, k, k, k, k},
        {" 1", 0, -1, k, k, k, k},
        {"1,5", 0, -1, k, k, k, k},
        {"596:31:23.648", 0, -1, k, k, k, k},
        {"99999999999:0:0", 0, -1, k, k, k, k},
        {"99999999999999999999999", 0, -1, k, k, k, k},
    };
    for (const NPTCase& c : cases) {
        // The outputs start at -1 and 99, so a failing row also proves that no part was written
        // before the error was found.
        long milliseconds = -1;
        unsigned int h = k, m = k, s = k, f = k;
        EXPECT_EQ(c.result, m_gStringUtil.NPTToMilliSeconds(c.text, &milliseconds, &h, &m, &s, &f)) << c.text;
        EXPECT_EQ(c.milliseconds, milliseconds) << c.text;
        EXPECT_EQ(c.hours, h) << c.text;
        EXPECT_EQ(c.minutes, m) << c.text;
        EXPECT_EQ(c.seconds, s) << c.text;
        EXPECT_EQ(c.fraction, f) << c.text;
    }
}

TEST(NmcStringUtilNPT, PartsAreOptionalButTextAndMillisecondsAreNot)
{
    long milliseconds = 0;
    // A caller that wants the total alone may pass null for each of the four parts.
    EXPECT_EQ(1, m_gStringUtil.NPTToMilliSeconds("0:01:00", &milliseconds, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(60000, milliseconds);
    EXPECT_EQ(0, m_gStringUtil.NPTToMilliSeconds(nullptr, &milliseconds, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, m_gStringUtil.NPTToMilliSeconds("1", nullptr, nullptr, nullptr, nullptr, nullptr));
}

// PCM content types

struct PCMCase {
    const wchar_t* contentType;
    unsigned long rate;
    unsigned short bits;
    unsigned short channels;
};

TEST(NmcStringUtilPCM, ParametersAreReadUntilAnUnknownPart)
{
    // The values 1, 2 and 3 are presets that stay where the text gives nothing. An empty rate is
    // passed over and the next parameter is still read, but the unknown foo ends the reading, so
    // the rate behind it is lost. Without a number after the L the bits keep their preset, yet the
    // rate is taken.
    const PCMCase cases[] = {
        {L"audio/mpeg", 1, 2, 3},
        {L"audio/L24;channels=1", 1, 24, 1},
        {L"audio/L16;rate=44100;channels=2", 44100, 16, 2},
        {L"AUDIO/L16 ; Rate=48000 ;CHANNELS=6", 48000, 16, 6},
        {L"audio/L16;rate=;channels=2", 1, 16, 2},
        {L"audio/L16;foo=bar;rate=8000", 1, 16, 3},
        {L"audio/L;rate=8000", 8000, 2, 3},
        {L";rate=8000", 1, 2, 3},
        {L"", 1, 2, 3},
    };
    for (const PCMCase& c : cases) {
        unsigned long rate = 1;
        unsigned short bits = 2, channels = 3;
        // The result is 1 even for audio/mpeg, so it does not tell whether the type was PCM; the
        // outputs have to be looked at.
        EXPECT_EQ(1, m_gStringUtil.ContentTypeToPCMProperty(c.contentType, &rate, &bits, &channels))
            << c.contentType;
        EXPECT_EQ(c.rate, rate) << c.contentType;
        EXPECT_EQ(c.bits, bits) << c.contentType;
        EXPECT_EQ(c.channels, channels) << c.contentType;
    }
}

TEST(NmcStringUtilPCM, AnyNullArgumentGivesZero)
{
    unsigned long rate = 0;
    unsigned short bits = 0, channels = 0;
    EXPECT_EQ(0, m_gStringUtil.ContentTypeToPCMProperty(nullptr, &rate, &bits, &channels));
    EXPECT_EQ(0, m_gStringUtil.ContentTypeToPCMProperty(L"audio/L16", nullptr, &bits, &channels));
    EXPECT_EQ(0, m_gStringUtil.ContentTypeToPCMProperty(L"audio/L16", &rate, nullptr, &channels));
    EXPECT_EQ(0, m_gStringUtil.ContentTypeToPCMProperty(L"audio/L16", &rate, &bits, nullptr));
    // Two of the calls above passed a valid bits pointer with L16 and still left it at 0, so the
    // arguments are checked before anything is written.
    EXPECT_EQ(0, bits);
}

// Comma-separated values

struct CSVCase {
    const wchar_t* line;
    unsigned int max;
    std::vector<std::wstring> fields;
};

TEST(NmcStringUtilCSV, LinesSplitIntoTrimmedFields)
{
    // An empty field counts between commas but not after the last one. A quote opens a quoted
    // field at the start of the line or after a comma and blanks, but not after a blank at the
    // start of the line, where the quotes stay in the text. After the closing quote anything but a
    // comma ends the line, so "d" is lost in one row. An unclosed quote takes the rest, commas
    // included.
    const CSVCase cases[] = {
        {L"a,,b", 20, {L"a", L"", L"b"}},
        {L"a,", 20, {L"a"}},
        {L" a , b ,c\r", 20, {L"a", L"b", L"c"}},
        {L"\"x,y\",z", 20, {L"x,y", L"z"}},
        {L"a, \"b,c\" ,d", 20, {L"a", L"b,c"}},
        {L"a,\"b,c\",d", 20, {L"a", L"b,c", L"d"}},
        {L"\"say \\\"hi\\\"\",x", 20, {L"say \"hi\"", L"x"}},
        {L"\"ab\"cd", 20, {L"ab"}},
        {L"\"open, field", 20, {L"open, field"}},
        {L"\"\",b", 20, {L"", L"b"}},
        {L"\",b", 20, {L",b"}},
        {L" \"x\",y", 20, {L"\"x\"", L"y"}},
        {L"1,2,3,4,5", 3, {L"1", L"2", L"3"}},
        {L"", 20, {}},
    };
    for (const CSVCase& c : cases) {
        SU_CSV record{};
        // The caller sets the limit before the call; with 3, the fields 4 and 5 are dropped.
        record.max = c.max;
        EXPECT_EQ(c.fields.size(), m_gStringUtil.GetCommaSeparatedValue(c.line, &record)) << c.line;
        ASSERT_EQ(c.fields.size(), record.count) << c.line;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_STREQ(c.fields[i].c_str(), record.value[i].c_str()) << c.line << " field " << i;
    }
}

TEST(NmcStringUtilCSV, SplitStopsAtTwentyFieldsAndLeavesTheRestAlone)
{
    std::wstring line;
    for (int i = 0; i < 25; ++i)
        line += std::to_wstring(i) + L",";
    SU_CSV record{};
    // A limit above 20 does not help: 25 fields are offered and 20 are kept.
    record.max = 30;
    EXPECT_EQ(20u, m_gStringUtil.GetCommaSeparatedValue(line.c_str(), &record));
    EXPECT_STREQ(L"19", record.value[19].c_str());

    // Entries past the new count keep what an earlier line left there, so a reader must go by
    // count and not by the contents.
    record.value[2] = L"older";
    record.max = 20;
    EXPECT_EQ(2u, m_gStringUtil.GetCommaSeparatedValue(L"x,y", &record));
    EXPECT_STREQ(L"older", record.value[2].c_str());
    // A null line still resets the count, so the old fields are not taken for new ones.
    EXPECT_EQ(0u, m_gStringUtil.GetCommaSeparatedValue(nullptr, &record));
    EXPECT_EQ(0u, record.count);
    EXPECT_EQ(0u, m_gStringUtil.GetCommaSeparatedValue(L"a", nullptr));
}

// Files

class NmcStringUtilFile : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return m_dir.Path() + "/" + name; }
    // Returns the full path, so that a test can write a file and name it to the reader in one
    // expression. The temporary string lives until that expression ends, which keeps its c_str()
    // valid during the call.
    std::string Write(const std::string& name, const std::string& content) const
    {
        m_dir.WriteFile(name, content);
        return PathOf(name);
    }

    NmcTempDir m_dir;
};

TEST_F(NmcStringUtilFile, ReadFileTakesEveryByte)
{
    std::string content(10000, 'x');
    // A zero byte inside the data shows that the length comes from the file and not from a
    // terminator.
    content[5] = '\0';
    content += "\xC3\xBCnd";
    std::string out = "old";
    EXPECT_EQ(1, m_gStringUtil.ReadFile(Write("data.bin", content).c_str(), out));
    EXPECT_EQ(content, out);
    EXPECT_EQ(1, m_gStringUtil.ReadFile(Write("empty", "").c_str(), out));
    EXPECT_EQ("", out);
}

TEST_F(NmcStringUtilFile, ReadFileFailureLeavesTheOutput)
{
    std::string out = "kept";
    EXPECT_EQ(0, m_gStringUtil.ReadFile(nullptr, out));
    EXPECT_EQ(0, m_gStringUtil.ReadFile("", out));
    EXPECT_EQ(0, m_gStringUtil.ReadFile(PathOf("missing").c_str(), out));
    // A directory opens but cannot be read: not a success.
    EXPECT_EQ(0, m_gStringUtil.ReadFile(m_dir.Path().c_str(), out));
    // One check serves all four calls, since each had to leave the text alone.
    EXPECT_EQ("kept", out);
}

TEST_F(NmcStringUtilFile, ReadFileRefusesFilesAboveTheBound)
{
    const std::string path = Write("large", "");
    // resize_file extends the file with zero bytes, so the test need not write that much data
    // itself. The bound is inclusive: this size is read and one byte more is refused.
    std::filesystem::resize_file(path, kNmcMaxReadFileSize);
    std::string out = "kept";
    EXPECT_EQ(1, m_gStringUtil.ReadFile(path.c_str(), out));
    EXPECT_EQ(kNmcMaxReadFileSize, out.size());
    std::filesystem::resize_file(path, kNmcMaxReadFileSize + 1);
    out = "kept";
    EXPECT_EQ(0, m_gStringUtil.ReadFile(path.c_str(), out));
    EXPECT_EQ("kept", out);
}

TEST_F(NmcStringUtilFile, ReadCSVMatrixOfEmptyFileHoldsOnlyTheEndMarker)
{
    // Starts with three records to show that the old contents are replaced and not added to.
    std::vector<SU_CSV> matrix(3);
    EXPECT_EQ(1, m_gStringUtil.ReadCSVMatrix(Write("empty.csv", "").c_str(), matrix));
    ASSERT_EQ(1u, matrix.size());
    EXPECT_EQ(0u, matrix[0].count);
    EXPECT_EQ(20u, matrix[0].max);
}

TEST_F(NmcStringUtilFile, ReadCSVMatrixSkipsCommentsAndKeepsOtherLines)
{
    // The comment line leaves no record, the bare line break leaves an empty one, and the last
    // line counts without a line end. With the end marker that makes five.
    const std::string path = Write("table.csv", "name,\"x, y\"\r\n;comment,1\r\n\nd\xC3\xA9j\xC3\xA0,2\r\nlast");
    std::vector<SU_CSV> matrix;
    ASSERT_EQ(1, m_gStringUtil.ReadCSVMatrix(path.c_str(), matrix));
    ASSERT_EQ(5u, matrix.size());
    EXPECT_EQ(2u, matrix[0].count);
    EXPECT_STREQ(L"name", matrix[0].value[0].c_str());
    EXPECT_STREQ(L"x, y", matrix[0].value[1].c_str());
    // An empty line looks just like the end marker, so the end must be found by the size of the
    // matrix and not by the first count of 0.
    EXPECT_EQ(0u, matrix[1].count);  // the empty line
    EXPECT_EQ(2u, matrix[2].count);
    EXPECT_STREQ(L"d\u00E9j\u00E0", matrix[2].value[0].c_str());
    EXPECT_STREQ(L"2", matrix[2].value[1].c_str());
    EXPECT_EQ(1u, matrix[3].count);
    EXPECT_STREQ(L"last", matrix[3].value[0].c_str());
    EXPECT_EQ(0u, matrix[4].count);
    for (const SU_CSV& record : matrix)
        EXPECT_EQ(20u, record.max);
}

TEST_F(NmcStringUtilFile, ReadCSVMatrixLosesNoLineToANulByte)
{
    // The length of 10 is given because the literal would otherwise end at its zero byte.
    const std::string path = Write("nul.csv", std::string("a\0b,c\nd,e\n", 10));
    std::vector<SU_CSV> matrix;
    ASSERT_EQ(1, m_gStringUtil.ReadCSVMatrix(path.c_str(), matrix));
    ASSERT_EQ(3u, matrix.size());
    // The zero byte cuts its own line down to "a", and the next line is still found and read
    // whole.
    EXPECT_EQ(1u, matrix[0].count);
    EXPECT_STREQ(L"a", matrix[0].value[0].c_str());
    ASSERT_EQ(2u, matrix[1].count);
    EXPECT_STREQ(L"d", matrix[1].value[0].c_str());
    EXPECT_STREQ(L"e", matrix[1].value[1].c_str());
}

TEST_F(NmcStringUtilFile, ReadCSVMatrixFailsOnUnreadableOrOversizedFiles)
{
    // Two records are present beforehand to show that a failure empties the matrix instead of
    // leaving old rows.
    std::vector<SU_CSV> matrix(2);
    EXPECT_EQ(0, m_gStringUtil.ReadCSVMatrix(PathOf("missing.csv").c_str(), matrix));
    EXPECT_TRUE(matrix.empty());

    std::string lines;
    for (size_t i = 0; i < kNmcMaxCSVRecords; ++i)
        lines += "a\n";
    EXPECT_EQ(1, m_gStringUtil.ReadCSVMatrix(Write("full.csv", lines).c_str(), matrix));
    // The limit counts the lines of the file; the end marker comes on top of it.
    EXPECT_EQ(kNmcMaxCSVRecords + 1, matrix.size());
    // One line too many fails the whole read, and the rows below the limit are not handed over.
    EXPECT_EQ(0, m_gStringUtil.ReadCSVMatrix(Write("over.csv", lines + "a\n").c_str(), matrix));
    EXPECT_TRUE(matrix.empty());
}

// Comment and empty lines

struct CommentCase {
    const char* text;
    const char* expected;
};

TEST(NmcStringUtilComments, EmptyAndCommentLinesGo)
{
    // A line ends at CR LF here, so a semicolon after a lone LF is ordinary text. It marks a
    // comment in the first column only: "a;b" and " ;c" stay. A comment without a line end goes up
    // to the end of the text.
    const CommentCase cases[] = {
        {"\r\n;comment\r\ndata\r\n", "data\r\n"},
        {"a\r\n\r\n\r\n;x\r\nb", "a\r\nb"},
        {";only", ""},
        {"a\r\n;tail", "a\r\n"},
        {"a;b\r\n ;c\r\n", "a;b\r\n ;c\r\n"},
        {"a\n;b\n", "a\n;b\n"},
        {"", ""},
    };
    for (const CommentCase& c : cases) {
        std::string text = c.text;
        m_gStringUtil.DeleteCommentAndBrankLine(text);
        EXPECT_EQ(c.expected, text) << c.text;
    }
}

// Objects on the library's heap

TEST(NmcStringUtilHeap, CharArraysAreCopiesOrNull)
{
    EXPECT_EQ(nullptr, m_gStringUtil.GetCharArray(nullptr));
    // Empty text gives null here, unlike the conversion to a char array, which allocates an empty
    // one.
    EXPECT_EQ(nullptr, m_gStringUtil.GetCharArray(""));
    char* array = m_gStringUtil.GetCharArray("abc");
    ASSERT_NE(nullptr, array);
    EXPECT_STREQ("abc", array);

    // The source points into the array to be replaced, so the copy has to be made before the old
    // array is deleted.
    m_gStringUtil.DeleteNewAndCopy(&array, array + 1);
    ASSERT_NE(nullptr, array);
    EXPECT_STREQ("bc", array);
    // The old array is released and the pointer set to null, so the pointer can be used again in
    // the next call.
    m_gStringUtil.DeleteNewAndCopy(&array, "");
    EXPECT_EQ(nullptr, array);
    m_gStringUtil.DeleteNewAndCopy(&array, "x");
    EXPECT_STREQ("x", array);
    m_gStringUtil.DeleteNewAndCopy(&array, nullptr);
    EXPECT_EQ(nullptr, array);
    // A null address is ignored, as is the release of a null array.
    m_gStringUtil.DeleteNewAndCopy(nullptr, "x");
    m_gStringUtil.ReleaseCharArray(nullptr);
}

TEST(NmcStringUtilHeap, ContainersComeNewAndReleaseIgnoresNull)
{
    // Each object goes back through the release method for its type, since it was allocated inside
    // the library.
    std::string* text = m_gStringUtil.GetNewString();
    ASSERT_NE(nullptr, text);
    EXPECT_TRUE(text->empty());
    m_gStringUtil.ReleaseString(text);
    std::wstring* wide = m_gStringUtil.GetNewWString();
    ASSERT_NE(nullptr, wide);
    EXPECT_TRUE(wide->empty());
    m_gStringUtil.ReleaseWString(wide);
    std::vector<SU_CSV>* matrix = m_gStringUtil.GetNewCSVMatrix();
    ASSERT_NE(nullptr, matrix);
    EXPECT_TRUE(matrix->empty());
    // Releasing a matrix that holds a record covers the destruction of its strings as well.
    matrix->push_back(SU_CSV{});
    m_gStringUtil.ReleaseCSVMatrix(matrix);
    m_gStringUtil.ReleaseString(nullptr);
    m_gStringUtil.ReleaseWString(nullptr);
    m_gStringUtil.ReleaseCSVMatrix(nullptr);
}

}  // namespace
