/*
 * Checks how nft chain listings are parsed and which texts may go into an nft command. The parser
 * takes in only rules of the form the library writes and notes whether the chain filters at all,
 * which takes both an input hook and a drop policy. The name and comment checks return 1 or 0.
 */
#include <gtest/gtest.h>

#include "platform/NmcICFNftBackend.h"

namespace {

TEST(NmcICFNftBackend, ReadsTheLibrarysRulesFromTheChainListing)
{
    // Three of the seven rules are taken: handles 2, 3 and 14. Handle 4 names no interface or
    // port, handle 5 has a counter between match and verdict, and the port of handle 6 is above
    // 65535.
    const std::string listing =
        "table inet nmc {\n"
        "\tchain input { # handle 1\n"
        "\t\ttype filter hook input priority filter; policy drop;\n"
        "\t\tiifname \"eth0\" udp dport 1900 accept comment \"[PELA Media] SSDP (Multicast)\" # handle 2\n"
        "\t\tiifname \"eth0\" tcp dport 51493 continue comment \"[PELA Media] GENA (Notification)\" # handle 3\n"
        "\t\tiifname \"wlan0\" udp dport 50000 accept # handle 14\n"
        "\t\tct state established,related accept # handle 4\n"
        "\t\tiifname \"eth0\" udp dport 1900 counter packets 0 bytes 0 accept # handle 5\n"
        "\t\tiifname \"eth0\" udp dport 70000 accept # handle 6\n"
        "\t}\n"
        "}\n";
    NmcNftChain chain;
    NmcNftParseChain(listing, chain);
    EXPECT_TRUE(chain.inputHook);
    EXPECT_TRUE(chain.policyDrop);
    ASSERT_EQ(3u, chain.rules.size());
    EXPECT_EQ("eth0", chain.rules[0].interfaceName);
    EXPECT_FALSE(chain.rules[0].tcp);
    EXPECT_EQ(1900, chain.rules[0].port);
    EXPECT_TRUE(chain.rules[0].accept);
    EXPECT_EQ("[PELA Media] SSDP (Multicast)", chain.rules[0].comment);
    EXPECT_EQ(2ul, chain.rules[0].handle);
    EXPECT_TRUE(chain.rules[1].tcp);
    // A rule with "continue" is kept but not marked as accepting, so its handle stays known while
    // the port counts as not open.
    EXPECT_FALSE(chain.rules[1].accept);
    EXPECT_EQ(3ul, chain.rules[1].handle);
    EXPECT_EQ("wlan0", chain.rules[2].interfaceName);
    EXPECT_EQ("", chain.rules[2].comment);
    EXPECT_EQ(14ul, chain.rules[2].handle);
}

TEST(NmcICFNftBackend, AChainThatDoesNotDropDoesNotFilter)
{
    NmcNftChain chain;
    NmcNftParseChain("table inet nmc {\n\tchain input { # handle 1\n"
                     "\t\ttype filter hook input priority filter; policy accept;\n\t}\n}\n",
                     chain);
    EXPECT_TRUE(chain.inputHook);
    EXPECT_FALSE(chain.policyDrop);
    // The same chain object is parsed into again: inputHook goes from true back to false, so each
    // parse replaces the earlier result.
    NmcNftParseChain("table inet nmc {\n\tchain input { # handle 1\n"
                     "\t\ttype filter hook output priority filter; policy drop;\n\t}\n}\n",
                     chain);
    EXPECT_FALSE(chain.inputHook);
    NmcNftParseChain("table inet nmc {\n\tchain input { # handle 1\n\t}\n}\n", chain);
    EXPECT_FALSE(chain.inputHook);
    EXPECT_TRUE(chain.rules.empty());
}

TEST(NmcICFNftBackend, OnlyPlainTextsGoIntoACommand)
{
    struct Case {
        const char* text;
        int safe;
    };
    // A comment is placed between double quotes in the command. A quote would end the string early
    // and the rest would be read as further commands, so quotes, backslashes, line feeds and
    // non-ASCII bytes are refused, as are empty and null texts.
    const Case comments[] = {
        {"[PELA Media] SSDP (Unicast)", 1},
        {"[PELA Media] GENA (Notification)", 1},
        {"x\"; flush ruleset; #", 0},
        {"back\\slash", 0},
        {"line\nfeed", 0},
        {"caf\xc3\xa9", 0},
        {"", 0},
    };
    for (const Case& c : comments)
        EXPECT_EQ(c.safe, NmcNftIsSafeComment(c.text)) << c.text;
    EXPECT_EQ(0, NmcNftIsSafeComment(nullptr));
    // The maximum length itself is still allowed; one character more is not.
    EXPECT_EQ(1, NmcNftIsSafeComment(std::string(kNmcNftMaxCommentLength, 'a').c_str()));
    EXPECT_EQ(0, NmcNftIsSafeComment(std::string(kNmcNftMaxCommentLength + 1, 'a').c_str()));

    // Linux limits interface names to 15 characters, so the last entry, with 16, is refused.
    const Case names[] = {
        {"eth0", 1}, {"enp0s31f6", 1}, {"br-lan.10", 1}, {"veth@1", 1},
        {"a\"b", 0}, {"", 0},          {"sixteen-chars-xx", 0},
    };
    for (const Case& c : names)
        EXPECT_EQ(c.safe, NmcNftIsSafeInterfaceName(c.text)) << c.text;
}

}  // namespace
