#ifndef NMC_PLATFORM_NEIGHBOUR_TABLE_H
#define NMC_PLATFORM_NEIGHBOUR_TABLE_H

#include <netinet/in.h>

#include <boost/shared_ptr.hpp>

// The hardware address of a host on a local link comes from the kernel's neighbour
// table (ARP for IPv4). The table is read through rtnetlink (RTM_GETNEIGH): its
// entries carry their state, so an entry still being resolved or one that failed is
// told apart from a usable one without parsing text. A test puts a table of its own
// in place.
class NmcNeighbourTable {
public:
    virtual ~NmcNeighbourTable() {}

    // 1 with the link-layer address of a usable entry for the IPv4 address (network
    // order) in address and its length in *length (in: room in address). 0 when the
    // table holds no usable entry; -1 when it holds one whose address does not fit,
    // which no resolution can change.
    virtual int Lookup(const in_addr& host, unsigned char* address, unsigned int* length) = 0;
    // Makes the kernel resolve the host: sends it one empty UDP datagram on the
    // discard port (9). 1 when the datagram was handed to the kernel.
    virtual int Provoke(const in_addr& host) = 0;
    // Waits up to the time for the table to change.
    virtual void Wait(unsigned int milliseconds) = 0;

    // The table in use, and its replacement (see NmcReplaceable); the kernel's
    // unless a test replaced it.
    static boost::shared_ptr<NmcNeighbourTable> Get();
    static boost::shared_ptr<NmcNeighbourTable> Replace(const boost::shared_ptr<NmcNeighbourTable>& table);
};

// The discard service (RFC 863), to which the datagram that provokes resolution goes.
const unsigned short kNmcDiscardPort = 9;
// After the datagram, the table is looked at this many times, this far apart.
const unsigned int kNmcNeighbourResolvePolls = 20;
const unsigned int kNmcNeighbourResolvePollMilliseconds = 50;
// One read of the kernel's answer takes at most this many bytes; the kernel sizes the
// parts of a dump to the reader's buffer.
const unsigned int kNmcNeighbourReadBufferSize = 16384;
// A read of the kernel's table waits at most this long for each part of the answer.
const int kNmcNeighbourReadTimeoutMilliseconds = 1000;
// The answer of the kernel is read in at most this many parts.
const unsigned int kNmcNeighbourMaxReads = 1024;

// The stand-in of an ARP request: the address from the table; when the table has no
// entry yet, one datagram to the host, then the table again until the entry appears
// or the polls run out. 1 with the address and its length (in: room), else 0 (at
// once, without a datagram, for an entry whose address does not fit).
int NmcResolveHardwareAddress(const in_addr& host, unsigned char* address, unsigned int* length);

#endif
