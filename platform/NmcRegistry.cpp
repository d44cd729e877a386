/*
 * Resolves a key path to a directory, one level at a time, and serves that directory's values from
 * memory. Open checks every component before it touches the disk, walks the levels with
 * FindSubdirectory and then has readValues fill m_values. The value queries see only that
 * snapshot, so a changed values file shows after another Open, while EnumSubkeys reads the
 * directory anew on each call.
 */
#include "platform/NmcRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/NmcWideText.h"

namespace {

const char kDwordTag[] = "dword:";
const char kStringTag[] = "sz:";

// Names that cannot stand for one directory level, or that would leave the store.
bool IsValidName(const std::string& name)
{
    return !name.empty() && name.size() <= kNmcRegistryMaxNameBytes && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name != "." && name != "..";
}

bool SameName(const std::string& a, const std::string& b)
{
    return NmcAsciiCaseCompare(a.c_str(), b.c_str()) == 0;
}

// Windows order of subkeys: by name folded to upper case (so "_" follows the
// letters); names that differ only in case keep a fixed order among themselves.
bool NameBefore(const std::string& a, const std::string& b)
{
    const std::string upperA = NmcAsciiUpper(a);
    const std::string upperB = NmcAsciiUpper(b);
    // The raw comparison breaks ties between names equal after folding: "ABC" sorts before "abc".
    return upperA != upperB ? upperA < upperB : a < b;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The subdirectories of a directory, in subkey order. false when it cannot be read.
bool ListSubdirectories(const std::string& directory, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return false;
    size_t scanned = 0;
    // Each entry read counts toward the bound, plain files and the "." and ".." entries included,
    // so fewer subdirectories than the bound may be listed.
    while (scanned < kNmcRegistryMaxSubkeys) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        ++scanned;
        const std::string name(entry->d_name);
        if (!IsValidName(name))
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems report no type, and a link says nothing of its target. With flags 0
        // fstatat follows the link, so a link to a directory counts as a subkey.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            isDirectory = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (isDirectory)
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), NameBefore);
    return true;
}

// The directory of one key level; empty when there is none.
std::string FindSubdirectory(const std::string& directory, const std::string& name)
{
    std::vector<std::string> names;
    if (!ListSubdirectories(directory, names))
        return std::string();
    // The list is sorted, so among listed directories that differ only in case the first in subkey
    // order is taken.
    for (const std::string& candidate : names) {
        if (SameName(candidate, name))
            return directory + "/" + candidate;
    }
    return std::string();
}

// The whole file when it is a regular file within the bound.
bool ReadBoundedFile(const std::string& path, std::string& content)
{
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) <= kNmcRegistryMaxValuesFileBytes;
    if (ok) {
        // The file may grow after fstat: read one byte past the bound to notice.
        std::vector<char> buffer(kNmcRegistryMaxValuesFileBytes + 1);
        size_t total = 0;
        while (total < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + total, buffer.size() - total);
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            total += static_cast<size_t>(got);
        }
        // A total above the bound means the file grew while being read; it is refused whole, not
        // cut.
        ok = ok && total <= kNmcRegistryMaxValuesFileBytes;
        if (ok)
            content.assign(buffer.data(), total);
    }
    close(fd);
    return ok;
}

// A DWORD written as 1 to 10 decimal digits, at most 4294967295.
bool ParseDword(const std::string& digits, uint32_t* value)
{
    // Ten digits make at most 9999999999, so the 64-bit number cannot overflow before the range
    // check.
    if (digits.empty() || digits.size() > 10)
        return false;
    uint64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > UINT32_MAX)
        return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

NmcRegistryKey::NmcRegistryKey() : m_open(false) {}

