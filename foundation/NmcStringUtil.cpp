#include "NmcStringUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "NmcLog.h"
#include "foundation/NmcLimits.h"
#include "platform/NmcCodePage.h"
#include "platform/NmcWideText.h"

NmcStringUtil m_gStringUtil;

namespace {

// The conversion under every public form: -1 with the reason in the log.
int ToBytes(unsigned int codePage, const wchar_t* text, std::string& out)
{
    if (text == nullptr || NmcWideToCodePage(codePage, text, std::wcslen(text), out) != 0) {
        m_gStringUtil.PrintErrorString(text == nullptr ? EINVAL : errno);
        return -1;
    }
    return 0;
}

int ToWide(unsigned int codePage, const char* text, std::wstring& out)
{
    if (text == nullptr || NmcCodePageToWide(codePage, text, std::strlen(text), out) != 0) {
        m_gStringUtil.PrintErrorString(text == nullptr ? EINVAL : errno);
        return -1;
    }
    return 0;
}

const size_t kCSVFields = std::extent<decltype(SU_CSV::value)>::value;

template <typename Char>
bool IsDecimalDigit(Char c)
{
    return c >= '0' && c <= '9';
}

template <typename Char>
bool IsTrimmed(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Char>
void TrimText(std::basic_string<Char>& text)
{
    size_t begin = 0;
    while (begin < text.size() && IsTrimmed(text[begin]))
        ++begin;
    size_t end = text.size();
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

// Text inserted is never searched again, so a replacement that holds the
// pattern cannot make the text grow without end.
template <typename Char>
unsigned int ReplaceAll(const std::basic_string<Char>& replacement, const std::basic_string<Char>& pattern,
                        std::basic_string<Char>& text)
{
    if (pattern.empty())
        return static_cast<unsigned int>(text.size());
    std::basic_string<Char> result;
    size_t from = 0;
    for (size_t at = text.find(pattern); at != std::basic_string<Char>::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result += replacement;
        from = at + pattern.size();
    }
    result.append(text, from, std::basic_string<Char>::npos);
    text.swap(result);
    return static_cast<unsigned int>(text.size());
}

// The text is copied before the outputs are emptied: callers split a string
// into itself (Divide(rest.c_str(), ';', part, rest)).
template <typename Char>
int DivideAt(const Char* text, Char separator, std::basic_string<Char>& left, std::basic_string<Char>& right)
{
    const std::basic_string<Char> whole(text == nullptr ? std::basic_string<Char>() : text);
    left.clear();
    right.clear();
    if (text == nullptr || separator == 0)
        return 0;
    const size_t at = whole.find(separator);
    if (at == std::basic_string<Char>::npos)
        return 0;
    left = whole.substr(0, at);
    right = whole.substr(at + 1);
    return 1;
}

// Reads a run of decimal digits at p, leaving p on the first other character.
// False when the value exceeds limit.
bool ReadDecimalRun(const char*& p, uint64_t limit, uint64_t& value)
{
    value = 0;
    for (; IsDecimalDigit(*p); ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > limit)
            return false;
    }
    return true;
}

// Hours or minutes of an NPT time: digits that must end at a colon.
bool calcTimes(const char*& p, uint64_t& value)
{
    if (!ReadDecimalRun(p, INT32_MAX, value) || *p != ':')
        return false;
    ++p;
    return true;
}

// Seconds and the fraction of an NPT time (RFC 2326: the fraction is decimal
// seconds, so ".5" is 500 ms). Three digits give milliseconds; further digits
// are not looked at.
bool calcSecAndMilliSec(const char* p, uint64_t& seconds, uint64_t& milliseconds)
{
    milliseconds = 0;
    if (!ReadDecimalRun(p, INT32_MAX, seconds))
        return false;
    if (*p == '\0')
        return true;
    if (*p != '.')
        return false;
    ++p;
    uint64_t scale = 100;
    for (int i = 0; i < 3 && *p != '\0'; ++i, ++p, scale /= 10) {
        if (!IsDecimalDigit(*p))
            return false;
        milliseconds += static_cast<uint64_t>(*p - '0') * scale;
    }
    return true;
}

// Takes one field from the front of rest; false when nothing is left.
bool divideCommaSeparatedValue(std::wstring& rest, std::wstring& field)
{
    if (rest.empty())
        return false;
    if (rest[0] != L'"') {
        const size_t comma = rest.find(L',');
        field = rest.substr(0, comma);
        rest = comma == std::wstring::npos ? std::wstring() : rest.substr(comma + 1);
    } else {
        // The closing quote is the first one followed by a comma; the search
        // starts after the opening quote so that it cannot close itself.
        const size_t close = rest.find(L"\",", 1);
        if (close != std::wstring::npos) {
            field = rest.substr(1, close - 1);
            rest.erase(0, close + 2);
        } else {
            const size_t last = rest.rfind(L'"');
            field = last == 0 ? rest.substr(1) : rest.substr(1, last - 1);
            rest.clear();
        }
    }
    TrimText(field);
    ReplaceAll(std::wstring(L"\""), std::wstring(L"\\\""), field);
    TrimText(rest);
    return true;
}

// The value after a PCM content-type prefix; kept only when there is one.
template <typename Value>
void ReadPCMValue(const std::wstring& part, size_t prefixLength, Value* value)
{
    if (part.size() > prefixLength)
        *value = static_cast<Value>(NmcWtol(part.c_str() + prefixLength));
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

NmcStringUtil::NmcStringUtil() {}

NmcStringUtil::~NmcStringUtil() {}

int NmcStringUtil::ConvertFromUNICODE(unsigned int codePage, char** out, const wchar_t* text)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    std::string bytes;
    if (ToBytes(codePage, text, bytes) != 0)
        return -1;
    *out = new char[bytes.size() + 1];
    std::memcpy(*out, bytes.c_str(), bytes.size() + 1);
    return static_cast<int>(bytes.size());
}

int NmcStringUtil::ConvertFromUNICODE(unsigned int codePage, std::string& out, const wchar_t* text)
{
    std::string bytes;
    if (ToBytes(codePage, text, bytes) != 0)
        return -1;
    out.swap(bytes);
    return static_cast<int>(out.size());
}

int NmcStringUtil::ConvertToUNICODE(unsigned int codePage, wchar_t** out, const char* text)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    std::wstring wide;
    if (ToWide(codePage, text, wide) != 0)
        return -1;
    *out = new wchar_t[wide.size() + 1];
    std::wmemcpy(*out, wide.c_str(), wide.size() + 1);
    return static_cast<int>(wide.size());
}

int NmcStringUtil::ConvertToUNICODE(unsigned int codePage, NmcString& out, const char* text)
{
    std::wstring wide;
    if (ToWide(codePage, text, wide) != 0)
        return -1;
    out.assign(wide.c_str());
    return static_cast<int>(out.size());
}

int NmcStringUtil::ConvertToUNICODE(unsigned int codePage, std::wstring& out, const char* text)
{
    std::wstring wide;
    if (ToWide(codePage, text, wide) != 0)
        return -1;
    out.swap(wide);
    return static_cast<int>(out.size());
}

int NmcStringUtil::GetErrorString(int errorCode, NmcString* out)
{
    if (out == nullptr)
        return 0;
    char buffer[256];
    // The GNU strerror_r returns its text, which may not be the buffer.
    const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) {
        out->assign(L"cannot get error message\n");
        return 0;
    }
    std::string line(text);
    line += '\n';
    ConvertToUNICODE(0, *out, line.c_str());
    return 1;
}

