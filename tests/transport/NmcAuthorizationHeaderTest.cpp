#include <gtest/gtest.h>

#include <string>

#include "support/NmcAuthorizationTestSupport.h"
#include "support/NmcLogCapture.h"
#include "NmcPasswordSetting.h"
#include "transport/NmcAuthorizationHeader.h"

namespace {

// Short names for the parts of the expected value texts.
const auto& B = NmcTestBase64;
const auto& Pair = NmcTestReadPair;

TEST(NmcAuthorizationHeader, WritesTheExactLine)
{
    NmcPasswordSetting setting;
    setting.AddPassword(eAUTH_READ, "alice", "pw1");
    setting.AddPassword(eAUTH_WRITE, "admin", "secret");
    setting.AddPassword(eAUTH_READ, "bob", "pw2");
    NmcAuthorizationHeader builder;
    std::string line;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&setting, &line));
    // The value text is ":db-write=c2VjcmV0;content-read=WVd4cFkyVT0sY0hjeDtZbTlpLGNIY3k=".
    EXPECT_EQ("Authorization: X-AV-CAS-Basic "
              "OmRiLXdyaXRlPWMyVmpjbVYwO2NvbnRlbnQtcmVhZD1XVmQ0Y0ZreVZUMHNZMGhqZUR0WmJUbHBMR05JWTNrPQ==\r\n",
              line);
}

TEST(NmcAuthorizationHeader, EmptySettingsYieldNoLine)
{
    NmcAuthorizationHeader builder;
    std::string line = "stale";
    NmcPasswordSetting empty;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&empty, &line));
    EXPECT_EQ("", line);

    NmcPasswordSetting unusable;
    unusable.AddPassword(eAUTH_WRITE, "admin", "");
    unusable.AddPassword(eAUTH_READ, "alice", "");
    unusable.AddPassword(eAUTH_READ, "", "pw");
    line = "stale";
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&unusable, &line));
    EXPECT_EQ("", line);

    line = "stale";
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(nullptr, &line));
    EXPECT_EQ("", line);
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, builder.MakeHeader(&empty, nullptr));
}

TEST(NmcAuthorizationHeader, ValueTextTakesOneOfThreeForms)
{
    NmcPasswordSetting writeOnly;
    writeOnly.AddPassword(eAUTH_WRITE, "ignored-user", "secret");
    EXPECT_EQ(":db-write=" + B("secret"), NmcTestAuthorizationValue(writeOnly));

    NmcPasswordSetting readOnly;
    readOnly.AddPassword(eAUTH_READ, "alice", "pw1");
    EXPECT_EQ(":content-read=" + B(Pair("alice", "pw1")), NmcTestAuthorizationValue(readOnly));

    NmcPasswordSetting both;
    both.AddPassword(eAUTH_READ, "alice", "pw1");
    both.AddPassword(eAUTH_WRITE, "admin", "secret");
    EXPECT_EQ(":db-write=" + B("secret") + ";content-read=" + B(Pair("alice", "pw1")),
              NmcTestAuthorizationValue(both));
}

TEST(NmcAuthorizationHeader, ReadPairsAreJoinedByExactlyOneSemicolon)
{
    NmcPasswordSetting setting;
    setting.AddPassword(eAUTH_READ, "alice", "pw1");
    setting.AddPassword(eAUTH_WRITE, "admin", "");
    setting.AddPassword(eAUTH_READ, "", "lost");
    setting.AddPassword(eAUTH_READ, "carol", "");
    setting.AddPassword(eAUTH_READ, "bob", "pw2");
    EXPECT_EQ(":content-read=" + B(Pair("alice", "pw1") + ";" + Pair("bob", "pw2")),
              NmcTestAuthorizationValue(setting));
}

TEST(NmcAuthorizationHeader, EachHeaderStartsFromEmptyParts)
{
    NmcPasswordSetting full;
    full.AddPassword(eAUTH_WRITE, "admin", "secret");
    full.AddPassword(eAUTH_READ, "alice", "pw1");
    NmcPasswordSetting readOnly;
    readOnly.AddPassword(eAUTH_READ, "bob", "pw2");
    NmcAuthorizationHeader builder;
    std::string first;
    std::string second;
    builder.MakeHeader(&full, &first);
    builder.MakeHeader(&readOnly, &second);
    NmcAuthorizationHeader fresh;
    std::string expected;
    fresh.MakeHeader(&readOnly, &expected);
    EXPECT_EQ(expected, second);
    NmcPasswordSetting empty;
    builder.MakeHeader(&empty, &second);
    EXPECT_EQ("", second);
}

TEST(NmcAuthorizationHeader, BytesOfAnyValueSurviveTheDoubleEncoding)
{
    NmcPasswordSetting setting;
    const std::string user = "\xC3\xBC:;,\r\n";
    const std::string password = "\x01\xFF=;,";
    setting.AddPassword(eAUTH_READ, user.c_str(), password.c_str());
    EXPECT_EQ(":content-read=" + B(Pair(user, password)), NmcTestAuthorizationValue(setting));
}

TEST(NmcAuthorizationHeader, PasswordsNeverReachTheLog)
{
    NmcLogCapture capture;
    NmcPasswordSetting setting;
    setting.AddPassword(eAUTH_WRITE, "admin", "Wr1te-Secret");
    setting.AddPassword(eAUTH_READ, "alice", "Re4d-Secret");
    setting.AddPassword(eAUTH_READ, "bob", "Refused-Secret-Too-Long");
    NmcPasswordSetting copy(setting);
    NmcAuthorizationHeader builder;
    std::string line;
    builder.MakeHeader(&copy, &line);
    ASSERT_FALSE(line.empty());
    const std::string log = capture.Text();
    for (const char* secret : {"Wr1te-Secret", "Re4d-Secret", "Refused-Secret", "Secret"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    EXPECT_EQ(std::string::npos, log.find(B("Wr1te-Secret")));
    EXPECT_EQ(std::string::npos, log.find(line.substr(30, 20)));
}

}  // namespace
