/*
 * Checks which SSDP messages NmcSSDPMessageValidator accepts, by starting from a valid message and
 * changing a header or the sender. Message applies the changes to one of three base messages, the
 * text is parsed into a header map, and map and packet go to the validator together. Host names in
 * LOCATION are resolved by a fake lookup, so no case depends on a real name server. A last test
 * covers texts that do not end in the empty line.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

#include "NmcStringUtil.h"
#include "discovery/NmcSSDPMessageValidator.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcScopedReplacement.h"

namespace {

// The address that LOCATION in the base messages points to. Cases with this sender pass the check
// that the two agree, unless they change LOCATION.
const char kSender[] = "192.168.1.20";

// The header lines of a message; "-NAME" in the changes removes NAME, "NAME: v"
// replaces it or adds it.
typedef std::vector<std::string> Lines;

const Lines kAlive = {"HOST: 239.255.255.250:1900",
                      "CACHE-CONTROL: max-age=1800",
                      "LOCATION: http://192.168.1.20:8200/rootDesc.xml",
                      "NT: upnp:rootdevice",
                      "NTS: ssdp:alive",
                      "SERVER: Debian DLNADOC/1.50 UPnP/1.0 MiniDLNA/1.3.0",
                      "USN: uuid:4d696e69-444c-4e41-9000-000000000001::upnp:rootdevice"};
// Has no LOCATION, SERVER or CACHE-CONTROL, which is why its cases can use any sender.
const Lines kByebye = {"HOST: 239.255.255.250:1900", "NT: upnp:rootdevice", "NTS: ssdp:byebye",
                       "USN: uuid:4d696e69-444c-4e41-9000-000000000001::upnp:rootdevice"};
const Lines kResponse = {"CACHE-CONTROL: max-age=70",
                         "DATE: Sun, 06 Nov 1994 08:49:37 GMT",
                         "EXT:",
                         "LOCATION: http://192.168.1.20:8200/rootDesc.xml",
                         "SERVER: Debian DLNADOC/1.50 UPnP/1.0 MiniDLNA/1.3.0",
                         "ST: upnp:rootdevice",
                         "USN: uuid:4d696e69-444c-4e41-9000-000000000001::upnp:rootdevice"};

// Takes the lines by value, because it edits them and the base messages are shared by all cases.
// Changes apply in order, each to the result of the one before.
std::string Message(const std::string& start, Lines lines, const Lines& changes)
{
    for (const std::string& change : changes) {
        // "-HOST" and "HOST: x" both give HOST.
        const std::string name = change[0] == '-' ? change.substr(1) : change.substr(0, change.find(':'));
        bool replaced = false;
        for (auto line = lines.begin(); line != lines.end();) {
            // Compares the colon too, so a change to NT leaves the NTS line alone. The comparison
            // is case-sensitive: "Location: ..." does not replace LOCATION, and the mixed case
            // test has to remove the old line itself.
            if (line->compare(0, name.size() + 1, name + ":") == 0) {
                if (change[0] == '-') {
                    // erase returns the line after the removed one, so the increment at the end of
                    // the loop must be skipped or that line would go unchecked.
                    line = lines.erase(line);
                    continue;
                }
                *line = change;
                replaced = true;
            }
            ++line;
        }
        if (change[0] != '-' && !replaced)
            lines.push_back(change);
    }
    std::string text = start + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    // The second line break makes the empty line that ends the headers, which the validator
    // insists on.
    return text + "\r\n";
}

// The changes are applied to a base message chosen by kind and by the start of what, so the
// description is more than a label.
struct Case {
    const char* what;
    NmcSSDPPacketKind kind;
    Lines changes;
    const char* sender;
    int valid;
};

class NmcSSDPMessageValidatorTest : public ::testing::TestWithParam<Case> {
protected:
    // device.example is the one name that resolves, and to the sender. Other names, such as
    // unknown.example, stand for a failed lookup.
    NmcSSDPMessageValidatorTest() { m_lookup->names["device.example"] = kSender; }

    // Declared before the validator, so the fake lookup is in place when the validator is built
    // and outlasts it.
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> m_lookup;
    NmcSSDPMessageValidator m_validator;
};

TEST_P(NmcSSDPMessageValidatorTest, AppliesTheHeaderRulesOfTheMessageKind)
{
    const Case& c = GetParam();
    const bool response = c.kind == eSSDP_SEARCH_RESPONSE;
    // A NOTIFY case gets the byebye message if its description begins with "byebye", and the alive
    // message otherwise. Rewording a description can therefore change what is tested.
    const Lines& base = response ? kResponse : (std::string(c.what).find("byebye") == 0 ? kByebye : kAlive);
    NmcSSDPPacket packet;
    packet.kind = c.kind;
    packet.text.reset(new std::string(Message(response ? "HTTP/1.1 200 OK" : "NOTIFY * HTTP/1.1", base, c.changes)));
    packet.sender.sin_family = AF_INET;
    inet_pton(AF_INET, c.sender, &packet.sender.sin_addr);
    NmcSSDPHeaderMap headers;
    // Ends the test if the text cannot be parsed; otherwise a case expecting 0 could pass without
    // a rule having been applied.
    ASSERT_EQ(1, m_gStringUtil.ParseHTTPResponseHeader(packet.text->c_str(), nullptr, nullptr, nullptr, &headers));
    // Prints the description and the full message, since the parameter type has no stream operator
    // of its own.
    EXPECT_EQ(c.valid, m_validator.IsValidMessage(headers, packet)) << c.what << "\n" << *packet.text;
}

const Case kCases[] = {
    {"alive", eSSDP_NOTIFY, {}, kSender, 1},
    {"alive on the search socket", eSSDP_SEARCH_NOTIFY, {}, kSender, 1},
    {"alive with HOST without port", eSSDP_NOTIFY, {"HOST: 239.255.255.250"}, kSender, 1},
    {"alive with header names in mixed case", eSSDP_NOTIFY, {"-LOCATION", "Location: http://192.168.1.20/d.xml"},
     kSender, 1},
    {"alive with HOST on port 1901", eSSDP_NOTIFY, {"HOST: 239.255.255.250:1901"}, kSender, 0},
    {"alive with HOST of another group", eSSDP_NOTIFY, {"HOST: 239.255.255.251:1900"}, kSender, 0},
    {"alive without HOST", eSSDP_NOTIFY, {"-HOST"}, kSender, 0},
    {"alive without max-age", eSSDP_NOTIFY, {"CACHE-CONTROL: no-cache"}, kSender, 0},
    {"alive without CACHE-CONTROL", eSSDP_NOTIFY, {"-CACHE-CONTROL"}, kSender, 0},
    {"alive without LOCATION", eSSDP_NOTIFY, {"-LOCATION"}, kSender, 0},
    {"alive with LOCATION on another host", eSSDP_NOTIFY, {"LOCATION: http://192.168.1.21:8200/rootDesc.xml"},
     kSender, 0},
    {"alive with an https LOCATION", eSSDP_NOTIFY, {"LOCATION: https://192.168.1.20/rootDesc.xml"}, kSender, 0},
    {"alive with an ftp LOCATION", eSSDP_NOTIFY, {"LOCATION: ftp://192.168.1.20/rootDesc.xml"}, kSender, 0},
    {"alive with a LOCATION name of the sender", eSSDP_NOTIFY, {"LOCATION: http://device.example:8200/d.xml"},
     kSender, 1},
    {"alive with a LOCATION name that does not resolve", eSSDP_NOTIFY,
     {"LOCATION: http://unknown.example:8200/d.xml"}, kSender, 0},
    {"alive without NT", eSSDP_NOTIFY, {"-NT"}, kSender, 0},
    {"alive without SERVER", eSSDP_NOTIFY, {"-SERVER"}, kSender, 0},
    {"alive with USN in upper case", eSSDP_NOTIFY, {"USN: UUID:4d696e69::upnp:rootdevice"}, kSender, 0},
    {"alive without USN", eSSDP_NOTIFY, {"-USN"}, kSender, 0},
    {"alive with NTS in upper case", eSSDP_NOTIFY, {"NTS: SSDP:ALIVE"}, kSender, 0},
    {"alive with another NTS", eSSDP_NOTIFY, {"NTS: ssdp:update"}, kSender, 0},
    {"alive without NTS", eSSDP_NOTIFY, {"-NTS"}, kSender, 0},
    {"byebye", eSSDP_NOTIFY, {}, kSender, 1},
    {"byebye from anywhere, without LOCATION or SERVER", eSSDP_NOTIFY, {}, "10.1.2.3", 1},
    {"byebye without HOST", eSSDP_NOTIFY, {"-HOST"}, kSender, 0},
    {"byebye without NT", eSSDP_NOTIFY, {"-NT"}, kSender, 0},
    {"byebye with a USN that is not a uuid", eSSDP_NOTIFY, {"USN: upnp:rootdevice"}, kSender, 0},
    {"response", eSSDP_SEARCH_RESPONSE, {}, kSender, 1},
    {"response with a HOST it need not have", eSSDP_SEARCH_RESPONSE, {"HOST: 239.255.255.250:1900"}, kSender, 1},
    {"response without EXT", eSSDP_SEARCH_RESPONSE, {"-EXT"}, kSender, 0},
    {"response with a value in EXT", eSSDP_SEARCH_RESPONSE, {"EXT: 1"}, kSender, 0},
    {"response without ST", eSSDP_SEARCH_RESPONSE, {"-ST"}, kSender, 0},
    {"response without SERVER", eSSDP_SEARCH_RESPONSE, {"-SERVER"}, kSender, 0},
    {"response without max-age", eSSDP_SEARCH_RESPONSE, {"CACHE-CONTROL: private"}, kSender, 0},
    {"response with LOCATION on another host", eSSDP_SEARCH_RESPONSE, {"LOCATION: http://10.0.0.9/d.xml"}, kSender,
     0},
    {"synthesized response with LOCATION on any host", eSSDP_SEARCH_RESPONSE, {"LOCATION: http://127.0.0.1:8080/d.xml"},
     "0.0.0.0", 1},
};

INSTANTIATE_TEST_SUITE_P(Messages, NmcSSDPMessageValidatorTest, ::testing::ValuesIn(kCases));

TEST(NmcSSDPMessageValidator, AMessageWithoutItsEmptyLineFails)
{
    NmcSSDPMessageValidator validator;
    NmcSSDPPacket packet;
    packet.kind = eSSDP_SEARCH_RESPONSE;
    packet.text.reset(new std::string(Message("HTTP/1.1 200 OK", kResponse, {})));
    NmcSSDPHeaderMap headers;
    ASSERT_EQ(1, m_gStringUtil.ParseHTTPResponseHeader(packet.text->c_str(), nullptr, nullptr, nullptr, &headers));
    inet_pton(AF_INET, kSender, &packet.sender.sin_addr);
    // The complete message must pass first. The header map and sender stay as they are from here
    // on, so the failures below come from the text alone.
    EXPECT_EQ(1, validator.IsValidMessage(headers, packet));
    // Cuts the final CR LF: the last header line is still complete, but the empty line is gone.
    packet.text->resize(packet.text->size() - 2);
    EXPECT_EQ(0, validator.IsValidMessage(headers, packet));
    // An empty text is shorter than the ending looked for and must give 0 as well.
    packet.text->clear();
    EXPECT_EQ(0, validator.IsValidMessage(headers, packet));
}

}  // namespace
