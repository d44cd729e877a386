#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "NmcSOAPResponse.h"
#include "av/NmcAVServiceImpl.h"

namespace {

TEST(NmcAVServiceImplTest, NumbersGoOutInDecimal)
{
    EXPECT_EQ(L"0", NmcAVNumberText(0u));
    EXPECT_EQ(L"4294967295", NmcAVNumberText(4294967295u));
    EXPECT_EQ(L"-1", NmcAVNumberText(-1));
    EXPECT_EQ(L"-2147483648", NmcAVNumberText(INT_MIN));
    EXPECT_EQ(L"32767", NmcAVNumberText(32767));
}

TEST(NmcAVServiceImplTest, NumbersComeInAsAtoiReadsThemInSixtyFourBits)
{
    const struct {
        const wchar_t* text;
        long long value;
    } cases[] = {
        {L"12", 12},          {L" 12abc", 12}, {L"+7", 7},  {L"-3", -3},         {L"abc", 0},
        {L"", 0},             {L"4294967295", 4294967295LL}, {L"3000000000", 3000000000LL},
        {L"\t-1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, NmcAVReadNumber(c.text)) << c.text;
    // What an unsigned out-value keeps of them.
    EXPECT_EQ(4294967295u, static_cast<unsigned int>(NmcAVReadNumber(L"-1")));
    EXPECT_EQ(4294967293u, static_cast<unsigned int>(NmcAVReadNumber(L"-3")));
}

TEST(NmcAVServiceImplTest, TheRunnerKeepsTheSendersFailuresAndReadsTheCodeOfTheOthers)
{
    const NmcAVErrorTable none = {nullptr, 0};
    NmcSOAPActionResponse response;
    response.SetResponseCode(L"200");
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_DISCONNECTED,
              NmcAVRunnerStatus(NmcOpStatus::eERR_SOCK_DISCONNECTED, response, none));
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_RECV_TIMEOUT,
              NmcAVRunnerStatus(NmcOpStatus::eERR_SOCK_RECV_TIMEOUT, response, none));
    response.SetResponseCode(L"404");
    EXPECT_EQ(NmcOpStatus::eERR_HTTP_ERROR, NmcAVRunnerStatus(NmcOpStatus::eERR_SOCK_DISCONNECTED, response, none));
    EXPECT_EQ(NmcOpStatus::eERR_AUTH_REQD, NmcAVRunnerStatus(NmcOpStatus::eERR_AUTH_REQD, response, none));
    response.SetResponseCode(L"302");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVRunnerStatus(NmcOpStatus::eSUCCESS, response, none));
    response.SetResponseCode(L"600");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVRunnerStatus(NmcOpStatus::eSUCCESS, response, none));
}

}  // namespace
