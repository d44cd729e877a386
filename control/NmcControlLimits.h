#ifndef NMC_CONTROL_LIMITS_H
#define NMC_CONTROL_LIMITS_H

// Time limits of control and eventing.

// How long the GENA event server gives its listener thread to start.
const unsigned int kNmcGENAListenerStartWait = 1000;

#endif
