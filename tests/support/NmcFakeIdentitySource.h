#ifndef NMC_FAKE_IDENTITY_SOURCE_H
#define NMC_FAKE_IDENTITY_SOURCE_H

#include <map>
#include <mutex>
#include <string>

#include "platform/NmcIdentitySource.h"

// A machine whose disk serial and SMBIOS attributes the test gives. A test installs
// it with NmcScopedReplacement<NmcIdentitySource, NmcFakeIdentitySource>.
class NmcFakeIdentitySource : public NmcIdentitySource {
public:
    NmcFakeIdentitySource();

    int ReadATAIdentify(const std::string& device, const std::string& sysfsRoot, unsigned char* data) override;
    int ReadDMIAttribute(const std::string& sysfsRoot, const char* name, std::string* text) override;

    // A disk that answers with this serial (at most 20 characters, stored as a drive
    // stores it: two characters per word, the first in the high byte).
    void SetDriveSerial(const std::string& serial);
    void SetDriveFails();
    // The attributes ("product_serial", "product_uuid"); a name not set is absent.
    void SetDMIAttribute(const std::string& name, const std::string& text);
    // The DMI attributes cannot be read.
    void SetDMIFails();

    // What the library asked for last.
    std::string lastDevice;
    std::string lastSysfsRoot;
    int driveReads = 0;

private:
    std::mutex m_lock;  // guards every field
    bool m_driveAnswers;
    unsigned char m_identify[kNmcATAIdentifyBytes];
    bool m_dmiReadable;
    std::map<std::string, std::string> m_dmi;
};

#endif
