/*
 * Keeps the values of four HTTP header lines, each in its own object, so that one thread can set a
 * value while another reads it. A setter checks its text for length or line breaks before storing
 * it, and a getter copies the stored value out under the same lock. The objects differ in what a
 * refused value does: two keep the previous value, the other two have already dropped it. They
 * also differ when nothing is stored: two getters report an unset value as an error, the other two
 * succeed.
 */
#include "NmcVendorHeaderValues.h"

#include <cstring>
#include <cwchar>

#include "NmcStringUtil.h"
#include "foundation/NmcBase64.h"
#include "foundation/NmcLimits.h"
#include "foundation/NmcSingletonMembers.h"
#include "platform/NmcCodePage.h"
#include "transport/NmcHTTPHead.h"

template class NmcSingleton<NmcAVVersion>;
template class NmcSingleton<NmcAVPhysicalUnitInfo>;
template class NmcSingleton<NmcInnerDevInfo>;
template class NmcSingleton<NmcUserAgent>;

namespace {

// A CR or LF in a value would end its header line early and start another.
bool HoldsLineBreak(const wchar_t* text)
{
    return std::wcspbrk(text, L"\r\n") != nullptr;
}

// The quoted-string rule: a backslash and a double quote each get a backslash.
std::string EscapeQuoted(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The read of a value that may be unset, under the lock that guards both.
NmcOpStatus::nmcStatus CopyIfSet(NmcCriticalSection& lock, const int& set, const NmcString& value, NmcString* out)
{
    if (out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // Flag and value are read under one lock, so a reader never pairs the flag of one set with the
    // text of another.
    NmcScopedLock guard(&lock);
    if (!set)
        return NmcOpStatus::eERR_VALUE_IS_NOT_SET;
    *out = value;
    return NmcOpStatus::eSUCCESS;
}

}  // namespace

NmcAVVersion::NmcAVVersion() {}

NmcAVVersion::~NmcAVVersion() {}

NmcOpStatus::nmcStatus NmcAVVersion::SetHeaderValue(const wchar_t* value)
{
    if (value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    // The limit covers the header name and the value together. Both checks run before the lock and
    // the assignment, so a refused value leaves the stored one in place.
    const size_t lineLength = std::strlen(kNmcAVVersionHeader) + std::wcslen(value) + 2;
    if (lineLength > kNmcMaxAVVersionLineLength)
        return NmcOpStatus::eERR_STRING_TOO_LONG;
    if (HoldsLineBreak(value))
        return NmcOpStatus::eERR_INVALID_PARAM;
    NmcScopedLock lock(&m_sync);
    m_value.assign(value);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcAVVersion::GetHeaderValue(NmcString* value) const
{
    if (value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcScopedLock lock(&m_sync);
    *value = m_value;
    return NmcOpStatus::eSUCCESS;
}

NmcAVPhysicalUnitInfo::NmcAVPhysicalUnitInfo() {}

NmcAVPhysicalUnitInfo::~NmcAVPhysicalUnitInfo() {}

NmcOpStatus::nmcStatus NmcAVPhysicalUnitInfo::SetHeaderValue(const wchar_t* pa, const wchar_t* pl)
{
    // The lock spans the whole rebuild, so readers never see the cleared state in between.
    // Clearing first means that a failed call leaves the value empty.
    NmcScopedLock lock(&m_sync);
    m_value.clear();
    m_pa.clear();
    m_pl.clear();
    // The pa text stands in a quoted string; pl is Base64 and cannot hold a line break.
    if (pa != nullptr && HoldsLineBreak(pa))
        return NmcOpStatus::eERR_INVALID_PARAM;
    if (pa != nullptr) {
        std::string utf8;
        m_gStringUtil.ConvertFromUNICODE(kNmcCodePageUtf8, utf8, pa);
        // Escaping after the conversion is sound because every byte of a multi-byte UTF-8
        // character is above 0x7F and cannot match a backslash or quote.
        m_pa = EscapeQuoted(utf8);
    }
    if (pl != nullptr) {
        std::string utf8;
        m_gStringUtil.ConvertFromUNICODE(kNmcCodePageUtf8, utf8, pl);
        NmcBase64 base64;
        char* encoded = nullptr;
        // When nothing is encoded, m_pl stays empty and the pl part is left out without an error.
        if (base64.Encode(reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()),
                          &encoded) > 0)
            m_pl = encoded;
    }
    // Example: pa a"b with pl abc gives pa="a\"b";pl=YWJj; while two null arguments give an empty
    // value and success.
    std::string folded;
    if (!m_pa.empty())
        folded += "pa=\"" + m_pa + "\";";
    if (!m_pl.empty())
        folded += "pl=" + m_pl + ";";
    // The size counts UTF-8 bytes after escaping and Base64, so a shorter input can still exceed
    // the limit.
    if (folded.size() > kNmcMaxPhysicalUnitInfoLength) {
        m_pa.clear();
        m_pl.clear();
        return NmcOpStatus::eERR_STRING_TOO_LONG;
    }
    m_value.swap(folded);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcAVPhysicalUnitInfo::GetHeaderValue(NmcString* value) const
{
    if (value == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    NmcScopedLock lock(&m_sync);
    // A failed conversion yields an empty string, still with eSUCCESS.
    if (m_gStringUtil.ConvertToUNICODE(kNmcCodePageUtf8, *value, m_value.c_str()) < 0)
        value->erase();
    return NmcOpStatus::eSUCCESS;
}

NmcInnerDevInfo::NmcInnerDevInfo() : m_set(0) {}

NmcInnerDevInfo::~NmcInnerDevInfo() {}

NmcOpStatus::nmcStatus NmcInnerDevInfo::SetHeaderValue(const wchar_t* value)
{
    NmcScopedLock lock(&m_sync);
    // Null is the way to unset the value; a refused value unsets it too.
    m_set = 0;
    m_value.erase();
    if (value == nullptr)
        return NmcOpStatus::eSUCCESS;
    if (std::wcslen(value) > kNmcMaxInnerDevInfoLength)
        return NmcOpStatus::eERR_STRING_TOO_LONG;
    if (HoldsLineBreak(value))
        return NmcOpStatus::eERR_INVALID_PARAM;
    m_value.assign(value);
    m_set = 1;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcInnerDevInfo::GetHeaderValue(NmcString* value) const
{
    return CopyIfSet(m_sync, m_set, m_value, value);
}

NmcUserAgent::NmcUserAgent() : m_set(0) {}

NmcUserAgent::~NmcUserAgent() {}

NmcOpStatus::nmcStatus NmcUserAgent::SetHeaderValue(const wchar_t* value)
{
    NmcScopedLock lock(&m_sync);
    if (value == nullptr) {
        m_set = 0;
        m_value.erase();
        return NmcOpStatus::eSUCCESS;
    }
    // Unlike in NmcInnerDevInfo, a refused value leaves the previous one set.
    if (HoldsLineBreak(value))
        return NmcOpStatus::eERR_INVALID_PARAM;
    m_value.assign(value);
    // An empty string counts as set; only the flag tells it from no value.
    m_set = 1;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcUserAgent::GetHeaderValue(NmcString* value) const
{
    return CopyIfSet(m_sync, m_set, m_value, value);
}
