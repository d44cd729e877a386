/*
 * Assembles the text of a credential store in memory and writes it to a file on request. A section
 * header comes first, and the entries added after it belong to that section until the next header.
 * Key and details entries go through AddValue, which hides the data in a filler block, enciphers
 * it and appends it as hex text. All blocks draw on one generator, so the order of the calls also
 * determines the bytes of the store.
 */
#include "support/NmcCredentialStoreWriter.h"

#include <fstream>

#include "platform/NmcCodePage.h"
#include "vendor/NmcValueBlock.h"

namespace {

// Lowest byte first: 0x1234 with size 2 becomes 34 12. The size may be at most 4, the width of the
// value.
void PutLittleEndian(std::vector<unsigned char>& bytes, uint32_t value, int size)
{
    for (int n = 0; n < size; ++n)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * n)));
}

// The terminator is part of the bytes: "ab" gives 6 bytes, an empty name 2.
std::vector<unsigned char> NameBytes(const std::wstring& name)
{
    const std::string utf16 = NmcWideToUtf16LE(name + L'\0');
    return std::vector<unsigned char>(utf16.begin(), utf16.end());
}

}  // namespace

NmcCredentialStoreWriter::NmcCredentialStoreWriter(const std::string& identity,
                                                   const NmcCredentialStore::Settings& settings)
    : m_identity(identity), m_settings(settings), m_random(20061229)
{
}

void NmcCredentialStoreWriter::BeginSection(const NmcGUID& peer)
{
    m_text += "[" + NmcCredentialStore::SectionName(peer, m_identity, m_settings.keyForm) + "]\r\n";
}

void NmcCredentialStoreWriter::AddValue(const char* entry, const std::string& roleWord,
                                        const std::vector<unsigned char>& data, int lengthByte)
{
    unsigned char block[NmcValueBlock::kBlockBytes];
    // The filler covers the whole block first; length and data then overwrite their places.
    for (unsigned char& byte : block)
        byte = static_cast<unsigned char>(m_random());
    // The length has one byte to fit in, so data may hold at most 255 bytes. The spacing sets the
    // same limit: byte 254 lands at 6 + 4 × 254 = 1022 of 1,024.
    block[NmcValueBlock::kLengthOffset] = static_cast<unsigned char>(lengthByte >= 0 ? lengthByte : data.size());
    for (size_t n = 0; n < data.size(); ++n)
        block[NmcValueBlock::kDataOffset + NmcValueBlock::kDataStride * n] = data[n];
    // Enciphered in place. On failure no line is added, so the entry is absent from the text.
    if (NmcStoreCipher::EncryptWithPassword(roleWord + m_identity, m_settings.keyForm, block, block, sizeof block) != 0)
        return;
    m_text += std::string(entry) + "=" + StructText(block, sizeof block) + "\r\n";
}

void NmcCredentialStoreWriter::AddKeys(const NmcGUID& peer, const unsigned char* secondKey,
                                       const unsigned char* firstKey)
{
    BeginSection(peer);
    // The two keys use different role words, B for the first and A for the second. Note that the
    // parameters take the second key before the first.
    AddValue(kNmcStoreFirstKeyEntry, m_settings.roleWordB,
             std::vector<unsigned char>(firstKey, firstKey + NmcCredentialStore::kKeyBytes));
    AddValue(kNmcStoreSecondKeyEntry, m_settings.roleWordA,
             std::vector<unsigned char>(secondKey, secondKey + NmcCredentialStore::kKeyBytes));
}

void NmcCredentialStoreWriter::AddDetails(uint32_t firstValue, uint16_t secondValue, uint16_t thirdValue,
                                          const std::wstring& name1, const std::wstring& name2,
                                          const std::vector<unsigned char>& blob)
{
    const std::vector<unsigned char> name1Bytes = NameBytes(name1);
    const std::vector<unsigned char> name2Bytes = NameBytes(name2);
    // The fields add up to 20 bytes: four of 4 bytes, then two of 2.
    std::vector<unsigned char> header;
    PutLittleEndian(header, firstValue, 4);
    PutLittleEndian(header, static_cast<uint32_t>(blob.size()), 4);
    // Lengths in UTF-16 characters, as Windows counts them, without the terminator.
    PutLittleEndian(header, static_cast<uint32_t>(name1Bytes.size() / 2 - 1), 4);
    PutLittleEndian(header, static_cast<uint32_t>(name2Bytes.size() / 2 - 1), 4);
    PutLittleEndian(header, secondValue, 2);
    PutLittleEndian(header, thirdValue, 2);
    AddValue(kNmcStoreDetailsHeaderEntry, m_settings.roleWordA, header);
    // An empty name or blob has length 0 in the header and gets no entry of its own.
    if (!name1.empty())
        AddValue(kNmcStoreDetailsName1Entry, m_settings.roleWordA, name1Bytes);
    if (!name2.empty())
        AddValue(kNmcStoreDetailsName2Entry, m_settings.roleWordA, name2Bytes);
    if (!blob.empty())
        AddValue(kNmcStoreDetailsBlobEntry, m_settings.roleWordA, blob);
}

void NmcCredentialStoreWriter::AddLine(const std::string& line)
{
    m_text += line + "\r\n";
}

bool NmcCredentialStoreWriter::WriteTo(const std::string& path) const
{
    // Binary mode keeps the "\r\n" line ends as they are on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << m_text;
    return static_cast<bool>(file);
}

std::string NmcCredentialStoreWriter::StructText(const unsigned char* data, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    unsigned char sum = 0;
    // Runs one round past the data to append the checksum, the byte sum modulo 256: bytes 10 and
    // 2F give "102F3F".
    for (size_t n = 0; n <= size; ++n) {
        const unsigned char byte = n < size ? data[n] : sum;
        sum = static_cast<unsigned char>(sum + byte);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}
