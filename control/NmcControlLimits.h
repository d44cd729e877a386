#ifndef NMC_CONTROL_LIMITS_H
#define NMC_CONTROL_LIMITS_H

#include <cstddef>

// Time limits and bounds of control and eventing.

// How long the GENA event server gives its listener thread to start.
const unsigned int kNmcGENAListenerStartWait = 1000;

// Most InstanceID elements a LastChange document may hold, and most state
// variables in one of them; a document with more is refused with
// eERR_XML_SYNTAX_ERROR as soon as the parse meets one too many. A renderer runs a
// few instances of a few dozen variables (one per channel for the volume ones).
const size_t kNmcLastChangeMaxInstances = 256;
const size_t kNmcLastChangeMaxVariables = 1024;

#endif
