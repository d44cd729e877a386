/*
 * Holds an INI file whole in m_text and answers each query by scanning that text again from the
 * start; no index is kept. Load or SetText supplies the text, GetString finds one key in it, and
 * GetStruct decodes and verifies the hexadecimal text that GetString hands it. Queries leave
 * m_text unchanged, and one made before any text is supplied finds nothing.
 */
#include "platform/NmcPrivateProfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/NmcSystemError.h"
#include "platform/NmcWideText.h"

namespace {

bool IsBlank(char c)
{
    // Carriage return counts as a blank, so lines that end in CR LF lose the CR when trimmed.
    return c == ' ' || c == '\t' || c == '\r';
}

// The bytes [begin, end) without the blanks at both ends.
void Trim(const char*& begin, const char*& end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
}

bool SameName(const char* begin, const char* end, const char* name)
{
    const size_t length = strlen(name);
    if (static_cast<size_t>(end - begin) != length)
        return false;
    for (size_t n = 0; n < length; ++n) {
        if (NmcAsciiToLower(begin[n]) != NmcAsciiToLower(name[n]))
            return false;
    }
    return true;
}

}  // namespace

uint32_t NmcPrivateProfile::Load(const std::string& path)
{
    // Cleared first, so that a failed load leaves nothing of an earlier file behind.
    m_text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NmcSystemErrorFromErrno(errno);
    std::string content;
    uint32_t result = 0;
    char block[65536];
    for (;;) {
        const ssize_t count = read(fd, block, sizeof block);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            result = count < 0 ? NmcSystemErrorFromErrno(errno) : 0;
            break;
        }
        // Checked before the append, so content never exceeds the limit; a file of exactly the
        // limit still loads.
        if (content.size() + static_cast<size_t>(count) > kNmcPrivateProfileMaxFileBytes) {
            result = kNmcErrorNotEnoughMemory;
            break;
        }
        content.append(block, static_cast<size_t>(count));
    }
    close(fd);
    if (result == 0)
        m_text.swap(content);
    return result;
}

uint32_t NmcPrivateProfile::GetString(const char* section, const char* key, std::string* value) const
{
    if (section == nullptr || key == nullptr || value == nullptr)
        return kNmcErrorInvalidParameter;
    const char* at = m_text.data();
    const char* const end = at + m_text.size();
    bool inSection = false;
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
        if (lineEnd == nullptr)
            lineEnd = end;
        const char* begin = at;
        const char* stop = lineEnd;
        // Steps over the newline, but stays at end when the last line has none, so the pointer
        // never passes the text.
        at = lineEnd + (lineEnd < end ? 1 : 0);
        Trim(begin, stop);
        if (begin == stop || *begin == ';')
            continue;
        if (*begin == '[') {
            // Only the first section of the name is searched.
            if (inSection)
                return kNmcErrorFileNotFound;
            const char* close = static_cast<const char*>(memchr(begin, ']', static_cast<size_t>(stop - begin)));
            const char* nameBegin = begin + 1;
            // A header without a closing bracket takes the rest of its line as the name.
            const char* nameEnd = close != nullptr ? close : stop;
            Trim(nameBegin, nameEnd);
            inSection = SameName(nameBegin, nameEnd, section);
            continue;
        }
        if (!inSection)
            continue;
        // The first equals sign splits the line, so a value may hold more of them: "a=b=c" gives
        // key "a" the value "b=c".
        const char* equals = static_cast<const char*>(memchr(begin, '=', static_cast<size_t>(stop - begin)));
        if (equals == nullptr)
            continue;
        const char* nameBegin = begin;
        const char* nameEnd = equals;
        Trim(nameBegin, nameEnd);
        if (!SameName(nameBegin, nameEnd, key))
            continue;
        const char* valueBegin = equals + 1;
        const char* valueEnd = stop;
        Trim(valueBegin, valueEnd);
        value->assign(valueBegin, valueEnd);
        return 0;
    }
    return kNmcErrorFileNotFound;
}

uint32_t NmcPrivateProfile::GetStruct(const char* section, const char* key, unsigned char* data, size_t size) const
{
    if (data == nullptr)
        return kNmcErrorInvalidParameter;
    std::string text;
    const uint32_t result = GetString(section, key, &text);
    if (result != 0)
        return result;
    // Two digits for each byte and two for the checksum: a size of 4 needs exactly 10 characters.
    if (text.size() != 2 * size + 2)
        return kNmcErrorInvalidData;
    std::vector<unsigned char> bytes(size + 1);
    for (size_t n = 0; n <= size; ++n) {
        const int high = NmcHexDigitValue(text[2 * n]);
        const int low = NmcHexDigitValue(text[2 * n + 1]);
        if (high < 0 || low < 0)
            return kNmcErrorInvalidData;
        bytes[n] = static_cast<unsigned char>(high << 4 | low);
    }
    // The sum wraps at 256: bytes FF and 02 add up to 01, so "FF0201" is accepted for a size of 2.
    unsigned char sum = 0;
    for (size_t n = 0; n < size; ++n)
        sum = static_cast<unsigned char>(sum + bytes[n]);
    if (sum != bytes[size])
        return kNmcErrorInvalidData;
    memcpy(data, bytes.data(), size);
    return 0;
}
