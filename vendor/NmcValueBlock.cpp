#include "vendor/NmcValueBlock.h"

#include "platform/NmcSystemError.h"

unsigned int NmcValueBlock::GetLength(const unsigned char* block)
{
    return block != nullptr ? block[kLengthOffset] : 0;
}

uint32_t NmcValueBlock::Extract(const unsigned char* block, unsigned char* out, size_t capacity, size_t* count)
{
    if (block == nullptr || out == nullptr || count == nullptr)
        return kNmcErrorInvalidParameter;
    const size_t length = block[kLengthOffset];
    // A length that does not fit the field comes from a value enciphered under
    // another password, or from a damaged one: never written past the field.
    if (length > capacity)
        return kNmcErrorInvalidData;
    if (length > kMaxDataBytes)
        return kNmcErrorNotEnoughMemory;
    for (size_t n = 0; n < length; ++n)
        out[n] = block[kDataOffset + kDataStride * n];
    *count = length;
    return 0;
}
