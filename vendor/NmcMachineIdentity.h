#ifndef NMC_VENDOR_MACHINE_IDENTITY_H
#define NMC_VENDOR_MACHINE_IDENTITY_H

#include <cstddef>
#include <string>

#include "NmcTypes.h"

// The 8-bit text that identifies this computer, password material of the credential
// store: the serial number of the disk that holds the root file system, read from the
// disk itself; when that fails, the SMBIOS system serial number followed by the
// system UUID. The text is built in an identity area of kAreaBytes whose first 20
// bytes start as 0xFF and the rest as 0; Reorder then swaps its first quarters.
// Nothing is cached and nothing is logged. Reading either source needs root (or
// CAP_SYS_RAWIO for the disk).
class NmcMachineIdentity {
public:
    static constexpr size_t kAreaBytes = 80;
    static constexpr size_t kSerialBytes = 20;

    // 0xFF in bytes 0 to 19, 0 in the rest.
    static void PrepareArea(unsigned char* area);
    // The disk's serial (words 10 to 19 of its identify data, each word's bytes
    // swapped back, up to its terminator) at the start of the area, without a
    // terminator. An empty device means the root file system's disk. 1, or 0 when the
    // disk cannot be read.
    static int ReadDriveSerial(unsigned char* area, const std::string& device, const std::string& sysfsRoot);
    // CombineParts of the system serial and the upper-cased system UUID at the start
    // of the area of size bytes: a text of size characters or more is cut to size - 1
    // and terminated, a shorter one is written without a terminator. An absent
    // attribute reads as empty. S_OK, or E_FAIL when the attributes cannot be read.
    static HRESULT ReadSystemIdentity(unsigned char* area, size_t size, const std::string& sysfsRoot);
    // The first 20 bytes as four quarters of 5, rewritten in the order 2, 1, 4, 3.
    // 0, or kNmcErrorInvalidParameter for a null area.
    static uint32_t Reorder(unsigned char* area);
    // t = serial + uuid cut into quarters of length(t) / 4, the remainder staying with
    // the fourth; the result is the quarters in the order 2, 1, 4, 3.
    static std::string CombineParts(const std::string& serial, const std::string& uuid);
    // The identity text of an area: up to its first zero byte, at most kAreaBytes.
    static std::string Text(const unsigned char* area);
};

#endif
