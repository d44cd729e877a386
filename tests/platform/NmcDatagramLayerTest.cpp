/*
 * Exercises the datagram layer with two real UDP sockets on the loopback address, one sending to
 * the other. The usual path is SendTo, Wait until the receiver is readable, then one Receive for
 * each datagram. The layer's calls return 0 or an errno value, while a wait that merely times out
 * also returns 0 and shows it in the readable flags. The fixture owns both sockets and closes them
 * through the layer.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/NmcDatagramLayer.h"
#include "platform/NmcPollEvent.h"

namespace {

// Two datagram sockets on 127.0.0.1 through the host's socket layer.
class NmcDatagramLayerTest : public ::testing::Test {
protected:
    NmcDatagramLayerTest() : m_receiver(Bound()), m_sender(Bound()) {}
    ~NmcDatagramLayerTest() override
    {
        m_layer.Close(&m_receiver);
        m_layer.Close(&m_sender);
    }

    // The port stays 0, so the kernel picks a free one and parallel runs do not collide. AddressOf
    // has to ask the socket which port it got.
    static SOCKET Bound()
    {
        const SOCKET sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        return sock;
    }

    static sockaddr_in AddressOf(SOCKET sock)
    {
        sockaddr_in address = {};
        socklen_t length = sizeof(address);
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
        return address;
    }

    NmcSocketDatagramLayer m_layer;
    SOCKET m_receiver;
    SOCKET m_sender;
};

TEST_F(NmcDatagramLayerTest, ADatagramLongerThanTheCapacityIsMarkedAndOneThatFitsIsReadWhole)
{
    // One byte more than the capacity of 16 used below. The excess byte is discarded with its
    // datagram, so the next Receive starts with the "b" datagram and not with a leftover "a".
    ASSERT_EQ(0, m_layer.SendTo(m_sender, std::string(17, 'a'), AddressOf(m_receiver)));
    ASSERT_EQ(0, m_layer.SendTo(m_sender, std::string(16, 'b'), AddressOf(m_receiver)));
    std::vector<char> readable;
    // The -1 stands for no wake descriptor. The readable vector gets its entries in the order of
    // the sockets passed in.
    ASSERT_EQ(0, m_layer.Wait({m_receiver}, -1, 1000, readable));
    ASSERT_EQ(1, readable[0]);
    NmcDatagram datagram;
    ASSERT_EQ(0, m_layer.Receive(m_receiver, 16, datagram));
    EXPECT_TRUE(datagram.truncated);
    EXPECT_EQ(std::string(16, 'a'), datagram.bytes);
    ASSERT_EQ(0, m_layer.Receive(m_receiver, 16, datagram));
    EXPECT_FALSE(datagram.truncated);
    EXPECT_EQ(std::string(16, 'b'), datagram.bytes);
    EXPECT_EQ(AddressOf(m_sender).sin_port, datagram.sender.sin_port);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), datagram.sender.sin_addr.s_addr);
    // Both datagrams have been taken. The socket was created without SOCK_NONBLOCK, so it is up to
    // the layer that an empty queue gives EAGAIN instead of blocking.
    EXPECT_EQ(EAGAIN, m_layer.Receive(m_receiver, 16, datagram));
}

TEST_F(NmcDatagramLayerTest, AWaitEndsAtTheWakeOrAtItsTime)
{
    NmcPollEvent wake;
    std::vector<char> readable;
    auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(0, m_layer.Wait({m_receiver}, wake.Fd(), 50, readable));
    // The limit is slightly below the 50 ms asked for, to allow for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
    EXPECT_EQ(0, readable[0]);
    wake.Set();
    before = std::chrono::steady_clock::now();
    ASSERT_EQ(0, m_layer.Wait({m_receiver}, wake.Fd(), 5000, readable));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    // Wait leaves the wake set; Consume clears it and tells whether it was set. Without that call
    // the next wait on the same descriptor would end at once.
    EXPECT_EQ(1, wake.Consume());
    EXPECT_EQ(0, wake.Consume());
    EXPECT_EQ(0, m_layer.Wait({}, -1, 0, readable));
}

TEST_F(NmcDatagramLayerTest, SocketOptionsOnAClosedSocketAreRefused)
{
    EXPECT_EQ(0, m_layer.SetMulticastTTL(m_sender, 4));
    EXPECT_EQ(0, m_layer.SetMulticastInterface(m_sender, "127.0.0.1"));
    EXPECT_EQ(EINVAL, m_layer.SetMulticastInterface(m_sender, "not an address"));
    SOCKET closed = Bound();
    m_layer.Close(&closed);
    EXPECT_EQ(INVALID_SOCKET, closed);
    // Uses a number that is not expected to be open, since a descriptor just closed may be handed
    // out again.
    EXPECT_EQ(EBADF, m_layer.SetMulticastTTL(100000, 4));
    std::vector<char> readable;
    EXPECT_EQ(EBADF, m_layer.Wait({100000}, -1, 0, readable));
}

}  // namespace
