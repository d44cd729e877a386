#ifndef NMC_FOUNDATION_LIMITS_H
#define NMC_FOUNDATION_LIMITS_H

#include <cstddef>
#include <cstdint>

// Bounds on what the foundation and transport code stores from outside input, and
// its time limits.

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

// The embedded HTTP server.
// Port tried first when none is given; a busy port steps upwards.
const unsigned short kNmcHTTPServerDefaultPort = 51493;
const int kNmcHTTPServerBacklog = 1024;
// Connections served at once; further ones wait in the listen backlog.
const unsigned int kNmcHTTPServerMaxConnections = 64;
// Largest request head, through its empty line; a longer one closes the connection.
const size_t kNmcHTTPServerMaxHeadSize = 204800;
// Most body bytes a handler may leave unread for the connection to be kept.
const size_t kNmcHTTPServerMaxSkippedBody = 204800;
// One read of a request head.
const size_t kNmcHTTPServerReadSize = 1024;
// After a failed accept (out of descriptors, say) the listener pauses this long
// rather than spin.
const unsigned int kNmcHTTPServerAcceptRetryMs = 100;
// Defaults of the connection time limits (settable per server).
const unsigned int kNmcHTTPServerIdleTimeoutMs = 2000;
const unsigned int kNmcHTTPServerLifeTimeoutMs = 30000;
const unsigned int kNmcHTTPServerBodyWaitMs = 5000;
const unsigned int kNmcHTTPServerSendWaitMs = 30000;

// The firewall port worker's wait between passes, which the address watcher can cut
// short, and the longest time the SSDP search and the event subscriptions wait for
// the worker to have opened their ports.
const unsigned int kNmcICFPassInterval = 1000;
const unsigned int kNmcICFPortReadyTimeout = 30000;
// Characters of a port rule's query description, its terminator included.
const size_t kNmcICFDescriptionLength = 1024;

// The HTTP client transport. Objects that take a timeout from here also have a
// setter, through which tests shorten it.

// TCP connection.
const long kNmcConnectTimeoutSeconds = 10;
const unsigned short kNmcReceiveBufferSize = 1024;
// Each send waits at most this long for the peer to take more bytes.
const int kNmcSendTimeoutMilliseconds = 30000;

// TLS client.
const unsigned int kNmcTLSHandshakeTimeoutMilliseconds = 10000;
// A handshake that times out is tried again, up to this many attempts in all.
const int kNmcTLSHandshakeAttempts = 5;
// Plaintext held between two reads: one TLS record at most.
const size_t kNmcTLSRecordSize = 16384;
// A receive that was not preceded by a wait gives the peer this long for a record.
const int kNmcTLSReceiveTimeoutMilliseconds = 30000;

// HTTP client message.
const long kNmcResponseTimeoutSeconds = 30;
const unsigned long kNmcMaxResponseSize = 0x100000;
// A response head (status line and header lines), and separately the trailer of a
// chunked body, may not be longer than this.
const size_t kNmcMaxResponseHeadSize = 64 * 1024;
// The largest Content-Length and chunk size of a message: 32 bits.
const uint64_t kNmcMaxMessageLength = 0xFFFFFFFFu;
// One chunk-size line, extensions included.
const size_t kNmcMaxChunkLineSize = 4096;
// Body bytes are read from the socket in pieces of up to this size.
const size_t kNmcBodyReadSize = 64 * 1024;
// The receive buffer of a connection the message opens for itself: the head and the
// chunk lines are read through it, and a larger one also takes in the body bytes
// that follow a chunk line.
const unsigned short kNmcOwnConnectionReceiveBufferSize = 65535;

// The SAX adapter makes room for an element's text up front, as many characters
// as the document is long, but never more than this many.
const size_t kNmcXMLMaxReservedText = 4u << 20;

#endif
