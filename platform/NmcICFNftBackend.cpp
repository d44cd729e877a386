/*
 * Manages port rules in one nftables chain by running text commands through libnftables and
 * parsing the listings it returns. An address is first turned into the name of the interface that
 * holds it, because the rules match on that name. Queries list the chain, parse its lines into
 * records and filter them by interface, protocol and port. Opening a port adds one rule, while
 * closing it deletes by the handles found in a new listing. No rules are cached between calls, so
 * changes made by other programs are seen by the next call.
 */
#include "platform/NmcICFNftBackend.h"

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <net/if.h>
#include <nftables/libnftables.h>
#include <sstream>

#include "NmcLog.h"
#include "platform/NmcAdapterSource.h"
#include "platform/NmcWideText.h"

namespace {

// libnftables keeps process-wide parser state; one command runs at a time.
std::mutex& NftMutex()
{
    // A local static is constructed on first use, and the language makes that thread-safe.
    static std::mutex mutex;
    return mutex;
}

// Runs one command buffer; 0 with its listing, else 1 with nftables' text in the log.
int RunNft(const std::string& command, std::string* output)
{
    // The lock covers the whole life of the context, from creation to release. It is not
    // recursive, so nothing called from here may run another command.
    std::lock_guard<std::mutex> lock(NftMutex());
    nft_ctx* context = nft_ctx_new(NFT_CTX_DEFAULT);
    if (context == nullptr)
        return kNmcICFFailed;
    // Handles are needed in the listing: ParseRule rejects a rule line without one, and ClosePort
    // deletes by handle.
    nft_ctx_output_set_flags(context, NFT_CTX_OUTPUT_HANDLE);
    // Buffering keeps the output and error text in the context instead of sending it to the
    // standard streams. Both buffers belong to the context, so they are logged or copied before it
    // is freed.
    nft_ctx_buffer_output(context);
    nft_ctx_buffer_error(context);
    const int result = nft_run_cmd_from_buffer(context, command.c_str());
    if (result != 0) {
        const char* error = nft_ctx_get_error_buffer(context);
        m_gLog.Log(0, 0, "nftables: %s: %s", command.c_str(), error != nullptr ? error : "\n");
    } else if (output != nullptr) {
        const char* listing = nft_ctx_get_output_buffer(context);
        output->assign(listing != nullptr ? listing : "");
    }
    nft_ctx_free(context);
    return result == 0 ? 0 : kNmcICFFailed;
}

// The canonical text of an IPv4 address, or an empty text.
std::string CanonicalAddress(const char* address)
{
    in_addr binary;
    char text[INET_ADDRSTRLEN];
    // Converting to binary and back gives one spelling per address, so that InterfaceNameOf can
    // compare addresses as plain strings. Host names and IPv6 addresses fail here.
    if (address == nullptr || inet_pton(AF_INET, address, &binary) != 1 ||
        inet_ntop(AF_INET, &binary, text, sizeof(text)) == nullptr)
        return std::string();
    return text;
}

// The interface that holds the address, in the network namespace of the caller.
int InterfaceNameOf(const char* address, std::string& name)
{
    const std::string canonical = CanonicalAddress(address);
    if (canonical.empty())
        return kNmcICFFailed;
    std::vector<NmcAdapterRecord> adapters;
    if (NmcIfAddrsAdapterSource().GetAdapters(adapters) != 0)
        return kNmcICFFailed;
    for (const NmcAdapterRecord& adapter : adapters) {
        for (const std::string& held : adapter.ipAddresses) {
            // The name check happens here because OpenPort puts the name inside quotes in a
            // command. An interface with an unacceptable name is passed over as if it did not hold
            // the address.
            if (held == canonical && NmcNftIsSafeInterfaceName(adapter.name)) {
                name = adapter.name;
                return 0;
            }
        }
    }
    return kNmcICFFailed;
}

// Moves pos past the token only when it matches, so after a failure the caller can try another
// token at the same place. A line that ends too early simply does not match.
bool Skip(const std::string& line, size_t& pos, const char* token)
{
    const size_t length = std::strlen(token);
    if (line.compare(pos, length, token) != 0)
        return false;
    pos += length;
    return true;
}

// A text up to the next quote; pos is past the quote afterwards.
bool QuotedText(const std::string& line, size_t& pos, std::string& text)
{
    const size_t end = line.find('"', pos);
    if (end == std::string::npos)
        return false;
    text = line.substr(pos, end - pos);
    pos = end + 1;
    return true;
}

// Reads at most ten digits, so value stays bounded. With a limit of 65535, "1900 " gives 1900 and
// leaves pos at the space, while "65536" fails. An eleventh digit stays unread and makes the
// caller's next match fail.
bool Number(const std::string& line, size_t& pos, unsigned long limit, unsigned long& value)
{
    value = 0;
    const size_t start = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && pos - start < 10)
        value = value * 10 + static_cast<unsigned long>(line[pos++] - '0');
    return pos > start && value <= limit;
}

