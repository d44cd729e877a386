#ifndef NMC_DISCOVERY_SSDP_PACKET_QUEUE_H
#define NMC_DISCOVERY_SSDP_PACKET_QUEUE_H

#include <cstdint>
#include <deque>
#include <netinet/in.h>
#include <string>

#include <boost/shared_ptr.hpp>

#include "NmcDeviceLocationType.h"
#include "NmcSync.h"

// The start lines of the messages discovery takes: a search response and a NOTIFY.
const char kNmcSSDPResponseStart[] = "HTTP/1.1 200 OK\r\n";
const char kNmcSSDPNotifyStart[] = "NOTIFY * HTTP/1.1\r\n";

// True when the bytes begin with the text.
bool NmcSSDPStartsWith(const std::string& bytes, const char* start);

// Where an SSDP message came from.
enum NmcSSDPPacketKind {
    eSSDP_NOTIFY = 0,           // a NOTIFY received by the multicast listener
    eSSDP_SEARCH_NOTIFY = 1,    // a NOTIFY received on the M-SEARCH socket
    eSSDP_SEARCH_RESPONSE = 3   // a search response ("HTTP/1.1 200 OK")
};

// One SSDP message waiting to be handled.
struct NmcSSDPPacket {
    uint32_t kind;                        // an NmcSSDPPacketKind
    sockaddr_in sender;                   // all zero for synthesized and remote-list responses
    boost::shared_ptr<std::string> text;  // the message as received, up to its first NUL
    NmcDeviceLocationType locationType;
    double responseTime;                  // ms from the latest M-SEARCH send; 0 for others

    NmcSSDPPacket() : kind(eSSDP_NOTIFY), sender(), locationType(eLOCATION_LOCAL), responseTime(0.0) {}
};

// The SSDP messages that discovery accepted, oldest first. The listener and the
// search thread append what the network sends, the engine the synthesized answers
// of local devices and the remote device list, the root-device table packets it puts
// back; the processing thread handles the front packet and only then pops it, so
// the size counts the packet in hand.
//
// The queue is bounded against the network: above kNmcSSDPQueueTrimThreshold
// packets a NOTIFY first drops the kNmcSSDPQueueTrimCount oldest, and a search
// response is refused. The packet in hand is never trimmed, so the processing
// thread always pops the packet it handled. Synthesized and remote-list answers and
// put-back packets are always taken.
//
// Every method holds the queue's lock; nothing else is taken under it.
class NmcSSDPPacketQueue : public NmcSync {
public:
    NmcSSDPPacketQueue();
    ~NmcSSDPPacketQueue() override;

    NmcSSDPPacketQueue(const NmcSSDPPacketQueue&) = delete;
    NmcSSDPPacketQueue& operator=(const NmcSSDPPacketQueue&) = delete;

    // The pushes copy the text; each returns 1 when it queued a packet, 0 when the
    // text or the sender is null or the packet was refused.
    int PushNotify(const char* text, const sockaddr_in* sender, NmcDeviceLocationType locationType);
    int PushSearchNotify(const char* text, const sockaddr_in* sender, NmcDeviceLocationType locationType);
    int PushSearchResponse(const char* text, const sockaddr_in* sender, NmcDeviceLocationType locationType,
                           double responseTime);
    // Splits a text of responses, each ended by an empty line, and queues each that
    // is an "HTTP/1.1 200 OK" with no sender; a part without its empty line is
    // dropped. All the parts are queued together. The number queued.
    int PushResponseText(const char* text, NmcDeviceLocationType locationType);
    // Queues a packet with the fields of the given one, sharing its text.
    int PushPacketCopy(const boost::shared_ptr<NmcSSDPPacket>& packet);

    void TrimOverflow();
    int GetSize();
    // A mark of everything queued so far, for HasLeft.
    uint64_t GetTicket();
    // 1 when every packet queued before the ticket was taken has left the queue
    // (handled, trimmed or cleared), whatever has been queued since.
    int HasLeft(uint64_t ticket);
    // 1 with the front packet, which is from then on the packet in hand; 0 when the
    // index is not below the size.
    int GetFront(unsigned int index, boost::shared_ptr<NmcSSDPPacket>& out);
    // Removes up to count packets from the front; the packet in hand goes first.
    void PopFront(int count);
    // Removes every packet but the one in hand.
    void Clear();

private:
    // A packet with its place in the order of arrival.
    struct Queued {
        uint64_t sequence;
        boost::shared_ptr<NmcSSDPPacket> packet;
    };

    int PushFromNetwork(NmcSSDPPacketKind kind, const char* text, const sockaddr_in* sender,
                        NmcDeviceLocationType locationType, double responseTime);
    void Append(NmcSSDPPacketKind kind, const char* text, size_t length, const sockaddr_in& sender,
                NmcDeviceLocationType locationType, double responseTime);
    size_t FirstRemovable() const;

    // Guarded by m_sync.
    std::deque<Queued> m_packets;  // in order of arrival
    uint64_t m_nextSequence;
    bool m_frontInHand;  // the processing thread holds the front
};

#endif
