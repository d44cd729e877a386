#include "NmcStringUtil.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "NmcLog.h"
#include "platform/NmcCodePage.h"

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
    m_gLog.wLog(0, 0, L"%ls", text.c_str());
    return result;
}
