/*
 * Checks what NmcHostIdentitySource returns when it reads DMI attributes and a disk's ATA identify
 * data below a sysfs root given by the caller. Most of the tests build a small tree in a temporary
 * folder and pass its path as that root, so their results do not hang on the host; the last one
 * reads the real /sys and needs root. A DMI read gives 1 for a value, 0 for an attribute that is
 * absent and -1 for a failure, and the caller's string may change only on 1.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <unistd.h>

#include "platform/NmcIdentitySource.h"
#include "support/NmcTestSupport.h"

namespace {

TEST(NmcIdentitySourceTest, DMIAttributesAreReadWithoutTheirLineEnd)
{
    NmcTempDir sysfs;
    sysfs.WriteFile("class/dmi/id/product_serial", "SER-123\n");
    // The value ends in CR LF, so removing the newline alone would leave a carriage return on the
    // UUID and fail the comparison below.
    sysfs.WriteFile("class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e4d32\r\n");
    NmcHostIdentitySource source;
    std::string text = "untouched";
    EXPECT_EQ(source.ReadDMIAttribute(sysfs.Path(), "product_serial", &text), 1);
    EXPECT_EQ(text, "SER-123");
    EXPECT_EQ(source.ReadDMIAttribute(sysfs.Path(), "product_uuid", &text), 1);
    EXPECT_EQ(text, "4c4c4544-0042-3510-8052-b4c04f4e4d32");
    text = "untouched";
    // The id directory exists here and only the file is missing, which counts as absent (0).
    EXPECT_EQ(source.ReadDMIAttribute(sysfs.Path(), "board_serial", &text), 0);
    EXPECT_EQ(text, "untouched");

    NmcTempDir empty;
    // Without the class/dmi/id directory the answer is -1 and not 0, so a caller can tell a host
    // without DMI data from one that lacks a single attribute.
    EXPECT_EQ(source.ReadDMIAttribute(empty.Path(), "product_serial", &text), -1);
    EXPECT_EQ(text, "untouched");
}

TEST(NmcIdentitySourceTest, AnAttributeThatCannotBeReadIsAFailure)
{
    // A directory in the attribute's place opens but cannot be read, even by root.
    NmcTempDir sysfs;
    sysfs.WriteFile("class/dmi/id/product_serial/inside", "x");
    NmcHostIdentitySource source;
    std::string text = "untouched";
    EXPECT_EQ(source.ReadDMIAttribute(sysfs.Path(), "product_serial", &text), -1);
    EXPECT_EQ(text, "untouched");
}

TEST(NmcIdentitySourceTest, ADiskThatIsNotThereDoesNotAnswer)
{
    NmcHostIdentitySource source;
    unsigned char data[kNmcATAIdentifyBytes];
    EXPECT_EQ(source.ReadATAIdentify("/dev/nonexistent-nmc-disk", "/sys", data), 0);
    NmcTempDir sysfs;
    // No block device entries: the root file system's disk is not found.
    EXPECT_EQ(source.ReadATAIdentify("", sysfs.Path(), data), 0);
}

// The host's own sources: as root each read either succeeds or fails cleanly. This
// proves the path, not the value.
TEST(NmcIdentitySourceTest, TheHostsOwnSourcesAnswerOrFailCleanly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "reading the disk and the DMI attributes needs root";
    NmcHostIdentitySource source;
    unsigned char data[kNmcATAIdentifyBytes];
    const int disk = source.ReadATAIdentify("", "/sys", data);
    EXPECT_TRUE(disk == 0 || disk == 1);
    std::string serial;
    const int dmi = source.ReadDMIAttribute("/sys", "product_serial", &serial);
    EXPECT_TRUE(dmi >= -1 && dmi <= 1);
    // The serial is looked at only after a 1, because the other results leave the string as it
    // was.
    if (dmi == 1) {
        EXPECT_EQ(serial.find('\n'), std::string::npos);
    }
    std::cout << "root disk identify: " << (disk ? "answered" : "no answer")
              << "; DMI product_serial: " << (dmi == 1 ? "read" : dmi == 0 ? "absent" : "unreadable") << std::endl;
}

}  // namespace
