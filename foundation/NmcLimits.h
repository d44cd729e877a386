#ifndef NMC_FOUNDATION_LIMITS_H
#define NMC_FOUNDATION_LIMITS_H

#include <cstddef>

// Bounds on what the foundation and transport code stores from outside input.

// Largest file NmcStringUtil::ReadFile takes into memory.
const size_t kNmcMaxReadFileSize = 16u << 20;
// Most lines NmcStringUtil::ReadCSVMatrix turns into records; each record holds
// room for every field, so the count is bounded apart from the file size.
const size_t kNmcMaxCSVRecords = 65536;
// Longest URL text, or part of one, that NmcURL takes (in characters): common HTTP
// servers refuse longer request lines, and the dot-segment rules stay cheap below it.
const size_t kNmcMaxURLLength = 8192;

// Largest log directory taken from the registry value "$Directory", with its
// terminator.
const size_t kNmcLogMaxDirectoryBytes = 1024;
// Instance numbers a log start tries when the file names it builds already exist.
const unsigned int kNmcLogMaxInstanceSteps = 1000;

// The vendor header values, as their peers accept them: the whole
// "X-AV-Client-Info" line with its CR LF, the "X-INNERDEVINFO" value in characters
// and the folded "X-AV-Physical-Unit-Info" value in bytes of UTF-8.
const size_t kNmcMaxAVVersionLineLength = 128;
const size_t kNmcMaxInnerDevInfoLength = 128;
const size_t kNmcMaxPhysicalUnitInfoLength = 485;
// A password of the "X-AV-CAS-Basic" authorization header, in bytes.
const size_t kNmcMaxPasswordLength = 20;

#endif
