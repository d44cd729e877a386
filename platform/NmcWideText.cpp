/*
 * Converts numbers, folds case and formats text so that results do not depend on the application's
 * locale settings for digits, decimal points or letters. The integer readers share one 64-bit
 * parse, and the narrower ones clamp its result. Case folding touches ASCII letters only, through
 * templates that serve both narrow and wide text. The formatters empty their output first and
 * return the length, or -1 with the output still empty.
 */
#include "platform/NmcWideText.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <vector>

namespace {

// Keeps to 32 bits even where long has 64, so "3000000000" reads as 2147483647 instead of wrapping
// or passing through.
long ClampToInt32(long long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<long>(value);
}

long long ReadDecimal(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    // wcstoll skips leading white space and takes a sign, as _wtoi does; it reads
    // digits in every locale alike.
    return std::wcstoll(text, nullptr, 10);
}

// A C locale of our own, made once, so that numbers read alike under any
// application locale.
locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

template <typename Char>
Char ToUpper(Char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename Char>
Char ToLower(Char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Folds to lower case before ordering, so "_" (95) sorts before "A" (folded to 97). The shorter of
// two strings with a common start comes first, since its terminator compares as 0.
template <typename Char>
int CaseCompare(const Char* a, const Char* b)
{
    for (;; ++a, ++b) {
        const uint32_t x = static_cast<uint32_t>(ToLower(*a));
        const uint32_t y = static_cast<uint32_t>(ToLower(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

}  // namespace

int NmcWtoi(const wchar_t* text)
{
    return static_cast<int>(ClampToInt32(ReadDecimal(text)));
}

long NmcWtol(const wchar_t* text)
{
    return ClampToInt32(ReadDecimal(text));
}

long long NmcWtoi64(const wchar_t* text)
{
    return ReadDecimal(text);
}

double NmcWcstod(const wchar_t* text, wchar_t** end)
{
    return wcstod_l(text, end, CLocale());
}

char NmcAsciiToUpper(char c) { return ToUpper(c); }
char NmcAsciiToLower(char c) { return ToLower(c); }

int NmcHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
wchar_t NmcAsciiToUpper(wchar_t c) { return ToUpper(c); }
wchar_t NmcAsciiToLower(wchar_t c) { return ToLower(c); }

std::string NmcAsciiUpper(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = ToUpper(c);
    return result;
}

std::wstring NmcAsciiLower(const std::wstring& text)
{
    std::wstring result(text);
    for (wchar_t& c : result)
        c = ToLower(c);
    return result;
}

int NmcAsciiCaseCompare(const char* a, const char* b)
{
    return CaseCompare(a, b);
}

int NmcAsciiCaseCompare(const wchar_t* a, const wchar_t* b)
{
    return CaseCompare(a, b);
}

// Measures first, then writes. The measuring pass uses a copy because formatting consumes a
// va_list; the second pass consumes the caller's own. No argument may point into the output, which
// is cleared before it is read.
int NmcFormatV(std::string& out, const char* format, va_list args)
{
    out.clear();
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0 || static_cast<size_t>(length) > kNmcMaxFormattedLength)
        return -1;
    // One extra element holds the terminator, which is not copied to the output.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<size_t>(length));
    return length;
}

int NmcFormat(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = NmcFormatV(out, format, args);
    va_end(args);
    return length;
}

int NmcFormatV(std::wstring& out, const wchar_t* format, va_list args)
{
    out.clear();
    // vswprintf cannot measure its output: it fails both when the buffer is too
    // small and on an encoding error, which errno tells apart. Grow to the bound.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        // Cleared on each try, so an EILSEQ left by an earlier call is not taken for this one's.
        errno = 0;
        const int length = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (length >= 0) {
            // Doubling from 256 can carry the buffer past the bound, so a result that fits may
            // still be too long.
            if (static_cast<size_t>(length) > kNmcMaxFormattedLength)
                return -1;
            out.assign(buffer.data(), static_cast<size_t>(length));
            return length;
        }
        if (errno == EILSEQ || buffer.size() > kNmcMaxFormattedLength)
            return -1;
        buffer.resize(buffer.size() * 2);
    }
}

int NmcFormat(std::wstring& out, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = NmcFormatV(out, format, args);
    va_end(args);
    return length;
}
