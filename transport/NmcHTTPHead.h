#ifndef NMC_TRANSPORT_HTTP_HEAD_H
#define NMC_TRANSPORT_HTTP_HEAD_H

// The vendor header lines begin with these texts: the name and the ": " after it.
const char kNmcAVVersionHeader[] = "X-AV-Client-Info: ";
const char kNmcAVPhysicalUnitInfoHeader[] = "X-AV-Physical-Unit-Info: ";
const char kNmcInnerDevInfoHeader[] = "X-INNERDEVINFO: ";
const char kNmcUserAgentHeader[] = "USER-AGENT: ";

#endif
