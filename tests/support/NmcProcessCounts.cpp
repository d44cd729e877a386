#include "support/NmcProcessCounts.h"

#include <dirent.h>

#include <thread>

#include "support/NmcTestSupport.h"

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

int NmcSettledThreadCount(int expected, int timeoutMilliseconds)
{
    int count = -1;
    NmcWaitUntil([&] { return (count = NmcCountThreads()) == expected; }, timeoutMilliseconds);
    return count;
}

int NmcCountThreads()
{
    StartSanitizerThread();
    return EntriesOf("/proc/self/task");
}

// GCC names a sanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#define NMC_HAS_FEATURE(feature) __has_feature(feature)
#else
#define NMC_HAS_FEATURE(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || NMC_HAS_FEATURE(address_sanitizer)
#define NMC_ADDRESS_SANITIZER 1
#else
#define NMC_ADDRESS_SANITIZER 0
#endif
#if defined(__SANITIZE_THREAD__) || NMC_HAS_FEATURE(thread_sanitizer)
#define NMC_THREAD_SANITIZER 1
#else
#define NMC_THREAD_SANITIZER 0
#endif

bool NmcUnderAddressSanitizer()
{
    return NMC_ADDRESS_SANITIZER != 0;
}

bool NmcUnderThreadSanitizer()
{
    return NMC_THREAD_SANITIZER != 0;
}

int NmcCountOpenFiles()
{
    // The directory handle itself is open while it is read.
    return EntriesOf("/proc/self/fd") - 1;
}
