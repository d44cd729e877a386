#ifndef NMC_CREDENTIAL_STORE_WRITER_H
#define NMC_CREDENTIAL_STORE_WRITER_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vendor/NmcCredentialStore.h"

// Writes credential store files for tests, as the programs that share the store
// write them: one section per peer, named by the peer's GUID enciphered under the
// machine identity; each value embedded in a 1,024-byte block of random filler
// (length at byte 2, data byte i at 6 + 4 × i), enciphered under a role word and
// the identity, and written as a profile structure (two upper-case hex digits per
// byte and the checksum byte). The filler comes from a seeded generator, so a store
// is the same on every run.
class NmcCredentialStoreWriter {
public:
    // The identity text the store is bound to; role words and key form from settings.
    explicit NmcCredentialStoreWriter(const std::string& identity,
                                      const NmcCredentialStore::Settings& settings = NmcCredentialStore::Settings());

    // Starts the section of the peer.
    void BeginSection(const NmcGUID& peer);
    // An entry of the current section holding the data; lengthByte, when not -1,
    // replaces the length written at byte 2 (a damaged value).
    void AddValue(const char* entry, const std::string& roleWord, const std::vector<unsigned char>& data,
                  int lengthByte = -1);
    // A section with the two keys.
    void AddKeys(const NmcGUID& peer, const unsigned char* secondKey, const unsigned char* firstKey);
    // The details entries, into the current section.
    void AddDetails(uint32_t firstValue, uint16_t secondValue, uint16_t thirdValue, const std::wstring& name1,
                    const std::wstring& name2, const std::vector<unsigned char>& blob);
    // Any line, as it stands.
    void AddLine(const std::string& line);

    const std::string& Text() const { return m_text; }
    // Writes the text to the file; false when it cannot.
    bool WriteTo(const std::string& path) const;

    // The profile structure text of the bytes.
    static std::string StructText(const unsigned char* data, size_t size);

    const NmcCredentialStore::Settings& Settings() const { return m_settings; }

private:
    std::string m_identity;
    NmcCredentialStore::Settings m_settings;
    std::mt19937 m_random;
    std::string m_text;
};

#endif
