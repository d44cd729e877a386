#ifndef NMC_PLATFORM_IDENTITY_SOURCE_H
#define NMC_PLATFORM_IDENTITY_SOURCE_H

#include <cstddef>
#include <string>

#include <boost/shared_ptr.hpp>

// The ATA IDENTIFY DEVICE data block.
const size_t kNmcATAIdentifyBytes = 512;
// The longest SMBIOS attribute text read.
const size_t kNmcDMIAttributeMaxBytes = 4096;
// How long the disk is given to answer IDENTIFY DEVICE.
const unsigned int kNmcATAIdentifyTimeoutMilliseconds = 5000;

// Where the machine identity comes from, in place of the system drive's device I/O
// controls and of WMI: the ATA IDENTIFY DEVICE data of the disk that holds the root
// file system, and the SMBIOS attributes the kernel exposes. The process has one
// default source, the host's; tests put one of their own in its place.
class NmcIdentitySource {
public:
    virtual ~NmcIdentitySource() {}

    // The identify data as the drive sends it (its strings with the bytes of each
    // word swapped). An empty device means the disk that holds the root file system,
    // found through the sysfs tree at sysfsRoot. 1, or 0 when the disk cannot be
    // opened or does not answer (an NVMe or virtual disk, a caller without
    // CAP_SYS_RAWIO).
    virtual int ReadATAIdentify(const std::string& device, const std::string& sysfsRoot, unsigned char* data) = 0;
    // The SMBIOS attribute (such as "product_serial") of sysfsRoot/class/dmi/id, with
    // its line end dropped: 1 with the text; 0 when the machine has DMI but not that
    // attribute; -1 when it cannot be read (it needs root) or the machine has no DMI.
    virtual int ReadDMIAttribute(const std::string& sysfsRoot, const char* name, std::string* text) = 0;

    // The source the machine identity reads.
    static boost::shared_ptr<NmcIdentitySource> Get();
    // Replaces it and returns the one replaced (see NmcReplaceable); a null source
    // restores the host's.
    static boost::shared_ptr<NmcIdentitySource> Replace(const boost::shared_ptr<NmcIdentitySource>& source);
};

// The host's: an SG_IO ATA PASS-THROUGH (16) of IDENTIFY DEVICE on the disk opened
// read-only, and the files of the DMI directory.
class NmcHostIdentitySource : public NmcIdentitySource {
public:
    int ReadATAIdentify(const std::string& device, const std::string& sysfsRoot, unsigned char* data) override;
    int ReadDMIAttribute(const std::string& sysfsRoot, const char* name, std::string* text) override;
};

#endif
