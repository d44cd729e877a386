#include "NmcLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <new>

#include "NmcStringUtil.h"
#include "foundation/NmcLimits.h"
#include "platform/NmcClock.h"
#include "platform/NmcRegistry.h"
#include "platform/NmcWideText.h"
#include "platform/NmcWinsock.h"

unsigned int NmcLog::m_counter = 0;
NmcLog m_gLog;
NmcString NmcLog::m_logDir;
NmcString NmcLog::m_registry(L"Software\\Brix Corporation\\PELA Media\\ClientSDK\\Log");

namespace {

const char kOutOfMemory[] = "Error: cannot allocate memory!!!\n";
const char kDirectoryValue[] = "$Directory";

// Guards m_counter, m_logDir and m_registry. Lock order: a log's own lock, then
// this one; nothing takes a log's lock while holding it. Function-local, so that it
// exists for any log constructed during static initialisation.
NmcCriticalSection& StaticsLock()
{
    static NmcCriticalSection section;
    return section;
}

NmcString ReadStatic(const NmcString& value)
{
    NmcScopedLock guard(&StaticsLock());
    return value;
}

void WriteStatic(NmcString& target, const wchar_t* text)
{
    NmcScopedLock guard(&StaticsLock());
    target.erase();
    target.assign(text);
}

unsigned int CurrentInstance()
{
    NmcScopedLock guard(&StaticsLock());
    return NmcLog::m_counter;
}

// The instance number after one whose file name exists already; the counter moves
// on with it, so later logs do not try the same number again.
unsigned int TakeNextInstance(unsigned int tried)
{
    NmcScopedLock guard(&StaticsLock());
    if (NmcLog::m_counter <= tried)
        NmcLog::m_counter = tried + 1;
    return NmcLog::m_counter;
}

// File names, log text and registry names use the ANSI code page.
std::string ToAnsi(const NmcString& text)
{
    std::string bytes;
    if (m_gStringUtil.ConvertFromUNICODE(0, bytes, text.c_str()) < 0)
        bytes.clear();
    return bytes;
}

// The message as the log's 8-bit text; false when it exceeds the formatting bound
// or, for wide text, cannot be encoded.
bool FormatMessage(std::string& bytes, const char* format, va_list args)
{
    return NmcFormatV(bytes, format, args) >= 0;
}

bool FormatMessage(std::string& bytes, const wchar_t* format, va_list args)
{
    std::wstring text;
    return NmcFormatV(text, format, args) >= 0 && m_gStringUtil.ConvertFromUNICODE(0, bytes, text.c_str()) >= 0;
}

std::string PadWithZeros(std::string text)
{
    std::replace(text.begin(), text.end(), ' ', '0');
    return text;
}

}  // namespace

NmcLog::NmcLog() : m_file(nullptr), m_echo(0)
{
    NmcScopedLock guard(&StaticsLock());
    ++m_counter;
}

NmcLog::NmcLog(const NmcLog& other) : NmcSync(other), m_file(nullptr), m_echo(0)
{
    NmcScopedLock theirs(other.lock());
    m_echo = other.m_echo;
    m_filename = other.m_filename;
    m_address = other.m_address;
    m_type = other.m_type;
    m_subtype = other.m_subtype;
}

NmcLog& NmcLog::operator=(const NmcLog& other)
{
    if (this == &other)
        return *this;
    // Taken under the other log's lock alone, so two logs assigned to each other
    // from two threads cannot deadlock.
    const NmcLog settings(other);
    NmcScopedLock mine(lock());
    closeFile();
    m_echo = settings.m_echo;
    m_filename = settings.m_filename;
    m_address = settings.m_address;
    m_type = settings.m_type;
    m_subtype = settings.m_subtype;
    return *this;
}

NmcLog::~NmcLog()
{
    NmcScopedLock guard(lock());
    closeFile();
}

NmcCriticalSection* NmcLog::lock() const
{
    // Logging is const for its callers; the lock and the stream are not.
    return const_cast<NmcCriticalSection*>(&m_sync);
}

template <class Char>
void NmcLog::writeMessage(const Char* format, va_list args) const
{
    NmcScopedLock guard(lock());
    try {
        std::string bytes;
        if (FormatMessage(bytes, format, args))
            write(bytes.c_str());
    } catch (const std::bad_alloc&) {
        fputs(kOutOfMemory, stdout);
    }
}

void NmcLog::Log(int limit, int level, const char* format, ...) const
{
    if (limit < level || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    writeMessage(format, args);
    va_end(args);
}

void NmcLog::wLog(int limit, int level, const wchar_t* format, ...) const
{
    if (limit < level || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    writeMessage(format, args);
    va_end(args);
}

// Called by writeMessage, which holds the lock.
void NmcLog::write(const char* text) const
{
    if (m_echo)
        fputs(text, stdout);
    if (m_file == nullptr)
        return;
    // CR LF line ends are stored as LF; a lone CR stays.
    std::string bytes;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] != '\r' || p[1] != '\n')
            bytes += *p;
    }
    fwrite(bytes.data(), 1, bytes.size(), m_file);
    fflush(m_file);
}

void NmcLog::WriteToFile(const char* data, int length)
{
    NmcScopedLock guard(lock());
    if (m_file == nullptr || data == nullptr || length <= 0)
        return;
    fwrite(data, 1, static_cast<size_t>(length), m_file);
    fflush(m_file);
}

