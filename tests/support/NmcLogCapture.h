#ifndef NMC_LOG_CAPTURE_H
#define NMC_LOG_CAPTURE_H

#include <string>

#include "NmcString.h"
#include "support/NmcTestSupport.h"

// Points the global log m_gLog at a fresh file in a temporary directory for the life
// of the object, with a registry store of its own that switches nothing off, so a
// test can read back what the library wrote to its log. Afterwards the global log
// is silent again and the log directory is restored.
class NmcLogCapture {
public:
    NmcLogCapture();
    ~NmcLogCapture();
    NmcLogCapture(const NmcLogCapture&) = delete;
    NmcLogCapture& operator=(const NmcLogCapture&) = delete;

    // Everything written to the global log since the capture began.
    std::string Text() const;

private:
    NmcTempDir m_directory;
    NmcScopedEnv m_registryRoot;
    NmcString m_savedLogDir;
    std::string m_path;
};

#endif
