#include "support/NmcProcessCounts.h"

#include <dirent.h>

namespace {

int EntriesOf(const char* directory)
{
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace

int NmcCountThreads()
{
    return EntriesOf("/proc/self/task");
}

int NmcCountOpenFiles()
{
    // The directory handle itself is open while it is read.
    return EntriesOf("/proc/self/fd") - 1;
}
