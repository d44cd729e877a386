#ifndef NMC_PLATFORM_REGISTRY_H
#define NMC_PLATFORM_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The registry, read-only, as a tree of files. Below the root (the directory named
// by NMC_REGISTRY_ROOT, else /etc/nmc/registry) the first level is the hive
// ("HKEY_LOCAL_MACHINE"); each component of a "\"-separated key path is one more
// directory level. A key's values are the lines of the file "values" in its
// directory:
//
//     $port-soap=dword:8080
//     $UDNBase=sz:12345678-1234-1010-8000-
//
// As on Windows, key and value names match without regard to ASCII case and subkeys
// enumerate sorted by name without regard to case. Names and texts are UTF-8. Only
// DWORD and string values exist; a line of any other form is skipped. When several
// lines name one value the first counts. A missing store, key or "values" file reads
// as a key without values.

const char* const kNmcRegistryRootVariable = "NMC_REGISTRY_ROOT";
const char* const kNmcRegistryDefaultRoot = "/etc/nmc/registry";
const char* const kNmcRegistryLocalMachine = "HKEY_LOCAL_MACHINE";
const char* const kNmcRegistryValuesFile = "values";

// Bounds on what is read from the store. A "values" file above the size is not read
// at all (its key has no values); longer lines and values beyond the count are
// skipped; names above the length (a key component, a subkey, a value name) are
// refused or skipped, as Windows limits key names to 255 characters. A directory is
// scanned for at most kNmcRegistryMaxSubkeys entries.
const size_t kNmcRegistryMaxValuesFileBytes = 64u << 10;
const size_t kNmcRegistryMaxLineBytes = 4096;
const size_t kNmcRegistryMaxValues = 1024;
const size_t kNmcRegistryMaxNameBytes = 255;
const size_t kNmcRegistryMaxKeyPathBytes = 2048;
const size_t kNmcRegistryMaxSubkeys = 4096;

// One opened key of HKEY_LOCAL_MACHINE, the only hive the library reads. Its values
// are read when it opens; subkeys are listed on request. Keys are independent objects:
// several threads may each use their own.
class NmcRegistryKey {
public:
    NmcRegistryKey();

    // Opens a key path below HKEY_LOCAL_MACHINE ("Software\Vendor\Product"; the empty
    // path is the hive itself). 1 when the key exists; 0 when it does not, when the
    // store is missing, or when a name in the path is refused (it holds "/" or NUL, is
    // "." or "..", is empty or too long). A failed open leaves the key closed.
    int Open(const std::string& keyPath);
    void Close();
    bool IsOpen() const { return m_open; }

    // 1 with the number when a DWORD value of that name exists; 0 (value untouched)
    // when the key is closed, the name is refused, the value is missing or is a string.
    int QueryDword(const std::string& name, uint32_t* value) const;
    // 1 with the text when a string value of that name exists and its text with a
    // terminator fits capacity bytes, as a Windows read into a buffer of that size;
    // 0 (text untouched) otherwise, also for a DWORD value.
    int QueryString(const std::string& name, size_t capacity, std::string& text) const;
    // The names of the subkeys, sorted without regard to case; 1, or 0 (names emptied)
    // when the key is closed or its directory cannot be read.
    int EnumSubkeys(std::vector<std::string>& names) const;

private:
    enum ValueType { eDWORD, eSZ };
    struct Value {
        std::string name;
        ValueType type;
        uint32_t number;
        std::string text;
    };

    const Value* find(const std::string& name) const;
    void readValues();

    bool m_open;
    std::string m_directory;
    std::vector<Value> m_values;
};

#endif
