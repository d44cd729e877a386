/*
 * Checks how one text line of a film roll index becomes a record. A table of lines runs through
 * parseRecord, each into a record filled beforehand, so that both the returned status and what a
 * refused line leaves behind can be seen. A full line then checks the remaining fields, and
 * resetRecord empties that record again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "vendor/NmcFilmRollIndexThread.h"

namespace {

struct RecordCase {
    const wchar_t* line;
    NmcOpStatus::nmcStatus expected;
    int32_t id;  // of the record afterwards; 7 is the record before
    int32_t offset;
};

const wchar_t kFull[] = L"id=\"1\",time=\"0:01:02.500\",offset=\"-20\",type=\"3\",level=\"2\",audiomode=\"1\"\r\n";

TEST(NmcFilmRollIndexThread, ParsesRecordLines)
{
    // In the accepted rows names match in any case, a missing offset reads as INT32_MIN, and a
    // number is taken from its leading digits, so " 12abc" gives 12. A missing level, a space
    // after a name or a closing quote, a missing quote and a comma inside a value are each
    // refused.
    const RecordCase cases[] = {
        {kFull, NmcOpStatus::eSUCCESS, 1, -20},
        {L"id=\"1\",time=\"t\",type=\"3\",level=\"2\",audiomode=\"1\"\r\n", NmcOpStatus::eSUCCESS, 1, INT32_MIN},
        {L"ID=\"4\",Time=\"t\",TYPE=\"3\",Level=\"2\",AudioMode=\"1\",extra=\"x\",\r\n", NmcOpStatus::eSUCCESS, 4,
         INT32_MIN},
        {L"id=\" 12abc\",time=\"t\",type=\"\",level=\"2\",audiomode=\"1\",,\r\n", NmcOpStatus::eSUCCESS, 12, INT32_MIN},
        {L"id=\"1\",time=\"t\",type=\"3\",audiomode=\"1\"\r\n", NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO, 7, 70},
        {L"id =\"1\",time=\"t\",type=\"3\",level=\"2\",audiomode=\"1\"\r\n",
         NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO, 7, 70},
        {L"id=1,time=\"t\",type=\"3\",level=\"2\",audiomode=\"1\"\r\n", NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO,
         7, 70},
        {L"id=\"1\",time=\"0:01,5\",type=\"3\",level=\"2\",audiomode=\"1\"\r\n",
         NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO, 7, 70},
        {L"id=\"1\" ,time=\"t\",type=\"3\",level=\"2\",audiomode=\"1\"\r\n",
         NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO, 7, 70},
        {L"id=\"1\",time=\"t,type=\"3\",level=\"2\",audiomode=\"1\"\r\n", NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO,
         7, 70},
        {L"\r\n", NmcOpStatus::eERR_FOUND_END_OF_FILMROLL_INFO, 7, 70},
        {L"", NmcOpStatus::eERR_EMPTY_FILMROLL_ENTITY_BODY, 7, 70},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        // A refused line must leave id 7 and offset 70 alone, so a failed parse never shows a
        // half-filled record.
        nmcFilmRollInfo record = {7, L"before", 70, 7, 7, 7};
        EXPECT_EQ(NmcFilmRollIndexThread::parseRecord(c.line, &record), c.expected);
        EXPECT_EQ(record.id, c.id);
        EXPECT_EQ(record.offset, c.offset);
    }
    nmcFilmRollInfo record = {};
    ASSERT_EQ(NmcFilmRollIndexThread::parseRecord(kFull, &record), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(record.time.c_str(), L"0:01:02.500");
    EXPECT_EQ(record.type, 3);
    EXPECT_EQ(record.level, 2);
    EXPECT_EQ(record.audiomode, 1);
    NmcFilmRollIndexThread::resetRecord(&record);
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(record.offset, 0);
    EXPECT_EQ(record.time.size(), 0u);
}

}  // namespace
