/*
 * Turns the key into a permutation of 256 entries and XORs data with bytes picked from it. The
 * permutation and both indices carry over between Apply calls, so deciphering must start from a
 * fresh object with the same key.
 */
#include "platform/NmcRC4.h"

#include <utility>

NmcRC4::NmcRC4(const unsigned char* key, size_t length)
    : m_i(0), m_j(0), m_keyed(key != nullptr && length >= 1 && length <= 256)
{
    for (int n = 0; n < 256; ++n)
        m_state[n] = static_cast<uint32_t>(n);
    if (!m_keyed)
        return;
    uint32_t j = 0;
    for (size_t n = 0; n < 256; ++n) {
        j = (j + m_state[n] + key[n % length]) & 0xFF;
        std::swap(m_state[n], m_state[j]);
    }
}

NmcRC4::~NmcRC4()
{
    // The state is key material.
    volatile uint32_t* state = m_state;
    // Written through a volatile pointer so that the compiler keeps these last stores.
    for (size_t n = 0; n < 256; ++n)
        state[n] = 0;
}

bool NmcRC4::Apply(const unsigned char* in, unsigned char* out, size_t length)
{
    if (!m_keyed)
        return false;
    uint32_t i = m_i;
    uint32_t j = m_j;
    for (size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        const uint32_t a = m_state[i];
        j = (j + a) & 0xFF;
        const uint32_t b = m_state[j];
        m_state[i] = b;
        m_state[j] = a;
        out[n] = static_cast<unsigned char>(in[n] ^ m_state[(a + b) & 0xFF]);
    }
    // Saved so that the next call continues the key stream.
    m_i = static_cast<uint8_t>(i);
    m_j = static_cast<uint8_t>(j);
    return true;
}
