#include "support/NmcProcessCounts.h"

#include <dirent.h>

#include <thread>

namespace {

// ThreadSanitizer starts a background thread of its own when the process makes its
// first other thread, and keeps it to the end. One short thread made before the
// first count lets every count see that thread, so that counts before and after a
// shut-down compare as they do without the sanitizer.
void StartSanitizerThread()
{
    static const bool started = [] {
        if (NmcUnderThreadSanitizer())
            std::thread([] {}).join();
        return true;
    }();
    (void)started;
}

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
    StartSanitizerThread();
    return EntriesOf("/proc/self/task");
}

bool NmcUnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

int NmcCountOpenFiles()
{
    // The directory handle itself is open while it is read.
    return EntriesOf("/proc/self/fd") - 1;
}
