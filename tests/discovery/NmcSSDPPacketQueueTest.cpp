/*
 * Pins down the rules of the queue between the SSDP receivers and the packet processing: what is
 * recorded for a packet, which pushes are trimmed or refused when the queue is long, and what a
 * consumer may rely on. A consumer looks at the front with GetFront, works on it, and then removes
 * it with PopFront; between the two calls the packet is in hand, and neither a trim nor Clear
 * takes it away. Tickets let a caller find out when the packets queued before a given moment have
 * gone.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "support/NmcSSDPTestSupport.h"

namespace {

const char kNotify[] = "NOTIFY * HTTP/1.1\r\nNTS: ssdp:alive\r\n\r\n";
const char kResponse[] = "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n";

class NmcSSDPPacketQueueTest : public ::testing::Test {
protected:
    NmcSSDPPacketQueueTest() : m_sender(NmcSenderAddress("192.168.1.20", 1900)) {}

    // The X-N header numbers the packets from 0, so the text at the front tells exactly how many
    // older ones are gone. An ASSERT in this helper ends only the helper, not the test that called
    // it.
    void FillWithNotifies(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(1, m_queue.PushNotify(("NOTIFY * HTTP/1.1\r\nX-N: " + std::to_string(i) + "\r\n\r\n").c_str(),
                                            &m_sender, eLOCATION_LOCAL));
    }

    std::string FrontText()
    {
        boost::shared_ptr<NmcSSDPPacket> packet;
        // An empty queue gives an empty string, which can't be mistaken for one of the numbered
        // packets.
        return m_queue.GetFront(0, packet) ? *packet->text : std::string();
    }

    NmcSSDPPacketQueue m_queue;
    sockaddr_in m_sender;
};

TEST_F(NmcSSDPPacketQueueTest, PushesRecordKindSenderTypeAndResponseTime)
{
    const sockaddr_in other = NmcSenderAddress("10.0.0.5", 51000);
    ASSERT_EQ(1, m_queue.PushNotify(kNotify, &m_sender, eLOCATION_LOCAL));
    ASSERT_EQ(1, m_queue.PushSearchNotify(kNotify, &other, eLOCATION_LOCAL));
    ASSERT_EQ(1, m_queue.PushSearchResponse(kResponse, &other, eLOCATION_REMOTE, 250.5));
    // A missing text or a missing sender is refused with 0 and leaves nothing behind, so the size
    // below counts just the three good pushes.
    EXPECT_EQ(0, m_queue.PushNotify(nullptr, &m_sender, eLOCATION_LOCAL));
    EXPECT_EQ(0, m_queue.PushSearchResponse(kResponse, nullptr, eLOCATION_LOCAL, 0.0));
    ASSERT_EQ(3, m_queue.GetSize());

    const struct {
        uint32_t kind;
        const char* sender;
        NmcDeviceLocationType type;
        double responseTime;
    } expected[] = {{eSSDP_NOTIFY, "192.168.1.20", eLOCATION_LOCAL, 0.0},
                    {eSSDP_SEARCH_NOTIFY, "10.0.0.5", eLOCATION_LOCAL, 0.0},
                    {eSSDP_SEARCH_RESPONSE, "10.0.0.5", eLOCATION_REMOTE, 250.5}};
    for (const auto& row : expected) {
        boost::shared_ptr<NmcSSDPPacket> packet;
        ASSERT_EQ(1, m_queue.GetFront(0, packet));
        EXPECT_EQ(row.kind, packet->kind);
        char text[INET_ADDRSTRLEN];
        EXPECT_STREQ(row.sender, inet_ntop(AF_INET, &packet->sender.sin_addr, text, sizeof(text)));
        EXPECT_EQ(row.type, packet->locationType);
        EXPECT_DOUBLE_EQ(row.responseTime, packet->responseTime);
        // GetFront doesn't remove the packet, so without this pop each round would see the first
        // one again.
        m_queue.PopFront(1);
    }
    boost::shared_ptr<NmcSSDPPacket> none;
    EXPECT_EQ(0, m_queue.GetFront(0, none));
}

TEST_F(NmcSSDPPacketQueueTest, ANotifyAboveTenThousandDropsTheTwoThousandOldest)
{
    FillWithNotifies(kNmcSSDPQueueTrimThreshold);
    // The length is compared before the new packet is added: at exactly 10000 nothing is trimmed,
    // and the queue reaches 10001.
    ASSERT_EQ(1, m_queue.PushNotify(kNotify, &m_sender, eLOCATION_LOCAL));
    EXPECT_EQ(10001, m_queue.GetSize());
    ASSERT_EQ(1, m_queue.PushSearchNotify(kNotify, &m_sender, eLOCATION_LOCAL));
    // This push finds 10001 packets, drops the 2000 oldest and adds its own: 10001 - 2000 + 1 =
    // 8002. Numbers 0 to 1999 are gone, so 2000 is now at the front.
    EXPECT_EQ(8002, m_queue.GetSize());
    EXPECT_EQ("NOTIFY * HTTP/1.1\r\nX-N: 2000\r\n\r\n", FrontText());
}

TEST_F(NmcSSDPPacketQueueTest, SearchResponsesFromTheNetworkAreRefusedAboveTenThousand)
{
    FillWithNotifies(kNmcSSDPQueueTrimThreshold);
    ASSERT_EQ(1, m_queue.PushSearchResponse(kResponse, &m_sender, eLOCATION_LOCAL, 1.0));
    EXPECT_EQ(10001, m_queue.GetSize());
    // A response makes no room for itself as a notify does. It is turned away with 0, and the
    // packets already waiting, number 0 included, stay untouched.
    EXPECT_EQ(0, m_queue.PushSearchResponse(kResponse, &m_sender, eLOCATION_LOCAL, 1.0));
    EXPECT_EQ(10001, m_queue.GetSize());
    EXPECT_EQ("NOTIFY * HTTP/1.1\r\nX-N: 0\r\n\r\n", FrontText());
}

TEST_F(NmcSSDPPacketQueueTest, SynthesizedAnswersAndPutBackPacketsAreAlwaysTaken)
{
    FillWithNotifies(kNmcSSDPQueueTrimThreshold + 1);
    // The result is the number of answers queued, here two from one text. Neither this call nor
    // PushPacketCopy looks at the threshold, so the size grows from 10001 to 10001 + 2 + 1 =
    // 10004.
    EXPECT_EQ(2, m_queue.PushResponseText((std::string(kResponse) + kResponse).c_str(), eLOCATION_REMOTE));
    boost::shared_ptr<NmcSSDPPacket> packet(new NmcSSDPPacket());
    packet->text.reset(new std::string(kNotify));
    EXPECT_EQ(1, m_queue.PushPacketCopy(packet));
    EXPECT_EQ(10004, m_queue.GetSize());
}

TEST_F(NmcSSDPPacketQueueTest, ThePacketInHandSurvivesTheTrimAndIsTheOnePopped)
{
    FillWithNotifies(kNmcSSDPQueueTrimThreshold + 1);
    boost::shared_ptr<NmcSSDPPacket> inHand;
    ASSERT_EQ(1, m_queue.GetFront(0, inHand));
    // The trim starts behind the packet in hand: number 0 stays and numbers 1 to 2000 go, which
    // again gives 8002. If the trim took the front, the consumer's later PopFront(1) would remove
    // a packet that nobody had handled.
    ASSERT_EQ(1, m_queue.PushNotify(kNotify, &m_sender, eLOCATION_LOCAL));
    EXPECT_EQ(8002, m_queue.GetSize());
    boost::shared_ptr<NmcSSDPPacket> front;
    ASSERT_EQ(1, m_queue.GetFront(0, front));
    EXPECT_EQ(inHand.get(), front.get());
    m_queue.PopFront(1);
    // The pop removed the packet that was in hand, and the next one is 2001, the first that the
    // trim spared.
    EXPECT_EQ("NOTIFY * HTTP/1.1\r\nX-N: 2001\r\n\r\n", FrontText());
}

TEST_F(NmcSSDPPacketQueueTest, ATicketIsDoneWhenThePacketsBeforeItHaveLeftWhateverCameSince)
{
    // With nothing queued there is nothing to wait for, so a ticket is done at once.
    EXPECT_EQ(1, m_queue.HasLeft(m_queue.GetTicket()));
    FillWithNotifies(2);
    const uint64_t ticket = m_queue.GetTicket();
    FillWithNotifies(2);
    m_queue.PopFront(1);
    // Two packets were queued before the ticket and only one has been popped. The second pop
    // completes it, although three later packets, a put-back copy among them, are still waiting.
    EXPECT_EQ(0, m_queue.HasLeft(ticket));
    ASSERT_EQ(1, m_queue.PushPacketCopy(NmcMakePacket(eSSDP_NOTIFY, kNotify, "192.168.1.20")));
    m_queue.PopFront(1);
    EXPECT_EQ(1, m_queue.HasLeft(ticket));
    EXPECT_EQ(3, m_queue.GetSize());

    // The trim takes packets from behind the packet in hand: the ticket waits for it.
    m_queue.Clear();
    FillWithNotifies(kNmcSSDPQueueTrimThreshold + 1);
    boost::shared_ptr<NmcSSDPPacket> inHand;
    ASSERT_EQ(1, m_queue.GetFront(0, inHand));
    const uint64_t beforeTrim = m_queue.GetTicket();
    ASSERT_EQ(1, m_queue.PushNotify(kNotify, &m_sender, eLOCATION_LOCAL));
    EXPECT_EQ(0, m_queue.HasLeft(beforeTrim));
    // The count is 10000 - 2000 + 1 = 8001, the packets that remain of the 10001 covered by the
    // ticket: the one in hand and the 8000 that the trim spared. Only the notify pushed after the
    // ticket is left.
    m_queue.PopFront(static_cast<int>(kNmcSSDPQueueTrimThreshold - kNmcSSDPQueueTrimCount + 1));
    EXPECT_EQ(1, m_queue.HasLeft(beforeTrim));
    EXPECT_EQ(1, m_queue.GetSize());
}

TEST_F(NmcSSDPPacketQueueTest, ClearKeepsOnlyThePacketInHand)
{
    FillWithNotifies(3);
    // No packet has been fetched yet, so Clear empties the queue completely. In the second round
    // the front is in hand and stays until its own pop.
    m_queue.Clear();
    EXPECT_EQ(0, m_queue.GetSize());
    FillWithNotifies(3);
    boost::shared_ptr<NmcSSDPPacket> inHand;
    ASSERT_EQ(1, m_queue.GetFront(0, inHand));
    m_queue.Clear();
    EXPECT_EQ(1, m_queue.GetSize());
    m_queue.PopFront(1);
    EXPECT_EQ(0, m_queue.GetSize());
}

TEST_F(NmcSSDPPacketQueueTest, ResponseTextQueuesEachCompleteOkAnswer)
{
    const std::string ok = "HTTP/1.1 200 OK\r\nUSN: uuid:a::upnp:rootdevice\r\n\r\n";
    const std::string notFound = "HTTP/1.1 404 Not Found\r\n\r\n";
    const std::string unfinished = "HTTP/1.1 200 OK\r\nUSN: uuid:b::upnp:rootdevice\r\n";
    // Only the first of the three parts counts: the 404 is skipped, and the last answer has no
    // blank line to end it.
    EXPECT_EQ(1, m_queue.PushResponseText((ok + notFound + unfinished).c_str(), eLOCATION_LOCAL));
    ASSERT_EQ(1, m_queue.GetSize());
    boost::shared_ptr<NmcSSDPPacket> packet;
    ASSERT_EQ(1, m_queue.GetFront(0, packet));
    EXPECT_EQ(ok, *packet->text);
    EXPECT_EQ(static_cast<uint32_t>(eSSDP_SEARCH_RESPONSE), packet->kind);
    // Such a text has no sender, so the address stays zero. The processing recognizes a
    // synthesized answer by this.
    EXPECT_EQ(0u, packet->sender.sin_addr.s_addr);
    EXPECT_EQ(0.0, packet->responseTime);
    // The closing blank line lacks its final line feed, which is enough to make the answer
    // incomplete.
    EXPECT_EQ(0, m_queue.PushResponseText("HTTP/1.1 200 OK\r\n\r", eLOCATION_LOCAL));
    EXPECT_EQ(0, m_queue.PushResponseText(nullptr, eLOCATION_LOCAL));
}

TEST_F(NmcSSDPPacketQueueTest, APutBackCopySharesTheTextAndKeepsEveryField)
{
    boost::shared_ptr<NmcSSDPPacket> original(new NmcSSDPPacket());
    original->kind = eSSDP_SEARCH_RESPONSE;
    original->sender = m_sender;
    original->text.reset(new std::string(kResponse));
    original->locationType = eLOCATION_REMOTE;
    original->responseTime = 12.5;
    ASSERT_EQ(1, m_queue.PushPacketCopy(original));
    EXPECT_EQ(0, m_queue.PushPacketCopy(boost::shared_ptr<NmcSSDPPacket>()));
    boost::shared_ptr<NmcSSDPPacket> copy;
    ASSERT_EQ(1, m_queue.GetFront(0, copy));
    // The queue holds a packet object of its own, but its text pointer leads to the same string.
    // Changing that string through one packet would therefore show in the other.
    EXPECT_NE(original.get(), copy.get());
    EXPECT_EQ(original->text.get(), copy->text.get());
    EXPECT_EQ(original->kind, copy->kind);
    EXPECT_EQ(original->sender.sin_addr.s_addr, copy->sender.sin_addr.s_addr);
    EXPECT_EQ(original->locationType, copy->locationType);
    EXPECT_EQ(original->responseTime, copy->responseTime);
}

}  // namespace
