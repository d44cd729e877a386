#ifndef NMC_VENDOR_VALUE_BLOCK_H
#define NMC_VENDOR_VALUE_BLOCK_H

#include <cstddef>
#include <cstdint>

// One protected value of the credential store before it is enciphered: 1,024 bytes
// of random filler in which byte 2 holds the number n of data bytes and data byte i
// lies at offset 6 + 4 × i.
class NmcValueBlock {
public:
    static constexpr size_t kBlockBytes = 1024;
    static constexpr size_t kLengthOffset = 2;
    static constexpr size_t kDataOffset = 6;
    static constexpr size_t kDataStride = 4;
    // The most data bytes a block is read for (8 × n may not exceed the block).
    static constexpr size_t kMaxDataBytes = kBlockBytes / 8;

    // Byte 2.
    static unsigned int GetLength(const unsigned char* block);
    // The data bytes into out, which has room for capacity bytes; *count receives n.
    // kNmcErrorInvalidParameter for a null buffer, kNmcErrorInvalidData (a damaged
    // value, out untouched) for n above capacity, kNmcErrorNotEnoughMemory for n
    // above kMaxDataBytes.
    static uint32_t Extract(const unsigned char* block, unsigned char* out, size_t capacity, size_t* count);
};

#endif
