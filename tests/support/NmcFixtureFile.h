#ifndef NMC_FIXTURE_FILE_H
#define NMC_FIXTURE_FILE_H

#include <string>

// The bytes of a fixture file kept beside a test source: <folder of testSource>/
// fixtures/<name>, where testSource is the test's __FILE__. Empty when the file
// cannot be read.
std::string NmcReadFixture(const char* testSource, const std::string& name);

#endif
