#include "NmcLog.h"

#include <cstdarg>
#include <string>

#include "NmcStringUtil.h"
#include "platform/NmcWideText.h"

unsigned int NmcLog::m_counter = 0;
NmcLog m_gLog;
NmcString NmcLog::m_logDir;
NmcString NmcLog::m_registry(L"Software\\Brix Corporation\\PELA Media\\ClientSDK\\Log");

NmcLog::NmcLog() : m_file(nullptr), m_echo(0)
{
    ++m_counter;
}

NmcLog::NmcLog(const NmcLog& other)
    : NmcSync(other),
      m_file(nullptr),
      m_echo(other.m_echo),
      m_filename(other.m_filename),
      m_address(other.m_address),
      m_type(other.m_type),
      m_subtype(other.m_subtype)
{
}

NmcLog& NmcLog::operator=(const NmcLog& other)
{
    if (this != &other) {
        m_echo = other.m_echo;
        m_filename = other.m_filename;
        m_address = other.m_address;
        m_type = other.m_type;
        m_subtype = other.m_subtype;
    }
    return *this;
}

NmcLog::~NmcLog()
{
    if (m_file != nullptr)
        fclose(m_file);
}

void NmcLog::Log(int limit, int level, const char* format, ...) const
{
    if (limit < level || format == nullptr)
        return;
    std::string text;
    va_list args;
    va_start(args, format);
    const int length = NmcFormatV(text, format, args);
    va_end(args);
    if (length >= 0)
        write(text.c_str());
}

void NmcLog::wLog(int limit, int level, const wchar_t* format, ...) const
{
    if (limit < level || format == nullptr)
        return;
    std::wstring text;
    va_list args;
    va_start(args, format);
    const int length = NmcFormatV(text, format, args);
    va_end(args);
    if (length < 0)
        return;
    std::string bytes;
    if (m_gStringUtil.ConvertFromUNICODE(0, bytes, text.c_str()) >= 0)
        write(bytes.c_str());
}

void NmcLog::write(const char* text) const
{
    NmcScopedLock lock(const_cast<NmcCriticalSection*>(&m_sync));
    if (m_echo)
        printf("%s", text);
    if (m_file == nullptr)
        return;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n')
            continue;
        fputc(*p, m_file);
    }
    fflush(m_file);
}
