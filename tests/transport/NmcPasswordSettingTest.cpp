/*
 * Checks which entries NmcPasswordSetting accepts and how they are laid out in the authorization
 * value. The tests add entries and then compare the whole text produced by
 * NmcTestAuthorizationValue, so order, count and encoding are all covered by one comparison. Read
 * entries pile up, while there is at most one write entry, which a later one replaces. Copies have
 * to keep that rule for their own list without touching the source's.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/NmcAuthorizationTestSupport.h"
#include "NmcPasswordSetting.h"

namespace {

// Short names for the parts of the expected value texts.
const auto& B = NmcTestBase64;
const auto& Pair = NmcTestReadPair;

TEST(NmcPasswordSetting, PasswordsUpTo20BytesAreAccepted)
{
    NmcPasswordSetting setting;
    // 20 bytes is the last accepted length and 21 the first refused. The final comparison shows
    // that the refused entry for "bob" left no trace.
    const std::string twenty(20, 'p');
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", twenty.c_str()));
    EXPECT_EQ(NmcOpStatus::eERR_PASSWORD_TOO_LONG, setting.AddPassword(eAUTH_READ, "bob", (twenty + "p").c_str()));
    EXPECT_EQ(":content-read=" + B(Pair("alice", twenty)), NmcTestAuthorizationValue(setting));
}

TEST(NmcPasswordSetting, RefusedEntriesLeaveTheListUnchanged)
{
    NmcPasswordSetting setting;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "pw"));
    const std::string before = NmcTestAuthorizationValue(setting);
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, setting.AddPassword(eAUTH_READ, "bob", nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, setting.AddPassword(eAUTH_READ, nullptr, "pw"));
    // The length is checked before the user name.
    EXPECT_EQ(NmcOpStatus::eERR_PASSWORD_TOO_LONG,
              setting.AddPassword(eAUTH_READ, nullptr, std::string(21, 'x').c_str()));
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, setting.AddPassword(static_cast<nmcAuthReadWriteType>(2), "bob", "pw"));
    // A refused write entry must not leave an empty or partial db-write part behind; the
    // comparison with the earlier text covers that too.
    EXPECT_EQ(NmcOpStatus::eERR_PASSWORD_TOO_LONG,
              setting.AddPassword(eAUTH_WRITE, "admin", std::string(21, 'x').c_str()));
    EXPECT_EQ(before, NmcTestAuthorizationValue(setting));
}

TEST(NmcPasswordSetting, ASecondWriteEntryReplacesTheFirstInPlace)
{
    NmcPasswordSetting setting;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_WRITE, "admin", "old"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "pw"));
    // The new password takes the old one's place ahead of the read entry instead of moving to the
    // end. The user name of a write entry does not appear in the value, so going from "admin" to
    // "root" changes nothing there.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_WRITE, "root", "new"));
    EXPECT_EQ(":db-write=" + B("new") + ";content-read=" + B(Pair("alice", "pw")), NmcTestAuthorizationValue(setting));
}

TEST(NmcPasswordSetting, CopiesAreDeepAndKeepTheWriteEntry)
{
    NmcPasswordSetting original;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, original.AddPassword(eAUTH_WRITE, "admin", "one"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, original.AddPassword(eAUTH_READ, "alice", "pw"));
    NmcPasswordSetting copy(original);
    // Replacing the write entry is the telling step for a copy. If the copy still referred to the
    // original's entry, "two" would turn up in the original or the copy would gain a second
    // db-write part.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, copy.AddPassword(eAUTH_WRITE, "admin", "two"));
    EXPECT_EQ(":db-write=" + B("two") + ";content-read=" + B(Pair("alice", "pw")), NmcTestAuthorizationValue(copy));
    EXPECT_EQ(":db-write=" + B("one") + ";content-read=" + B(Pair("alice", "pw")),
              NmcTestAuthorizationValue(original));

    NmcPasswordSetting assigned;
    // The target already holds an entry, so this also proves that assignment drops the old list:
    // "bob" is missing from the text afterwards.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, assigned.AddPassword(eAUTH_READ, "bob", "gone"));
    assigned = original;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, assigned.AddPassword(eAUTH_WRITE, "admin", "three"));
    EXPECT_EQ(":db-write=" + B("three") + ";content-read=" + B(Pair("alice", "pw")),
              NmcTestAuthorizationValue(assigned));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, original.ClearAllPasswords());
    EXPECT_EQ(":db-write=" + B("three") + ";content-read=" + B(Pair("alice", "pw")),
              NmcTestAuthorizationValue(assigned));

    // Going through a reference still makes this a self-assignment. An operator that emptied its
    // own list before copying would lose both entries here.
    NmcPasswordSetting& self = assigned;
    assigned = self;
    EXPECT_EQ(":db-write=" + B("three") + ";content-read=" + B(Pair("alice", "pw")),
              NmcTestAuthorizationValue(assigned));
}

TEST(NmcPasswordSetting, ClearingRemovesTheWriteEntryToo)
{
    NmcPasswordSetting setting;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_WRITE, "admin", "old"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "pw"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.ClearAllPasswords());
    EXPECT_EQ("", NmcTestAuthorizationValue(setting));
    // Adding a write entry after clearing must create a fresh one. A remembered position of the
    // old entry would point at something that no longer exists.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_WRITE, "admin", "new"));
    EXPECT_EQ(":db-write=" + B("new"), NmcTestAuthorizationValue(setting));
}

TEST(NmcPasswordSetting, ReadEntriesAreNeverMerged)
{
    NmcPasswordSetting setting;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "one"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "two"));
    // Both pairs are joined with a semicolon before the Base64 step, so the value has one
    // content-read part, even for two entries with the same user name.
    EXPECT_EQ(":content-read=" + B(Pair("alice", "one") + ";" + Pair("alice", "two")),
              NmcTestAuthorizationValue(setting));
}

}  // namespace