int NmcStringUtil::PrintErrorString(int errorCode)
{
    NmcString text;
    const int result = GetErrorString(errorCode, &text);
    m_gLog.wLog(0, 0, L"%ls\n", text.c_str());
    return result;
}

int NmcStringUtil::MakeUpper(std::string& out, const char* text)
{
    const std::string copy(text == nullptr ? "" : text);
    out = NmcAsciiUpper(copy);
    return 1;
}

int NmcStringUtil::MakeLower(std::string& out, const char* text)
{
    std::string copy(text == nullptr ? "" : text);
    for (char& c : copy)
        c = NmcAsciiToLower(c);
    out.swap(copy);
    return 1;
}

int NmcStringUtil::MakeLower(std::wstring& out, const wchar_t* text)
{
    out = NmcAsciiLower(text == nullptr ? std::wstring() : std::wstring(text));
    return 1;
}

int NmcStringUtil::GetMaxAge(const std::string& headerValue, unsigned int* maxAge)
{
    if (maxAge == nullptr)
        return 0;
    // Cache-Control directive names are case-insensitive (RFC 9111, 5.2).
    const size_t directive = NmcAsciiUpper(headerValue).find("MAX-AGE");
    if (directive == std::string::npos)
        return 0;
    const size_t equals = headerValue.find('=', directive + 7);
    if (equals == std::string::npos)
        return 0;
    const char* p = headerValue.c_str() + equals + 1;
    while (*p == ' ')
        ++p;
    // The value ends at the first character that is not a digit, so a following
    // directive (", private") does not spoil it; a value with no digits before
    // other text, or one beyond 32 bits, is malformed.
    const bool noDigits = !IsDecimalDigit(*p);
    uint64_t value = 0;
    if (!ReadDecimalRun(p, UINT32_MAX, value) || (noDigits && *p != '\0'))
        return 0;
    *maxAge = static_cast<unsigned int>(value);
    return 1;
}

