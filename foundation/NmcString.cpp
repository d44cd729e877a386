#include "NmcString.h"

#include <cwchar>

namespace {

const wchar_t kEmpty[] = L"";

}  // namespace

NmcString::NmcString() : m_data(nullptr), m_length(0) {}

NmcString::NmcString(const wchar_t* text) : m_data(nullptr), m_length(0)
{
    assign(text);
}

NmcString::NmcString(const NmcString& other) : m_data(nullptr), m_length(0)
{
    // The copy of an unset string is a set empty string.
    assign(other.c_str(), other.m_length);
}

NmcString::~NmcString()
{
    delete[] m_data;
}

NmcString& NmcString::operator=(const NmcString& other)
{
    if (this != &other)
        assign(other.c_str());
    return *this;
}

NmcString& NmcString::operator=(const wchar_t* text)
{
    if (text != c_str())
        assign(text);
    return *this;
}

const wchar_t* NmcString::c_str() const
{
    return m_data != nullptr ? m_data : kEmpty;
}

uint32_t NmcString::size() const
{
    return m_length;
}

void NmcString::assign(const wchar_t* text)
{
    if (text == nullptr)
        return;
    assign(text, static_cast<uint32_t>(std::wcslen(text)));
}

void NmcString::assign(const wchar_t* text, uint32_t count)
{
    if (text == nullptr)
        return;
    // wcsnlen: the text need not be terminated within count characters (names from
    // the XML reader are not terminated at all).
    const uint32_t length = static_cast<uint32_t>(wcsnlen(text, count));
    // Copy first: the text may live in the buffer that is about to be released.
    wchar_t* data = new wchar_t[length + 1];
    std::wmemcpy(data, text, length);
    data[length] = L'\0';
    delete[] m_data;
    m_data = data;
    m_length = length;
}

void NmcString::erase()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
}

int NmcString::compare(const wchar_t* text) const
{
    if (text == nullptr)
        return -1;
    if (text[0] == L'\0' && m_length == 0)
        return 0;
    if (m_data == nullptr)
        return -1;
    for (uint32_t i = 0; i < m_length; ++i) {
        if (text[i] == L'\0')
            return 1;
        if (m_data[i] != text[i])
            return static_cast<uint32_t>(m_data[i]) < static_cast<uint32_t>(text[i]) ? -1 : 1;
    }
    return text[m_length] == L'\0' ? 0 : -1;
}

int NmcString::compare(int position, int count, const wchar_t* text) const
{
    if (text == nullptr || position < 0 || static_cast<uint32_t>(position) > m_length || count < 0)
        return -1;
    NmcString part;
    if (m_data != nullptr)
        part.assign(m_data + position, static_cast<uint32_t>(count));
    return part.compare(text);
}

bool NmcString::operator<(const NmcString& other) const
{
    const wchar_t* a = c_str();
    const wchar_t* b = other.c_str();
    // Character codes as unsigned values, no case folding.
    for (;; ++a, ++b) {
        if (*a != *b)
            return static_cast<uint32_t>(*a) < static_cast<uint32_t>(*b);
        if (*a == L'\0')
            return false;
    }
}
