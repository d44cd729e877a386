/*
 * Feeds single event lines to the static parser of NmcROVAEventThread and checks its status, event
 * type and value. Names match by exact case, an unlisted name still succeeds with type 9 and an
 * empty value, and a line that is no event gives type 9 with an error status.
 */
#include <gtest/gtest.h>

#include <string>

#include "vendor/NmcROVAEventThread.h"

namespace {

struct EventCase {
    const wchar_t* line;
    NmcOpStatus::nmcStatus expected;
    int32_t type;
    const wchar_t* value;
};

TEST(NmcROVAEventThread, ParsesEventLines)
{
    const EventCase cases[] = {
        {L"Event:WARNING=abc\r\n", NmcOpStatus::eSUCCESS, 2, L"abc"},
        {L"Event:START=x\r\n", NmcOpStatus::eSUCCESS, 0, L""},
        {L"Event:START\r\n", NmcOpStatus::eSUCCESS, 0, L""},
        {L"Event:LAST\r\n", NmcOpStatus::eSUCCESS, 1, L""},
        {L"Event:AudioSignalInfo=a=b\r\n", NmcOpStatus::eSUCCESS, 8, L"a=b"},
        {L"Event:WARNING_CANCEL=\r\n", NmcOpStatus::eSUCCESS, 3, L""},
        {L"Event:warning=abc\r\n", NmcOpStatus::eSUCCESS, 9, L""},
        {L"Event:Other=1\r\n", NmcOpStatus::eSUCCESS, 9, L""},
        {L"\r\n", NmcOpStatus::eERR_FOUND_END_OF_ROVA_INFO, 9, L""},
        {L"SessionID:x\r\n", NmcOpStatus::eERR_INCORRECT_CMTP_ARG_SYNTAX, 9, L""},
        {L"", NmcOpStatus::eERR_INCORRECT_CMTP_ARG_SYNTAX, 9, L""},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        // Both outputs start with values no row expects, so a row passes only if the parser
        // overwrites them, also when it returns an error.
        int32_t type = -1;
        std::wstring value = L"old";
        EXPECT_EQ(NmcROVAEventThread::parseEventLine(c.line, &type, &value), c.expected);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
