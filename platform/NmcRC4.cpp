#include "platform/NmcRC4.h"

#include <utility>

NmcRC4::NmcRC4(const unsigned char* key, size_t length)
    : m_i(0), m_j(0), m_keyed(key != nullptr && length >= 1 && length <= 256)
{
    for (int n = 0; n < 256; ++n)
        m_state[n] = static_cast<uint8_t>(n);
    if (!m_keyed)
        return;
    uint8_t j = 0;
    for (size_t n = 0; n < 256; ++n) {
        j = static_cast<uint8_t>(j + m_state[n] + key[n % length]);
        std::swap(m_state[n], m_state[j]);
    }
}

NmcRC4::~NmcRC4()
{
    // The state is key material.
    volatile uint8_t* state = m_state;
    for (size_t n = 0; n < sizeof m_state; ++n)
        state[n] = 0;
}

bool NmcRC4::Apply(const unsigned char* in, unsigned char* out, size_t length)
{
    if (!m_keyed)
        return false;
    uint8_t i = m_i;
    uint8_t j = m_j;
    for (size_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + m_state[i]);
        const uint8_t a = m_state[i];
        m_state[i] = m_state[j];
        m_state[j] = a;
        out[n] = in[n] ^ m_state[static_cast<uint8_t>(m_state[i] + a)];
    }
    m_i = i;
    m_j = j;
    return true;
}
