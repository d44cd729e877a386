/*
 * Checks how data bytes are taken out of a value block, where byte 2 holds the length and the data
 * lies at every fourth byte from offset 6 on. One test reads a full field and its offsets; the
 * other goes through lengths at and beyond the bounds, and then null blocks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/NmcSystemError.h"
#include "vendor/NmcValueBlock.h"

namespace {

// A block of filler 0xEE whose byte 6 + 4 × i holds i + 1.
std::vector<unsigned char> Block(unsigned char length)
{
    std::vector<unsigned char> block(NmcValueBlock::kBlockBytes, 0xEE);
    block[2] = length;
    // Stopping at 255 keeps i + 1 within one byte, so no two data bytes of a block hold the same
    // value.
    for (size_t i = 0; 6 + 4 * i < block.size() && i < 255; ++i)
        block[6 + 4 * i] = static_cast<unsigned char>(i + 1);
    return block;
}

TEST(NmcValueBlockTest, SixteenDataBytesLieAtOffsetsSixToSixtySix)
{
    std::vector<unsigned char> block(NmcValueBlock::kBlockBytes, 0xEE);
    block[2] = 16;
    // Offsets 6 to 66 in steps of 4 are 16 places; each holds its own offset, so a byte read from
    // elsewhere shows.
    for (size_t offset = 6; offset <= 66; offset += 4)
        block[offset] = static_cast<unsigned char>(offset);
    unsigned char out[16] = {};
    size_t count = 0;
    ASSERT_EQ(NmcValueBlock::Extract(block.data(), out, sizeof out, &count), 0u);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(NmcValueBlock::GetLength(block.data()), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 6 + 4 * i) << i;
}

TEST(NmcValueBlockTest, ALengthThatDoesNotFitItsFieldIsDamage)
{
    const struct {
        unsigned char length;
        size_t capacity;
        uint32_t result;
    } cases[] = {
        {0, 16, 0},
        {16, 16, 0},
        {17, 16, kNmcErrorInvalidData},
        {255, 16, kNmcErrorInvalidData},
        {128, 128, 0},
        // The reader's own bound: 8 × n may not exceed the block.
        {129, 255, kNmcErrorNotEnoughMemory},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.length));
        const std::vector<unsigned char> block = Block(row.length);
        // The extra byte after the capacity keeps 0x11 unless a write runs past the field.
        std::vector<unsigned char> out(row.capacity + 1, 0x11);
        size_t count = 999;
        EXPECT_EQ(NmcValueBlock::Extract(block.data(), out.data(), row.capacity, &count), row.result);
        if (row.result == 0) {
            EXPECT_EQ(count, row.length);
            // A length of 0 has no last byte, and length - 1 would index outside the vector.
            if (row.length > 0) {
                EXPECT_EQ(out[row.length - 1], row.length);
            }
        } else {
            EXPECT_EQ(count, 999u);
            EXPECT_EQ(out[0], 0x11);
        }
        // Nothing is written beyond the field.
        EXPECT_EQ(out[row.capacity], 0x11);
    }
    size_t count = 0;
    unsigned char out[16];
    EXPECT_EQ(NmcValueBlock::Extract(nullptr, out, sizeof out, &count), kNmcErrorInvalidParameter);
    EXPECT_EQ(NmcValueBlock::GetLength(nullptr), 0u);
}

}  // namespace
