/*
 * Checks the text made from a time position and the range check on its fields.
 */
#include <gtest/gtest.h>

#include "vendor/NmcTimeSeek.h"

namespace {

TEST(NmcTimeSeek, WritesTheFractionInThreeDigits)
{
    // Only the last field is padded: 4 becomes .004 and 40 becomes .040. The value 4000000000
    // needs 32 unsigned bits.
    const struct {
        positionInTime_t position;
        const char* value;
    } cases[] = {
        {{1, 2, 3, 4}, "npt=1:2:3.004-"},
        {{0, 0, 0, 0}, "npt=0:0:0.000-"},
        {{0, 59, 59, 999}, "npt=0:59:59.999-"},
        {{12, 5, 7, 40}, "npt=12:5:7.040-"},
        {{4000000000u, 0, 1, 500}, "npt=4000000000:0:1.500-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NmcTimeSeekValue(c.position), c.value);
}

TEST(NmcTimeSeek, ChecksTheRanges)
{
    EXPECT_TRUE(NmcIsValidTimePosition({100, 59, 59, 999}));
    EXPECT_FALSE(NmcIsValidTimePosition({0, 60, 0, 0}));
    EXPECT_FALSE(NmcIsValidTimePosition({0, 0, 60, 0}));
    EXPECT_FALSE(NmcIsValidTimePosition({0, 0, 0, 1000}));
}

}  // namespace
