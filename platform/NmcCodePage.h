#ifndef NMC_PLATFORM_CODE_PAGE_H
#define NMC_PLATFORM_CODE_PAGE_H

#include <cstddef>
#include <string>

// Conversions between wide text and the bytes of a Windows code page. Code page 0
// (the system ANSI code page) and 65001 are UTF-8; any other number is handed to
// iconv as "CP<n>".
//
// As the Windows converters do without flags, malformed input is not a failure:
// an invalid UTF-8 sequence decodes to U+FFFD, a character that cannot be encoded
// in UTF-8 (a lone surrogate, a value above U+10FFFF) encodes to U+FFFD, and a
// character missing from another code page becomes "?".

const unsigned int kNmcCodePageAnsi = 0;
const unsigned int kNmcCodePageUtf8 = 65001;

// Both return 0 and replace the output, or -1 with errno set (EINVAL for a code
// page iconv does not know) and the output untouched.
int NmcWideToCodePage(unsigned int codePage, const wchar_t* text, size_t length, std::string& out);
int NmcCodePageToWide(unsigned int codePage, const char* bytes, size_t length, std::wstring& out);

// The wide form of UTF-8 bytes by the rules above, written to out, which has room
// for length characters (a byte never yields more than one); returns the number
// written. For callers that keep a buffer across many small conversions.
size_t NmcUtf8ToWide(const char* bytes, size_t length, wchar_t* out);
// The same, appended to a string.
void NmcUtf8AppendToWide(const char* bytes, size_t length, std::wstring& out);

// UTF-16LE bytes of wide text, for formats shared with Windows peers (digests,
// files); characters outside the BMP become surrogate pairs.
std::string NmcWideToUtf16LE(const std::wstring& text);
// The reverse, for length bytes (an odd last byte is dropped): a surrogate pair
// becomes one character, a lone surrogate U+FFFD.
std::wstring NmcUtf16LEToWide(const unsigned char* bytes, size_t length);

#endif
