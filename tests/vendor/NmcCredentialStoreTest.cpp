#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/NmcNamedMutex.h"
#include "platform/NmcRegistry.h"
#include "platform/NmcSystemError.h"
#include "support/NmcCredentialStoreWriter.h"
#include "support/NmcFakeIdentitySource.h"
#include "support/NmcLockHolder.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"
#include "vendor/NmcCredentialStore.h"

namespace {

// The drive serial of the test machine and the identity it gives after the reorder.
const char kSerial[] = "ABCDEFGHIJKLMNOPQRST";
const char kIdentity[] = "FGHIJABCDEPQRSTKLMNO";

const NmcGUID kPeer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const NmcGUID kOtherPeer = {0x0BADF00D, 0x1111, 0x2222, {9, 9, 9, 9, 9, 9, 9, 9}};

const unsigned char kFirstKey[16] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                     0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x10};
const unsigned char kSecondKey[16] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                      0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xF0};

std::string Bytes(const unsigned char* bytes, size_t length)
{
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// A machine with the test serial, and a registry whose settings put the store and
// its lock file in a temporary folder with a short wait.
class NmcCredentialStoreTest : public ::testing::Test {
protected:
    NmcCredentialStoreTest() : m_env(kNmcRegistryRootVariable, m_registry.Path())
    {
        m_source->SetDriveSerial(kSerial);
        SetSettings("");
    }

    // The settings above, with further value lines.
    void SetSettings(const std::string& more)
    {
        m_registry.WriteFile(std::string("HKEY_LOCAL_MACHINE/Software/Brix Corporation/PELA Media/ClientSDK/"
                                         "CredentialStore/values"),
                             "$Folder=sz:" + m_store.Path() + "\n$LockFile=sz:" + LockPath()
                                 + "\n$WaitMilliseconds=dword:300\n" + more);
    }

    std::string LockPath() const { return m_store.Path() + "/halvdb_mutex"; }
    std::string StorePath() const { return m_store.Path() + "/HalvdbClient.dat"; }

    void Write(const NmcCredentialStoreWriter& writer) { ASSERT_TRUE(writer.WriteTo(StorePath())); }

    // A store of several peers, the test peer in the middle.
    NmcCredentialStoreWriter StoreWithPeer(const NmcCredentialStore::Settings& settings = NmcCredentialStore::Settings())
    {
        NmcCredentialStoreWriter writer(kIdentity, settings);
        writer.AddLine("; written by a test");
        writer.AddKeys(kOtherPeer, kFirstKey, kSecondKey);
        writer.AddKeys(kPeer, kSecondKey, kFirstKey);
        return writer;
    }

    // ReadClientEntry's result; the keys land in m_second and m_first.
    uint32_t Read(NmcCredentialDetails* details = nullptr, const NmcGUID& peer = kPeer)
    {
        memset(m_second, 0xAA, sizeof m_second);
        memset(m_first, 0xAA, sizeof m_first);
        return NmcCredentialStore::ReadClientEntry(peer, m_second, m_first, details);
    }

    bool KeysUntouched() const
    {
        return Bytes(m_second, 16) == std::string(16, '\xAA') && Bytes(m_first, 16) == std::string(16, '\xAA');
    }

    NmcTempDir m_registry;
    NmcTempDir m_store;
    NmcScopedEnv m_env;
    NmcScopedReplacement<NmcIdentitySource, NmcFakeIdentitySource> m_source;
    unsigned char m_second[16];
    unsigned char m_first[16];
};

TEST_F(NmcCredentialStoreTest, TheSectionIsTheGUIDEncipheredUnderTheIdentity)
{
    // Worked out apart from the library: the GUID's bytes as they lie in memory,
    // 78 56 34 12 BC 9A F0 DE 01 .. 08, RC4 under the key from MD5(identity)
    // (a892960496e273d79edd5f11e9708da3): its first five bytes and eleven zero bytes,
    // or the whole hash.
    EXPECT_EQ(NmcCredentialStore::SectionName(kPeer, kIdentity, NmcStoreCipher::eKEY_40_BIT),
              "5c03bf517dfc2bbf94f8ef0fb5151736");
    EXPECT_EQ(NmcCredentialStore::SectionName(kPeer, kIdentity, NmcStoreCipher::eKEY_128_BIT),
              "e1de6799785c2666742369cfc31f27e6");
}

TEST_F(NmcCredentialStoreTest, ThePeersKeysComeBackFromAStoreWrittenOnThisMachine)
{
    Write(StoreWithPeer());
    ASSERT_EQ(Read(), 0u);
    EXPECT_EQ(Bytes(m_second, 16), Bytes(kSecondKey, 16));
    EXPECT_EQ(Bytes(m_first, 16), Bytes(kFirstKey, 16));
    ASSERT_EQ(Read(nullptr, kOtherPeer), 0u);
    EXPECT_EQ(Bytes(m_second, 16), Bytes(kFirstKey, 16));
    // The lock is free again.
    NmcNamedMutex mutex(LockPath(), "");
    EXPECT_EQ(mutex.Wait(0), 0u);
}

TEST_F(NmcCredentialStoreTest, TheKeyFormAndTheRoleWordsAreSettings)
{
    NmcCredentialStore::Settings written;
    written.keyForm = NmcStoreCipher::eKEY_128_BIT;
    written.roleWordA = "Willow";
    written.roleWordB = "Canyon";
    Write(StoreWithPeer(written));
    // Read with the defaults, the section is not even found (its name depends on the
    // key form); with the right form but the default words, the values are damage.
    EXPECT_EQ(Read(), kNmcErrorFileNotFound);
    SetSettings("$KeyBits=dword:128\n");
    EXPECT_NE(Read(), 0u);
    EXPECT_TRUE(KeysUntouched());
    SetSettings("$KeyBits=dword:128\n$RoleWordA=sz:Willow\n$RoleWordB=sz:Canyon\n");
    ASSERT_EQ(Read(), 0u);
    EXPECT_EQ(Bytes(m_first, 16), Bytes(kFirstKey, 16));
    // A role word too long for the password buffer is not taken.
    SetSettings("$KeyBits=dword:128\n$RoleWordA=sz:" + std::string(200, 'W') + "\n$RoleWordB=sz:Canyon\n");
    EXPECT_EQ(NmcCredentialStore::ReadSettings().roleWordA, "Harbor");
}

TEST_F(NmcCredentialStoreTest, DetailsComeBackWhenAskedFor)
{
    NmcCredentialStoreWriter writer = StoreWithPeer();
    writer.AddDetails(0xCAFEBABE, 7, 65535, L"Living room \U0001F3B5", L"x", {1, 2, 3, 4, 5});
    Write(writer);
    NmcCredentialDetails details = {};
    ASSERT_EQ(Read(&details), 0u);
    EXPECT_EQ(details.firstValue, 0xCAFEBABEu);
    EXPECT_EQ(details.secondValue, 7);
    EXPECT_EQ(details.thirdValue, 65535);
    ASSERT_NE(details.name1, nullptr);
    EXPECT_EQ(std::wstring(details.name1), L"Living room \U0001F3B5");
    ASSERT_NE(details.name2, nullptr);
    EXPECT_EQ(std::wstring(details.name2), L"x");
    ASSERT_EQ(details.blobLength, 5u);
    ASSERT_NE(details.blob, nullptr);
    EXPECT_EQ(Bytes(details.blob, 5), std::string("\x01\x02\x03\x04\x05"));
    NmcCredentialStore::FreeDetails(&details);
    EXPECT_EQ(details.blob, nullptr);
    EXPECT_EQ(details.name1, nullptr);
}

TEST_F(NmcCredentialStoreTest, MissingDetailsLeaveTheRecordEmpty)
{
    Write(StoreWithPeer());
    NmcCredentialDetails details = {};
    details.firstValue = 99;
    ASSERT_EQ(Read(&details), 0u);
    EXPECT_EQ(details.firstValue, 0u);
    EXPECT_EQ(details.blob, nullptr);
    EXPECT_EQ(details.name1, nullptr);
    EXPECT_EQ(details.name2, nullptr);
}

TEST_F(NmcCredentialStoreTest, WhatIsNotThereReadsAsNotFound)
{
    EXPECT_EQ(Read(), kNmcErrorFileNotFound);
    NmcCredentialStoreWriter writer(kIdentity);
    writer.AddKeys(kOtherPeer, kFirstKey, kSecondKey);
    Write(writer);
    EXPECT_EQ(Read(), kNmcErrorFileNotFound);
    // A store written on another machine has no section of this machine's name.
    NmcCredentialStoreWriter elsewhere("ANOTHERMACHINE000000");
    elsewhere.AddKeys(kPeer, kSecondKey, kFirstKey);
    Write(elsewhere);
    EXPECT_EQ(Read(), kNmcErrorFileNotFound);
    // A section with only one of the two keys.
    NmcCredentialStoreWriter half(kIdentity);
    half.BeginSection(kPeer);
    half.AddValue(kNmcStoreSecondKeyEntry, "Harbor", std::vector<unsigned char>(kSecondKey, kSecondKey + 16));
    Write(half);
    EXPECT_EQ(Read(), kNmcErrorFileNotFound);
    EXPECT_TRUE(KeysUntouched());
}

TEST_F(NmcCredentialStoreTest, ADamagedValueIsRefusedWithoutWritingPastItsField)
{
    const struct {
        const char* name;
        const char* entry;
        int lengthByte;
    } cases[] = {
        {"second key too long", kNmcStoreSecondKeyEntry, 17},
        {"second key too short", kNmcStoreSecondKeyEntry, 15},
        {"first key far too long", kNmcStoreFirstKeyEntry, 128},
        {"first key beyond any block", kNmcStoreFirstKeyEntry, 200},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        NmcCredentialStoreWriter writer(kIdentity);
        writer.BeginSection(kPeer);
        const std::vector<unsigned char> key(kSecondKey, kSecondKey + 16);
        const bool second = std::string(row.entry) == kNmcStoreSecondKeyEntry;
        writer.AddValue(kNmcStoreSecondKeyEntry, "Harbor", key, second ? row.lengthByte : -1);
        writer.AddValue(kNmcStoreFirstKeyEntry, "Meadow", key, second ? -1 : row.lengthByte);
        Write(writer);
        EXPECT_EQ(Read(), kNmcErrorInvalidData);
        EXPECT_TRUE(KeysUntouched());
    }
    // A details header that claims more than a block holds.
    NmcCredentialStoreWriter writer = StoreWithPeer();
    writer.AddValue(kNmcStoreDetailsHeaderEntry, "Harbor",
                    {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Write(writer);
    NmcCredentialDetails details = {};
    EXPECT_EQ(Read(&details), kNmcErrorInvalidData);
    EXPECT_EQ(details.blob, nullptr);
    EXPECT_TRUE(KeysUntouched());
}

TEST_F(NmcCredentialStoreTest, AStructureWithAWrongChecksumIsDamage)
{
    std::string text = StoreWithPeer().Text();
    // The last digit of the last value, its checksum, changed.
    const size_t end = text.rfind("\r\n");
    text[end - 1] = text[end - 1] == '0' ? '1' : '0';
    m_store.WriteFile("HalvdbClient.dat", text);
    EXPECT_EQ(Read(), kNmcErrorInvalidData);
}

TEST_F(NmcCredentialStoreTest, WithoutAMachineIdentityNothingIsRead)
{
    Write(StoreWithPeer());
    m_source->SetDriveFails();
    m_source->SetDMIFails();
    EXPECT_EQ(Read(), kNmcStoreNoMachineIdentity);
    EXPECT_TRUE(KeysUntouched());
}

TEST_F(NmcCredentialStoreTest, ALockHeldElsewhereLongerThanTheWaitTimesOut)
{
    Write(StoreWithPeer());
    NmcLockHolder holder(LockPath());
    ASSERT_TRUE(holder.Ready());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(), kNmcWaitTimeout);
    EXPECT_LT(NmcMillisecondsSince(start), 3000);
    EXPECT_TRUE(KeysUntouched());
    holder.Kill();
    // Its holder gone, the lock is obtained.
    EXPECT_EQ(Read(), 0u);
}

}  // namespace
