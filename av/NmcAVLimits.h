#ifndef NMC_AV_LIMITS_H
#define NMC_AV_LIMITS_H

#include <cstddef>

// Bounds of the AV services' documents.

// Most PropertyInfo records a vendor schema document may hold, and most
// AllowedValue entries in one AllowedValueList; a document with more is refused
// with eERR_XML_SYNTAX_ERROR as soon as the parse meets one too many. A server
// describes a few dozen properties of a few values each.
const size_t kNmcSchemaMaxPropertyInfo = 4096;
const size_t kNmcSchemaMaxAllowedValues = 1024;

#endif
