/*
 * Converts text between wide strings, one character per 32-bit wchar_t, and encoded bytes. The two
 * code page functions split on IsUtf8: the UTF-8 pages run through the coders written here, other
 * numbers through iconv by way of IconvConvert. Both touch the caller's output only once the
 * conversion has succeeded. The UTF-16LE pair stands apart and needs neither a code page nor
 * iconv.
 */
#include "platform/NmcCodePage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>

namespace {

const wchar_t kReplacement = 0xFFFD;

bool IsUtf8(unsigned int codePage)
{
    return codePage == kNmcCodePageAnsi || codePage == kNmcCodePageUtf8;
}

// Measuring and writing both pass through this, so the two see the same character and agree on its
// length. U+FFFD itself takes three bytes.
uint32_t Encodable(uint32_t c)
{
    return ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) ? kReplacement : c;
}

size_t Utf8Length(uint32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of an encodable character; returns the position after it.
char* PutUtf8(uint32_t c, char* p)
{
    // Each branch must write as many bytes as Utf8Length counts, since the caller's buffer is
    // sized by it. U+20AC, for example, takes the third branch and becomes E2 82 AC.
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// Decodes one UTF-8 sequence at bytes[i]; an invalid one yields U+FFFD and
// consumes its maximal valid prefix (at least one byte), as the Unicode standard
// recommends.
uint32_t DecodeUtf8(const unsigned char* bytes, size_t length, size_t& i)
{
    const unsigned char lead = bytes[i++];
    if (lead < 0x80)
        return lead;
    int more;
    uint32_t c;
    // Only the first continuation byte can have a narrower range, which depends on the lead byte;
    // the loop below widens it again for the rest.
    uint32_t low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        // E0 followed by less than A0 would spell a character below U+0800, which has a shorter
        // form. The F0 limit below does the same for characters below U+10000.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last character, so a higher second byte is out of range.
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or anything above F4 cannot start a sequence; it alone
        // is consumed.
        return kReplacement;
    }
    for (int k = 0; k < more; ++k) {
        // The byte that breaks the sequence is not consumed, so it is decoded afresh on the next
        // call: E2 82 41 gives one U+FFFD and then "A".
        if (i >= length || bytes[i] < low || bytes[i] > high)
            return kReplacement;
        c = (c << 6) | (bytes[i++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

// One iconv conversion of the whole input. Unconvertible input is replaced and
// skipped (one input unit at a time) so that the result matches the Windows
// converters' behaviour without flags.
int IconvConvert(const std::string& to, const std::string& from, const char* in, size_t inLength,
                 size_t inUnit, const char* replacement, size_t replacementLength, std::string& out)
{
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        errno = EINVAL;
        return -1;
    }
    std::string result;
    char buffer[4096];
    char* input = const_cast<char*>(in);
    size_t inLeft = inLength;
    while (inLeft > 0) {
        char* output = buffer;
        size_t outLeft = sizeof(buffer);
        // iconv moves input and inLeft past what it converted, even when it stops early, so the
        // output so far is kept before the result is examined.
        const size_t done = iconv(cd, &input, &inLeft, &output, &outLeft);
        result.append(buffer, sizeof(buffer) - outLeft);
        if (done != static_cast<size_t>(-1))
            break;
        // The buffer was full; its content is saved already, and the next round goes on from where
        // the input stands with an empty buffer.
        if (errno == E2BIG)
            continue;
        // EILSEQ or a truncated sequence at the end (EINVAL): replace one unit.
        result.append(replacement, replacementLength);
        // Fewer bytes than a unit may be left, and inLeft is unsigned, so the skip is capped to
        // keep it from wrapping round.
        const size_t skip = inLeft < inUnit ? inLeft : inUnit;
        input += skip;
        inLeft -= skip;
    }
    // Flush any shift state of stateful encodings.
    char* output = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &output, &outLeft);
    result.append(buffer, sizeof(buffer) - outLeft);
    iconv_close(cd);
    out.swap(result);
    return 0;
}

std::string IconvName(unsigned int codePage)
{
    return "CP" + std::to_string(codePage);
}

}  // namespace

int NmcWideToCodePage(unsigned int codePage, const wchar_t* text, size_t length, std::string& out)
{
    if (text == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (IsUtf8(codePage)) {
        // Measure first, then write in place: no growth while encoding.
        size_t size = 0;
        for (size_t i = 0; i < length; ++i)
            size += Utf8Length(Encodable(static_cast<uint32_t>(text[i])));
        std::string result(size, '\0');
        char* p = &result[0];
        for (size_t i = 0; i < length; ++i)
            p = PutUtf8(Encodable(static_cast<uint32_t>(text[i])), p);
        out.swap(result);
        return 0;
    }
    // iconv counts in bytes, hence the multiplied length; a character that fails is skipped as a
    // whole wchar_t.
    return IconvConvert(IconvName(codePage), "WCHAR_T", reinterpret_cast<const char*>(text),
                        length * sizeof(wchar_t), sizeof(wchar_t), "?", 1, out);
}

int NmcCodePageToWide(unsigned int codePage, const char* bytes, size_t length, std::wstring& out)
{
    if (bytes == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (IsUtf8(codePage)) {
        std::wstring result;
        NmcUtf8AppendToWide(bytes, length, result);
        out.swap(result);
        return 0;
    }
    // The replacement is passed as the raw bytes of one wchar_t, because the output of this
    // conversion is wchar_t data held in a byte string.
    const wchar_t replacement = kReplacement;
    std::string wide;
    if (IconvConvert("WCHAR_T", IconvName(codePage), bytes, length, 1,
                     reinterpret_cast<const char*>(&replacement), sizeof(replacement), wide) != 0)
        return -1;
    out.assign(reinterpret_cast<const wchar_t*>(wide.data()), wide.size() / sizeof(wchar_t));
    return 0;
}

size_t NmcUtf8ToWide(const char* bytes, size_t length, wchar_t* out)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    size_t written = 0;
    size_t i = 0;
    while (i < length) {
        // Runs of ASCII, most of any document, go eight bytes at a time.
        uint64_t word;
        while (i + sizeof(word) <= length) {
            // memcpy reads the word whatever the alignment of the input.
            memcpy(&word, data + i, sizeof(word));
            // A byte of 80 or above has its top bit set, so a zero result means that all eight are
            // ASCII, in either byte order.
            if ((word & 0x8080808080808080ull) != 0)
                break;
            for (size_t k = 0; k < sizeof(word); ++k)
                out[written + k] = data[i + k];
            i += sizeof(word);
            written += sizeof(word);
        }
        if (i >= length)
            break;
        // Reached with fewer than eight bytes left or with a non-ASCII byte among the next eight.
        // One character is taken, then the fast loop is tried again.
        if (data[i] < 0x80)
            out[written++] = data[i++];
        else
            out[written++] = static_cast<wchar_t>(DecodeUtf8(data, length, i));
    }
    return written;
}

void NmcUtf8AppendToWide(const char* bytes, size_t length, std::wstring& out)
{
    const size_t start = out.size();
    // Grows to the most the bytes can yield, one character each, and then shrinks to what was
    // written: the three bytes E2 82 AC leave one character.
    out.resize(start + length);
    out.resize(start + NmcUtf8ToWide(bytes, length, &out[start]));
}

std::string NmcWideToUtf16LE(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&out](uint32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>((unit >> 8) & 0xFF);
    };
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF)
            c = kReplacement;
        // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
        // 0x200, give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            // A lone surrogate in the wide text is written unchanged here, unlike in the UTF-8
            // path, where it becomes U+FFFD.
            put(c);
        }
    }
    return out;
}

std::wstring NmcUtf16LEToWide(const unsigned char* bytes, size_t length)
{
    std::wstring out;
    const size_t units = length / 2;
    for (size_t n = 0; n < units; ++n) {
        const uint32_t unit = bytes[2 * n] | static_cast<uint32_t>(bytes[2 * n + 1]) << 8;
        if (unit >= 0xD800 && unit < 0xDC00 && n + 1 < units) {
            const uint32_t next = bytes[2 * n + 2] | static_cast<uint32_t>(bytes[2 * n + 3]) << 8;
            if (next >= 0xDC00 && next < 0xE000) {
                // The reverse sum: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The
                // extra step of n passes over the second unit.
                out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++n;
                continue;
            }
        }
        // A high surrogate without its partner consumes only itself, so the unit after it is still
        // decoded in its own right.
        out += static_cast<wchar_t>(unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
    }
    return out;
}
