#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/NmcPrivateProfile.h"
#include "vendor/NmcCredentialStore.h"
#include "vendor/NmcValueBlock.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The identity and peer of the seeds: a store file that any program on the machine
// can write, read for one peer.
const char kIdentity[] = "FGHIJABCDEPQRSTKLMNO";
const NmcGUID kPeer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

}  // namespace

// The file's bytes go through the profile reader, the structure reader, the cipher and
// the value block, for each entry of the peer's section, in both the exact form of
// the keys and the bounded form of the names. Besides finding no crash, this checks
// that no value is taken out larger than its field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NmcPrivateProfile profile;
    profile.SetText(std::string(reinterpret_cast<const char*>(data), size));
    static const std::string section =
        NmcCredentialStore::SectionName(kPeer, kIdentity, NmcStoreCipher::eKEY_40_BIT);
    const NmcCredentialStore::Settings settings;
    const struct {
        const char* entry;
        const std::string& roleWord;
        size_t capacity;
        bool exact;
    } entries[] = {
        {kNmcStoreSecondKeyEntry, settings.roleWordA, NmcCredentialStore::kKeyBytes, true},
        {kNmcStoreFirstKeyEntry, settings.roleWordB, NmcCredentialStore::kKeyBytes, true},
        {kNmcStoreDetailsHeaderEntry, settings.roleWordA, NmcCredentialStore::kDetailsHeaderBytes, true},
        {kNmcStoreDetailsName1Entry, settings.roleWordA, 40, false},
        {kNmcStoreDetailsBlobEntry, settings.roleWordA, NmcValueBlock::kMaxDataBytes, false},
    };
    for (const auto& entry : entries) {
        unsigned char out[NmcValueBlock::kMaxDataBytes + 1];
        out[entry.capacity] = 0x5A;
        size_t count = 0;
        const uint32_t result = NmcCredentialStore::ReadValue(profile, section, entry.entry,
                                                              entry.roleWord + kIdentity, settings.keyForm, out,
                                                              entry.capacity, entry.exact, &count);
        Check(out[entry.capacity] == 0x5A);
        if (result == 0)
            Check(entry.exact ? count == entry.capacity : count <= entry.capacity);
    }
    std::string value;
    if (profile.GetString(section.c_str(), kNmcStoreFirstKeyEntry, &value) == 0)
        Check(value.size() <= size);
    return 0;
}