int NmcLog::SetFilename(const wchar_t* name)
{
    NmcScopedLock guard(lock());
    m_type.assign(name);
    StartLog(0);
    m_echo = 1;
    return 1;
}

int NmcLog::SetPacketType(const wchar_t* type)
{
    NmcScopedLock guard(lock());
    m_type.assign(type);
    return 1;
}

int NmcLog::SetPacketSubType(const wchar_t* subtype)
{
    NmcScopedLock guard(lock());
    m_subtype.assign(subtype);
    return 1;
}

int NmcLog::SetAddressPort(const wchar_t* address)
{
    NmcScopedLock guard(lock());
    m_address.assign(address);
    return 1;
}

int NmcLog::SetPacketFilename(const wchar_t* address, const wchar_t* port, const wchar_t* type,
                              const wchar_t* subtype)
{
    NmcScopedLock guard(lock());
    if (address != nullptr && port != nullptr) {
        const std::wstring text = std::wstring(address) + L":" + port;
        m_address.assign(text.c_str());
    }
    SetPacketType(type);
    SetPacketSubType(subtype);
    return 1;
}

int NmcLog::SetPacketFilename(const sockaddr_in* address, const wchar_t* type, const wchar_t* subtype)
{
    NmcScopedLock guard(lock());
    if (address != nullptr) {
        std::wstring text;
        if (NmcFormat(text, L"%ls:%d", NmcWideDottedAddress(address->sin_addr).c_str(), ntohs(address->sin_port)) >= 0)
            m_address.assign(text.c_str());
    }
    SetPacketType(type);
    SetPacketSubType(subtype);
    return 1;
}

int NmcLog::StartLog(int append)
{
    NmcScopedLock guard(lock());
    closeFile();
    const std::string type = ToAnsi(m_type);
    const NmcString registry = ReadStatic(m_registry);
    NmcRegistryKey key;
    if (registry.size() > 0 && key.Open(ToAnsi(registry)) == 1) {
        uint32_t enabled = 1;
        if (key.QueryDword(type, &enabled) == 1 && enabled == 0)
            return 0;
    }
    std::string directory = ToAnsi(ReadStatic(m_logDir));
    if (directory.empty() && key.IsOpen())
        key.QueryString(kDirectoryValue, kNmcLogMaxDirectoryBytes, directory);

    std::string address = ToAnsi(m_address);
    std::replace(address.begin(), address.end(), '.', '_');
    std::replace(address.begin(), address.end(), ':', '_');

    std::string name = directory.empty() ? std::string() : directory + "/";
    const time_t now = NmcClock::Get()->WallSeconds();
    struct tm local = {};
    // localtime_r, unlike localtime, need not look at TZ again.
    tzset();
    localtime_r(&now, &local);
    if (append)
        local.tm_sec -= local.tm_sec % 10;
    std::string stamp;
    NmcFormat(stamp, "%u_%2u_%2u-%2u_%2u_%2u", static_cast<unsigned int>(local.tm_year + 1900),
              static_cast<unsigned int>(local.tm_mon + 1), static_cast<unsigned int>(local.tm_mday),
              static_cast<unsigned int>(local.tm_hour), static_cast<unsigned int>(local.tm_min),
              static_cast<unsigned int>(local.tm_sec));
    name += PadWithZeros(stamp);

    std::string tail = "-" + type;
    const std::string subtype = ToAnsi(m_subtype);
    if (!subtype.empty())
        tail += "-" + subtype;
    if (!address.empty())
        tail += "-" + address;
    tail += ".log";
    return openFile(append, name, tail);
}

int NmcLog::openFile(int append, const std::string& head, const std::string& tail)
{
    unsigned int instance = CurrentInstance();
    for (unsigned int step = 1;; ++step) {
        std::string name = head;
        if (!append) {
            std::string number;
            NmcFormat(number, "%4u", instance);
            name += "-" + PadWithZeros(number);
        }
        name += tail;
        m_filename.erase();
        m_gStringUtil.ConvertToUNICODE(0, m_filename, name.c_str());
        // A new log never truncates a file: it is created exclusively ("x"), and
        // the stream is not inherited by programs the application starts ("e").
        m_file = fopen(name.c_str(), append ? "abe" : "wbxe");
        if (m_file != nullptr)
            return 1;
        const int error = errno;
        if (append || error != EEXIST || step >= kNmcLogMaxInstanceSteps) {
            printf("cannot open file %s\n", name.c_str());
            m_gStringUtil.PrintErrorString(error);
            return 0;
        }
        instance = TakeNextInstance(instance);
    }
}

void NmcLog::closeFile()
{
    if (m_file != nullptr)
        fclose(m_file);
    m_file = nullptr;
}

NmcString& NmcLog::GetFilename()
{
    return m_filename;
}

int NmcLog::SetLogDir(const wchar_t* directory)
{
    WriteStatic(m_logDir, directory);
    return 1;
}

int NmcLog::SetRegistry(const wchar_t* keyPath)
{
    WriteStatic(m_registry, keyPath);
    return 1;
}

const NmcString& NmcLog::GetRegistry()
{
    return m_registry;
}