// Accepts exactly one layout, read from left to right. For example, iifname "eth0" udp dport 1900
// accept comment "SSDP" # handle 7 gives eth0, UDP, 1900, accept, SSDP and 7. On failure the
// record may be partly filled and must be dropped, as NmcNftParseChain does.
bool ParseRule(const std::string& line, NmcNftRule& rule)
{
    size_t pos = 0;
    unsigned long port = 0;
    if (!Skip(line, pos, "iifname \"") || !QuotedText(line, pos, rule.interfaceName))
        return false;
    if (Skip(line, pos, " tcp dport "))
        rule.tcp = true;
    else if (Skip(line, pos, " udp dport "))
        rule.tcp = false;
    else
        return false;
    if (!Number(line, pos, 65535, port) || !Skip(line, pos, " "))
        return false;
    rule.port = static_cast<unsigned short>(port);
    const size_t verdictEnd = line.find(' ', pos);
    if (verdictEnd == std::string::npos)
        return false;
    // Another single-word verdict, such as drop, still yields a rule, with accept false. A counter
    // before the verdict does not: "counter" is taken as the verdict, and the text after it is not
    // the expected comment or handle.
    rule.accept = line.compare(pos, verdictEnd - pos, "accept") == 0;
    pos = verdictEnd;
    rule.comment.clear();
    if (Skip(line, pos, " comment \"") && !QuotedText(line, pos, rule.comment))
        return false;
    // The handle must end the line, so a rule with anything after it is left out.
    return Skip(line, pos, " # handle ") && Number(line, pos, 0xFFFFFFFFul, rule.handle) && pos == line.size();
}

}  // namespace

void NmcNftParseChain(const std::string& listing, NmcNftChain& chain)
{
    // The chain is reset first, so a reused object keeps nothing from an earlier listing.
    chain.inputHook = false;
    chain.policyDrop = false;
    chain.rules.clear();
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line.erase(0, start);
        // The chain's declaration line, such as "type filter hook input priority filter; policy
        // drop;", sets both flags. A chain without such a line keeps them false.
        if (line.compare(0, 5, "type ") == 0) {
            chain.inputHook = line.find(" hook input ") != std::string::npos;
            chain.policyDrop = line.find(" policy drop;") != std::string::npos;
            continue;
        }
        NmcNftRule rule;
        if (ParseRule(line, rule))
            chain.rules.push_back(rule);
    }
}

int NmcNftIsSafeComment(const char* text)
{
    if (text == nullptr || *text == '\0' || std::strlen(text) > kNmcNftMaxCommentLength)
        return 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second. Either way only printable ASCII passes, without quote
        // or backslash.
        if (*p < 0x20 || *p > 0x7E || *p == '"' || *p == '\\')
            return 0;
    }
    return 1;
}

int NmcNftIsSafeInterfaceName(const std::string& name)
{
    // IFNAMSIZ counts the terminating null, so a name of that many characters is already too long.
    if (name.empty() || name.size() >= IFNAMSIZ)
        return 0;
    for (char c : name) {
        // The asterisk is left out on purpose of matching: at the end of an interface name
        // nftables reads it as a wildcard, and the rule would cover more than one interface.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '@';
        if (!plain)
            return 0;
    }
    return 1;
}

int NmcICFNftBackend::Init(const char* interfaceAddress)
{
    std::string name;
    return InterfaceNameOf(interfaceAddress, name);
}

