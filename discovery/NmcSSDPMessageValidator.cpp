/*
 * Decides whether a parsed SSDP message is acceptable, working on a header map filled by the
 * caller and on the packet it came from. IsValidMessage is the entry that picks a rule set: it
 * tests the raw text, then goes by packet kind and, for a NOTIFY, by the NTS header. Each rule set
 * is a chain of single-header checks that stops at the first failure. The checks look headers up
 * through Find and keep no state between calls, so they can run in any order.
 */
#include "discovery/NmcSSDPMessageValidator.h"

#include "NmcString.h"
#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "discovery/NmcSSDPPacketQueue.h"

namespace {

const char kHostWithoutPort[] = "239.255.255.250";
const char kHostWithPort[] = "239.255.255.250:1900";
const char kUSNPrefix[] = "uuid:";

// A header with an empty value still counts as present, so NT, SERVER and ST pass whatever they
// contain.
int Present(const NmcSSDPHeaderMap& headers, const char* name)
{
    return NmcSSDPMessageValidator::Find(headers, name) != nullptr ? 1 : 0;
}

}  // namespace

NmcSSDPMessageValidator::NmcSSDPMessageValidator() {}

NmcSSDPMessageValidator::~NmcSSDPMessageValidator() {}

// The pointer refers to the string inside the caller's map, so it must not be used after that
// entry is erased or the map is gone.
const std::string* NmcSSDPMessageValidator::Find(const NmcSSDPHeaderMap& headers, const char* name)
{
    const auto found = headers.find(name);
    return found != headers.end() ? &found->second : nullptr;
}

std::string NmcSSDPMessageValidator::ValueOf(const NmcSSDPHeaderMap& headers, const char* name)
{
    const std::string* value = Find(headers, name);
    return value != nullptr ? *value : std::string();
}

int NmcSSDPMessageValidator::CheckHost(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket&)
{
    const std::string* host = Find(headers, "HOST");
    return host != nullptr && (*host == kHostWithoutPort || *host == kHostWithPort) ? 1 : 0;
}

int NmcSSDPMessageValidator::CheckCacheControl(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket&)
{
    const std::string* value = Find(headers, "CACHE-CONTROL");
    // GetMaxAge needs somewhere to put the number, but only its success counts here; the age
    // itself is dropped.
    unsigned int maxAge = 0;
    return value != nullptr && m_gStringUtil.GetMaxAge(*value, &maxAge) ? 1 : 0;
}

int NmcSSDPMessageValidator::CheckLocation(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet)
{
    const std::string* value = Find(headers, "LOCATION");
    if (value == nullptr)
        return 0;
    NmcString wide;
    if (m_gStringUtil.ConvertToUNICODE(0, wide, value->c_str()) < 0)
        return 0;
    NmcURL location;
    if (!location.Set(wide.c_str(), 1) || location.GetProtocol().compare(L"http") != 0)
        return 0;
    // A zero sender address marks a packet that did not come from the network, such as those
    // PushResponseText queues. There is nothing to compare the host with, so any http URL passes.
    if (packet.sender.sin_addr.s_addr == 0)
        return 1;
    return location.CompareIPAddress(packet.sender.sin_addr);
}

int NmcSSDPMessageValidator::CheckNT(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket&)
{
    return Present(headers, "NT");
}

int NmcSSDPMessageValidator::CheckServer(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket&)
{
    return Present(headers, "SERVER");
}

int NmcSSDPMessageValidator::CheckST(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket&)
{
    return Present(headers, "ST");
}

int NmcSSDPMessageValidator::CheckUSN(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket&)
{
    const std::string* usn = Find(headers, "USN");
    // sizeof counts the closing NUL, so 6 - 1 gives the 5 characters of the prefix. A shorter
    // value such as "uui" compares unequal and fails.
    return usn != nullptr && usn->compare(0, sizeof(kUSNPrefix) - 1, kUSNPrefix) == 0 ? 1 : 0;
}

int NmcSSDPMessageValidator::CheckEXT(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket&)
{
    const std::string* ext = Find(headers, "EXT");
    // Works on the pointer rather than on ValueOf, which returns an empty string for a missing
    // header too and would let a response without EXT pass.
    return ext != nullptr && ext->empty() ? 1 : 0;
}

int NmcSSDPMessageValidator::IsValidAlive(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet)
{
    return CheckHost(headers, packet) && CheckCacheControl(headers, packet) && CheckLocation(headers, packet) &&
                   CheckNT(headers, packet) && CheckServer(headers, packet) && CheckUSN(headers, packet)
               ? 1
               : 0;
}

// CACHE-CONTROL, LOCATION and SERVER are not consulted, so a leaving device's NOTIFY passes
// without them.
int NmcSSDPMessageValidator::IsValidByebye(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet)
{
    return CheckHost(headers, packet) && CheckNT(headers, packet) && CheckUSN(headers, packet) ? 1 : 0;
}

int NmcSSDPMessageValidator::IsValidSearchResponse(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet)
{
    return CheckCacheControl(headers, packet) && CheckEXT(headers, packet) && CheckLocation(headers, packet) &&
                   CheckServer(headers, packet) && CheckST(headers, packet) && CheckUSN(headers, packet)
               ? 1
               : 0;
}

int NmcSSDPMessageValidator::IsValidMessage(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet)
{
    if (!packet.text || packet.text->empty() || packet.text->find("\r\n\r\n") == std::string::npos)
        return 0;
    switch (packet.kind) {
    case eSSDP_NOTIFY:
    case eSSDP_SEARCH_NOTIFY: {
        // A missing NTS reads as an empty string, which matches neither subtype and so ends in the
        // 0 below.
        const std::string nts = ValueOf(headers, "NTS");
        if (nts == kNmcSSDPAlive)
            return IsValidAlive(headers, packet);
        if (nts == kNmcSSDPByebye)
            return IsValidByebye(headers, packet);
        return 0;
    }
    case eSSDP_SEARCH_RESPONSE:
        return IsValidSearchResponse(headers, packet);
    default:
        return 1;
    }
}
