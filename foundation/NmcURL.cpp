#include "NmcURL.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "platform/NmcWideText.h"

namespace {

const wchar_t kHttpPrefix[] = L"http://";
const wchar_t kHttpsPrefix[] = L"https://";
const size_t kHttpPrefixLength = 7;
const size_t kHttpsPrefixLength = 8;
const unsigned long kMaxPort = 65535;

// Unicode's control characters (C0, DEL and C1). Any of them inside a URL part could
// end a line of the request it is written into, or hide one.
bool IsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A setter's text as a URL part: white space at both ends dropped (descriptions are
// often pretty-printed, and URLs never hold it there); 0 for a text with a control
// character left in it or one longer than the bound.
int CleanPart(const wchar_t* text, std::wstring& out)
{
    if (text == nullptr)
        return 0;
    out = text;
    m_gStringUtil.Trim(out);
    if (out.size() > kNmcMaxURLLength)
        return 0;
    for (wchar_t c : out) {
        if (IsControl(c))
            return 0;
    }
    return 1;
}

int Widen(const char* text, std::wstring& out)
{
    return text != nullptr && m_gStringUtil.ConvertToUNICODE(0, out, text) >= 0;
}

// The port a URL of the protocol ("http" or "https") has when it names none.
const wchar_t* DefaultPort(const NmcString& protocol)
{
    return protocol.compare(L"https") == 0 ? L"443" : L"80";
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix, size_t length)
{
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (NmcAsciiToLower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// The dot-segment rules for a path; the part from the first "?" on is never changed.
std::wstring NormalizePath(const std::wstring& text)
{
    const size_t question = text.find(L'?');
    std::wstring path = text.substr(0, question);
    const std::wstring query = question == std::wstring::npos ? std::wstring() : text.substr(question);

    // Each "/./" becomes "/". A replacement can only make a new "/./" start where it
    // was made, so the search goes on from there.
    for (size_t at = path.find(L"/./"); at != std::wstring::npos; at = path.find(L"/./", at))
        path.erase(at, 2);
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, L"/.") == 0)
        path.erase(path.size() - 1);

    // Each "/../" takes the segment before it away with it; one at the very start, or
    // without a "/" before it, has nothing to cancel and ends the rule.
    for (;;) {
        const size_t up = path.find(L"/../");
        if (up == std::wstring::npos || up == 0)
            break;
        const size_t segment = path.rfind(L'/', up - 1);
        if (segment == std::wstring::npos)
            break;
        path.erase(segment + 1, up + 4 - (segment + 1));
    }
    if (path.size() > 3 && path.compare(path.size() - 3, 3, L"/..") == 0) {
        const size_t segment = path.rfind(L'/', path.size() - 4);
        if (segment != std::wstring::npos)
            path.erase(segment + 1);
    }
    return path + query;
}

// Four dotted decimal numbers (empty ones count as 0), as IsNumericalHostname accepts
// them, into an address in network order.
in_addr DottedAddress(const wchar_t* text)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    int part = 0;
    for (const wchar_t* c = text; *c != L'\0' && part < 4; ++c) {
        if (*c == L'.')
            ++part;
        else
            bytes[part] = static_cast<unsigned char>(bytes[part] * 10 + (*c - L'0'));
    }
    in_addr address;
    std::memcpy(&address.s_addr, bytes, sizeof(bytes));
    return address;
}

// The port's value: the leading digits, as the C runtime reads a number, but only
// from 1 to 65535 and without a sign (a negative or oversized port must not wrap
// onto another one); 0 for anything else. The text holds no white space at its start.
unsigned short PortValue(const std::wstring& text)
{
    unsigned long value = 0;
    for (size_t i = 0; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<unsigned long>(text[i] - L'0');
        if (value > kMaxPort)
            return 0;
    }
    return static_cast<unsigned short>(value);
}

}  // namespace

NmcURL::NmcURL() : m_address()
{
}

