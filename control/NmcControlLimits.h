#ifndef NMC_CONTROL_LIMITS_H
#define NMC_CONTROL_LIMITS_H

// Time limits of control and eventing.

// How long the GENA event server gives its listener thread to start.
const unsigned int kNmcGENAListenerStartWait = 1000;

// How long a cancelled SOAP action's close waits for the sending thread to let go
// of its message before it closes that message again (a message that was still
// setting up its connection missed the first close).
const unsigned int kNmcSOAPCancelRecloseMilliseconds = 100;

#endif
