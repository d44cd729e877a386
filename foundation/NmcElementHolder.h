#ifndef NMC_FOUNDATION_ELEMENT_HOLDER_H
#define NMC_FOUNDATION_ELEMENT_HOLDER_H

// The element holders are exported (the application reads the holders of an icon
// record); this name stays for the sources that include them by folder.
#include <NmcElementHolder.h>

#endif