unsigned int NmcStringUtil::XMLEscape(std::wstring& text, xmlEscapeFlag flag)
{
    if (flag != eESCAPE_MARKUP && flag != eESCAPE_ALL)
        return static_cast<unsigned int>(text.size());
    // The ampersand goes first so that the entities made here are not escaped again.
    Replace(L"&amp;", L"&", text);
    Replace(L"&lt;", L"<", text);
    Replace(L"&gt;", L">", text);
    if (flag == eESCAPE_ALL) {
        Replace(L"&quot;", L"\"", text);
        Replace(L"&apos;", L"'", text);
    }
    return static_cast<unsigned int>(text.size());
}

unsigned int NmcStringUtil::XMLUnescape(std::wstring& text)
{
    // The ampersand comes last so that an escaped entity ("&amp;lt;") stays text.
    Replace(L"'", L"&apos;", text);
    Replace(L"\"", L"&quot;", text);
    Replace(L">", L"&gt;", text);
    Replace(L"<", L"&lt;", text);
    return Replace(L"&", L"&amp;", text);
}

unsigned int NmcStringUtil::Replace(const std::wstring& replacement, const std::wstring& pattern, std::wstring& text)
{
    return ReplaceAll(replacement, pattern, text);
}

unsigned int NmcStringUtil::Replace(const std::string& replacement, const std::string& pattern, std::string& text)
{
    return ReplaceAll(replacement, pattern, text);
}

int NmcStringUtil::IsNumericalHostname(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    std::wstring rest(text);
    rest += L'.';
    for (int part = 0; part < 4; ++part) {
        const size_t period = rest.find(L'.');
        if (period == std::wstring::npos || !IsUnsignedChar(rest.substr(0, period).c_str()))
            return 0;
        rest.erase(0, period + 1);
    }
    return rest.empty() ? 1 : 0;
}

int NmcStringUtil::IsUnsignedChar(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    unsigned int value = 0;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        if (!IsDecimalDigit(*p))
            return 0;
        value = value * 10 + static_cast<unsigned int>(*p - L'0');
        if (value > 255)
            return 0;
    }
    return 1;
}

int NmcStringUtil::Trim(std::wstring& text)
{
    TrimText(text);
    return 1;
}

int NmcStringUtil::Divide(const wchar_t* text, wchar_t separator, std::wstring& left, std::wstring& right)
{
    return DivideAt(text, separator, left, right);
}

int NmcStringUtil::Divide(const char* text, char separator, std::string& left, std::string& right)
{
    return DivideAt(text, separator, left, right);
}

int NmcStringUtil::HexToUINT(const wchar_t* text, unsigned int* value)
{
    if (text == nullptr || value == nullptr)
        return 0;
    std::wstring digits(text);
    if (digits.size() < 8)
        digits.insert(0, 8 - digits.size(), L'0');
    else
        digits.erase(0, digits.size() - 8);
    const long high = std::wcstol(digits.substr(0, 4).c_str(), nullptr, 16);
    const long low = std::wcstol(digits.substr(4).c_str(), nullptr, 16);
    *value = (static_cast<unsigned int>(high) << 16) + static_cast<unsigned int>(low);
    return 1;
}

int NmcStringUtil::NPTToMilliSeconds(const char* text, long* milliseconds, unsigned int* hours,
                                     unsigned int* minutes, unsigned int* seconds, unsigned int* fraction) const
{
    if (text == nullptr || milliseconds == nullptr)
        return 0;
    const char* p = text;
    uint64_t h = 0, m = 0, s = 0, f = 0;
    if (std::strchr(text, ':') != nullptr && (!calcTimes(p, h) || !calcTimes(p, m)))
        return 0;
    if (!calcSecAndMilliSec(p, s, f))
        return 0;
    // The time must fit the 32-bit count of milliseconds callers keep.
    const uint64_t total = ((h * 60 + m) * 60 + s) * 1000 + f;
    if (total > INT32_MAX)
        return 0;
    *milliseconds = static_cast<long>(total);
    if (hours != nullptr)
        *hours = static_cast<unsigned int>(h);
    if (minutes != nullptr)
        *minutes = static_cast<unsigned int>(m);
    if (seconds != nullptr)
        *seconds = static_cast<unsigned int>(s);
    if (fraction != nullptr)
        *fraction = static_cast<unsigned int>(f);
    return 1;
}

