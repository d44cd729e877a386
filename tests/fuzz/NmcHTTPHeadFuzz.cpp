#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "NmcStringUtil.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// Response heads come from any device on the network. Besides finding no crash,
// this checks what the head parser promises: a result of 1 exactly when the text
// holds an empty line, keys without lower-case letters, colons or line ends, values
// without surrounding blanks or CR LF, and lookups that find every key in any case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string version;
    std::string code;
    std::string reason;
    std::map<std::string, std::string> headers;
    const int result = m_gStringUtil.ParseHTTPResponseHeader(text.c_str(), &version, &code, &reason, &headers);
    Check(result == (std::strstr(text.c_str(), "\r\n\r\n") != nullptr ? 1 : 0));
    if (result == 0) {
        Check(version.empty() && code.empty() && reason.empty() && headers.empty());
        return 0;
    }
    Check(version.find("\r\n") == std::string::npos && code.find("\r\n") == std::string::npos &&
          reason.find("\r\n") == std::string::npos);
    for (const auto& header : headers) {
        const std::string& name = header.first;
        const std::string& value = header.second;
        Check(name.find_first_of("abcdefghijklmnopqrstuvwxyz:") == std::string::npos);
        Check(name.find("\r\n") == std::string::npos && value.find("\r\n") == std::string::npos);
        Check(value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        Check(m_gStringUtil.GetHeaderValue(lower.c_str(), &headers) == value);
        Check(m_gStringUtil.IsValidHeader(lower.c_str(), &headers) == 1);
    }
    m_gStringUtil.GetHeaderValue("content-length", &headers);
    m_gStringUtil.GetHeaderValue(text.c_str(), &headers);
    return 0;
}
