#ifndef NMC_TEST_PROCESS_COUNTS_H
#define NMC_TEST_PROCESS_COUNTS_H

// What this process holds now, for tests that check that a shut-down leaves no
// thread and no open file or socket behind; -1 when it cannot be read.
int NmcCountThreads();
int NmcCountOpenFiles();

#endif
