#include "platform/NmcIdentitySource.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/NmcReplaceable.h"

namespace {

// "/dev/<disk>" of the whole disk that holds the root file system: its block device
// in sysfs, or the parent of that entry when it is a partition. Empty when the root
// is on no block device (an overlay, a network file system).
std::string RootDisk(const std::string& sysfsRoot)
{
    struct stat root;
    if (stat("/", &root) != 0)
        return std::string();
    const std::string link = sysfsRoot + "/dev/block/" + std::to_string(major(root.st_dev)) + ":"
                             + std::to_string(minor(root.st_dev));
    char resolved[PATH_MAX];
    if (realpath(link.c_str(), resolved) == nullptr)
        return std::string();
    std::string entry = resolved;
    if (access((entry + "/partition").c_str(), F_OK) == 0)
        entry.resize(entry.rfind('/'));
    const size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : "/dev/" + entry.substr(slash + 1);
}

}  // namespace

NMC_DEFINE_REPLACEABLE(NmcIdentitySource, NmcHostIdentitySource)

int NmcHostIdentitySource::ReadATAIdentify(const std::string& device, const std::string& sysfsRoot,
                                           unsigned char* data)
{
    if (data == nullptr)
        return 0;
    const std::string path = device.empty() ? RootDisk(sysfsRoot) : device;
    if (path.empty())
        return 0;
    // Reading the identity needs no write access to the disk.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // ATA PASS-THROUGH (16): PIO data-in, one 512-byte block whose length is given in
    // the sector count, IDENTIFY DEVICE (0xEC).
    unsigned char cdb[16] = {};
    cdb[0] = 0x85;
    cdb[1] = 4 << 1;
    cdb[2] = 0x08 | 0x04 | 0x02;
    cdb[6] = 1;
    cdb[14] = 0xEC;
    unsigned char block[kNmcATAIdentifyBytes] = {};
    unsigned char sense[32] = {};
    sg_io_hdr_t request = {};
    request.interface_id = 'S';
    request.dxfer_direction = SG_DXFER_FROM_DEV;
    request.cmd_len = sizeof cdb;
    request.cmdp = cdb;
    request.dxfer_len = sizeof block;
    request.dxferp = block;
    request.mx_sb_len = sizeof sense;
    request.sbp = sense;
    request.timeout = kNmcATAIdentifyTimeoutMilliseconds;
    const int result = ioctl(fd, SG_IO, &request);
    close(fd);
    if (result != 0 || (request.info & SG_INFO_OK_MASK) != SG_INFO_OK || request.resid != 0)
        return 0;
    memcpy(data, block, sizeof block);
    return 1;
}

int NmcHostIdentitySource::ReadDMIAttribute(const std::string& sysfsRoot, const char* name, std::string* text)
{
    if (name == nullptr || text == nullptr)
        return -1;
    const std::string directory = sysfsRoot + "/class/dmi/id";
    if (access(directory.c_str(), F_OK) != 0)
        return -1;
    const int fd = open((directory + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    char buffer[kNmcDMIAttributeMaxBytes];
    size_t total = 0;
    ssize_t count;
    while (total < sizeof buffer && (count = read(fd, buffer + total, sizeof buffer - total)) != 0) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            close(fd);
            return -1;
        }
        total += static_cast<size_t>(count);
    }
    close(fd);
    std::string value(buffer, total);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    *text = value;
    return 1;
}
