#ifndef NMC_DISCOVERY_SSDP_MESSAGE_VALIDATOR_H
#define NMC_DISCOVERY_SSDP_MESSAGE_VALIDATOR_H

#include <map>
#include <string>

struct NmcSSDPPacket;

// The notification subtypes of a NOTIFY (its NTS header).
const char* const kNmcSSDPAlive = "ssdp:alive";
const char* const kNmcSSDPByebye = "ssdp:byebye";

// The header map of one SSDP message: upper-cased names, trimmed values.
typedef std::map<std::string, std::string> NmcSSDPHeaderMap;

// The header rules an SSDP message must meet before discovery acts on it. Each test
// returns 1 for pass and 0 for fail; names are looked up in upper case and values
// compared with regard to case.
class NmcSSDPMessageValidator {
public:
    NmcSSDPMessageValidator();
    virtual ~NmcSSDPMessageValidator();

    // HOST is the SSDP group, with or without its port.
    int CheckHost(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    // CACHE-CONTROL holds a max-age.
    int CheckCacheControl(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    // LOCATION is an "http" URL on the sender's own address (any host for an answer
    // without a sender): a description announced for another host is not fetched.
    int CheckLocation(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    int CheckNT(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    int CheckServer(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    int CheckST(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    // USN begins with "uuid:".
    int CheckUSN(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    // EXT is present and empty, as a search response must carry it.
    int CheckEXT(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);

    int IsValidAlive(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    int IsValidByebye(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    int IsValidSearchResponse(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);
    // The rules of the packet's kind; a NOTIFY by its NTS.
    int IsValidMessage(const NmcSSDPHeaderMap& headers, const NmcSSDPPacket& packet);

    // The value of a header, or null when it is absent.
    static const std::string* Find(const NmcSSDPHeaderMap& headers, const char* name);
    // The value of a header, empty when it is absent.
    static std::string ValueOf(const NmcSSDPHeaderMap& headers, const char* name);
};

#endif
