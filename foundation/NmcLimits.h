#ifndef NMC_FOUNDATION_LIMITS_H
#define NMC_FOUNDATION_LIMITS_H

#include <cstddef>

// Bounds on what the foundation and transport code stores from outside input.

// The vendor header values, as their peers accept them: the whole
// "X-AV-Client-Info" line with its CR LF, the "X-INNERDEVINFO" value in characters
// and the folded "X-AV-Physical-Unit-Info" value in bytes of UTF-8.
const size_t kNmcMaxAVVersionLineLength = 128;
const size_t kNmcMaxInnerDevInfoLength = 128;
const size_t kNmcMaxPhysicalUnitInfoLength = 485;
// A password of the "X-AV-CAS-Basic" authorization header, in bytes.
const size_t kNmcMaxPasswordLength = 20;

#endif
