#ifndef NMC_TEST_FAKE_DATAGRAM_LAYER_H
#define NMC_TEST_FAKE_DATAGRAM_LAYER_H

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/NmcDatagramLayer.h"
#include "platform/NmcPollEvent.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcScopedReplacement.h"

// A socket layer that sends nothing: it records every send with the interface it
// left by and the library clock's time, keeps the group memberships, and delivers
// the datagrams a test gives it. Its sockets are real descriptors (unbound datagram
// sockets) so that closing them works like closing any other; a socket the test
// made itself can be used too. Thread-safe.
class NmcFakeDatagramLayer : public NmcDatagramLayer {
public:
    struct Send {
        SOCKET sock;
        std::string interfaceAddress;
        std::string bytes;
        sockaddr_in destination;
        uint64_t at;  // NmcClock milliseconds
    };
    struct Membership {
        SOCKET sock;
        std::string group;
        unsigned short port;
        std::string interfaceAddress;
        bool joined;  // false once left
        bool closed;
    };

    NmcFakeDatagramLayer();
    ~NmcFakeDatagramLayer() override;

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

    // Opening a receiver for, or sending through, the interface fails with the error.
    void FailInterface(const std::string& interfaceAddress, int error);
    // The next Receive on the socket fails with the error.
    void DeliverError(SOCKET sock, int error);
    // A datagram for the socket from the sender ("a.b.c.d", port); longer than the
    // reader's capacity it arrives truncated.
    void Deliver(SOCKET sock, const std::string& bytes, const std::string& sender, unsigned short port);
    // The socket of the open receiver on the interface, or INVALID_SOCKET.
    SOCKET ReceiverOn(const std::string& interfaceAddress);

    std::vector<Send> Sends();
    std::vector<Membership> Memberships();
    int TTLOf(SOCKET sock);
    int Waits();

private:
    struct Incoming {
        std::string bytes;
        sockaddr_in sender;
        int error;
    };

    std::mutex m_mutex;  // guards every field below
    std::map<std::string, int> m_failures;
    std::map<SOCKET, std::string> m_interfaceOf;
    std::map<SOCKET, int> m_ttl;
    std::map<SOCKET, std::deque<Incoming> > m_incoming;
    std::vector<Send> m_sends;
    std::vector<Membership> m_memberships;
    int m_waits;
    NmcPollEvent m_delivered;  // wakes a Wait when a datagram arrives
};

// The PC of an SSDP test: adapters the test names and a fake socket layer, both the
// process's defaults for the life of the object.
class NmcFakeSSDPHost {
public:
    explicit NmcFakeSSDPHost(const std::vector<NmcAdapterRecord>& adapterList)
        : adapters(new NmcFakeAdapterSource(adapterList)),
          layer(new NmcFakeDatagramLayer()),
          m_scopedAdapters(adapters),
          m_scopedLayer(layer)
    {
    }

    const boost::shared_ptr<NmcFakeAdapterSource> adapters;
    const boost::shared_ptr<NmcFakeDatagramLayer> layer;

private:
    NmcScopedReplacement<NmcAdapterSource, NmcFakeAdapterSource> m_scopedAdapters;
    NmcScopedReplacement<NmcDatagramLayer, NmcFakeDatagramLayer> m_scopedLayer;
};

#endif
