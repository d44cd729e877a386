/*
 * Checks how a machine's identity is built and which source it comes from: the serial of the
 * drive, or else the system's serial and UUID texts. A source is read into a fixed area, the first
 * twenty bytes are reordered in place, and the result is taken out as text. Most tests read from a
 * fake source that replaces the real one while a scoped object lives; the last one uses the host's
 * own. The expected strings are exact because any change of order or padding would give the same
 * machine another identity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/NmcSystemError.h"
#include "support/NmcFakeIdentitySource.h"
#include "support/NmcScopedReplacement.h"
#include "vendor/NmcCredentialStore.h"
#include "vendor/NmcMachineIdentity.h"

namespace {

// One quarter of the twenty reordered bytes, as it looks when no text fills it.
const std::string kFF5(5, '\xFF');

// The identity the store would use: read, then reordered.
std::string Identity(bool fromDrive)
{
    unsigned char area[NmcMachineIdentity::kAreaBytes];
    // The area is an uninitialised local, so it has to be prepared before a reader writes to it.
    // The two readers report success differently, the drive with 1 and the system texts with S_OK.
    NmcMachineIdentity::PrepareArea(area);
    if (fromDrive)
        EXPECT_EQ(NmcMachineIdentity::ReadDriveSerial(area, "", "/sys"), 1);
    else
        EXPECT_EQ(NmcMachineIdentity::ReadSystemIdentity(area, sizeof area, "/sys"), S_OK);
    EXPECT_EQ(NmcMachineIdentity::Reorder(area), 0u);
    return NmcMachineIdentity::Text(area);
}

TEST(NmcMachineIdentityTest, ADriveSerialFillsTheSecondQuarterOrAllOfThem)
{
    NmcScopedReplacement<NmcIdentitySource, NmcFakeIdentitySource> source;
    // Twenty characters fill all quarters: ABCDE FGHIJ KLMNO PQRST becomes FGHIJ ABCDE PQRST
    // KLMNO. The padded serial has 15 characters, six of them blanks, so the first quarter is all
    // blanks and the unfilled fourth ends up third.
    const struct {
        const char* serial;
        std::string identity;
    } cases[] = {
        // Five characters: the serial, fifteen 0xFF, quarters 2, 1, 4, 3.
        {"ABCDE", kFF5 + "ABCDE" + kFF5 + kFF5},
        {"ABCDEFGHIJKLMNOPQRST", "FGHIJABCDEPQRSTKLMNO"},
        // An ATA serial keeps its padding.
        {"      WD-123456", " WD-1" + std::string(5, ' ') + kFF5 + "23456"},
        {"", std::string(20, '\xFF')},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.serial);
        source->SetDriveSerial(row.serial);
        EXPECT_EQ(Identity(true), row.identity);
    }
}

// Two reorderings follow each other here: the joined texts are swapped by quarters of their whole
// length, and then the first twenty bytes by quarters of five.
TEST(NmcMachineIdentityTest, SystemTextsAreCombinedCutAndReordered)
{
    NmcScopedReplacement<NmcIdentitySource, NmcFakeIdentitySource> source;
    const std::string uuid = "4c4c4544-0042-3510-8052-b4c04f4e4d32";
    const std::string upper = "4C4C4544-0042-3510-8052-B4C04F4E4D32";
    const std::string serial64(64, 'S');
    const struct {
        const char* name;
        std::string serial;
        std::string uuid;
        std::string identity;
    } cases[] = {
        // "0123456789": quarters of 2, the remainder with the fourth: "23" "01" "6789"
        // "45"; the 0xFF bytes fill the first 20, which are reordered as well.
        {"ten characters", "0123456789", "", "78945" "23016" + kFF5 + kFF5},
        {"both empty", "", "", std::string(20, '\xFF')},
        // The UUID alone, in upper case: 36 characters, quarters of 9.
        {"uuid alone", "", uuid,
         [&upper] {
             // The first step on 36 characters: quarters 2, 1, 4, 3 of nine characters each.
             const std::string t = upper.substr(9, 9) + upper.substr(0, 9) + upper.substr(27) + upper.substr(18, 9);
             // The second step swaps the first twenty in fives; the 16 characters after them stay
             // where they are.
             return t.substr(5, 5) + t.substr(0, 5) + t.substr(15, 5) + t.substr(10, 5) + t.substr(20);
         }()},
        // 100 characters: the first 79 are kept.
        {"hundred characters", serial64, uuid,
         [&serial64, &upper] {
             const std::string all = serial64 + upper;
             std::string t = all.substr(25, 25) + all.substr(0, 25) + all.substr(75) + all.substr(50, 25);
             // The cut comes after the swap, so the 21 lost characters belong to the third
             // quarter, which now stands last, and not to the end of the UUID.
             t.resize(79);
             return t.substr(5, 5) + t.substr(0, 5) + t.substr(15, 5) + t.substr(10, 5) + t.substr(20);
         }()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Both attributes are set for every row, also when empty, because the fake is shared and
        // would keep the text of the row before.
        source->SetDMIAttribute("product_serial", row.serial);
        source->SetDMIAttribute("product_uuid", row.uuid);
        EXPECT_EQ(Identity(false), row.identity);
    }
}

// The parts are joined first, and a quarter is the total length divided by four, rounded down.
// Three characters give quarters of zero, so all of "abc" falls into the fourth and nothing moves.
TEST(NmcMachineIdentityTest, CombinePartsTakesTheQuartersTwoOneFourThree)
{
    EXPECT_EQ(NmcMachineIdentity::CombineParts("ABCD", "EFGH"), "CDABGHEF");
    EXPECT_EQ(NmcMachineIdentity::CombineParts("0123456789", ""), "2301678945");
    EXPECT_EQ(NmcMachineIdentity::CombineParts("abc", ""), "abc");
    EXPECT_EQ(NmcMachineIdentity::CombineParts("", ""), "");
}

TEST(NmcMachineIdentityTest, ReorderSwapsTheQuartersOfTheFirstTwentyBytesOnly)
{
    // The zeroed area ends the text after "tail", which lies beyond the first twenty bytes and
    // must keep its place.
    unsigned char area[NmcMachineIdentity::kAreaBytes] = {};
    const std::string text = "AAAAABBBBBCCCCCDDDDDtail";
    memcpy(area, text.data(), text.size());
    EXPECT_EQ(NmcMachineIdentity::Reorder(area), 0u);
    EXPECT_EQ(NmcMachineIdentity::Text(area), "BBBBBAAAAADDDDDCCCCCtail");
    EXPECT_EQ(NmcMachineIdentity::Reorder(nullptr), kNmcErrorInvalidParameter);
}

TEST(NmcMachineIdentityTest, TheDriveComesFirstThenTheSystemTextsThenNothing)
{
    NmcScopedReplacement<NmcIdentitySource, NmcFakeIdentitySource> source;
    NmcCredentialStore::Settings settings;
    settings.diskDevice = "/dev/sdz";
    settings.sysfsRoot = "/elsewhere/sys";
    source->SetDriveSerial("ABCDEFGHIJKLMNOPQRST");
    source->SetDMIAttribute("product_serial", "0123456789");
    std::string identity;
    // Both sources have a value at this point, so the result shows that the drive wins.
    ASSERT_EQ(NmcCredentialStore::ReadIdentity(settings, &identity), 0u);
    EXPECT_EQ(identity, "FGHIJABCDEPQRSTKLMNO");
    EXPECT_EQ(source->lastDevice, "/dev/sdz");
    EXPECT_EQ(source->lastSysfsRoot, "/elsewhere/sys");

    // With the drive failing, the same call falls back to the system texts, and the serial alone
    // gives the identity.
    source->SetDriveFails();
    ASSERT_EQ(NmcCredentialStore::ReadIdentity(settings, &identity), 0u);
    EXPECT_EQ(identity, "78945" "23016" + kFF5 + kFF5);
    EXPECT_EQ(source->lastSysfsRoot, "/elsewhere/sys");

    source->SetDMIFails();
    // A recognisable value, to show that a failed read leaves the caller's string alone.
    identity = "untouched";
    EXPECT_EQ(NmcCredentialStore::ReadIdentity(settings, &identity), kNmcStoreNoMachineIdentity);
    EXPECT_EQ(identity, "untouched");
}

// The host's own sources, through the store's settings: as root the identity is read
// or there is none, and either way the read ends. This proves the path, not the value.
TEST(NmcMachineIdentityTest, TheHostsIdentityIsReadOrReportedMissing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "reading the disk and the DMI attributes needs root";
    std::string identity;
    const uint32_t result = NmcCredentialStore::ReadIdentity(NmcCredentialStore::Settings(), &identity);
    EXPECT_TRUE(result == 0 || result == kNmcStoreNoMachineIdentity) << result;
    if (result == 0) {
        // Short texts are padded, so an identity has at least kSerialBytes characters.
        EXPECT_GE(identity.size(), NmcMachineIdentity::kSerialBytes);
        EXPECT_LT(identity.size(), NmcMachineIdentity::kAreaBytes);
    }
}

}  // namespace
