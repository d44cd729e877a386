#ifndef NMC_PLATFORM_DATAGRAM_LAYER_H
#define NMC_PLATFORM_DATAGRAM_LAYER_H

#include <netinet/in.h>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcTypes.h"

// One datagram as it came off a socket.
struct NmcDatagram {
    std::string bytes;   // at most the capacity asked for
    sockaddr_in sender;
    bool truncated;      // the datagram was longer than the capacity; bytes holds its head

    NmcDatagram() : sender(), truncated(false) {}
};

// The UDP calls of SSDP: multicast membership, per-interface multicast sends, waits
// for readability and datagram reads. Every call returns 0 or an errno value and
// logs nothing; its callers decide what a failure means. The process has one
// default layer, the host's sockets; tests put one of their own in its place.
class NmcDatagramLayer {
public:
    virtual ~NmcDatagramLayer() {}

    // A socket that receives the group's datagrams arriving on the interface that has
    // the address: bound to the group and port (with address reuse, so other SSDP
    // stacks of the host can bind it too), not fed by the memberships of other
    // sockets (IP_MULTICAST_ALL off), joined to the group on that interface only.
    // On failure nothing stays open and *sock is INVALID_SOCKET.
    virtual int OpenGroupReceiver(const char* group, unsigned short port, const char* interfaceAddress,
                                  SOCKET* sock) = 0;
    virtual int LeaveGroup(SOCKET sock, const char* group, const char* interfaceAddress) = 0;
    virtual int SetMulticastTTL(SOCKET sock, int ttl) = 0;
    // Multicast sends leave through the interface that has the address.
    virtual int SetMulticastInterface(SOCKET sock, const char* interfaceAddress) = 0;
    virtual int SendTo(SOCKET sock, const std::string& bytes, const sockaddr_in& destination) = 0;
    // Waits up to the time (INFINITE: for ever) until a socket is readable or the wake
    // descriptor (-1 for none) is signalled; readable gets one flag per socket. A wait cut short by a
    // signal counts as a timeout.
    virtual int Wait(const std::vector<SOCKET>& sockets, int wakeFd, unsigned int milliseconds,
                     std::vector<char>& readable) = 0;
    // Reads one waiting datagram without blocking (EAGAIN when none waits). A
    // datagram longer than the capacity leaves the socket whole and is marked.
    virtual int Receive(SOCKET sock, size_t capacity, NmcDatagram& datagram) = 0;
    // Closes the socket and writes INVALID_SOCKET; nothing for INVALID_SOCKET.
    virtual void Close(SOCKET* sock) = 0;

    static boost::shared_ptr<NmcDatagramLayer> Get();
    // Replaces it for the layers' users made afterwards and returns the one replaced
    // (see NmcReplaceable); null restores the host's.
    static boost::shared_ptr<NmcDatagramLayer> Replace(const boost::shared_ptr<NmcDatagramLayer>& layer);
};

// The host's sockets.
class NmcSocketDatagramLayer : public NmcDatagramLayer {
public:
    int OpenGroupReceiver(const char* group, unsigned short port, const char* interfaceAddress,
                          SOCKET* sock) override;
    int LeaveGroup(SOCKET sock, const char* group, const char* interfaceAddress) override;
    int SetMulticastTTL(SOCKET sock, int ttl) override;
    int SetMulticastInterface(SOCKET sock, const char* interfaceAddress) override;
    int SendTo(SOCKET sock, const std::string& bytes, const sockaddr_in& destination) override;
    int Wait(const std::vector<SOCKET>& sockets, int wakeFd, unsigned int milliseconds,
             std::vector<char>& readable) override;
    int Receive(SOCKET sock, size_t capacity, NmcDatagram& datagram) override;
    void Close(SOCKET* sock) override;
};

#endif