int NmcRegistryKey::Open(const std::string& keyPath)
{
    Close();
    if (keyPath.size() > kNmcRegistryMaxKeyPathBytes)
        return 0;
    std::vector<std::string> components;
    if (!keyPath.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t end = keyPath.find('\\', start);
            components.push_back(keyPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
            // An empty component is refused too, so a leading, trailing or doubled backslash fails
            // the whole path.
            if (!IsValidName(components.back()))
                return 0;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    const char* root = std::getenv(kNmcRegistryRootVariable);
    // An unset and an empty variable both select the default root. The hive directory is matched
    // without regard to case, like the levels below it.
    std::string directory = FindSubdirectory(root != nullptr && root[0] != '\0' ? root : kNmcRegistryDefaultRoot,
                                             kNmcRegistryLocalMachine);
    for (const std::string& component : components) {
        // Empty marks a level that was not found, the hive included.
        if (directory.empty())
            return 0;
        directory = FindSubdirectory(directory, component);
    }
    if (directory.empty())
        return 0;
    // Must be set before readValues, which builds its file path from it. A values file that cannot
    // be read does not fail the open.
    m_directory = directory;
    m_open = true;
    readValues();
    return 1;
}

void NmcRegistryKey::Close()
{
    m_open = false;
    m_directory.clear();
    m_values.clear();
}

void NmcRegistryKey::readValues()
{
    std::string content;
    if (!ReadBoundedFile(m_directory + "/" + kNmcRegistryValuesFile, content))
        return;
    size_t start = 0;
    // Only stored values count toward the limit, not skipped lines.
    while (start < content.size() && m_values.size() < kNmcRegistryMaxValues) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        // For a last line without a newline this lands one past the content, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t equals = line.find('=');
        if (line.size() > kNmcRegistryMaxLineBytes || line.find('\0') != std::string::npos ||
            equals == std::string::npos)
            continue;
        Value value;
        value.name = line.substr(0, equals);
        const std::string data = line.substr(equals + 1);
        // The lookup covers the values stored so far, so a later duplicate is dropped. A line
        // whose data turns out malformed is never stored and leaves its name free for a later
        // line.
        if (!IsValidName(value.name) || find(value.name) != nullptr)
            continue;
        value.number = 0;
        if (StartsWith(data, kDwordTag)) {
            value.type = eDWORD;
            if (!ParseDword(data.substr(std::strlen(kDwordTag)), &value.number))
                continue;
        } else if (StartsWith(data, kStringTag)) {
            value.type = eSZ;
            // The text is kept as written, blanks included.
            value.text = data.substr(std::strlen(kStringTag));
        } else {
            continue;
        }
        m_values.push_back(value);
    }
}

// The pointer leads into m_values and holds only until that vector next changes.
const NmcRegistryKey::Value* NmcRegistryKey::find(const std::string& name) const
{
    // SameName passes C strings, so a name with an embedded NUL would be compared only up to it;
    // such names are refused first.
    if (!IsValidName(name))
        return nullptr;
    for (const Value& value : m_values) {
        if (SameName(value.name, name))
            return &value;
    }
    return nullptr;
}

int NmcRegistryKey::QueryDword(const std::string& name, uint32_t* value) const
{
    // A closed key needs no check of its own: Close emptied m_values, so nothing is found.
    const Value* found = find(name);
    if (value == nullptr || found == nullptr || found->type != eDWORD)
        return 0;
    *value = found->number;
    return 1;
}

int NmcRegistryKey::QueryString(const std::string& name, size_t capacity, std::string& text) const
{
    const Value* found = find(name);
    // The terminator needs one byte: a text of 7 bytes fits a capacity of 8 but not 7, and a
    // capacity of 0 fits nothing.
    if (found == nullptr || found->type != eSZ || found->text.size() >= capacity)
        return 0;
    text = found->text;
    return 1;
}

int NmcRegistryKey::EnumSubkeys(std::vector<std::string>& names) const
{
    names.clear();
    if (!m_open)
        return 0;
    return ListSubdirectories(m_directory, names) ? 1 : 0;
}
