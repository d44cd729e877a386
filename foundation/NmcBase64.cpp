/*
 * Turns bytes into Base64 text and back, each direction writing to a buffer that the object owns
 * and replaces on its next run. Both directions work in groups, three bytes against four
 * characters of six bits, and handle a short or padded last group apart from the loop. The two
 * buffers are independent, so the result of one operation can be the input of the other, but not
 * of a repeat of the same operation, which frees it first.
 */
#include "foundation/NmcBase64.h"

#include <climits>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kPad = '=';

// The value of one character of the alphabet, or -1.
int ValueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

NmcBase64::NmcBase64() : m_decoded(nullptr), m_encoded(nullptr) {}

NmcBase64::~NmcBase64()
{
    ReleaseDecoded();
    ReleaseEncoded();
}

int NmcBase64::Encode(const unsigned char* bytes, int length, char** encoded)
{
    // The bound keeps size + 1 within an int: the largest length accepted, 1610612733, gives
    // 2147483644 characters and the terminator. A rejected call leaves the earlier text in place.
    if (encoded == nullptr || (bytes == nullptr && length > 0) || length > INT_MAX / 4 * 3)
        return -1;
    ReleaseEncoded();
    if (length < 0)
        length = 0;
    const int size = (length + 2) / 3 * 4;
    m_encoded = new char[size + 1];
    char* out = m_encoded;
    int i = 0;
    // Three bytes form a 24-bit number that is cut into four indexes: 4D 61 6E gives 19, 22, 5 and
    // 46, the text "TWFu".
    for (; i + 3 <= length; i += 3) {
        const unsigned int group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kAlphabet[(group >> 6) & 0x3F];
        *out++ = kAlphabet[group & 0x3F];
    }
    // One byte left fills two characters, the second with four zero bits at its end: 66 becomes
    // "Zg==".
    if (length - i == 1) {
        const unsigned int group = bytes[i] << 16;
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kPad;
        *out++ = kPad;
    } else if (length - i == 2) {
        const unsigned int group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kAlphabet[(group >> 6) & 0x3F];
        *out++ = kPad;
    }
    *out = '\0';
    *encoded = m_encoded;
    return size;
}

int NmcBase64::Decode(const char* text, int length, unsigned char** decoded)
{
    // Released before the checks, so unlike Encode a rejected call also drops the earlier result.
    ReleaseDecoded();
    if (length < 0 || length % 4 != 0 || decoded == nullptr || (text == nullptr && length > 0))
        return -1;
    int pads = 0;
    if (length >= 4) {
        if (text[length - 2] == kPad)
            pads = 2;
        else if (text[length - 1] == kPad)
            pads = 1;
    }
    // No group writes more than three bytes, so the extra byte stays zero and ends the decoded
    // data.
    m_decoded = new unsigned char[length / 4 * 3 + 1]();
    *decoded = m_decoded;
    unsigned char* out = m_decoded;
    // A padded last group is kept out of the loop, which writes three bytes for each group.
    const int full = pads == 0 ? length : length - 4;
    for (int i = 0; i < full; i += 4) {
        const int a = ValueOf(text[i]);
        const int b = ValueOf(text[i + 1]);
        const int c = ValueOf(text[i + 2]);
        if (a < 0 || b < 0 || c < 0)
            return static_cast<int>(out - m_decoded);
        int d = ValueOf(text[i + 3]);
        if (d < 0)
            d = 0;
        *out++ = static_cast<unsigned char>((a << 2) | (b >> 4));
        *out++ = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
        *out++ = static_cast<unsigned char>(((c & 0x03) << 6) | d);
    }
    if (pads == 0)
        return static_cast<int>(out - m_decoded);
    // The final group: a character outside the alphabet ends decoding before it,
    // as in a full group. Bits left over below the last whole byte are kept as one
    // more byte when they are not zero; a canonical encoder leaves them zero.
    const char* group = text + full;
    const int a = ValueOf(group[0]);
    const int b = ValueOf(group[1]);
    const int c = pads == 1 ? ValueOf(group[2]) : 0;
    if (a < 0 || b < 0 || c < 0)
        return static_cast<int>(out - m_decoded);
    *out++ = static_cast<unsigned char>((a << 2) | (b >> 4));
    if (pads == 2) {
        // "Zh==" has the values 25 and 33: the first byte is 66, and the leftover bits 0001 become
        // a second byte, 10, so 2 is returned.
        if ((b & 0x0F) != 0)
            *out++ = static_cast<unsigned char>((b & 0x0F) << 4);
    } else {
        *out++ = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
        if ((c & 0x03) != 0)
            *out++ = static_cast<unsigned char>((c & 0x03) << 6);
    }
    return static_cast<int>(out - m_decoded);
}

void NmcBase64::ReleaseEncoded()
{
    delete[] m_encoded;
    m_encoded = nullptr;
}

void NmcBase64::ReleaseDecoded()
{
    delete[] m_decoded;
    m_decoded = nullptr;
}
