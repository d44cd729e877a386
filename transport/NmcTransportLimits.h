#ifndef NMC_TRANSPORT_LIMITS_H
#define NMC_TRANSPORT_LIMITS_H

#include <cstddef>

// Every limit of the HTTP client transport, in one place. Objects that take a limit
// from here also have a setter, through which tests shorten the timeouts.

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
// One chunk-size line, extensions included.
const size_t kNmcMaxChunkLineSize = 4096;
// Body bytes are read from the socket in pieces of up to this size.
const size_t kNmcBodyReadSize = 64 * 1024;

#endif
