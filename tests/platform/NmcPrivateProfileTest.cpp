/*
 * Checks a reader of INI-style text: string lookup, checksummed hex structures and loading from a
 * file. SetText or Load fills a profile, and GetString and GetStruct then search it by section and
 * key. Results are system error codes with 0 for success, and the tests seed their outputs with
 * marker values to show that a failed lookup leaves them alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/NmcPrivateProfile.h"
#include "platform/NmcSystemError.h"
#include "support/NmcTestSupport.h"

namespace {

// The rows of the next test depend on the order and the odd spacing here: a repeated key, a second
// section named first, both kinds of line end, and blanks or tabs around names and values.
const char kProfile[] =
    "; a comment line\r\n"
    "top=outside any section\r\n"
    "[First]\r\n"
    "  Key  =  spaced value  \r\n"
    "key=second of the same name\r\n"
    "; name=commented out\r\n"
    "empty=\r\n"
    "no equals sign here\r\n"
    "a=b=c\r\n"
    "[ Second ]\n"
    "only=in second\n"
    "[first]\r\n"
    "later=in the second section named first\r\n"
    "\t[Tabbed]\t\r\n"
    "x=\t1\t\r\n";

TEST(NmcPrivateProfileTest, NamesMatchInAnyCaseAndTheFirstMatchWins)
{
    NmcPrivateProfile profile;
    profile.SetText(kProfile);
    const struct {
        const char* section;
        const char* key;
        uint32_t result;
        const char* value;
    } cases[] = {
        {"First", "Key", 0, "spaced value"},
        {"FIRST", "KEY", 0, "spaced value"},
        {"first", "empty", 0, ""},
        {"First", "a", 0, "b=c"},
        {"First", "name", kNmcErrorFileNotFound, ""},
        {"First", "no equals sign here", kNmcErrorFileNotFound, ""},
        // Only the first section of a name is searched.
        {"First", "later", kNmcErrorFileNotFound, ""},
        {"second", "only", 0, "in second"},
        {"Tabbed", "x", 0, "1"},
        {"First", "only", kNmcErrorFileNotFound, ""},
        {"Missing", "Key", kNmcErrorFileNotFound, ""},
        {"", "top", kNmcErrorFileNotFound, ""},
    };
    // The marker must survive a failed lookup, which also separates a missing key from one with an
    // empty value: "empty" gives 0 and an empty string, "name" gives an error and leaves
    // "untouched".
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        std::string value = "untouched";
        EXPECT_EQ(profile.GetString(row.section, row.key, &value), row.result);
        EXPECT_EQ(value, row.result == 0 ? row.value : "untouched");
    }
    std::string value;
    EXPECT_EQ(profile.GetString(nullptr, "Key", &value), kNmcErrorInvalidParameter);
}

// The text a structure of the bytes is written as: two digits per byte, then the
// low byte of their sum.
std::string StructOf(const std::string& bytes, bool lowerCase = false)
{
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    unsigned int sum = 0;
    for (const char c : bytes) {
        // Where char is signed, 0xFE would be -2, which would spoil the sum and make the digit
        // index negative.
        const unsigned char byte = static_cast<unsigned char>(c);
        sum += byte;
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    // Only the low eight bits of the sum are written, so 0x1FE gives the digits F and E and its
    // carry is dropped.
    text += digits[(sum >> 4) & 15];
    text += digits[sum & 15];
    return text;
}

TEST(NmcPrivateProfileTest, AStructureIsHexDigitsAndAChecksumOfExactLength)
{
    const std::string bytes("\x01\xFE\x80\x7F", 4);
    // 01 + FE + 80 + 7F = 0x1FE: the checksum byte is FE.
    ASSERT_EQ(StructOf(bytes), "01FE807FFE");
    // The row that is one byte long appends a zero, which leaves the sum at 0x1FE and the checksum
    // valid, so it fails by its length alone.
    const struct {
        const char* name;
        std::string text;
        uint32_t result;
    } cases[] = {
        {"upper case", StructOf(bytes), 0},
        {"lower case", StructOf(bytes, true), 0},
        {"wrong checksum", "01FE807FFD", kNmcErrorInvalidData},
        {"one byte short", "01FE80FF", kNmcErrorInvalidData},
        {"one byte long", StructOf(bytes + std::string(1, '\0')), kNmcErrorInvalidData},
        {"odd digit count", "01FE807FFE0", kNmcErrorInvalidData},
        {"not a digit", "01FE807GFE", kNmcErrorInvalidData},
        {"empty", "", kNmcErrorInvalidData},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        NmcPrivateProfile profile;
        profile.SetText("[s]\r\nv=" + row.text + "\r\n");
        // The nines are markers: a failed read must not have started to write the decoded bytes.
        unsigned char data[4] = {9, 9, 9, 9};
        EXPECT_EQ(profile.GetStruct("s", "v", data, sizeof data), row.result);
        if (row.result == 0)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), bytes);
        else
            EXPECT_EQ(data[0], 9);
    }
    NmcPrivateProfile profile;
    profile.SetText("[s]\r\n");
    unsigned char data[4];
    // The section exists and the key does not. That is reported as not found, unlike a key with an
    // empty value, which is invalid data in the table above.
    EXPECT_EQ(profile.GetStruct("s", "v", data, sizeof data), kNmcErrorFileNotFound);
    EXPECT_EQ(profile.GetStruct("s", "v", nullptr, 4), kNmcErrorInvalidParameter);
}

TEST(NmcPrivateProfileTest, AFileIsReadWholeOrNotAtAll)
{
    NmcTempDir dir;
    dir.WriteFile("store.dat", "[s]\r\nv=1\r\n");
    NmcPrivateProfile profile;
    ASSERT_EQ(profile.Load(dir.Path() + "/store.dat"), 0u);
    std::string value;
    EXPECT_EQ(profile.GetString("s", "v", &value), 0u);
    EXPECT_EQ(value, "1");

    EXPECT_EQ(profile.Load(dir.Path() + "/missing.dat"), kNmcErrorFileNotFound);
    // The failed load also dropped the text loaded before it: v, readable a moment ago, is no
    // longer found.
    EXPECT_EQ(profile.GetString("s", "v", &value), kNmcErrorFileNotFound);
    // store.dat is a file, so nothing can lie below it. This is told apart from a missing file in
    // a folder that exists.
    EXPECT_EQ(profile.Load(dir.Path() + "/store.dat/below"), kNmcErrorPathNotFound);

    // A sparse file one byte above the limit.
    const std::string big = dir.Path() + "/big.dat";
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate sets the size without writing data, so the file goes over the limit at almost no
    // cost in disk space.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kNmcPrivateProfileMaxFileBytes + 1)), 0);
    close(fd);
    EXPECT_EQ(profile.Load(big), kNmcErrorNotEnoughMemory);
}

}  // namespace
