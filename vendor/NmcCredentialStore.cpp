/*
 * Fetches the two keys and the optional details kept for one peer in an INI file with enciphered
 * section names and values. ReadClientEntry drives the work: settings from the registry, then the
 * machine identity, from which the section name and the passwords are made, then the lock, the
 * file and the values. Each value passes through ReadValue, which looks it up, deciphers it and
 * unpacks its block. The key form and role words must match those the store was written with, or
 * nothing is found or deciphered. Results gather in locals and reach the caller only after the
 * last read has succeeded.
 */
#include "vendor/NmcCredentialStore.h"

#include <cstring>

#include "platform/NmcCodePage.h"
#include "platform/NmcNamedMutex.h"
#include "platform/NmcRegistry.h"
#include "platform/NmcSystemError.h"
#include "vendor/NmcMachineIdentity.h"
#include "vendor/NmcValueBlock.h"
#include "vendor/NmcVendorLimits.h"

namespace {

// 4 + 2 + 2 + 8 bytes for Data1 to Data4.
const size_t kGUIDBytes = 16;

void ReadText(const NmcRegistryKey& key, const char* name, size_t capacity, std::string& field)
{
    std::string text;
    // An empty registry text counts as not set, so the field keeps its default.
    if (key.QueryString(name, capacity, text) && !text.empty())
        field = text;
}

uint32_t LittleEndian32(const unsigned char* bytes)
{
    // The casts come before the shifts because a byte promotes to a signed int, in which 0x80
    // shifted by 24 would overflow. The bytes 01 02 00 00 give 1 + 512 = 513.
    return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16
           | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t LittleEndian16(const unsigned char* bytes)
{
    // The shift needs no cast, since the largest result, 0xFFFF, fits an int. The bytes 34 12 give
    // 0x1234.
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The details of an entry into the record, which starts empty; a missing entry leaves
// its part empty. The record is emptied again when a part is damaged.
uint32_t ReadDetails(const NmcPrivateProfile& profile, const std::string& section, const std::string& password,
                     NmcStoreCipher::nmcKeyForm form, NmcCredentialDetails* details)
{
    unsigned char header[NmcCredentialStore::kDetailsHeaderBytes];
    size_t count = 0;
    uint32_t result = NmcCredentialStore::ReadValue(profile, section, kNmcStoreDetailsHeaderEntry, password, form,
                                                    header, sizeof header, true, &count);
    // Without a header there are no lengths to read the other parts by, so this is a success with
    // the record untouched.
    if (result == kNmcErrorFileNotFound)
        return 0;
    if (result != 0)
        return result;
    // Name lengths count UTF-16 characters, without the terminator.
    const uint32_t name1Length = LittleEndian32(header + 8);
    const uint32_t name2Length = LittleEndian32(header + 12);
    details->firstValue = LittleEndian32(header);
    details->blobLength = LittleEndian32(header + 4);
    details->secondValue = LittleEndian16(header + 16);
    details->thirdValue = LittleEndian16(header + 18);
    // Each part is one value block: lengths beyond what a block holds are damage,
    // caught before anything is allocated.
    const size_t maxNameLength = NmcValueBlock::kMaxDataBytes / 2 - 1;
    // The name limit leaves room for a terminator: (maxNameLength + 1) * 2 is at most
    // kMaxDataBytes, so the reads below fit their stack buffers.
    if (name1Length > maxNameLength || name2Length > maxNameLength
        || details->blobLength > NmcValueBlock::kMaxDataBytes)
        return kNmcErrorInvalidData;

    const struct {
        const char* entry;
        uint32_t length;
        wchar_t** name;
    } names[] = {{kNmcStoreDetailsName1Entry, name1Length, &details->name1},
                 {kNmcStoreDetailsName2Entry, name2Length, &details->name2}};
    for (const auto& name : names) {
        if (name.length == 0)
            continue;
        unsigned char utf16[NmcValueBlock::kMaxDataBytes];
        // Asks for the characters and their terminator, 12 bytes for a name of 5, but not exactly,
        // so a name stored without the terminator is accepted.
        result = NmcCredentialStore::ReadValue(profile, section, name.entry, password, form, utf16,
                                               (name.length + 1) * 2, false, &count);
        if (result == kNmcErrorFileNotFound)
            continue;
        // Buffers allocated so far stay in the record; ReadClientEntry frees them when it sees the
        // error.
        if (result != 0)
            return result;
        const std::wstring text = NmcUtf16LEToWide(utf16, count);
        *name.name = new wchar_t[name.length + 1]();
        // Copies at most name.length characters into a zero-filled array one longer, so the last
        // element stays a terminator whatever was stored.
        wcsncpy(*name.name, text.c_str(), name.length);
    }
    if (details->blobLength != 0) {
        unsigned char blob[NmcValueBlock::kMaxDataBytes];
        result = NmcCredentialStore::ReadValue(profile, section, kNmcStoreDetailsBlobEntry, password, form, blob,
                                               details->blobLength, true, &count);
        // Memory is allocated only once the data is there. If the entry is missing, blob stays
        // null while blobLength keeps the header's number, so the pointer tells whether there is
        // data.
        if (result == 0) {
            details->blob = new unsigned char[details->blobLength];
            memcpy(details->blob, blob, details->blobLength);
        } else if (result != kNmcErrorFileNotFound) {
            return result;
        }
    }
    return 0;
}

}  // namespace

NmcCredentialStore::Settings NmcCredentialStore::ReadSettings()
{
    Settings settings;
    NmcRegistryKey key;
    if (!key.Open(kNmcStoreSettingsKey))
        return settings;
    ReadText(key, kNmcStoreFolderValue, kNmcStoreSettingMaxBytes, settings.folder);
    ReadText(key, kNmcStoreFileNameValue, kNmcStoreSettingMaxBytes, settings.fileName);
    ReadText(key, kNmcStoreLockFileValue, kNmcStoreSettingMaxBytes, settings.lockFile);
    ReadText(key, kNmcStoreLockGroupValue, kNmcStoreSettingMaxBytes, settings.lockGroup);
    ReadText(key, kNmcStoreDiskDeviceValue, kNmcStoreSettingMaxBytes, settings.diskDevice);
    ReadText(key, kNmcStoreSysfsRootValue, kNmcStoreSettingMaxBytes, settings.sysfsRoot);
    // A role word leaves room in the password buffer for the longest identity and its
    // terminator.
    const size_t roleWordCapacity = kNmcStorePasswordBufferBytes - NmcMachineIdentity::kAreaBytes + 1;
    ReadText(key, kNmcStoreRoleWordAValue, roleWordCapacity, settings.roleWordA);
    ReadText(key, kNmcStoreRoleWordBValue, roleWordCapacity, settings.roleWordB);
    uint32_t number = 0;
    if (key.QueryDword(kNmcStoreWaitValue, &number))
        settings.waitMilliseconds = number;
    // number is looked at only after a successful query, so the wait time read above cannot pass
    // for a key length. Any value other than eKEY_128_BIT leaves the default form.
    if (key.QueryDword(kNmcStoreKeyBitsValue, &number) && number == NmcStoreCipher::eKEY_128_BIT)
        settings.keyForm = NmcStoreCipher::eKEY_128_BIT;
    return settings;
}

uint32_t NmcCredentialStore::ReadIdentity(const Settings& settings, std::string* identity)
{
    unsigned char area[NmcMachineIdentity::kAreaBytes];
    NmcMachineIdentity::PrepareArea(area);
    // The system identity is a fallback, tried only when the drive serial cannot be read. Swapping
    // the two could give the same machine another identity, and with it another section name and
    // other passwords.
    if (!NmcMachineIdentity::ReadDriveSerial(area, settings.diskDevice, settings.sysfsRoot)
        && FAILED(NmcMachineIdentity::ReadSystemIdentity(area, sizeof area, settings.sysfsRoot)))
        return kNmcStoreNoMachineIdentity;
    // Cannot fail: the area is given.
    (void)NmcMachineIdentity::Reorder(area);
    *identity = NmcMachineIdentity::Text(area);
    return 0;
}

std::string NmcCredentialStore::SectionName(const NmcGUID& peer, const std::string& identity,
                                            NmcStoreCipher::nmcKeyForm form)
{
    unsigned char bytes[kGUIDBytes];
    // Shifting makes the byte order independent of the processor: a Data1 of 0x01020304 is laid
    // out as 04 03 02 01. Another order would encipher to a different section name.
    for (int n = 0; n < 4; ++n)
        bytes[n] = static_cast<unsigned char>(peer.Data1 >> (8 * n));
    for (int n = 0; n < 2; ++n) {
        bytes[4 + n] = static_cast<unsigned char>(peer.Data2 >> (8 * n));
        bytes[6 + n] = static_cast<unsigned char>(peer.Data3 >> (8 * n));
    }
    memcpy(bytes + 8, peer.Data4, sizeof peer.Data4);
    // Cannot fail: both buffers are given.
    (void)NmcStoreCipher::EncryptWithPassword(identity, form, bytes, bytes, sizeof bytes);
    static const char kDigits[] = "0123456789abcdef";
    std::string name;
    for (const unsigned char byte : bytes) {
        // High half first, so the byte 0xA3 becomes "a3".
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0x0F];
    }
    return name;
}

uint32_t NmcCredentialStore::ReadValue(const NmcPrivateProfile& profile, const std::string& section, const char* entry,
                                       const std::string& password, NmcStoreCipher::nmcKeyForm form,
                                       unsigned char* out, size_t expected, bool exact, size_t* count)
{
    unsigned char block[NmcValueBlock::kBlockBytes];
    // Each later step runs only while result is 0, so the first error is the one returned. The
    // block is deciphered in place.
    uint32_t result = profile.GetStruct(section.c_str(), entry, block, sizeof block);
    if (result == 0)
        result = NmcStoreCipher::DecryptWithPassword(password, form, block, block, sizeof block);
    if (result == 0)
        result = NmcValueBlock::Extract(block, out, expected, count);
    // With exact set, a shorter value is damage, as a key or header would otherwise be used half
    // filled. Extract has already been given out, so its content counts only when the result is 0.
    if (result == 0 && exact && *count != expected)
        result = kNmcErrorInvalidData;
    memset(block, 0, sizeof block);
    return result;
}

uint32_t NmcCredentialStore::ReadClientEntry(const NmcGUID& peer, unsigned char* secondKey, unsigned char* firstKey,
                                             NmcCredentialDetails* details)
{
    if (secondKey == nullptr || firstKey == nullptr)
        return kNmcErrorInvalidParameter;
    const Settings settings = ReadSettings();
    std::string identity;
    uint32_t result = ReadIdentity(settings, &identity);
    if (result != 0)
        return result;
    const std::string section = SectionName(peer, identity, settings.keyForm);

    // Taken only after the identity and section name are worked out, so other processes wait for
    // the file access alone.
    NmcNamedMutex mutex(settings.lockFile, settings.lockGroup);
    result = mutex.Wait(settings.waitMilliseconds);
    if (result != 0)
        return result;
    // The mutex is released as it goes, on every path from here.
    std::string folder = settings.folder;
    // back() must not be called on an empty string, hence the order of the tests. "/data" becomes
    // "/data/", and "/data/" stays as it is.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    NmcPrivateProfile profile;
    result = profile.Load(folder + settings.fileName);
    if (result != 0)
        return result;

    // The role word comes before the identity. A serves the second key and the details, B the
    // first key; exchanging them would make the stored values undecipherable.
    const std::string passwordA = settings.roleWordA + identity;
    const std::string passwordB = settings.roleWordB + identity;
    unsigned char second[kKeyBytes];
    unsigned char first[kKeyBytes];
    size_t count = 0;
    result = ReadValue(profile, section, kNmcStoreSecondKeyEntry, passwordA, settings.keyForm, second, sizeof second,
                       true, &count);
    if (result == 0)
        result = ReadValue(profile, section, kNmcStoreFirstKeyEntry, passwordB, settings.keyForm, first, sizeof first,
                           true, &count);
    // Zeroed, so that FreeDetails finds null or allocated pointers however far ReadDetails got, or
    // if it did not run.
    NmcCredentialDetails read = {};
    if (result == 0 && details != nullptr)
        result = ReadDetails(profile, section, passwordA, settings.keyForm, &read);
    if (result != 0) {
        FreeDetails(&read);
        return result;
    }
    memcpy(secondKey, second, sizeof second);
    memcpy(firstKey, first, sizeof first);
    // Copying the record hands its three buffers to the caller, so read must not be freed
    // afterwards. Pointers the caller's record held before are overwritten without being freed.
    if (details != nullptr)
        *details = read;
    return 0;
}

void NmcCredentialStore::FreeDetails(NmcCredentialDetails* details)
{
    if (details == nullptr)
        return;
    // delete[] ignores null, so a partly filled record can be freed. The reset that follows leaves
    // null pointers, so a second call has nothing to free.
    delete[] details->blob;
    delete[] details->name1;
    delete[] details->name2;
    *details = NmcCredentialDetails();
}
