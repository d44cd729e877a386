/*
 * Restarts the global log in a temporary directory, remembers the file's path, and reads that file
 * afresh for each Text call.
 */
#include "support/NmcLogCapture.h"

#include <stdexcept>

#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "platform/NmcRegistry.h"

// m_registryRoot is built from m_directory's path, so the directory must stay declared first. The
// log directory is set before StartLog so that the new log uses it.
NmcLogCapture::NmcLogCapture()
    : m_registryRoot(kNmcRegistryRootVariable, m_directory.Path() + "/registry"),
      m_savedLogDir(NmcLog::m_logDir)
{
    std::wstring directory;
    m_gStringUtil.ConvertToUNICODE(0, directory, m_directory.Path().c_str());
    NmcLog::SetLogDir(directory.c_str());
    m_gLog.SetPacketType(L"Capture");
    if (m_gLog.StartLog(0) != 1)
        throw std::runtime_error("cannot start the global log");
    m_gStringUtil.ConvertFromUNICODE(0, m_path, m_gLog.GetFilename().c_str());
}

NmcLogCapture::~NmcLogCapture()
{
    // Assigning a fresh log closes the global log's file and clears its settings.
    m_gLog = NmcLog();
    NmcLog::SetLogDir(m_savedLogDir.c_str());
}

std::string NmcLogCapture::Text() const
{
    std::string content;
    m_gStringUtil.ReadFile(m_path.c_str(), content);
    return content;
}