int NmcStringUtil::ContentTypeToPCMProperty(const wchar_t* contentType, unsigned long* samplingRate,
                                            unsigned short* bitsPerSample, unsigned short* channels) const
{
    if (contentType == nullptr || samplingRate == nullptr || bitsPerSample == nullptr || channels == nullptr)
        return 0;
    // audio/L16;rate=44100;channels=2 (RFC 3551 with the DLNA parameters).
    std::wstring rest = NmcAsciiLower(contentType) + L";";
    std::wstring part;
    while (DivideAt(rest.c_str(), L';', part, rest) == 1 && !part.empty()) {
        TrimText(part);
        if (StartsWith(part, L"audio/l"))
            ReadPCMValue(part, 7, bitsPerSample);
        else if (StartsWith(part, L"rate="))
            ReadPCMValue(part, 5, samplingRate);
        else if (StartsWith(part, L"channels="))
            ReadPCMValue(part, 9, channels);
        else
            break;
    }
    return 1;
}

unsigned int NmcStringUtil::GetCommaSeparatedValue(const wchar_t* line, SU_CSV* record)
{
    if (record == nullptr)
        return 0;
    record->count = 0;
    if (line == nullptr)
        return 0;
    std::wstring rest(line);
    std::wstring field;
    while (record->count < record->max && record->count < kCSVFields && divideCommaSeparatedValue(rest, field))
        record->value[record->count++].assign(field.c_str());
    return record->count;
}

int NmcStringUtil::ReadCSVMatrix(const char* path, std::vector<SU_CSV>& matrix)
{
    matrix.clear();
    std::string bytes;
    if (ReadFile(path, bytes) == 0)
        return 0;
    // Lines are split before they are converted, so that a stray NUL byte cuts
    // only its own line. The ANSI code page keeps LF and ";" as single bytes.
    std::vector<SU_CSV> records;
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    records.reserve(std::min(lines, kNmcMaxCSVRecords) + 1);
    std::wstring line;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string raw = bytes.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw[0] == ';')
            continue;
        if (records.size() == kNmcMaxCSVRecords || ConvertToUNICODE(kNmcCodePageAnsi, line, raw.c_str()) < 0)
            return 0;
        records.push_back(SU_CSV{});
        records.back().max = kCSVFields;
        GetCommaSeparatedValue(line.c_str(), &records.back());
    }
    records.push_back(SU_CSV{});
    records.back().max = kCSVFields;
    matrix.swap(records);
    return 1;
}

int NmcStringUtil::ReadFile(const char* path, std::string& out)
{
    if (path == nullptr) {
        m_gLog.Log(0, 0, "pointer is null\n");
        return 0;
    }
    if (*path == '\0') {
        m_gLog.Log(0, 0, "no file name\n");
        return 0;
    }
    // "e": the descriptor is not inherited by programs the application starts.
    FILE* file = std::fopen(path, "rbe");
    if (file == nullptr)
        return 0;
    // The output changes only when the whole file was read: a read error (a
    // directory, an I/O failure) or a file above the bound gives 0.
    std::string content;
    char chunk[4096];
    bool complete = false;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        if (got > kNmcMaxReadFileSize - content.size())
            break;
        content.append(chunk, got);
        if (got < sizeof(chunk)) {
            complete = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    if (!complete)
        return 0;
    out.swap(content);
    return 1;
}

int NmcStringUtil::DeleteCommentAndBrankLine(std::string& text)
{
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        const size_t next = end == std::string::npos ? text.size() : end + 2;
        if (end != start && text[start] != ';')
            kept.append(text, start, next - start);
        start = next;
    }
    text.swap(kept);
    return 1;
}

std::string* NmcStringUtil::GetNewString()
{
    return new std::string();
}

void NmcStringUtil::ReleaseString(std::string* text)
{
    delete text;
}

std::wstring* NmcStringUtil::GetNewWString()
{
    return new std::wstring();
}

void NmcStringUtil::ReleaseWString(std::wstring* text)
{
    delete text;
}

std::vector<SU_CSV>* NmcStringUtil::GetNewCSVMatrix()
{
    return new std::vector<SU_CSV>();
}

void NmcStringUtil::ReleaseCSVMatrix(std::vector<SU_CSV>* matrix)
{
    delete matrix;
}

char* NmcStringUtil::GetCharArray(const char* text)
{
    if (text == nullptr || *text == '\0')
        return nullptr;
    const size_t length = std::strlen(text);
    char* array = new char[length + 1]();
    std::memcpy(array, text, length);
    return array;
}

void NmcStringUtil::ReleaseCharArray(char* array)
{
    delete[] array;
}

void NmcStringUtil::DeleteNewAndCopy(char** array, const char* text)
{
    if (array == nullptr)
        return;
    // Copied before the old array goes, since the text may lie in it.
    char* copy = GetCharArray(text);
    ReleaseCharArray(*array);
    *array = copy;
}
