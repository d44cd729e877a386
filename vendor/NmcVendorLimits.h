#ifndef NMC_VENDOR_LIMITS_H
#define NMC_VENDOR_LIMITS_H

#include <cstddef>
#include <cstdint>

// Bounds and time limits of the vendor media services.

// Streaming engine.
// The time allowed between sending a request and the first byte of its answer,
// unless the owner of the engine sets another.
const long kNmcStreamResponseTimeoutSeconds = 30;
// Every single wait for readable data after the first byte.
const unsigned int kNmcStreamWaitIntervalMilliseconds = 1000;
// The receive buffer of a connection the engine reads from.
const unsigned short kNmcStreamReceiveBufferSize = 65535;
// A header line longer than this is folded onto continuation lines (RFC 5322, 2.1.1).
const size_t kNmcStreamFoldLength = 998;
// The largest Content-Length a streamed answer may give: 63 bits.
const uint64_t kNmcStreamMaxContentLength = INT64_MAX;
// The largest chunk size of a streamed answer: 64 bits.
const uint64_t kNmcStreamMaxChunkSize = UINT64_MAX;

// Content upload.
// The body goes out in pieces of at most this many bytes, each followed by a short
// look for an early answer.
const unsigned int kNmcUploadPieceBytes = 10240;
// How long the connection may stay unwritable before a piece (normal mode).
const long kNmcUploadWritableWaitSeconds = 10;
// How long the answer may take once the whole body is out, and each piece of its head.
const long kNmcUploadAnswerWaitSeconds = 10;
// The look for an early answer while body bytes are still to come.
const long kNmcUploadEarlyAnswerWaitMilliseconds = 1;
// The answer's head is received in pieces of at most this many bytes.
const unsigned int kNmcUploadAnswerReadBytes = 1023;

// CMTP transaction.
// One read of a CMTP response, head or body.
const unsigned int kNmcCMTPReadSize = 1024;
// A response head longer than this without its empty line is refused.
const size_t kNmcCMTPMaxHeadSize = 32768;
// Each wait for the next bytes of a response.
const long kNmcCMTPWaitSeconds = 15;

// SCAP session start: the largest response body taken.
const unsigned int kNmcSCAPMaxBodyLength = 4096;

// RMAP session.
// The largest answer body of every RMAP message but the device list.
const unsigned int kNmcRMAPMaxBodyLength = 4096;
// The device list answer: one SSDP search response of several hundred bytes per
// device behind the gateway.
const unsigned int kNmcRMAPMaxDeviceListBodyLength = 1u << 20;
// How often the upkeep thread looks whether the session is due to be extended.
const unsigned int kNmcRMAPExtendCheckMilliseconds = 100;
// Attempts of one exchange over the control connection: the first, and one repeat
// when the connection turned out to be gone before any answer came.
const int kNmcRMAPControlAttempts = 2;

// Event and index streams.
// One read of a line stream.
const int kNmcStreamLinePieceBytes = 1024;
// A line longer than this (before its CR LF) is dropped and reported once.
const size_t kNmcMaxStreamLineBytes = 64 * 1024;

// ROVA event subscription.
// The answer to a Subscribe must bring its session-ID line within this many bytes.
const size_t kNmcROVAMaxSubscribeAnswerBytes = 4096;
// The longest session ID a device may hand out (characters).
const size_t kNmcROVAMaxSessionIDLength = 16;

// Credential store.
// The longest text a setting of the store may hold (a folder, a file or a device
// path), with its terminator.
const size_t kNmcStoreSettingMaxBytes = 4096;
// A role word and the machine identity are built into one password buffer of this
// size; a role word setting longer than what leaves room for the longest identity
// is not taken.
const size_t kNmcStorePasswordBufferBytes = 260;
// How long a read waits for the store's lock by default.
const unsigned int kNmcStoreDefaultWaitMilliseconds = 180000;

#endif
