#ifndef NMC_CONTROL_LIMITS_H
#define NMC_CONTROL_LIMITS_H

#include <cstddef>
#include <cstdint>

// Time limits and bounds of control and eventing.

// How long the GENA event server gives its listener thread to start.
const unsigned int kNmcGENAListenerStartWait = 1000;

// How long a cancelled SOAP action's close waits for the sending thread to let go
// of its message before it closes that message again (a message that was still
// setting up its connection missed the first close).
const unsigned int kNmcSOAPCancelRecloseMilliseconds = 100;

// The largest NOTIFY body the event server reads; a longer one is answered and its
// connection closed unread.
const int kNmcGENAMaxNotifyBody = 204800;

// How long a NOTIFY whose SID does not match waits, in milliseconds, for the answer
// to a SUBSCRIBE still on its way, which may bring that very SID.
const unsigned int kNmcGENASubscribeInFlightWait = 5000;

// GENA subscriptions. Every request asks for this TIMEOUT, in seconds.
const int kNmcGENARequestedTimeout = 60;
// After a failed SUBSCRIBE or renewal, a fresh SUBSCRIBE follows this much later.
const int64_t kNmcGENARetrySeconds = 60;
// A renewal is never due sooner than this after the answer that granted the time.
const int64_t kNmcGENAMinimumRenewSeconds = 1;
// A granted timeout above this counts as this (about 68 years), so that no due
// time can overflow.
const int64_t kNmcGENAMaxGrantedSeconds = 0x7FFFFFFF;
// How long an UNSUBSCRIBE may take, in seconds; SUBSCRIBE takes the HTTP
// message's own 30.
const long kNmcGENAUnsubscribeTimeout = 5;
// How long a request waits for the firewall to open the GENA port, in milliseconds.
const unsigned int kNmcGENAPortReadyWait = 30000;
// The subscription manager's pass interval, in milliseconds.
const unsigned int kNmcGENAMaintainInterval = 100;

// Event dispatch. The dispatcher's sleep between passes, in milliseconds.
const unsigned int kNmcGENADispatchInterval = 10;
// The most callback workers alive at once; at the limit the dispatcher waits for
// one to end before it starts the next.
const size_t kNmcGENAMaxCallbackWorkers = 32;

// Most InstanceID elements a LastChange document may hold, and most state
// variables in one of them; a document with more is refused with
// eERR_XML_SYNTAX_ERROR as soon as the parse meets one too many. A renderer runs a
// few instances of a few dozen variables (one per channel for the volume ones).
const size_t kNmcLastChangeMaxInstances = 256;
const size_t kNmcLastChangeMaxVariables = 1024;

#endif
