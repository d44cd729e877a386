/*
 * Checks registry keys kept as directories and files. A key is a directory below
 * HKEY_LOCAL_MACHINE in the store, and its values are lines of the form name=type:data in a file
 * called values. The fixture points the root variable at a temporary store; a test writes files
 * there, opens a key by its backslash path and queries it. Calls return 1 for success and 0 for
 * anything else, and a failed query leaves its output as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NmcTestSupport.h"
#include "platform/NmcRegistry.h"

namespace {

class NmcRegistryTest : public ::testing::Test {
protected:
    // m_store is declared before m_env because its path is needed here. Destruction runs the other
    // way round, so the variable stops naming the store before the store itself goes.
    NmcRegistryTest() : m_env(kNmcRegistryRootVariable, m_store.Path()) {}

    // The directory is given with forward slashes and in its exact case on disk, while Open takes
    // backslashes and any case.
    void WriteValues(const std::string& keyDirectory, const std::string& lines)
    {
        m_store.WriteFile("HKEY_LOCAL_MACHINE/" + keyDirectory + "/values", lines);
    }

    NmcTempDir m_store;
    NmcScopedEnv m_env;
};

TEST_F(NmcRegistryTest, ReadsDwordAndStringValuesWithoutRegardToCase)
{
    // Only the first equals sign separates the name, so the one inside 1234-ab=cd stays in the
    // value, as do the UTF-8 bytes after it.
    WriteValues("Software/Vendor/UPnP", "$port-soap=dword:8080\n$UDNBase=sz:1234-ab=cd-\xC3\xA4\n");
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open("SOFTWARE\\vendor\\upnp"));
    uint32_t port = 0;
    EXPECT_EQ(1, key.QueryDword("$PORT-SOAP", &port));
    EXPECT_EQ(8080u, port);
    std::string base;
    EXPECT_EQ(1, key.QueryString("$udnbase", 256, base));
    EXPECT_EQ("1234-ab=cd-\xC3\xA4", base);
}

TEST_F(NmcRegistryTest, ValueOfAnotherTypeIsNotRead)
{
    // The text value is a valid number on purpose: its declared type decides, and sz:7 is not
    // converted for QueryDword.
    WriteValues("Key", "number=dword:7\ntext=sz:7\n");
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open("Key"));
    uint32_t number = 99;
    std::string text = "unchanged";
    EXPECT_EQ(0, key.QueryDword("text", &number));
    EXPECT_EQ(99u, number);
    EXPECT_EQ(0, key.QueryString("number", 64, text));
    EXPECT_EQ(0, key.QueryString("missing", 64, text));
    EXPECT_EQ("unchanged", text);
}

TEST_F(NmcRegistryTest, MalformedLinesAreSkippedAndTheFirstOfTwoNamesCounts)
{
    // The name and type add 8 bytes to a value that already fills the limit, so this line is too
    // long even before its newline.
    const std::string longLine = "long=sz:" + std::string(kNmcRegistryMaxLineBytes, 'x') + "\n";
    // A bad line costs only itself, and the good ones after it still count. The overflow row is 2
    // to the power of 32, one more than the largest value accepted in the max row.
    WriteValues("Key",
                "negative=dword:-1\n"
                "overflow=dword:4294967296\n"
                "letters=dword:12a\n"
                "empty=dword:\n"
                "binary=hex:00,01\n"
                "no separator\n"
                "=sz:nameless\n" +
                    longLine +
                    "max=dword:4294967295\n"
                    "crlf=sz:line\r\n"
                    "Twice=dword:1\n"
                    "twice=dword:2\n"
                    "last=sz:no newline");
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open("Key"));
    uint32_t number = 0;
    std::string text;
    for (const char* name : {"negative", "overflow", "letters", "empty", "binary", "no separator"})
        EXPECT_EQ(0, key.QueryDword(name, &number)) << name;
    // The capacity is twice the line limit, so the 0 comes from the skipped line and not from a
    // string that does not fit.
    EXPECT_EQ(0, key.QueryString("long", kNmcRegistryMaxLineBytes * 2, text));
    EXPECT_EQ(1, key.QueryDword("max", &number));
    EXPECT_EQ(4294967295u, number);
    EXPECT_EQ(1, key.QueryString("crlf", 64, text));
    EXPECT_EQ("line", text);
    EXPECT_EQ(1, key.QueryDword("TWICE", &number));
    EXPECT_EQ(1u, number);
    EXPECT_EQ(1, key.QueryString("last", 64, text));
    EXPECT_EQ("no newline", text);
}

TEST_F(NmcRegistryTest, StringMustFitTheCapacityWithItsTerminator)
{
    WriteValues("Key", "dir=sz:abc\n");
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open("Key"));
    std::string text;
    // "abc" takes 3 bytes and its terminator one more, so a capacity of 3 fails and 4 is the least
    // that works.
    EXPECT_EQ(0, key.QueryString("dir", 3, text));
    EXPECT_EQ("", text);
    EXPECT_EQ(1, key.QueryString("dir", 4, text));
    EXPECT_EQ("abc", text);
}

TEST_F(NmcRegistryTest, MissingStoreKeyOrValuesFileReadsAsNoValues)
{
    NmcRegistryKey key;
    {
        // Overrides the fixture's variable for this block only; the Open calls after it see the
        // real store again.
        NmcScopedEnv missing(kNmcRegistryRootVariable, m_store.Path() + "/nowhere");
        EXPECT_EQ(0, key.Open("Software"));
        EXPECT_FALSE(key.IsOpen());
    }
    EXPECT_EQ(0, key.Open("Software"));
    // Writing the file in Sub creates Empty as a directory without a values file of its own. It
    // still opens as a key and simply has no values.
    m_store.WriteFile("HKEY_LOCAL_MACHINE/Software/Empty/Sub/values", "");
    ASSERT_EQ(1, key.Open("Software\\Empty"));
    uint32_t number = 0;
    EXPECT_EQ(0, key.QueryDword("anything", &number));
}

TEST_F(NmcRegistryTest, OversizedValuesFileIsNotRead)
{
    // The first line is well formed and would be found if the file were read up to the limit. With
    // the newlines the file is 10 bytes over, and none of it is used.
    WriteValues("Key", "a=dword:1\n" + std::string(kNmcRegistryMaxValuesFileBytes, '\n'));
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open("Key"));
    uint32_t number = 0;
    EXPECT_EQ(0, key.QueryDword("a", &number));
}

TEST_F(NmcRegistryTest, ValueCountIsBounded)
{
    std::string lines;
    // The loop includes the limit itself and so writes one value too many: the one numbered limit
    // - 1 is the last kept, the next is dropped.
    for (size_t i = 0; i <= kNmcRegistryMaxValues; ++i)
        lines += "v" + std::to_string(i) + "=dword:" + std::to_string(i) + "\n";
    WriteValues("Key", lines);
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open("Key"));
    uint32_t number = 0;
    EXPECT_EQ(1, key.QueryDword("v" + std::to_string(kNmcRegistryMaxValues - 1), &number));
    EXPECT_EQ(0, key.QueryDword("v" + std::to_string(kNmcRegistryMaxValues), &number));
}

TEST_F(NmcRegistryTest, NamesThatCouldLeaveTheStoreAreRefused)
{
    WriteValues("Software", "x=dword:1\n");
    // This directory and a/b below really exist, so the refusals come from the check of the path
    // and not from a missing target.
    m_store.WriteFile("outside/values", "x=dword:1\n");
    m_store.WriteFile("HKEY_LOCAL_MACHINE/a/b/values", "x=dword:1\n");
    // The explicit length of 9 keeps the zero byte inside the name; without it the string would be
    // just "Soft".
    const std::string paths[] = {
        "..\\outside", "Software\\..\\..\\outside", ".", "a/b", "\\Software", "Software\\", "a\\\\b",
        std::string("Soft\0ware", 9), std::string(kNmcRegistryMaxNameBytes + 1, 'k'),
    };
    NmcRegistryKey key;
    for (const std::string& path : paths)
        EXPECT_EQ(0, key.Open(path)) << path;
    ASSERT_EQ(1, key.Open("Software"));
    uint32_t number = 0;
    EXPECT_EQ(0, key.QueryDword("../x", &number));
    // The name is two bytes long, an x and a zero. Treated as a C string it would wrongly match x.
    EXPECT_EQ(0, key.QueryDword(std::string("x\0", 2), &number));
    EXPECT_EQ(1, key.QueryDword("X", &number));
}

TEST_F(NmcRegistryTest, EmptyPathIsTheHive)
{
    m_store.WriteFile("HKEY_LOCAL_MACHINE/values", "top=dword:3\n");
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open(""));
    uint32_t number = 0;
    EXPECT_EQ(1, key.QueryDword("top", &number));
    EXPECT_EQ(3u, number);
}

TEST_F(NmcRegistryTest, SubkeysEnumerateSortedWithoutRegardToCase)
{
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "_under"})
        WriteValues(std::string("Apps/") + name, "");
    // Neither this plain file nor the values file written next may appear among the subkeys, since
    // only directories are keys.
    m_store.WriteFile("HKEY_LOCAL_MACHINE/Apps/plainfile", "not a key");
    WriteValues("Apps", "v=dword:1\n");
    NmcRegistryKey key;
    ASSERT_EQ(1, key.Open("apps"));
    std::vector<std::string> names;
    ASSERT_EQ(1, key.EnumSubkeys(names));
    // Windows folds names to upper case before it compares them, so "_" (0x5F)
    // sorts after the letters.
    const std::vector<std::string> expected = {"Alpha", "ALPHA2", "beta", "gamma", "_under"};
    // Upper-case folding puts Alpha before ALPHA2, as the shorter of two names with the same
    // start.
    EXPECT_EQ(expected, names);

    NmcRegistryKey closed;
    EXPECT_EQ(0, closed.EnumSubkeys(names));
    // Unlike the value queries, a failed enumeration empties its output, so the names from the
    // call before are gone.
    EXPECT_TRUE(names.empty());
}

}  // namespace
