/*
 * Plays back disk and DMI answers that the setters prepare. The readers record the paths they were
 * given before they look at the prepared answer, so a refused read leaves its trace too. Until a
 * setter runs, the drive read fails and DMI attributes are absent rather than unreadable. One lock
 * covers readers and setters, but a test reads the public record fields without it.
 */
#include "support/NmcFakeIdentitySource.h"

#include <cstring>

NmcFakeIdentitySource::NmcFakeIdentitySource() : m_driveAnswers(false), m_dmiReadable(true)
{
    memset(m_identify, 0, sizeof m_identify);
}

int NmcFakeIdentitySource::ReadATAIdentify(const std::string& device, const std::string& sysfsRoot,
                                           unsigned char* data)
{
    std::lock_guard<std::mutex> guard(m_lock);
    lastDevice = device;
    lastSysfsRoot = sysfsRoot;
    ++driveReads;
    if (!m_driveAnswers)
        return 0;
    // Copies the whole block, so the caller's buffer must hold kNmcATAIdentifyBytes bytes.
    memcpy(data, m_identify, sizeof m_identify);
    return 1;
}

int NmcFakeIdentitySource::ReadDMIAttribute(const std::string& sysfsRoot, const char* name, std::string* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    lastSysfsRoot = sysfsRoot;
    if (!m_dmiReadable)
        return -1;
    const auto found = m_dmi.find(name);
    if (found == m_dmi.end())
        return 0;
    *text = found->second;
    return 1;
}

void NmcFakeIdentitySource::SetDriveSerial(const std::string& serial)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_driveAnswers = true;
    // Clears the block first, or a shorter serial would keep the tail of the previous one.
    memset(m_identify, 0, sizeof m_identify);
    // The model text of words 27 to 46, so that the serial is not the only string.
    const char model[] = "FAKE DISK MODEL";
    for (size_t n = 0; n < sizeof model - 1; ++n)
        m_identify[54 + (n ^ 1)] = static_cast<unsigned char>(model[n]);
    // The n ^ 1 swaps the characters of each pair: for "AB", A goes to byte 21 and B to byte 20.
    // Characters past the twentieth are dropped.
    for (size_t n = 0; n < serial.size() && n < 20; ++n)
        m_identify[20 + (n ^ 1)] = static_cast<unsigned char>(serial[n]);
}

void NmcFakeIdentitySource::SetDriveFails()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_driveAnswers = false;
}

void NmcFakeIdentitySource::SetDMIAttribute(const std::string& name, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_dmiReadable = true;
    m_dmi[name] = text;
}

void NmcFakeIdentitySource::SetDMIFails()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_dmiReadable = false;
}