NmcURL::NmcURL(const NmcURL& other)
    : m_value(other.m_value),
      m_protocol(other.m_protocol),
      m_hostname(other.m_hostname),
      m_port(other.m_port),
      m_path(other.m_path),
      m_query(other.m_query),
      m_address(other.m_address)
{
}

NmcURL& NmcURL::operator=(const NmcURL& other)
{
    if (this == &other)
        return *this;
    m_value = other.m_value;
    m_protocol = other.m_protocol;
    m_hostname = other.m_hostname;
    m_port = other.m_port;
    m_path = other.m_path;
    m_query = other.m_query;
    m_address = other.m_address;
    // The other URL's eight-bit copies stay behind (every getter converts afresh);
    // the pointers this URL handed out end with the assignment.
    for (std::unique_ptr<char[]>& copy : m_charCopies)
        copy.reset();
    return *this;
}

NmcURL::~NmcURL()
{
}

void NmcURL::Clear()
{
    m_value.erase();
    m_protocol.erase();
    m_hostname.erase();
    m_port.erase();
    m_path.erase();
    m_query.erase();
    m_address = sockaddr_in();
    for (std::unique_ptr<char[]>& copy : m_charCopies)
        copy.reset();
}

int NmcURL::Set(const wchar_t* text, int resolve)
{
    Clear();
    std::wstring url;
    if (!CleanPart(text, url))
        return 0;
    m_value = url.c_str();

    size_t prefix = 0;
    if (StartsWithNoCase(url, kHttpPrefix, kHttpPrefixLength)) {
        m_protocol = L"http";
        prefix = kHttpPrefixLength;
    } else if (StartsWithNoCase(url, kHttpsPrefix, kHttpsPrefixLength)) {
        m_protocol = L"https";
        prefix = kHttpsPrefixLength;
    }
    if (prefix == 0) {
        SetPath(url.c_str());
        FormalizeValue();
        return 1;
    }

    const size_t slash = url.find(L'/', prefix);
    const std::wstring path = slash == std::wstring::npos ? std::wstring(L"/") : url.substr(slash);
    const std::wstring authority = url.substr(prefix, slash - prefix);
    const size_t colon = authority.rfind(L':');
    if (colon != std::wstring::npos) {
        if (!SetPort(authority.substr(colon + 1).c_str()))
            return 0;
    } else {
        SetPort(DefaultPort(m_protocol));
    }
    if (!SetHostname(authority.substr(0, colon).c_str(), resolve))
        return 0;
    SetPath(path.c_str());
    FormalizeValue();
    return 1;
}

int NmcURL::Set(const char* text, int resolve)
{
    std::wstring wide;
    if (!Widen(text, wide)) {
        Clear();
        return 0;
    }
    return Set(wide.c_str(), resolve);
}

int NmcURL::SetPath(const wchar_t* text)
{
    std::wstring path;
    if (!CleanPart(text, path))
        return 0;
    storePath(NormalizePath(path).c_str());
    return 1;
}

int NmcURL::SetPath(const char* text)
{
    std::wstring wide;
    return Widen(text, wide) ? SetPath(wide.c_str()) : 0;
}

int NmcURL::SetHostname(const wchar_t* text, int resolve)
{
    std::wstring host;
    if (!CleanPart(text, host))
        return 0;
    m_hostname = host.c_str();
    NmcString resolved(host.c_str());
    if (resolve != 0 && !m_resolver.ResolveHostname(host.c_str(), resolved))
        return 0;
    if (m_gStringUtil.IsNumericalHostname(resolved.c_str())) {
        m_address.sin_family = AF_INET;
        m_address.sin_addr = DottedAddress(resolved.c_str());
    } else {
        m_address.sin_addr.s_addr = INADDR_ANY;
    }
    return 1;
}

int NmcURL::SetHostname(const char* text, int resolve)
{
    std::wstring wide;
    return Widen(text, wide) ? SetHostname(wide.c_str(), resolve) : 0;
}

