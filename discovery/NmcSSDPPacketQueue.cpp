/*
 * Holds SSDP packets in a deque between the threads that receive or synthesize them and the one
 * that handles them. Network messages go through PushFromNetwork, which applies the size limit;
 * PushResponseText and PushPacketCopy bypass it. Every packet gets the next sequence number as it
 * is appended, and GetTicket and HasLeft use these numbers to tell when earlier packets are gone.
 * The consumer calls GetFront, handles the packet, then calls PopFront; in between, m_frontInHand
 * shields the front from trimming and clearing.
 */
#include "discovery/NmcSSDPPacketQueue.h"

#include <cstring>

#include "discovery/NmcDiscoveryLimits.h"

namespace {

const char kEndOfHead[] = "\r\n\r\n";

}  // namespace

bool NmcSSDPStartsWith(const std::string& bytes, const char* start)
{
    const size_t length = std::strlen(start);
    return bytes.size() >= length && bytes.compare(0, length, start) == 0;
}

NmcSSDPPacketQueue::NmcSSDPPacketQueue() : m_nextSequence(0), m_frontInHand(false) {}

NmcSSDPPacketQueue::~NmcSSDPPacketQueue()
{
    NmcScopedLock lock(&m_sync);
    m_packets.clear();
}

int NmcSSDPPacketQueue::PushNotify(const char* text, const sockaddr_in* sender, NmcDeviceLocationType locationType)
{
    return PushFromNetwork(eSSDP_NOTIFY, text, sender, locationType, 0.0);
}

int NmcSSDPPacketQueue::PushSearchNotify(const char* text, const sockaddr_in* sender,
                                         NmcDeviceLocationType locationType)
{
    return PushFromNetwork(eSSDP_SEARCH_NOTIFY, text, sender, locationType, 0.0);
}

int NmcSSDPPacketQueue::PushSearchResponse(const char* text, const sockaddr_in* sender,
                                           NmcDeviceLocationType locationType, double responseTime)
{
    return PushFromNetwork(eSSDP_SEARCH_RESPONSE, text, sender, locationType, responseTime);
}

int NmcSSDPPacketQueue::PushFromNetwork(NmcSSDPPacketKind kind, const char* text, const sockaddr_in* sender,
                                        NmcDeviceLocationType locationType, double responseTime)
{
    if (text == nullptr || sender == nullptr)
        return 0;
    // Held from the size test to the append, so no other push can slip in between and make the
    // test stale.
    NmcScopedLock lock(&m_sync);
    if (kind == eSSDP_SEARCH_RESPONSE) {
        // A flood of replies cannot be trimmed like NOTIFYs without losing the ones a
        // search is waiting for, so the newest are refused instead.
        if (m_packets.size() > kNmcSSDPQueueTrimThreshold)
            return 0;
    } else {
        TrimOverflow();
    }
    Append(kind, text, std::strlen(text), *sender, locationType, responseTime);
    return 1;
}

int NmcSSDPPacketQueue::PushResponseText(const char* text, NmcDeviceLocationType locationType)
{
    if (text == nullptr)
        return 0;
    NmcScopedLock lock(&m_sync);
    const sockaddr_in noSender = {};
    const std::string responses(text);
    int queued = 0;
    // Each round takes the text up to and including the next empty line. If that line's four
    // characters begin at 40, the part is 0 to 43 and the next search starts at 44. A part with
    // another start line is passed over, but the loop goes on behind it.
    for (size_t start = 0;;) {
        const size_t end = responses.find(kEndOfHead, start);
        if (end == std::string::npos)
            break;
        const size_t next = end + std::strlen(kEndOfHead);
        const std::string part = responses.substr(start, next - start);
        if (NmcSSDPStartsWith(part, kNmcSSDPResponseStart)) {
            Append(eSSDP_SEARCH_RESPONSE, part.c_str(), part.size(), noSender, locationType, 0.0);
            ++queued;
        }
        start = next;
    }
    return queued;
}

