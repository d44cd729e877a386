#include "support/NmcProcessCounts.h"

#include <dirent.h>

#include "support/NmcTestSupport.h"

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

int NmcSettledThreadCount(int expected, int timeoutMilliseconds)
{
    int count = -1;
    NmcWaitUntil([&] { return (count = NmcCountThreads()) == expected; }, timeoutMilliseconds);
    return count;
}

int NmcCountThreads()
{
    return EntriesOf("/proc/self/task");
}

int NmcCountOpenFiles()
{
    // The directory handle itself is open while it is read.
    return EntriesOf("/proc/self/fd") - 1;
}