int NmcURL::SetPort(const wchar_t* text)
{
    std::wstring port;
    if (!CleanPart(text, port))
        return 0;
    m_port = port.c_str();
    const unsigned short value = PortValue(port);
    if (value == 0)
        return 0;
    m_address.sin_port = htons(value);
    return 1;
}

int NmcURL::SetPort(const char* text)
{
    std::wstring wide;
    return Widen(text, wide) ? SetPort(wide.c_str()) : 0;
}

void NmcURL::FormalizeValue()
{
    if (m_protocol.size() == 0) {
        m_value = m_path;
        return;
    }
    std::wstring value = m_protocol.c_str();
    value += L"://";
    value += m_hostname.c_str();
    if (m_port.compare(DefaultPort(m_protocol)) != 0) {
        value += L':';
        value += m_port.c_str();
    }
    value += m_path.c_str();
    m_value = value.c_str();
}

int NmcURL::AppendPath(const wchar_t* reference)
{
    std::wstring relative;
    if (!CleanPart(reference, relative))
        return 0;
    if (!relative.empty() && relative[0] == L'/') {
        storePath(relative.c_str());
    } else {
        const std::wstring path = m_path.c_str();
        std::wstring base = path.substr(0, path.find(L'?'));
        const size_t slash = base.rfind(L'/');
        if (slash != std::wstring::npos)
            base.erase(slash + 1);
        const std::wstring resolved = NormalizePath(base + relative);
        if (resolved.size() > kNmcMaxURLLength)
            return 0;
        storePath(resolved.c_str());
    }
    FormalizeValue();
    return 1;
}

int NmcURL::AddURLBaseToThis(const NmcURL* base)
{
    if (base == nullptr)
        return 0;
    // An absolute reference names its own host, whatever the case of its scheme.
    const std::wstring reference = m_value.c_str();
    if (StartsWithNoCase(reference, kHttpPrefix, kHttpPrefixLength) ||
        StartsWithNoCase(reference, kHttpsPrefix, kHttpsPrefixLength))
        return 1;
    *this = *base;
    return AppendPath(reference.c_str());
}

int NmcURL::holdsAddress() const
{
    return m_address.sin_family == AF_INET && m_address.sin_addr.s_addr != INADDR_ANY;
}

int NmcURL::CompareIPAddress(const NmcURL& other) const
{
    if (holdsAddress() && other.holdsAddress())
        return m_address.sin_addr.s_addr == other.m_address.sin_addr.s_addr;
    if (!holdsAddress() && !other.holdsAddress())
        return NmcAsciiCaseCompare(m_hostname.c_str(), other.m_hostname.c_str()) == 0;
    return 0;
}

int NmcURL::CompareIPAddress(const in_addr& address) const
{
    return holdsAddress() && m_address.sin_addr.s_addr == address.s_addr;
}

void NmcURL::storePath(const wchar_t* path)
{
    m_path = path;
    const wchar_t* question = std::wcschr(path, L'?');
    m_query = question != nullptr ? question + 1 : L"";
}

const char* NmcURL::charCopyOf(charCopy which, const NmcString& field) const
{
    m_charCopies[which].reset();
    char* converted = nullptr;
    if (m_gStringUtil.ConvertFromUNICODE(0, &converted, field.c_str()) < 0)
        return nullptr;
    m_charCopies[which].reset(converted);
    return converted;
}

const char* NmcURL::GetCharValue() const
{
    return charCopyOf(eVALUE, m_value);
}

const char* NmcURL::GetCharProtocol() const
{
    return charCopyOf(ePROTOCOL, m_protocol);
}

const char* NmcURL::GetCharHostname() const
{
    return charCopyOf(eHOSTNAME, m_hostname);
}

const char* NmcURL::GetCharPort() const
{
    return charCopyOf(ePORT, m_port);
}

const char* NmcURL::GetCharPath() const
{
    return charCopyOf(ePATH, m_path);
}

const char* NmcURL::GetCharQuery() const
{
    return charCopyOf(eQUERY, m_query);
}