int NmcICFNftBackend::ReadChain(NmcNftChain& chain, bool* exists)
{
    *exists = false;
    std::string tables;
    if (RunNft("list tables inet", &tables) != 0)
        return kNmcICFFailed;
    // The newline makes the match cover the whole name, so a table called "inet nmc2" is not taken
    // for "inet nmc".
    if (tables.find(std::string("table ") + kNmcNftTable + "\n") == std::string::npos)
        return 0;
    std::string listing;
    std::string command;
    NmcFormat(command, "list chain %s %s", kNmcNftTable, kNmcNftChain);
    if (RunNft(command, &listing) != 0)
        return 0;
    NmcNftParseChain(listing, chain);
    *exists = true;
    return 0;
}

int NmcICFNftBackend::IsFirewallOn(const char* interfaceAddress, bool* on)
{
    std::string name;
    NmcNftChain chain;
    bool exists = false;
    // The chain's flags are set only when ReadChain reports that it exists, so exists has to be
    // tested before them.
    if (on == nullptr || InterfaceNameOf(interfaceAddress, name) != 0 || ReadChain(chain, &exists) != 0)
        return kNmcICFFailed;
    *on = exists && chain.inputHook && chain.policyDrop;
    return 0;
}

int NmcICFNftBackend::FindRules(const char* interfaceAddress, unsigned short port, bool tcp,
                                std::vector<NmcNftRule>& rules, std::string& interfaceName)
{
    NmcNftChain chain;
    bool exists = false;
    if (InterfaceNameOf(interfaceAddress, interfaceName) != 0 || ReadChain(chain, &exists) != 0)
        return kNmcICFFailed;
    // With no table or chain the record holds no rules, so the result is success with an empty
    // list.
    rules.clear();
    for (const NmcNftRule& rule : chain.rules) {
        if (rule.interfaceName == interfaceName && rule.tcp == tcp && rule.port == port)
            rules.push_back(rule);
    }
    return 0;
}

int NmcICFNftBackend::FindPortRule(const char* interfaceAddress, unsigned short port, bool tcp, bool* exists,
                                   bool* enabled, std::string* name)
{
    std::vector<NmcNftRule> rules;
    std::string interfaceName;
    if (exists == nullptr || enabled == nullptr || name == nullptr ||
        FindRules(interfaceAddress, port, tcp, rules, interfaceName) != 0)
        return kNmcICFFailed;
    *exists = !rules.empty();
    *enabled = false;
    name->clear();
    if (rules.empty())
        return 0;
    // The first rule stands unless an accepting one follows: with a drop rule and then an accept
    // rule, the accept rule's state and comment are reported.
    const NmcNftRule* chosen = &rules.front();
    for (const NmcNftRule& rule : rules) {
        if (rule.accept) {
            chosen = &rule;
            break;
        }
    }
    *enabled = chosen->accept;
    *name = chosen->comment;
    return 0;
}

int NmcICFNftBackend::OpenPort(const char* interfaceAddress, unsigned short port, bool tcp, const char* ruleName)
{
    std::string interfaceName;
    // Both texts are checked before they are put between quotes in the command. A null, empty or
    // overlong rule name fails without running anything.
    if (!NmcNftIsSafeComment(ruleName) || InterfaceNameOf(interfaceAddress, interfaceName) != 0)
        return kNmcICFFailed;
    std::string command;
    // Existing rules are not looked up, so opening the same port twice adds two rules; ClosePort
    // removes both.
    NmcFormat(command, "add rule %s %s iifname \"%s\" %s dport %u accept comment \"%s\"", kNmcNftTable,
              kNmcNftChain, interfaceName.c_str(), tcp ? "tcp" : "udp", static_cast<unsigned int>(port), ruleName);
    return RunNft(command, nullptr);
}

int NmcICFNftBackend::ClosePort(const char* interfaceAddress, unsigned short port, bool tcp)
{
    std::vector<NmcNftRule> rules;
    std::string interfaceName;
    // Closing a port that has no matching rule is a failure, not a silent success.
    if (FindRules(interfaceAddress, port, tcp, rules, interfaceName) != 0 || rules.empty())
        return kNmcICFFailed;
    // One buffer is one transaction: all the rules go, or none.
    std::string command;
    for (const NmcNftRule& rule : rules) {
        std::string line;
        // Handles 5 and 9, for example, give two delete lines in the one buffer.
        NmcFormat(line, "delete rule %s %s handle %lu\n", kNmcNftTable, kNmcNftChain, rule.handle);
        command += line;
    }
    return RunNft(command, nullptr);
}
