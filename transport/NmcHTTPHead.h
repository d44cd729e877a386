#ifndef NMC_TRANSPORT_HTTP_HEAD_H
#define NMC_TRANSPORT_HTTP_HEAD_H

#include <cstdint>
#include <string>

// The vendor header lines begin with these texts: the name and the ": " after it.
const char kNmcAVVersionHeader[] = "X-AV-Client-Info: ";
const char kNmcAVPhysicalUnitInfoHeader[] = "X-AV-Physical-Unit-Info: ";
const char kNmcInnerDevInfoHeader[] = "X-INNERDEVINFO: ";
const char kNmcUserAgentHeader[] = "USER-AGENT: ";

// Content-Length is 1*DIGIT (RFC 9110, 8.6); anything else, or a length beyond 32
// bits, is not a length: false, with *length untouched. The head parser has trimmed
// the value already.
bool NmcParseContentLength(const std::string& text, uint64_t* length);

#endif
