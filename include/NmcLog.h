#ifndef NMC_LOG_H
#define NMC_LOG_H

#include <cstdio>
#include <netinet/in.h>

#include "NmcExport.h"
#include "NmcString.h"
#include "NmcSync.h"

// Writes diagnostic text to a log file named from its start time, an instance
// number and its type. The global m_gLog receives every message of the library and
// stays silent until the application names its file; each type of log can be
// switched off by a registry value named after it.
class NMC_EXPORT NmcLog : public NmcSync {
public:
    NmcLog();
    // A copy carries the settings but no open file.
    NmcLog(const NmcLog& other);
    NmcLog& operator=(const NmcLog& other);
    virtual ~NmcLog();

    // Nothing is written when limit is below level.
    void Log(int limit, int level, const char* format, ...) const __attribute__((format(printf, 4, 5)));
    void wLog(int limit, int level, const wchar_t* format, ...) const;
    void WriteToFile(const char* data, int length);

    int SetFilename(const wchar_t* name);
    int SetPacketType(const wchar_t* type);
    int SetPacketSubType(const wchar_t* subtype);
    int SetAddressPort(const wchar_t* address);
    int SetPacketFilename(const wchar_t* address, const wchar_t* port, const wchar_t* type,
                          const wchar_t* subtype);
    int SetPacketFilename(const sockaddr_in* address, const wchar_t* type, const wchar_t* subtype);
    int StartLog(int append);
    NmcString& GetFilename();

    static int SetLogDir(const wchar_t* directory);
    static int SetRegistry(const wchar_t* keyPath);
    static const NmcString& GetRegistry();

    static unsigned int m_counter;
    static NmcString m_logDir;
    static NmcString m_registry;

private:
    void write(const char* text) const;

    FILE* m_file;
    int m_echo;
    NmcString m_filename;
    NmcString m_address;
    NmcString m_type;
    NmcString m_subtype;
};

NMC_EXPORT extern NmcLog m_gLog;

#endif
