#ifndef NMC_CONTROL_LIMITS_H
#define NMC_CONTROL_LIMITS_H

// Limits of control and eventing.

// How long the GENA event server gives its listener thread to start.
const unsigned int kNmcGENAListenerStartWait = 1000;

// The largest NOTIFY body the event server reads; a longer one is answered and its
// connection closed unread.
const int kNmcGENAMaxNotifyBody = 204800;

// How long a NOTIFY whose SID does not match waits, in milliseconds, for the answer
// to a SUBSCRIBE still on its way, which may bring that very SID.
const unsigned int kNmcGENASubscribeInFlightWait = 5000;

#endif
