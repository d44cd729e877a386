#ifndef NMC_DISCOVERY_LIMITS_H
#define NMC_DISCOVERY_LIMITS_H

#include <cstddef>
#include <cstdint>
#include <ctime>

// Timeouts and bounds of discovery and the device model.

// How long a location whose description fetch timed out on connect is skipped.
const time_t kNmcIgnoredLocationSeconds = 30;
// Most locations the ignored-location list holds; a new one beyond it pushes out
// the entry that would expire first.
const size_t kNmcIgnoredLocationMaxEntries = 1024;

// SSDP's multicast group and port (UPnP Device Architecture 1.0, 1.1).
const char* const kNmcSSDPMulticastAddress = "239.255.255.250";
const unsigned short kNmcSSDPPort = 1900;
// The search target of every M-SEARCH: discovery looks for root devices only.
const char* const kNmcSSDPRootDeviceTarget = "upnp:rootdevice";
// Largest SSDP datagram taken; a longer one is dropped whole.
const size_t kNmcSSDPMaxDatagramBytes = 16384;
// Interfaces the search and the listener use, in the adapter table's order.
const unsigned int kNmcSSDPMaxInterfaces = 11;
// The M-SEARCH source port when the caller gives none; busy ports step upwards.
const unsigned short kNmcSSDPDefaultSearchPort = 51493;
// MX (seconds, also the interval between the repeats of one search), the multicast
// TTL of the M-SEARCH and the number of sends per search.
const unsigned int kNmcSSDPDefaultMX = 3;
const int kNmcSSDPDefaultTTL = 4;
const unsigned int kNmcSSDPSendsPerSearch = 3;
// How long the search thread waits for the firewall worker's SSDP port, while the
// firewall setting is on, and how often it looks for a stop meanwhile.
const unsigned int kNmcSSDPFirewallWaitMilliseconds = 30000;
const unsigned int kNmcSSDPFirewallWaitSliceMilliseconds = 100;
// The SSDP threads and the address watcher sleep until their sockets or a stop wake
// them; only without a wake-up event (the system had no descriptor to give) do they
// look for a stop this often.
const unsigned int kNmcSSDPWaitSliceMilliseconds = 1000;

// The packet queue: above kNmcSSDPQueueTrimThreshold packets a NOTIFY from the
// network first drops the kNmcSSDPQueueTrimCount oldest, and a search response from
// the network is dropped itself.
const size_t kNmcSSDPQueueTrimThreshold = 10000;
const size_t kNmcSSDPQueueTrimCount = 2000;
// The processing thread handles the queue every so often.
const unsigned int kNmcSSDPProcessIntervalMilliseconds = 500;
// A waiting search first lets the replies come in, then polls the queue until it is
// empty.
const unsigned int kNmcSSDPSearchSettleMilliseconds = 1000;
const unsigned int kNmcSSDPQueuePollMilliseconds = 100;

// How long the address watcher waits before trying again when it cannot listen for
// changes.
const unsigned int kNmcAddressWatchRetryMilliseconds = 1000;

// Registered local devices: a "$UDNBase" text with its terminator, and the longest
// key path of an application's "UPnP" key (a Windows key name buffer of 260).
const size_t kNmcLocalUDNBaseBytes = 256;
const size_t kNmcLocalMaxUPnPKeyPath = 259;

// A root device expires this long after its announced max-age has run out.
const time_t kNmcRootDeviceExpiryGraceSeconds = 60;
// The max-age of a device that never expires (synthesized and remote-list answers).
const uint32_t kNmcRootDeviceNeverExpires = 0xFFFFFFFFu;
// Locations a root device remembers with the last packet heard there; the oldest
// goes first.
const size_t kNmcRootDeviceMaxLocations = 16;
// Most root devices the table holds. Any host on the network can announce devices,
// each of which costs a description fetch and its records; a home or office network
// has tens. A new device beyond the bound is not fetched nor added until another
// leaves; known devices are refreshed as ever.
const size_t kNmcRootDeviceMaxEntries = 512;

// Most entries a service description (SCPD) may hold; a document with more is
// refused with eERR_SCPD_SYNTAX_ERROR as soon as the parse meets one too many.
// Standard services declare a few dozen of each.
const size_t kNmcSCPDMaxActions = 1024;
const size_t kNmcSCPDMaxArguments = 256;  // in one action
const size_t kNmcSCPDMaxStateVariables = 2048;
const size_t kNmcSCPDMaxAllowedValues = 1024;  // in one state variable

// Bounds of a device description. A description beyond any of them is refused with
// eERR_ROOTDEVICE_SYNTAX_ERROR as soon as the parse meets it. Real devices stay far
// below: a handful of devices, icons and services each.
// Devices in one description, the root device included.
const unsigned int kNmcMaxDescriptionDevices = 256;
// Levels of devices: the root device is level 1, a device embedded in it level 2.
const unsigned int kNmcMaxDeviceNestingDepth = 32;
// Icons in one iconList, and vendor icons in one X_PhysicalUnitIconList.
const unsigned int kNmcMaxDeviceIcons = 64;
// Services in one serviceList.
const unsigned int kNmcMaxDeviceServices = 256;
// Characters of the text of one element (as long as the longest URL NmcURL takes).
const size_t kNmcMaxDescriptionTextLength = 8192;
// Fields of X_AVVersion read when the vendor protocol version is looked for.
const unsigned int kNmcMaxAVVersionFields = 20;

// The description fetch waits this long for the connection: a device on the
// loopback address answers at once or not at all.
const long kNmcDescriptionConnectTimeoutSeconds = 2;
const long kNmcLoopbackConnectTimeoutMicroseconds = 100000;

// The device manager's notification thread hands the queued records to the
// application in bursts this far apart (milliseconds); each burst ends with the
// expiry sweep of the root-device table.
const unsigned int kNmcNotificationInterval = 500;
// Most records the notification queue holds while the application's callback falls
// behind the network. A device-added or device-removed record that finds it full is
// dropped (the root-device table still holds every device); address-change,
// remote-search and firewall records are few and always queued.
const size_t kNmcNotificationQueueMaxRecords = 10000;
// An asynchronous search ends this long after MX has run out (seconds).
const unsigned int kNmcSearchEndMarginSeconds = 2;
// A refresh search gives every known device this long to answer before it expires
// (seconds).
const unsigned int kNmcRefreshExpirySeconds = 30;
// Ports the GENA event server tries, upwards from the default, when another
// process's listener takes the port it bound.
const unsigned int kNmcGENAListenAttempts = 16;
// How often a caller waiting for a device during a search looks again.
const unsigned int kNmcServiceCheckPollMilliseconds = 100;

#endif
