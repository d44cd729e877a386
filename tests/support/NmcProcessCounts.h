#ifndef NMC_TEST_PROCESS_COUNTS_H
#define NMC_TEST_PROCESS_COUNTS_H

// What this process holds now, for tests that check that a shut-down leaves no
// thread and no open file or socket behind; -1 when it cannot be read.
// Under ThreadSanitizer the count includes the sanitizer's own background thread,
// before and after alike.
int NmcCountThreads();
// The thread count once it is back at expected, or the count after the time. A
// joined thread stays in the count until the kernel has finished its exit, a moment
// after the join returned (longer on a busy machine), so a test that checks that a
// shut-down left no thread behind reads the count this way.
int NmcSettledThreadCount(int expected, int timeoutMilliseconds = 10000);
int NmcCountOpenFiles();

// True in a build with AddressSanitizer, whose quarantine of freed memory makes the
// resident set grow with every allocation for a long while.
bool NmcUnderAddressSanitizer();
// True in a build with ThreadSanitizer.
bool NmcUnderThreadSanitizer();

#endif
