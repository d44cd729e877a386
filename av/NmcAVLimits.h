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

// Most items and containers a result list takes from DIDL-Lite documents, and most
// child elements of one of them; a document with more is refused with
// eERR_XML_SYNTAX_ERROR as soon as the parse meets one too many, the objects read
// before staying in the result list. A Browse answers with the count the
// application asked for, servers cap it at a few thousand, and an object has a few
// dozen children.
const size_t kNmcDIDLLiteMaxObjects = 65536;
const size_t kNmcDIDLLiteMaxChildElements = 1024;

// The time an AV action may take, in seconds, unless the application sets
// another; a fresh SOAP request carries the same.
const unsigned int kNmcAVDefaultActionTimeoutSeconds = 30;

#endif
