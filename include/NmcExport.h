#ifndef NMC_EXPORT_H
#define NMC_EXPORT_H

// The library is built with hidden visibility; only classes and globals marked
// NMC_EXPORT are part of the interface of libnmc.so.
#define NMC_EXPORT __attribute__((visibility("default")))

#endif
