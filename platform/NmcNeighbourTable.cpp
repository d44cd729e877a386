#include "platform/NmcNeighbourTable.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/NmcReplaceable.h"

namespace {

// An entry in one of these states holds a link-layer address that answered (or was
// configured); INCOMPLETE and FAILED entries hold none that can be trusted.
const uint16_t kUsableStates = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;

class Descriptor {
public:
    explicit Descriptor(int handle) : m_handle(handle) {}
    ~Descriptor()
    {
        if (m_handle >= 0)
            close(m_handle);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Handle() const { return m_handle; }

private:
    int m_handle;
};

// Looks at one RTM_NEWNEIGH message: 1 with the address when it is a usable entry
// for the host, -1 when it is one whose address is longer than the room.
int MatchEntry(const nlmsghdr* message, const in_addr& host, unsigned char* address, unsigned int* length)
{
    if (message->nlmsg_type != RTM_NEWNEIGH || message->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
        return 0;
    const ndmsg* entry = static_cast<const ndmsg*>(NLMSG_DATA(message));
    if (entry->ndm_family != AF_INET || (entry->ndm_state & kUsableStates) == 0)
        return 0;
    const unsigned char* linkAddress = nullptr;
    unsigned int linkLength = 0;
    bool hostMatches = false;
    int remaining = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (const rtattr* attribute =
             reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(entry) + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        const unsigned int payload = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == NDA_DST && payload == sizeof(in_addr))
            hostMatches = std::memcmp(RTA_DATA(attribute), &host, sizeof(in_addr)) == 0;
        else if (attribute->rta_type == NDA_LLADDR) {
            linkAddress = static_cast<const unsigned char*>(RTA_DATA(attribute));
            linkLength = payload;
        }
    }
    if (!hostMatches || linkAddress == nullptr || linkLength == 0)
        return 0;
    bool allZero = true;
    for (unsigned int i = 0; i < linkLength; ++i)
        allZero = allZero && linkAddress[i] == 0;
    if (allZero)
        return 0;
    if (linkLength > *length)
        return -1;
    std::memcpy(address, linkAddress, linkLength);
    *length = linkLength;
    return 1;
}

class KernelNeighbourTable : public NmcNeighbourTable {
public:
    int Lookup(const in_addr& host, unsigned char* address, unsigned int* length) override
    {
        if (address == nullptr || length == nullptr)
            return 0;
        Descriptor link(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
        if (link.Handle() < 0)
            return 0;
        struct {
            nlmsghdr header;
            ndmsg body;
        } request;
        std::memset(&request, 0, sizeof(request));
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
        request.header.nlmsg_type = RTM_GETNEIGH;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = 1;
        request.body.ndm_family = AF_INET;
        sockaddr_nl kernel = {};
        kernel.nl_family = AF_NETLINK;
        if (sendto(link.Handle(), &request, request.header.nlmsg_len, MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0)
            return 0;
        return readDump(link.Handle(), host, address, length);
    }

    int Provoke(const in_addr& host) override
    {
        Descriptor datagram(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (datagram.Handle() < 0)
            return 0;
        sockaddr_in target = {};
        target.sin_family = AF_INET;
        target.sin_port = htons(kNmcDiscardPort);
        target.sin_addr = host;
        return sendto(datagram.Handle(), "", 0, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target),
                      sizeof(target)) == 0;
    }

    void Wait(unsigned int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    // Reads the dump to its end (so the answer is complete and nothing is left
    // unread), keeping the answer for the first usable entry of the host.
    static int readDump(int handle, const in_addr& host, unsigned char* address, unsigned int* length)
    {
        alignas(nlmsghdr) char buffer[kNmcNeighbourReadBufferSize];
        int found = 0;
        for (unsigned int reads = 0; reads < kNmcNeighbourMaxReads; ++reads) {
            pollfd waiting = {handle, POLLIN, 0};
            if (poll(&waiting, 1, kNmcNeighbourReadTimeoutMilliseconds) <= 0)
                return 0;
            const ssize_t received = recv(handle, buffer, sizeof(buffer), 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                return 0;
            // NLMSG_NEXT may take the count below zero, which ends the walk before
            // NLMSG_OK compares it with the unsigned message length.
            int remaining = static_cast<int>(received);
            for (const nlmsghdr* message = reinterpret_cast<const nlmsghdr*>(buffer);
                 remaining > 0 && NLMSG_OK(message, static_cast<unsigned int>(remaining));
                 message = NLMSG_NEXT(message, remaining)) {
                if (message->nlmsg_type == NLMSG_DONE)
                    return found;
                if (message->nlmsg_type == NLMSG_ERROR)
                    return 0;
                if (!found)
                    found = MatchEntry(message, host, address, length);
            }
        }
        return 0;
    }
};

}  // namespace

NMC_DEFINE_REPLACEABLE(NmcNeighbourTable, KernelNeighbourTable)

int NmcResolveHardwareAddress(const in_addr& host, unsigned char* address, unsigned int* length)
{
    if (address == nullptr || length == nullptr)
        return 0;
    const boost::shared_ptr<NmcNeighbourTable> table = NmcNeighbourTable::Get();
    // Only a missing entry is worth a datagram on the wire: one that is there but
    // does not fit stays so however often the host is asked.
    int found = table->Lookup(host, address, length);
    if (found != 0)
        return found > 0 ? 1 : 0;
    if (!table->Provoke(host))
        return 0;
    for (unsigned int poll = 0; poll < kNmcNeighbourResolvePolls; ++poll) {
        table->Wait(kNmcNeighbourResolvePollMilliseconds);
        found = table->Lookup(host, address, length);
        if (found != 0)
            return found > 0 ? 1 : 0;
    }
    return 0;
}
