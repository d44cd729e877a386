#ifndef NMC_STRING_H
#define NMC_STRING_H

#include <cstdint>

#include "NmcExport.h"

// The text type of the exported interface: an owned, NUL-terminated wide text with
// its length. Copies are deep. An unset string and a set empty string both read as
// the empty text.
class NMC_EXPORT NmcString {
public:
    NmcString();
    NmcString(const wchar_t* text);
    NmcString(const NmcString& other);
    virtual ~NmcString();

    NmcString& operator=(const NmcString& other);
    NmcString& operator=(const wchar_t* text);

    // Never null: an unset string gives a shared empty text.
    const wchar_t* c_str() const;
    uint32_t size() const;

    // A null text changes nothing. The text may point into this string's own buffer.
    void assign(const wchar_t* text);
    // Copies at most count characters, stopping early at a NUL.
    void assign(const wchar_t* text, uint32_t count);
    void erase();

    // Three-way comparisons returning exactly -1, 0 or 1; a null text ranks below
    // everything.
    int compare(const wchar_t* text) const;
    int compare(int position, int count, const wchar_t* text) const;

    bool operator<(const NmcString& other) const;

private:
    wchar_t* m_data;
    uint32_t m_length;
};

#endif
