#ifndef NMC_LOG_H
#define NMC_LOG_H

#include <cstdarg>
#include <cstdio>
#include <netinet/in.h>
#include <string>

#include "NmcExport.h"
#include "NmcString.h"
#include "NmcSync.h"

// Writes diagnostic text to a log file named from its start time, an instance
// number and its type. The global m_gLog receives every message of the library and
// stays silent until the application names its file; each type of log can be
// switched off by a registry value named after it.
//
// Formatting, writing, starting and the setters take the object's lock, so messages
// of different threads never interleave inside one message. The statics are guarded
// by a lock of their own.
class NMC_EXPORT NmcLog : public NmcSync {
public:
    NmcLog();
    // A copy carries the settings (echo, file name, type, subtype, address) but no
    // open file; assigning to a log closes its own file.
    NmcLog(const NmcLog& other);
    NmcLog& operator=(const NmcLog& other);
    virtual ~NmcLog();

    // Nothing is written when limit is below level. The format is always the
    // caller's own text: outside text goes in as an argument ("%s", "%ls"). A message
    // that would exceed the formatting bound, or that cannot be encoded, is dropped.
    void Log(int limit, int level, const char* format, ...) const __attribute__((format(printf, 4, 5)));
    void wLog(int limit, int level, const wchar_t* format, ...) const;
    // Writes the bytes unchanged; nothing without a file.
    void WriteToFile(const char* data, int length);

    // Sets the type, starts the log without the append flag and turns echo on.
    int SetFilename(const wchar_t* name);
    int SetPacketType(const wchar_t* type);
    int SetPacketSubType(const wchar_t* subtype);
    int SetAddressPort(const wchar_t* address);
    int SetPacketFilename(const wchar_t* address, const wchar_t* port, const wchar_t* type,
                          const wchar_t* subtype);
    int SetPacketFilename(const sockaddr_in* address, const wchar_t* type, const wchar_t* subtype);
    // Closes the file that is open, then, unless the registry switches this type off,
    // creates a new file (append 0; a name that exists already takes the next
    // instance number) or appends to the file of the current ten seconds (append 1).
    // 1 when a file is open.
    int StartLog(int append);
    NmcString& GetFilename();

    static int SetLogDir(const wchar_t* directory);
    static int SetRegistry(const wchar_t* keyPath);
    // A concurrent SetRegistry may change the text behind the reference.
    static const NmcString& GetRegistry();

    static unsigned int m_counter;
    static NmcString m_logDir;
    static NmcString m_registry;

private:
    NmcCriticalSection* lock() const;
    // Formats one message under the lock and writes it; a message that cannot be
    // allocated leaves only the out-of-memory notice on stdout.
    template <class Char>
    void writeMessage(const Char* format, va_list args) const;
    void write(const char* text) const;
    void closeFile();
    // Opens head + instance + tail, stepping the instance while the name exists.
    int openFile(int append, const std::string& head, const std::string& tail);

    FILE* m_file;
    int m_echo;
    NmcString m_filename;
    NmcString m_address;
    NmcString m_type;
    NmcString m_subtype;
};

NMC_EXPORT extern NmcLog m_gLog;

#endif
