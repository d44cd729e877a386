/*
 * Builds the text that stands for this computer in a caller-supplied byte area. The area is
 * prepared first, then filled from the disk's serial number or from the DMI serial and UUID, then
 * reordered and read out as a string. The methods share no state beyond that area, which must hold
 * kAreaBytes.
 */
#include "vendor/NmcMachineIdentity.h"

#include <cstring>

#include "platform/NmcIdentitySource.h"
#include "platform/NmcSystemError.h"
#include "platform/NmcWideText.h"

namespace {

// The serial number of ATA IDENTIFY DEVICE: words 10 to 19, two characters per word
// with the first in the high byte.
const size_t kSerialWord = 10;

const size_t kQuarterBytes = NmcMachineIdentity::kSerialBytes / 4;

}  // namespace

void NmcMachineIdentity::PrepareArea(unsigned char* area)
{
    // The 0xFF bytes end up in the text: an 8-character serial leaves 12 of them behind it, as
    // Text stops at a zero byte.
    memset(area, 0xFF, kSerialBytes);
    memset(area + kSerialBytes, 0, kAreaBytes - kSerialBytes);
}

int NmcMachineIdentity::ReadDriveSerial(unsigned char* area, const std::string& device, const std::string& sysfsRoot)
{
    if (area == nullptr)
        return 0;
    unsigned char identify[kNmcATAIdentifyBytes];
    if (!NmcIdentitySource::Get()->ReadATAIdentify(device, sysfsRoot, identify))
        return 0;
    char serial[kSerialBytes];
    for (size_t n = 0; n < kSerialBytes; n += 2) {
        // For n = 0, bytes 21 and 20 of the data become characters 0 and 1.
        serial[n] = static_cast<char>(identify[2 * kSerialWord + n + 1]);
        serial[n + 1] = static_cast<char>(identify[2 * kSerialWord + n]);
    }
    // A serial that fills all 20 bytes has no terminator, hence the bounded length.
    const size_t length = strnlen(serial, sizeof serial);
    memcpy(area, serial, length);
    return 1;
}

HRESULT NmcMachineIdentity::ReadSystemIdentity(unsigned char* area, size_t size, const std::string& sysfsRoot)
{
    if (area == nullptr || size == 0)
        return E_POINTER;
    const boost::shared_ptr<NmcIdentitySource> source = NmcIdentitySource::Get();
    std::string serial;
    std::string uuid;
    if (source->ReadDMIAttribute(sysfsRoot, "product_serial", &serial) < 0
        || source->ReadDMIAttribute(sysfsRoot, "product_uuid", &uuid) < 0)
        return E_FAIL;
    // WMI writes the UUID in upper case; the kernel in lower case.
    const std::string text = CombineParts(serial, NmcAsciiUpper(uuid));
    if (text.size() >= size) {
        memcpy(area, text.data(), size - 1);
        area[size - 1] = 0;
    } else {
        memcpy(area, text.data(), text.size());
    }
    return S_OK;
}

uint32_t NmcMachineIdentity::Reorder(unsigned char* area)
{
    if (area == nullptr)
        return kNmcErrorInvalidParameter;
    // Quarters are written over each other's places, so they are read from a copy.
    unsigned char copy[kSerialBytes];
    memcpy(copy, area, sizeof copy);
    static const size_t kOrder[4] = {1, 0, 3, 2};
    for (size_t quarter = 0; quarter < 4; ++quarter)
        memcpy(area + quarter * kQuarterBytes, copy + kOrder[quarter] * kQuarterBytes, kQuarterBytes);
    return 0;
}

std::string NmcMachineIdentity::CombineParts(const std::string& serial, const std::string& uuid)
{
    const std::string t = serial + uuid;
    // For "abcdefghij" q is 2 and the result is "cdabghijef". Below four characters q is 0 and the
    // text comes back unchanged.
    const size_t q = t.size() / 4;
    return t.substr(q, q) + t.substr(0, q) + t.substr(3 * q) + t.substr(2 * q, q);
}

std::string NmcMachineIdentity::Text(const unsigned char* area)
{
    return std::string(reinterpret_cast<const char*>(area), strnlen(reinterpret_cast<const char*>(area), kAreaBytes));
}
