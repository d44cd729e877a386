/*
 * Pins down the Authorization line that NmcAuthorizationHeader builds from the entries of an
 * NmcPasswordSetting. The first test compares a complete line with a literal; several others
 * compare only the value text, putting the expectation together with the shared test helpers. The
 * rest cover empty and null input, reuse of one builder, unusual bytes, and that passwords stay
 * out of the log.
 */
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
    // The write password is added between two read entries, yet it comes first in the value, and
    // the read entries follow in the order they were added.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "pw1"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_WRITE, "admin", "secret"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "bob", "pw2"));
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
    // The output starts with old text, so the empty result shows that MakeHeader clears it rather
    // than leaving it alone.
    std::string line = "stale";
    NmcPasswordSetting empty;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&empty, &line));
    EXPECT_EQ("", line);

    NmcPasswordSetting unusable;
    // AddPassword accepts these entries, but an empty password, or an empty user for reading, adds
    // nothing to the header. With nothing usable left, the result is success with no line.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, unusable.AddPassword(eAUTH_WRITE, "admin", ""));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, unusable.AddPassword(eAUTH_READ, "alice", ""));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, unusable.AddPassword(eAUTH_READ, "", "pw"));
    line = "stale";
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&unusable, &line));
    EXPECT_EQ("", line);

    line = "stale";
    // A null setting counts as an empty one, while a null output pointer is an error.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(nullptr, &line));
    EXPECT_EQ("", line);
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, builder.MakeHeader(&empty, nullptr));
}

TEST(NmcAuthorizationHeader, ValueTextTakesOneOfThreeForms)
{
    NmcPasswordSetting writeOnly;
    // The user name of a write entry does not appear in the value; only its password does.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, writeOnly.AddPassword(eAUTH_WRITE, "ignored-user", "secret"));
    EXPECT_EQ(":db-write=" + B("secret"), NmcTestAuthorizationValue(writeOnly));

    NmcPasswordSetting readOnly;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, readOnly.AddPassword(eAUTH_READ, "alice", "pw1"));
    EXPECT_EQ(":content-read=" + B(Pair("alice", "pw1")), NmcTestAuthorizationValue(readOnly));

    NmcPasswordSetting both;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, both.AddPassword(eAUTH_READ, "alice", "pw1"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, both.AddPassword(eAUTH_WRITE, "admin", "secret"));
    EXPECT_EQ(":db-write=" + B("secret") + ";content-read=" + B(Pair("alice", "pw1")),
              NmcTestAuthorizationValue(both));
}

// The unusable entries stand between alice and bob, so a separator written per entry instead of
// per written pair would show up as extra semicolons. The empty write password also has to drop
// the "db-write" part together with its own semicolon.
TEST(NmcAuthorizationHeader, ReadPairsAreJoinedByExactlyOneSemicolon)
{
    NmcPasswordSetting setting;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "pw1"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_WRITE, "admin", ""));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "", "lost"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "carol", ""));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "bob", "pw2"));
    EXPECT_EQ(":content-read=" + B(Pair("alice", "pw1") + ";" + Pair("bob", "pw2")),
              NmcTestAuthorizationValue(setting));
}

// Uses one builder for a full setting and then a smaller one. Parts left over from the first call
// would put the write password or alice's pair into the second line, which must equal that of a
// new builder.
TEST(NmcAuthorizationHeader, EachHeaderStartsFromEmptyParts)
{
    NmcPasswordSetting full;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, full.AddPassword(eAUTH_WRITE, "admin", "secret"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, full.AddPassword(eAUTH_READ, "alice", "pw1"));
    NmcPasswordSetting readOnly;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, readOnly.AddPassword(eAUTH_READ, "bob", "pw2"));
    NmcAuthorizationHeader builder;
    std::string first;
    std::string second;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&full, &first));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&readOnly, &second));
    NmcAuthorizationHeader fresh;
    std::string expected;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, fresh.MakeHeader(&readOnly, &expected));
    EXPECT_EQ(expected, second);
    NmcPasswordSetting empty;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&empty, &second));
    EXPECT_EQ("", second);
}

TEST(NmcAuthorizationHeader, BytesOfAnyValueSurviveTheDoubleEncoding)
{
    NmcPasswordSetting setting;
    // Contains the separators of the value text and a CR LF, which would end the header line if
    // written raw. Neither string holds a null byte, because AddPassword receives them as C
    // strings.
    const std::string user = "\xC3\xBC:;,\r\n";
    const std::string password = "\x01\xFF=;,";
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, user.c_str(), password.c_str()));
    EXPECT_EQ(":content-read=" + B(Pair(user, password)), NmcTestAuthorizationValue(setting));
}

TEST(NmcAuthorizationHeader, PasswordsNeverReachTheLog)
{
    // Capturing starts before the first AddPassword, so messages from storing, refusing and
    // copying passwords are searched too.
    NmcLogCapture capture;
    NmcPasswordSetting setting;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_WRITE, "admin", "Wr1te-Secret"));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "alice", "Re4d-Secret"));
    // A refused password must not appear in an error message either.
    EXPECT_NE(NmcOpStatus::eSUCCESS, setting.AddPassword(eAUTH_READ, "bob", "Refused-Secret-Too-Long"));
    NmcPasswordSetting copy(setting);
    NmcAuthorizationHeader builder;
    std::string line;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&copy, &line));
    // Stops the test here on an empty line, since the substr call below would throw for a start
    // beyond the end.
    ASSERT_FALSE(line.empty());
    const std::string log = capture.Text();
    for (const char* secret : {"Wr1te-Secret", "Re4d-Secret", "Refused-Secret", "Secret"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    EXPECT_EQ(std::string::npos, log.find(B("Wr1te-Secret")));
    // "Authorization: X-AV-CAS-Basic " is 30 characters long, so this takes the first 20
    // characters of the encoded value.
    EXPECT_EQ(std::string::npos, log.find(line.substr(30, 20)));
}

}  // namespace
