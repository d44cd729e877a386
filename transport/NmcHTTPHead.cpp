#include "transport/NmcHTTPHead.h"

#include <algorithm>
#include <cstring>

#include "NmcOpStatus.h"
#include "NmcStringUtil.h"
#include "NmcVendorHeaderValues.h"
#include "platform/NmcCodePage.h"
#include "platform/NmcWideText.h"

namespace {

const char kEndOfHead[] = "\r\n\r\n";
const char kLineEnd[] = "\r\n";

// Optional white space around a header value (RFC 7230, 3.2: OWS is SP or HTAB).
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

void TrimTrailingBlanks(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    text.resize(end);
}

void TrimLeadingBlanks(std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin]))
        ++begin;
    text.erase(0, begin);
}

int AppendLine(std::string& head, const char* name, const NmcString& value)
{
    std::string bytes;
    if (m_gStringUtil.ConvertFromUNICODE(kNmcCodePageAnsi, bytes, value.c_str()) < 0)
        return 0;
    head += name;
    head += bytes;
    head += kLineEnd;
    return 1;
}

int AppendLine(std::wstring& head, const char* name, const NmcString& value)
{
    head.append(name, name + std::strlen(name));
    head += value.c_str();
    head += L"\r\n";
    return 1;
}

}  // namespace

template <class HeaderValue, class Head>
int NmcStringUtil::addHeaderLine(Head& head, const char* name, int writeEmpty)
{
    NmcString value;
    {
        NmcScopedLock lock(&HeaderValue::m_syncSingleton);
        if (HeaderValue::m_pSelf == nullptr || HeaderValue::m_pSelf->GetHeaderValue(&value) != NmcOpStatus::eSUCCESS)
            return 0;
    }
    if (value.size() == 0 && !writeEmpty)
        return 0;
    return AppendLine(head, name, value);
}

int NmcStringUtil::AddAVVersionHeader(std::string& head)
{
    return addHeaderLine<NmcAVVersion>(head, kNmcAVVersionHeader, 0);
}

int NmcStringUtil::AddAVVersionHeader(std::wstring& head)
{
    return addHeaderLine<NmcAVVersion>(head, kNmcAVVersionHeader, 0);
}

int NmcStringUtil::AddAVPhysicalUnitInfoHeader(std::string& head)
{
    return addHeaderLine<NmcAVPhysicalUnitInfo>(head, kNmcAVPhysicalUnitInfoHeader, 0);
}

int NmcStringUtil::AddAVPhysicalUnitInfoHeader(std::wstring& head)
{
    return addHeaderLine<NmcAVPhysicalUnitInfo>(head, kNmcAVPhysicalUnitInfoHeader, 0);
}

int NmcStringUtil::AddInnerDevInfoHeader(std::string& head)
{
    // A value that was set is written even when it is empty.
    return addHeaderLine<NmcInnerDevInfo>(head, kNmcInnerDevInfoHeader, 1);
}

int NmcStringUtil::AddUserAgentHeader(std::wstring& head)
{
    return addHeaderLine<NmcUserAgent>(head, kNmcUserAgentHeader, 0);
}

int NmcStringUtil::ParseHTTPResponseHeader(const char* text, std::string* version, std::string* code,
                                           std::string* reason, std::map<std::string, std::string>* headers)
{
    if (text == nullptr)
        return 0;
    const char* end = std::strstr(text, kEndOfHead);
    if (end == nullptr)
        return 0;
    // The head runs up to and including the empty line; the body is not looked at.
    const std::string head(text, end + std::strlen(kEndOfHead));

    // Status line: version SP code SP reason. Its parts are taken from the first
    // line only, so a status line without spaces cannot reach into the headers.
    const size_t statusEnd = head.find(kLineEnd);
    size_t at = 0;
    const size_t versionEnd = head.find(' ');
    if (versionEnd < statusEnd) {
        if (version != nullptr)
            version->assign(head, 0, versionEnd);
        at = versionEnd;
        while (at < statusEnd && head[at] == ' ')
            ++at;
    }
    size_t codeEnd = head.find_first_of(" \r\n", at);
    if (codeEnd > statusEnd)
        codeEnd = statusEnd;
    if (code != nullptr)
        code->assign(head, at, codeEnd - at);
    if (reason != nullptr) {
        size_t reasonStart = statusEnd;
        if (head[codeEnd] == ' ') {
            reasonStart = codeEnd;
            while (reasonStart < statusEnd && head[reasonStart] == ' ')
                ++reasonStart;
        }
        reason->assign(head, reasonStart, statusEnd - reasonStart);
    }

    // Header lines up to the empty line. The head ends in CR LF CR LF, so every line
    // found here has its CR LF.
    at = statusEnd + 2;
    while (head.compare(at, 2, kLineEnd) != 0) {
        const size_t lineEnd = head.find(kLineEnd, at);
        const auto colon = std::find(head.begin() + at, head.begin() + lineEnd, ':');
        const bool isHeader = colon != head.begin() + lineEnd;
        std::string name;
        std::string value;
        if (isHeader) {
            name.assign(head.begin() + at, colon);
            value.assign(colon + 1, head.begin() + lineEnd);
            TrimTrailingBlanks(value);
        }
        at = lineEnd + 2;
        // A line that begins with white space continues the one before (obsolete line
        // folding, RFC 7230, 3.2.4); it is joined with a space. The continuation of a
        // line without a colon goes with that line.
        while (IsBlank(head[at])) {
            const size_t continuationEnd = head.find(kLineEnd, at);
            if (isHeader) {
                value += ' ';
                value.append(head, at, continuationEnd - at);
                TrimTrailingBlanks(value);
            }
            at = continuationEnd + 2;
        }
        // A line without a colon is no header: it is skipped, and the next line is
        // still read as a header of its own.
        if (isHeader && headers != nullptr) {
            TrimLeadingBlanks(value);
            (*headers)[NmcAsciiUpper(name)] = value;
        }
    }
    return 1;
}

const std::string* NmcStringUtil::isValidHeader(const char* name, const std::map<std::string, std::string>* headers)
{
    if (name == nullptr || headers == nullptr)
        return nullptr;
    std::string key;
    MakeUpper(key, name);
    const auto found = headers->find(key);
    return found == headers->end() ? nullptr : &found->second;
}

std::string NmcStringUtil::GetHeaderValue(const char* name, const std::map<std::string, std::string>* headers)
{
    const std::string* value = isValidHeader(name, headers);
    return value == nullptr ? std::string() : *value;
}

int NmcStringUtil::IsValidHeader(const char* name, const std::map<std::string, std::string>* headers)
{
    return isValidHeader(name, headers) != nullptr;
}

std::map<std::string, std::string>* NmcStringUtil::GetNewHTTPHeaderMap()
{
    return new std::map<std::string, std::string>();
}

void NmcStringUtil::ReleaseHTTPHeaderMap(std::map<std::string, std::string>* headers)
{
    delete headers;
}

bool NmcParseContentLength(const std::string& text, uint64_t maximum, uint64_t* length)
{
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (maximum - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *length = value;
    return true;
}

bool NmcParseChunkSize(const std::string& line, uint64_t maximum, uint64_t* size)
{
    size_t at = 0;
    uint64_t value = 0;
    while (at < line.size() && NmcHexDigitValue(line[at]) >= 0) {
        const uint64_t digit = static_cast<uint64_t>(NmcHexDigitValue(line[at]));
        if (value > (maximum - digit) / 16)
            return false;
        value = value * 16 + digit;
        ++at;
    }
    if (at == 0)
        return false;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at < line.size() && line[at] != ';')
        return false;
    *size = value;
    return true;
}
