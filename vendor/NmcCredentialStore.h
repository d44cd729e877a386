#ifndef NMC_VENDOR_CREDENTIAL_STORE_H
#define NMC_VENDOR_CREDENTIAL_STORE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/NmcPrivateProfile.h"
#include "vendor/NmcStoreCipher.h"

// A GUID as it lies in memory on Windows: Data1, Data2 and Data3 little-endian, then
// the 8 bytes of Data4.
struct NmcGUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    unsigned char Data4[8];
};

// The optional details of a store entry. The three buffers belong to the record and
// are freed by NmcCredentialStore::FreeDetails; a length of 0 leaves its pointer null.
struct NmcCredentialDetails {
    uint32_t firstValue;
    uint32_t blobLength;
    unsigned char* blob;
    wchar_t* name1;
    wchar_t* name2;
    uint16_t secondValue;
    uint16_t thirdValue;
};

// The registry key of the store's settings, below HKEY_LOCAL_MACHINE, and its values.
const char* const kNmcStoreSettingsKey = "Software\\Brix Corporation\\PELA Media\\ClientSDK\\CredentialStore";
const char* const kNmcStoreFolderValue = "$Folder";
const char* const kNmcStoreFileNameValue = "$FileName";
const char* const kNmcStoreLockFileValue = "$LockFile";
const char* const kNmcStoreLockGroupValue = "$LockGroup";
const char* const kNmcStoreWaitValue = "$WaitMilliseconds";
const char* const kNmcStoreKeyBitsValue = "$KeyBits";
const char* const kNmcStoreRoleWordAValue = "$RoleWordA";
const char* const kNmcStoreRoleWordBValue = "$RoleWordB";
const char* const kNmcStoreDiskDeviceValue = "$DiskDevice";
const char* const kNmcStoreSysfsRootValue = "$SysfsRoot";

// The code of a read for which no machine identity could be obtained.
const uint32_t kNmcStoreNoMachineIdentity = 6004;

// The names of a section's entries.
const char* const kNmcStoreSecondKeyEntry = "0D2D62C83B214956";
const char* const kNmcStoreFirstKeyEntry = "89EFF8E3FBF7B325";
const char* const kNmcStoreDetailsHeaderEntry = "73B206BA7F5644D8";
const char* const kNmcStoreDetailsName1Entry = "E02504EE71B644A5";
const char* const kNmcStoreDetailsName2Entry = "9B3E0232CBAD4F4C";
const char* const kNmcStoreDetailsBlobEntry = "6A86DC1C83914C82";

// Reads the credential store, the INI file that the applications of this computer
// share, holding per peer the two RMAP keys and optional details. Section names and
// values are enciphered under passwords made from the machine identity, so a store is
// readable only on the computer that wrote it. Processes are serialised by a lock
// file held for the whole access. Keys, passwords, role words and the identity are
// never logged.
class NmcCredentialStore {
public:
    static constexpr size_t kKeyBytes = 16;
    static constexpr size_t kDetailsHeaderBytes = 20;

    // Where the store is and how it is read; each field from its registry value, or
    // its default.
    struct Settings {
        std::string folder = "/var/lib/Brix Corporation/PELA Media/";
        std::string fileName = "HalvdbClient.dat";
        std::string lockFile = "/run/lock/halvdb_mutex";
        std::string lockGroup;
        uint32_t waitMilliseconds = 180000;
        NmcStoreCipher::nmcKeyForm keyForm = NmcStoreCipher::eKEY_40_BIT;
        // Two different six-letter ASCII words, the same in every program that shares
        // the store; they are part of every value's password.
        std::string roleWordA = "Harbor";
        std::string roleWordB = "Meadow";
        std::string diskDevice;
        std::string sysfsRoot = "/sys";
    };
    static Settings ReadSettings();

    // The two keys stored for the peer: secondKey from entry "0D2D62C83B214956",
    // firstKey from "89EFF8E3FBF7B325", and the details when details is not null (a
    // missing details entry leaves its part empty). 0, or a Windows system error
    // code: kNmcStoreNoMachineIdentity; kNmcWaitTimeout when the lock was not
    // obtained within the wait; kNmcErrorFileNotFound for a missing file, section or
    // entry (a store of another computer has no section of this one's name);
    // kNmcErrorInvalidData for a damaged value. The outputs are written only on
    // success.
    static uint32_t ReadClientEntry(const NmcGUID& peer, unsigned char* secondKey, unsigned char* firstKey,
                                    NmcCredentialDetails* details);
    // Frees the buffers of the record and empties it.
    static void FreeDetails(NmcCredentialDetails* details);

    // The machine identity text, read as the settings say; 0, or
    // kNmcStoreNoMachineIdentity.
    static uint32_t ReadIdentity(const Settings& settings, std::string* identity);
    // The section of a peer: its 16 GUID bytes enciphered under the identity alone,
    // as 32 lower-case hexadecimal digits.
    static std::string SectionName(const NmcGUID& peer, const std::string& identity, NmcStoreCipher::nmcKeyForm form);
    // Reads a value from the loaded profile, deciphers it and takes out its data bytes:
    // exactly expected bytes when exact, at most that many otherwise (*count then
    // says how many).
    static uint32_t ReadValue(const NmcPrivateProfile& profile, const std::string& section, const char* entry,
                              const std::string& password, NmcStoreCipher::nmcKeyForm form, unsigned char* out,
                              size_t expected, bool exact, size_t* count);
};

#endif
