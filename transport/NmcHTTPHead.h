#ifndef NMC_TRANSPORT_HTTP_HEAD_H
#define NMC_TRANSPORT_HTTP_HEAD_H

#include <cstdint>
#include <string>

// The vendor header lines begin with these texts: the name and the ": " after it.
const char kNmcAVVersionHeader[] = "X-AV-Client-Info: ";
const char kNmcAVPhysicalUnitInfoHeader[] = "X-AV-Physical-Unit-Info: ";
const char kNmcInnerDevInfoHeader[] = "X-INNERDEVINFO: ";
const char kNmcUserAgentHeader[] = "USER-AGENT: ";

// Content-Length is 1*DIGIT (RFC 9110, 8.6): true with the value when the text is
// that and the value is at most maximum; anything else is not a length.
bool NmcParseContentLength(const std::string& text, uint64_t maximum, uint64_t* length);

// chunk-size [ BWS ";" chunk-ext ] (RFC 9112, 7.1), the line without its CR LF: at
// least one hex digit, then optional white space and an extension, which is
// ignored. True with the size when the line is that and the size is at most maximum.
bool NmcParseChunkSize(const std::string& line, uint64_t maximum, uint64_t* size);

#endif
