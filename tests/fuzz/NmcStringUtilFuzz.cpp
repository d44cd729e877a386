// The text parsers that see device and peer input: SSDP cache headers, NPT times
// and content types from media responses, comma-separated vendor values, and the
// code-page conversions under them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "NmcStringUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two views of the input: bytes keeps embedded NULs, while text ends at the first one. The
    // input "a", NUL, "b" gives lengths 3 and 1.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text(bytes.c_str());

    unsigned int maxAge = 0;
    m_gStringUtil.GetMaxAge(text, &maxAge);
    long milliseconds = 0;
    unsigned int hours = 0, minutes = 0, seconds = 0, fraction = 0;
    m_gStringUtil.NPTToMilliSeconds(text.c_str(), &milliseconds, &hours, &minutes, &seconds, &fraction);
    std::string lines = bytes;
    m_gStringUtil.DeleteCommentAndBrankLine(lines);

    std::wstring wide;
    // Malformed input must still convert; a negative result counts as a finding. The same holds
    // for the way back.
    if (m_gStringUtil.ConvertToUNICODE(65001, wide, text.c_str()) < 0)
        __builtin_trap();
    std::string back;
    if (m_gStringUtil.ConvertFromUNICODE(65001, back, wide.c_str()) < 0)
        __builtin_trap();
    // This reuses wide, so the parsers below work on the code page 932 reading of the text, not on
    // the earlier one. The result is not checked here.
    m_gStringUtil.ConvertToUNICODE(932, wide, text.c_str());

    unsigned long rate = 0;
    unsigned short bits = 0, channels = 0;
    m_gStringUtil.ContentTypeToPCMProperty(wide.c_str(), &rate, &bits, &channels);
    SU_CSV record{};
    record.max = 20;
    m_gStringUtil.GetCommaSeparatedValue(wide.c_str(), &record);
    // The record allows 20 values, so a longer comma-separated list must not push the count past
    // that.
    if (record.count > 20)
        __builtin_trap();
    m_gStringUtil.IsNumericalHostname(wide.c_str());
    unsigned int value = 0;
    m_gStringUtil.HexToUINT(wide.c_str(), &value);
    std::wstring left, right;
    m_gStringUtil.Divide(wide.c_str(), L':', left, right);
    std::wstring escaped = wide;
    m_gStringUtil.XMLEscape(escaped, NmcStringUtil::eESCAPE_ALL);
    m_gStringUtil.XMLUnescape(escaped);
    // Escaping and then unescaping must give back the exact text. Input that already looks escaped
    // must lose only one level: "&amp;" becomes "&amp;amp;" and then "&amp;" again.
    if (escaped != wide)
        __builtin_trap();
    return 0;
}
