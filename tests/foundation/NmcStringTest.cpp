/*
 * Checks a wide string that may be unset as well as empty. Unset text reads as L"", has size 0 and
 * equals the empty string, so callers need no null check on c_str(). The tests cover assignment
 * with and without a count, comparison of whole and partial text, ordering and erasing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "NmcString.h"

namespace {

TEST(NmcString, UnsetStringReadsAsEmptyText)
{
    NmcString s;
    ASSERT_NE(nullptr, s.c_str());
    EXPECT_STREQ(L"", s.c_str());
    EXPECT_EQ(0u, s.size());
    EXPECT_EQ(0, s.compare(L""));
}

TEST(NmcString, CopyOfUnsetStringIsSetEmptyAndEqual)
{
    NmcString unset;
    NmcString copy(unset);
    EXPECT_EQ(0, copy.compare(L""));
    EXPECT_EQ(0, unset.compare(copy.c_str()));
    EXPECT_EQ(0u, copy.size());
}

TEST(NmcString, AssignCopiesUpToCountOrNul)
{
    NmcString s;
    // The count is an upper bound: 10 stops at the terminator after three characters, while 2 cuts
    // "abcdef" short.
    s.assign(L"abc", 10);
    EXPECT_STREQ(L"abc", s.c_str());
    EXPECT_EQ(3u, s.size());
    s.assign(L"abcdef", 2);
    EXPECT_STREQ(L"ab", s.c_str());
    EXPECT_EQ(2u, s.size());
    // A null source leaves the text as it was, with or without a count.
    s.assign(nullptr);
    s.assign(nullptr, 3);
    EXPECT_STREQ(L"ab", s.c_str());
}

TEST(NmcString, AssignWithCountReadsNoFurtherThanTheCount)
{
    // Exactly three characters and no terminator: a read past them would leave the
    // allocation (which the sanitizer build reports).
    std::unique_ptr<wchar_t[]> unterminated(new wchar_t[3]{L'x', L'y', L'z'});
    NmcString s;
    s.assign(unterminated.get(), 3);
    EXPECT_STREQ(L"xyz", s.c_str());
    EXPECT_EQ(3u, s.size());
    // The last two characters again end exactly at the end of the allocation.
    s.assign(unterminated.get() + 1, 2);
    EXPECT_STREQ(L"yz", s.c_str());
}

TEST(NmcString, AssignFromOwnBufferKeepsText)
{
    NmcString s(L"hello");
    // The source lies inside the buffer being replaced, so it must be copied before that buffer is
    // freed or overwritten.
    s.assign(s.c_str() + 1);
    EXPECT_STREQ(L"ello", s.c_str());
    s = s;
    EXPECT_STREQ(L"ello", s.c_str());
    s = s.c_str();
    EXPECT_STREQ(L"ello", s.c_str());
}

struct CompareCase {
    const wchar_t* left;  // null: an unset string
    const wchar_t* right;
    int expected;
};

TEST(NmcString, CompareIsThreeWayWithNullLowest)
{
    // A null argument gives -1 even against "abc", and so differs from L"". An unset left side
    // counts as empty text.
    const CompareCase cases[] = {
        {L"abc", L"abd", -1}, {L"abc", L"ab", 1}, {L"ab", L"abc", -1}, {L"abc", L"abc", 0},
        {L"abc", nullptr, -1}, {nullptr, L"x", -1}, {nullptr, L"", 0},  {L"b", L"a", 1},
    };
    for (const CompareCase& c : cases) {
        NmcString s;
        if (c.left != nullptr)
            s.assign(c.left);
        EXPECT_EQ(c.expected, s.compare(c.right))
            << (c.left ? c.left : L"(unset)") << " vs " << (c.right ? c.right : L"(null)");
    }
}

TEST(NmcString, CompareOfPartSelectsPositionAndCount)
{
    NmcString s(L"abcd");
    EXPECT_EQ(0, s.compare(1, 2, L"bc"));
    // Position 4 equals the size and selects an empty part; position 5 is out of range. Bad
    // arguments give -1, the same answer as "less".
    EXPECT_EQ(0, s.compare(4, 1, L""));
    EXPECT_EQ(-1, s.compare(5, 1, L""));
    EXPECT_EQ(-1, s.compare(0, -1, L"a"));
    EXPECT_EQ(-1, s.compare(-1, 1, L"a"));
    EXPECT_EQ(-1, s.compare(0, 1, nullptr));
    NmcString unset;
    EXPECT_EQ(0, unset.compare(0, 3, L""));
    EXPECT_EQ(-1, unset.compare(0, 3, L"x"));
}

TEST(NmcString, LessOrdersByCodeWithoutCaseFolding)
{
    // B has code 66 and a has 97; with case folded the order would turn round.
    EXPECT_TRUE(NmcString(L"B") < NmcString(L"a"));
    EXPECT_FALSE(NmcString(L"a") < NmcString(L"B"));
    NmcString unset;
    EXPECT_TRUE(unset < NmcString(L"a"));
    EXPECT_FALSE(unset < NmcString());
}

TEST(NmcString, EraseReturnsToUnset)
{
    NmcString s(L"x");
    s.erase();
    EXPECT_EQ(0u, s.size());
    EXPECT_EQ(-1, s.compare(L"x"));
    // Erasing an unset string is allowed.
    s.erase();
    EXPECT_STREQ(L"", s.c_str());
}

}  // namespace
