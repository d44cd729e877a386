#ifndef NMC_PLATFORM_PRIVATE_PROFILE_H
#define NMC_PLATFORM_PRIVATE_PROFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

// The largest profile file read; a larger one is not read at all.
const size_t kNmcPrivateProfileMaxFileBytes = 64u << 20;

// The read side of the system's private-profile (INI) functions, over one file read
// whole into memory: "[section]" lines, "key=value" lines below them, ";" comment
// lines. As the system matches them, section and key names compare without regard to
// ASCII case, the first matching section is the only one searched and the first
// matching key in it wins, and white space around names and values is dropped. Text
// is 8-bit and passed through unconverted. Results are Windows system error codes
// (platform/NmcSystemError.h), 0 for success.
class NmcPrivateProfile {
public:
    // Reads the file; the error code of a failed open or read, or
    // kNmcErrorNotEnoughMemory for a file above the limit (nothing is then held).
    uint32_t Load(const std::string& path);
    // Takes the text of a file given whole.
    void SetText(const std::string& text) { m_text = text; }

    // The value of the key, as GetPrivateProfileString reads it;
    // kNmcErrorFileNotFound, as the system reports it, when the section or the key is
    // missing.
    uint32_t GetString(const char* section, const char* key, std::string* value) const;
    // A value written as a structure, as GetPrivateProfileStruct reads it: two
    // hexadecimal digits (either case) per byte, then two for the checksum, the low
    // byte of the sum of the bytes. Exactly size bytes must be there; a wrong length,
    // a digit that is none or a wrong checksum gives kNmcErrorInvalidData with data
    // untouched.
    uint32_t GetStruct(const char* section, const char* key, unsigned char* data, size_t size) const;

private:
    std::string m_text;
};

#endif