int NmcSSDPPacketQueue::PushPacketCopy(const boost::shared_ptr<NmcSSDPPacket>& packet)
{
    if (!packet)
        return 0;
    NmcScopedLock lock(&m_sync);
    // The copy gets a new sequence number and goes to the back, so a HasLeft wait on an earlier
    // ticket does not wait for it.
    m_packets.push_back(Queued{m_nextSequence++, boost::shared_ptr<NmcSSDPPacket>(new NmcSSDPPacket(*packet))});
    return 1;
}

void NmcSSDPPacketQueue::Append(NmcSSDPPacketKind kind, const char* text, size_t length, const sockaddr_in& sender,
                                NmcDeviceLocationType locationType, double responseTime)
{
    boost::shared_ptr<NmcSSDPPacket> packet(new NmcSSDPPacket());
    packet->kind = kind;
    packet->sender = sender;
    packet->text.reset(new std::string(text, length));
    packet->locationType = locationType;
    packet->responseTime = responseTime;
    m_packets.push_back(Queued{m_nextSequence++, packet});
}

size_t NmcSSDPPacketQueue::FirstRemovable() const
{
    // The result is an offset from begin(): 1 skips the packet in hand. The empty test keeps that
    // offset from pointing past end().
    return m_frontInHand && !m_packets.empty() ? 1 : 0;
}

void NmcSSDPPacketQueue::TrimOverflow()
{
    // PushFromNetwork already holds m_sync when it calls this, so the lock must let the same
    // thread enter twice.
    NmcScopedLock lock(&m_sync);
    if (m_packets.size() <= kNmcSSDPQueueTrimThreshold)
        return;
    const auto first = m_packets.begin() + static_cast<std::ptrdiff_t>(FirstRemovable());
    // At least threshold + 1 packets are present here and one may be skipped, so the range stays
    // inside the deque as long as kNmcSSDPQueueTrimCount is not above the threshold.
    m_packets.erase(first, first + static_cast<std::ptrdiff_t>(kNmcSSDPQueueTrimCount));
}

int NmcSSDPPacketQueue::GetSize()
{
    NmcScopedLock lock(&m_sync);
    return static_cast<int>(m_packets.size());
}

uint64_t NmcSSDPPacketQueue::GetTicket()
{
    NmcScopedLock lock(&m_sync);
    // This is the number the next packet will get, so everything queued so far is below it. With
    // packets 0 to 4 queued the ticket is 5, and HasLeft answers 1 once the front is 5 or later,
    // or the queue is empty.
    return m_nextSequence;
}

int NmcSSDPPacketQueue::HasLeft(uint64_t ticket)
{
    NmcScopedLock lock(&m_sync);
    // Packets leave from the front or, trimmed, from the middle, so the rest stay in
    // order of arrival and the front is the oldest left.
    return m_packets.empty() || m_packets.front().sequence >= ticket ? 1 : 0;
}

int NmcSSDPPacketQueue::GetFront(unsigned int index, boost::shared_ptr<NmcSSDPPacket>& out)
{
    NmcScopedLock lock(&m_sync);
    // The index serves only as a size test; what is handed out is the front, whatever the index.
    if (index >= m_packets.size())
        return 0;
    out = m_packets.front().packet;
    m_frontInHand = true;
    return 1;
}

void NmcSSDPPacketQueue::PopFront(int count)
{
    NmcScopedLock lock(&m_sync);
    for (int i = 0; i < count && !m_packets.empty(); ++i)
        m_packets.pop_front();
    // Cleared even when nothing was removed. Until the next GetFront, the new front can be trimmed
    // or cleared like the rest.
    m_frontInHand = false;
}

void NmcSSDPPacketQueue::Clear()
{
    NmcScopedLock lock(&m_sync);
    m_packets.erase(m_packets.begin() + static_cast<std::ptrdiff_t>(FirstRemovable()), m_packets.end());
}
