#ifndef NMC_FOUNDATION_LIMITS_H
#define NMC_FOUNDATION_LIMITS_H

#include <cstddef>

// Bounds on what the foundation and transport code stores from outside input.

// The firewall port worker's wait between passes, which the address watcher can cut
// short, and the longest time the SSDP search and the event subscriptions wait for
// the worker to have opened their ports.
const unsigned int kNmcICFPassInterval = 1000;
const unsigned int kNmcICFPortReadyTimeout = 30000;
// Characters of a port rule's query description, its terminator included.
const size_t kNmcICFDescriptionLength = 1024;
// Bytes of a port rule's name, its terminator included; longer names are cut.
const size_t kNmcICFRuleNameLength = 512;

#endif
