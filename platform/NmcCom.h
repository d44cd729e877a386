#ifndef NMC_PLATFORM_COM_H
#define NMC_PLATFORM_COM_H

#include "NmcTypes.h"

// COM stands here only for its per-thread initialisation count: the XML reader
// refuses to work on a thread whose count is 0, as the system reader did.

// Adds one to the calling thread's count: S_OK for the first, S_FALSE after that.
HRESULT CoInitialize(void* reserved);
// Takes one away; nothing happens when the count is already 0.
void CoUninitialize();
// The calling thread's count.
int NmcComInitCount();

#endif
