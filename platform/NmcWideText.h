#ifndef NMC_PLATFORM_WIDE_TEXT_H
#define NMC_PLATFORM_WIDE_TEXT_H

#include <cstdarg>
#include <string>

// Stand-ins for the Windows C runtime's text functions. Numbers are read the way
// _wtoi and _wtol read them (leading white space, a sign, digits, anything after
// ignored, out-of-range values clamped to 32 bits) and never depend on the
// application's locale.

int NmcWtoi(const wchar_t* text);
long NmcWtol(const wchar_t* text);
// As _wtoi64: the same reading in 64 bits, clamped only there.
long long NmcWtoi64(const wchar_t* text);
// wcstod in the C locale, whatever locale the application set.
double NmcWcstod(const wchar_t* text, wchar_t** end);

// ASCII-only case mapping: other characters pass unchanged.
char NmcAsciiToUpper(char c);
char NmcAsciiToLower(char c);
wchar_t NmcAsciiToUpper(wchar_t c);
wchar_t NmcAsciiToLower(wchar_t c);
std::string NmcAsciiUpper(const std::string& text);
std::wstring NmcAsciiLower(const std::wstring& text);
// Three-way comparison without regard to ASCII case.
int NmcAsciiCaseCompare(const char* a, const char* b);
int NmcAsciiCaseCompare(const wchar_t* a, const wchar_t* b);
// The value of a hexadecimal digit of either case, or -1 for any other character.
int NmcHexDigitValue(char c);

// printf-style formatting into a string that grows as needed, up to
// kNmcMaxFormattedLength characters. In a wide format %ls is wide text and %s is
// 8-bit text. Returns the length written, or -1 when the text does not fit the
// bound or holds a character that cannot be encoded (the output is then empty).
const size_t kNmcMaxFormattedLength = 1u << 20;
int NmcFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int NmcFormatV(std::string& out, const char* format, va_list args);
int NmcFormat(std::wstring& out, const wchar_t* format, ...);
int NmcFormatV(std::wstring& out, const wchar_t* format, va_list args);

#endif
