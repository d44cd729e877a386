/*
 * Checks how NmcURL splits URL text into protocol, host, port, path and query, rebuilds the full
 * value and keeps a socket address in step with it. The table tests use a fresh url for each row,
 * and SCOPED_TRACE names the row that failed. The setters return 1 for accepted text and 0 for
 * refused text, but what a refusal leaves stored depends on the setter and the reason. The last
 * argument of Set and SetHostname asks for a host lookup; only the lookup test passes 1, with a
 * fake lookup in place.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

#include "NmcURL.h"
#include "foundation/NmcLimits.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcScopedReplacement.h"

namespace {

// Gives the stored IPv4 address as dotted text, so that a failed check prints something readable.
// An address that was never filled in reads as 0.0.0.0.
std::string AddressOf(const NmcURL& url)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &url.GetSockAddrIn().sin_addr, text, sizeof(text));
    return text;
}

// inet_pton writes network byte order, the same order that sin_addr uses.
in_addr Address(const char* dotted)
{
    in_addr address = {};
    inet_pton(AF_INET, dotted, &address);
    return address;
}

struct ParseCase {
    const wchar_t* text;
    const wchar_t* protocol;
    const wchar_t* hostname;
    const wchar_t* port;
    const wchar_t* path;
    const wchar_t* query;
    const wchar_t* value;
    int family;
    const char* address;
    unsigned short addressPort;
};

// The scheme is lowered while the host keeps its case. A port equal to the scheme's default drops
// out of the value: https with 443 loses it, http with 443 keeps it. A port written as 080 stays
// as written, although the address gets 80.
TEST(NmcURL, SetSplitsAndRebuildsUrls)
{
    // In the first row /a/./b/../c becomes /a/b/../c and then /a/c, while dots after the question
    // mark stay untouched. Text without an http or https scheme, the ftp row included, goes into
    // the path and leaves protocol, host and port empty.
    const ParseCase cases[] = {
        {L"HTTP://Host:8080/a/./b/../c?x=1", L"http", L"Host", L"8080", L"/a/c?x=1", L"x=1",
         L"http://Host:8080/a/c?x=1", 0, "0.0.0.0", 8080},
        {L"http://10.0.0.5/desc.xml", L"http", L"10.0.0.5", L"80", L"/desc.xml", L"", L"http://10.0.0.5/desc.xml",
         AF_INET, "10.0.0.5", 80},
        {L"https://10.0.0.5/", L"https", L"10.0.0.5", L"443", L"/", L"", L"https://10.0.0.5/", AF_INET, "10.0.0.5",
         443},
        {L"https://10.0.0.5:443/x", L"https", L"10.0.0.5", L"443", L"/x", L"", L"https://10.0.0.5/x", AF_INET,
         "10.0.0.5", 443},
        {L"http://10.0.0.5:443/x", L"http", L"10.0.0.5", L"443", L"/x", L"", L"http://10.0.0.5:443/x", AF_INET,
         "10.0.0.5", 443},
        {L"http://10.0.0.5", L"http", L"10.0.0.5", L"80", L"/", L"", L"http://10.0.0.5/", AF_INET, "10.0.0.5", 80},
        {L"http://10.0.0.5:080/", L"http", L"10.0.0.5", L"080", L"/", L"", L"http://10.0.0.5:080/", AF_INET,
         "10.0.0.5", 80},
        {L"http://10.0.0.5:65535/", L"http", L"10.0.0.5", L"65535", L"/", L"", L"http://10.0.0.5:65535/", AF_INET,
         "10.0.0.5", 65535},
        {L"HtTpS://Server:8443/a?b=c/../d", L"https", L"Server", L"8443", L"/a?b=c/../d", L"b=c/../d",
         L"https://Server:8443/a?b=c/../d", 0, "0.0.0.0", 8443},
        {L"http://[::1]:8080/x", L"http", L"[::1]", L"8080", L"/x", L"", L"http://[::1]:8080/x", 0, "0.0.0.0",
         8080},
        {L"desc.xml", L"", L"", L"", L"desc.xml", L"", L"desc.xml", 0, "0.0.0.0", 0},
        {L"/a/./b?q=1", L"", L"", L"", L"/a/b?q=1", L"q=1", L"/a/b?q=1", 0, "0.0.0.0", 0},
        {L"ftp://10.0.0.5/x", L"", L"", L"", L"ftp://10.0.0.5/x", L"", L"ftp://10.0.0.5/x", 0, "0.0.0.0", 0},
        // Descriptions are often pretty-printed around their URLs.
        {L"\r\n\t  http://10.0.0.5/desc.xml  \r\n", L"http", L"10.0.0.5", L"80", L"/desc.xml", L"",
         L"http://10.0.0.5/desc.xml", AF_INET, "10.0.0.5", 80},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        NmcURL url;
        ASSERT_EQ(1, url.Set(c.text, 0));
        EXPECT_STREQ(c.protocol, url.GetProtocol().c_str());
        EXPECT_STREQ(c.hostname, url.GetHostname().c_str());
        EXPECT_STREQ(c.port, url.GetPort().c_str());
        EXPECT_STREQ(c.path, url.GetPath().c_str());
        EXPECT_STREQ(c.query, url.GetQueryString().c_str());
        EXPECT_STREQ(c.value, url.GetValue().c_str());
        EXPECT_EQ(c.family, url.GetSockAddrIn().sin_family);
        EXPECT_EQ(c.address, AddressOf(url));
        // sin_port is in network byte order, so it is swapped back before it is compared with the
        // plain number of the row.
        EXPECT_EQ(c.addressPort, ntohs(url.GetSockAddrIn().sin_port));
    }
}

struct RefusedCase {
    const wchar_t* text;
    // The value left behind: the text itself for a refused port or host, nothing
    // for a text that is refused as a whole.
    const wchar_t* value;
};

// Line ends around a URL are trimmed, but a control character inside it refuses the whole text,
// because a line break there could start a new line in a request. A bad port alone still leaves
// the text readable in the value.
TEST(NmcURL, SetRefusesBadPortsAndTextThatCouldAddARequestLine)
{
    // The wrapping ports work out as 65616 - 65536 = 80 and -65456 + 65536 = 80, so a plain cast
    // to 16 bits would turn both into a valid port.
    const RefusedCase cases[] = {
        {L"http://10.0.0.5:0/", L"http://10.0.0.5:0/"},
        {L"http://10.0.0.5:abc/", L"http://10.0.0.5:abc/"},
        {L"http://10.0.0.5:/", L"http://10.0.0.5:/"},
        // Ports beyond 16 bits or with a sign would otherwise wrap onto port 80.
        {L"http://10.0.0.5:65536/", L"http://10.0.0.5:65536/"},
        {L"http://10.0.0.5:65616/", L"http://10.0.0.5:65616/"},
        {L"http://10.0.0.5:-65456/", L"http://10.0.0.5:-65456/"},
        {L"http://10.0.0.5:+80/", L"http://10.0.0.5:+80/"},
        {L"http://10.0.0.5:99999999999/", L"http://10.0.0.5:99999999999/"},
        {L"http://10.0.0.5/a\r\nHost: evil", L""},
        {L"http://10.0.0.5\n.evil/", L""},
        {L"http://10.0.0.5:80\r\n/", L""},
        {L"http://10.0.0.5/a\tb", L""},
        {L"http://10.0.0.5/a\x7F", L""},
        {L"http://10.0.0.5/a\u0085b", L""},
        {L"desc\r\n.xml", L""},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        NmcURL url;
        // Loads a good URL first, so that the value check also proves that a refused Set leaves
        // nothing of the earlier one behind.
        url.Set(L"http://10.0.0.1/previous", 0);
        EXPECT_EQ(0, url.Set(c.text, 0));
        EXPECT_STREQ(c.value, url.GetValue().c_str());
    }
}

TEST(NmcURL, SetRefusesNullAndOverlongText)
{
    NmcURL url;
    // The casts choose between the wide and the 8-bit overload; a bare nullptr would be ambiguous.
    EXPECT_EQ(0, url.Set(static_cast<const wchar_t*>(nullptr), 0));
    EXPECT_EQ(0, url.Set(static_cast<const char*>(nullptr), 0));

    std::wstring longest = L"http://10.0.0.5/";
    // Pads the 16 characters of the prefix up to exactly kNmcMaxURLLength, the longest text that
    // is accepted. One more character is refused and empties the value.
    longest.append(kNmcMaxURLLength - longest.size(), L'a');
    EXPECT_EQ(1, url.Set(longest.c_str(), 0));
    EXPECT_EQ(0, url.Set((longest + L"a").c_str(), 0));
    EXPECT_STREQ(L"", url.GetValue().c_str());
}

// The bytes are UTF-8, so the test expects that as the code page: C3 A4 is the single character
// U+00E4 and C3 BC is U+00FC. The 8-bit getters must give the same bytes back.
TEST(NmcURL, EightBitSetReadsTheSystemCodePage)
{
    NmcURL url;
    ASSERT_EQ(1, url.Set("http://h\xC3\xA4st:81/p\xC3\xA4th?q=\xC3\xBC", 0));
    EXPECT_STREQ(L"h\u00E4st", url.GetHostname().c_str());
    EXPECT_STREQ(L"/p\u00E4th?q=\u00FC", url.GetPath().c_str());
    EXPECT_STREQ(L"q=\u00FC", url.GetQueryString().c_str());

    EXPECT_STREQ("http://h\xC3\xA4st:81/p\xC3\xA4th?q=\xC3\xBC", url.GetCharValue());
    EXPECT_STREQ("http", url.GetCharProtocol());
    EXPECT_STREQ("h\xC3\xA4st", url.GetCharHostname());
    EXPECT_STREQ("81", url.GetCharPort());
    EXPECT_STREQ("/p\xC3\xA4th?q=\xC3\xBC", url.GetCharPath());
    EXPECT_STREQ("q=\xC3\xBC", url.GetCharQuery());
}

TEST(NmcURL, EightBitCopiesStayUntilTheirGetterIsCalledAgain)
{
    NmcURL url;
    ASSERT_EQ(1, url.Set(L"http://10.0.0.5/a", 0));
    // This pointer keeps its old text while other getters run and even after SetPath changes the
    // path. The next GetCharPath may replace that text, so first is not read after it.
    const char* first = url.GetCharPath();
    const char* value = url.GetCharValue();
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("/a", first);
    url.SetPath(L"/b");
    EXPECT_STREQ("/a", first);
    EXPECT_STREQ("/b", url.GetCharPath());
    EXPECT_STREQ("http://10.0.0.5/a", value);
}

struct PathCase {
    const wchar_t* text;
    const wchar_t* path;
    const wchar_t* query;
};

// A dot-dot segment removes the segment before it, and one with nothing left to remove is kept: in
// /a/../../b the first cancels a and the second stays, giving /../b. A path that does not begin
// with a slash is left alone, as are double slashes. The query starts at the first question mark,
// so a second one belongs to it.
TEST(NmcURL, SetPathNormalisesDotSegmentsBeforeTheQuery)
{
    const PathCase cases[] = {
        {L"/a/./b/.", L"/a/b/", L""},
        {L"/a/b/..", L"/a/", L""},
        {L"/../x", L"/../x", L""},
        {L"/a/../../b", L"/../b", L""},
        {L"/a/b?x=/../y", L"/a/b?x=/../y", L"x=/../y"},
        {L"/a/b/../c/./d", L"/a/c/d", L""},
        {L"/a/./../b", L"/b", L""},
        {L"/././a", L"/a", L""},
        {L"/.", L"/", L""},
        {L"/..", L"/..", L""},
        {L"//a//b", L"//a//b", L""},
        {L"a/../b", L"a/../b", L""},
        {L"/p?x=1?y", L"/p?x=1?y", L"x=1?y"},
        {L"  /x?q \r\n", L"/x?q", L"q"},
        {L"", L"", L""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        NmcURL url;
        ASSERT_EQ(1, url.SetPath(c.text));
        EXPECT_STREQ(c.path, url.GetPath().c_str());
        EXPECT_STREQ(c.query, url.GetQueryString().c_str());
    }
}

// A setter that meets null or a control character changes nothing, so the parts and the rebuilt
// value must all read as before. This differs from Set, which drops the earlier content when it
// refuses.
TEST(NmcURL, SettersRefuseControlCharactersAndKeepTheirPart)
{
    NmcURL url;
    ASSERT_EQ(1, url.Set(L"http://10.0.0.5:8080/dir/desc.xml?v=1", 0));
    EXPECT_EQ(0, url.SetPath(L"/a\r\nX-Evil: 1"));
    EXPECT_EQ(0, url.SetPath(static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(0, url.SetHostname(L"evil\r\nX: 1", 0));
    EXPECT_EQ(0, url.SetHostname(static_cast<const wchar_t*>(nullptr), 0));
    EXPECT_EQ(0, url.SetPort(L"80\r\nX: 1"));
    EXPECT_EQ(0, url.AppendPath(L"icon\n.png"));
    EXPECT_EQ(0, url.AppendPath(nullptr));
    EXPECT_STREQ(L"/dir/desc.xml?v=1", url.GetPath().c_str());
    EXPECT_STREQ(L"v=1", url.GetQueryString().c_str());
    EXPECT_STREQ(L"10.0.0.5", url.GetHostname().c_str());
    EXPECT_STREQ(L"8080", url.GetPort().c_str());
    EXPECT_STREQ(L"http://10.0.0.5:8080/dir/desc.xml?v=1", url.GetValue().c_str());
}

struct PortCase {
    const wchar_t* text;
    int result;
    const wchar_t* stored;
    unsigned short addressPort;
};

// Refused port text is still stored and returned by GetPort, but the socket address keeps its last
// good port. Leading digits are enough, so 82abc is accepted as 82. The value 4294967376 is 2^32 +
// 80 and would pass as 80 if the digits were added up in 32 bits.
TEST(NmcURL, SetPortTakesOnlyPortsFromOneTo65535)
{
    const PortCase cases[] = {
        {L"8080", 1, L"8080", 8080}, {L"1", 1, L"1", 1},         {L"65535", 1, L"65535", 65535},
        {L" 81 ", 1, L"81", 81},     {L"82abc", 1, L"82abc", 82}, {L"0", 0, L"0", 7},
        {L"abc", 0, L"abc", 7},      {L"", 0, L"", 7},            {L"65536", 0, L"65536", 7},
        {L"+80", 0, L"+80", 7},      {L"-1", 0, L"-1", 7},        {L"4294967376", 0, L"4294967376", 7},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        NmcURL url;
        // Port 7 stands in the address before each row, so finding 7 afterwards shows that a
        // refused port did not reach it.
        ASSERT_EQ(1, url.SetPort(L"7"));
        EXPECT_EQ(c.result, url.SetPort(c.text));
        EXPECT_STREQ(c.stored, url.GetPort().c_str());
        EXPECT_EQ(c.addressPort, ntohs(url.GetSockAddrIn().sin_port));
    }
    NmcURL url;
    EXPECT_EQ(0, url.SetPort(static_cast<const char*>(nullptr)));
    EXPECT_EQ(1, url.SetPort("9000"));
    EXPECT_STREQ(L"9000", url.GetPort().c_str());
}

struct HostCase {
    const wchar_t* text;
    const wchar_t* hostname;
    int family;
    const char* address;
};

TEST(NmcURL, SetHostnameKeepsAnAddressOnlyForDottedHosts)
{
    const HostCase cases[] = {
        {L"192.168.0.10", L"192.168.0.10", AF_INET, "192.168.0.10"},
        {L" 10.0.0.7\n", L"10.0.0.7", AF_INET, "10.0.0.7"},
        {L"010.001.0.1", L"010.001.0.1", AF_INET, "10.1.0.1"},
        {L"1..2.3", L"1..2.3", AF_INET, "1.0.2.3"},
        {L"media-server", L"media-server", 0, "0.0.0.0"},
        {L"1.2.3", L"1.2.3", 0, "0.0.0.0"},
        {L"1.2.3.256", L"1.2.3.256", 0, "0.0.0.0"},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        NmcURL url;
        ASSERT_EQ(1, url.SetHostname(c.text, 0));
        EXPECT_STREQ(c.hostname, url.GetHostname().c_str());
        EXPECT_EQ(c.family, url.GetSockAddrIn().sin_family);
        EXPECT_EQ(c.address, AddressOf(url));
    }

    NmcURL url;
    ASSERT_EQ(1, url.SetHostname("10.0.0.9", 0));
    // A name that follows a dotted host clears the address but leaves the family at AF_INET, so
    // the family alone does not tell whether an address is present.
    ASSERT_EQ(1, url.SetHostname("media-server", 0));
    EXPECT_EQ(AF_INET, url.GetSockAddrIn().sin_family);
    EXPECT_EQ("0.0.0.0", AddressOf(url));
}

TEST(NmcURL, ResolvingLooksUpHostNamesOnlyWhenAsked)
{
    // Puts the fake in place of the host lookup for this test; it answers from names and counts
    // its calls in queries.
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> lookup;
    lookup->names["media-server"] = "10.0.0.5";

    NmcURL url;
    ASSERT_EQ(1, url.Set(L"http://media-server:9000/x", 1));
    EXPECT_STREQ(L"media-server", url.GetHostname().c_str());
    EXPECT_STREQ(L"http://media-server:9000/x", url.GetValue().c_str());
    EXPECT_EQ(AF_INET, url.GetSockAddrIn().sin_family);
    EXPECT_EQ("10.0.0.5", AddressOf(url));
    EXPECT_EQ(9000, ntohs(url.GetSockAddrIn().sin_port));
    EXPECT_EQ(1, lookup->queries);

    // Reset so that the next count covers two cases that must not cause a lookup: a dotted host
    // even when resolving is asked for, and a name when it is not.
    lookup->queries = 0;
    EXPECT_EQ(1, url.Set(L"http://10.0.0.8/x", 1));
    EXPECT_EQ(1, url.Set(L"http://media-server/x", 0));
    EXPECT_EQ("0.0.0.0", AddressOf(url));
    EXPECT_EQ(0, lookup->queries);

    // A failed lookup makes Set return 0, but the host and the value stay readable, and the name
    // is asked for just once.
    EXPECT_EQ(0, url.Set(L"http://unknown-host:81/x", 1));
    EXPECT_STREQ(L"unknown-host", url.GetHostname().c_str());
    EXPECT_STREQ(L"http://unknown-host:81/x", url.GetValue().c_str());
    EXPECT_EQ(1, lookup->queries);
}

struct AppendCase {
    const wchar_t* path;
    const wchar_t* reference;
    const wchar_t* result;
    const wchar_t* query;
};

// The path is cut after its last slash, query included, and the reference is added before dot
// segments are resolved: /dir/sub/desc.xml with ../img/a.png gives /dir/sub/../img/a.png and then
// /dir/img/a.png. Slashes inside the old query do not count as directories. A reference that
// starts with a slash replaces the path as it stands, dot segments included.
TEST(NmcURL, AppendPathResolvesAgainstTheDirectoryOfThePath)
{
    const AppendCase cases[] = {
        {L"/dir/desc.xml?v=1", L"icon.png", L"/dir/icon.png", L""},
        {L"/dir/sub/desc.xml", L"../img/a.png", L"/dir/img/a.png", L""},
        {L"/dir/desc.xml", L"/x?y=2", L"/x?y=2", L"y=2"},
        {L"/dir/desc.xml", L"/a/../b", L"/a/../b", L""},
        {L"/dir/desc.xml", L"", L"/dir/", L""},
        {L"/dir/desc.xml", L"./a/./b.png?s=./x", L"/dir/a/b.png?s=./x", L"s=./x"},
        {L"/dir/desc.xml", L"\n\t  icon.png  \r\n", L"/dir/icon.png", L""},
        {L"/desc.xml?p=/q/r", L"icon.png", L"/icon.png", L""},
        {L"desc.xml", L"icon.png", L"desc.xmlicon.png", L""},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " + " << c.reference);
        NmcURL url;
        ASSERT_EQ(1, url.Set(L"http://10.0.0.2:8080/", 0));
        ASSERT_EQ(1, url.SetPath(c.path));
        EXPECT_EQ(1, url.AppendPath(c.reference));
        EXPECT_STREQ(c.result, url.GetPath().c_str());
        EXPECT_STREQ(c.query, url.GetQueryString().c_str());
        EXPECT_EQ(std::wstring(L"http://10.0.0.2:8080") + c.result, url.GetValue().c_str());
    }
}

TEST(NmcURL, AppendPathRefusesAResultBeyondTheBound)
{
    NmcURL url;
    // One slash, kNmcMaxURLLength - 2 letters and a closing slash make a path of exactly the
    // longest length. As it ends in a slash nothing is cut off before the append, so a single
    // letter goes over the bound and the path must stay unchanged.
    const std::wstring longest = L"/" + std::wstring(kNmcMaxURLLength - 2, L'a') + L"/";
    ASSERT_EQ(1, url.SetPath(longest.c_str()));
    EXPECT_EQ(0, url.AppendPath(L"b"));
    EXPECT_EQ(longest, url.GetPath().c_str());
}

struct BaseCase {
    const wchar_t* reference;
    const wchar_t* value;
    const char* address;
    unsigned short addressPort;
};

// A relative reference takes scheme, host, port and directory from the base: desc.xml falls away,
// so ../up.png climbs from /dir/ to /up.png. An absolute one keeps its own host and port.
TEST(NmcURL, AddURLBaseToThisResolvesRelativeUrlsAndKeepsAbsoluteOnes)
{
    const BaseCase cases[] = {
        {L"icon.png", L"http://10.0.0.2:8080/dir/icon.png", "10.0.0.2", 8080},
        {L"/icon.png", L"http://10.0.0.2:8080/icon.png", "10.0.0.2", 8080},
        {L"../up.png", L"http://10.0.0.2:8080/up.png", "10.0.0.2", 8080},
        {L"sub/./a.png?x=1", L"http://10.0.0.2:8080/dir/sub/a.png?x=1", "10.0.0.2", 8080},
        {L"http://10.0.0.9/x", L"http://10.0.0.9/x", "10.0.0.9", 80},
        // An absolute reference names its own host whatever the case of its scheme.
        {L"https://10.0.0.9/x", L"https://10.0.0.9/x", "10.0.0.9", 443},
        {L"HTTPS://10.0.0.9:8443/x", L"https://10.0.0.9:8443/x", "10.0.0.9", 8443},
        {L"HTTP://10.0.0.9/x", L"http://10.0.0.9/x", "10.0.0.9", 80},
    };
    // One base serves all rows, so the call must leave it unchanged for the later rows to hold.
    NmcURL base;
    ASSERT_EQ(1, base.Set(L"http://10.0.0.2:8080/dir/desc.xml", 0));
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reference);
        NmcURL url;
        ASSERT_EQ(1, url.Set(c.reference, 0));
        EXPECT_EQ(1, url.AddURLBaseToThis(&base));
        EXPECT_STREQ(c.value, url.GetValue().c_str());
        EXPECT_EQ(c.address, AddressOf(url));
        EXPECT_EQ(c.addressPort, ntohs(url.GetSockAddrIn().sin_port));
    }

    NmcURL empty;
    // An empty url becomes the directory of the base: /dir/desc.xml is cut back to /dir/ and no
    // name follows.
    EXPECT_EQ(1, empty.AddURLBaseToThis(&base));
    EXPECT_STREQ(L"http://10.0.0.2:8080/dir/", empty.GetValue().c_str());
    EXPECT_STREQ(L"8080", empty.GetPort().c_str());

    NmcURL refused;
    // Set refuses port 0 but keeps the text. That text still names a scheme, so it counts as
    // absolute and is left as it is instead of being joined to the base.
    ASSERT_EQ(0, refused.Set(L"HTTP://10.0.0.9:0/x", 0));
    EXPECT_EQ(1, refused.AddURLBaseToThis(&base));
    EXPECT_STREQ(L"HTTP://10.0.0.9:0/x", refused.GetValue().c_str());

    EXPECT_EQ(0, empty.AddURLBaseToThis(nullptr));
}

TEST(NmcURL, UrlBaseWithHttpsKeepsItsSchemeAndDefaultPort)
{
    NmcURL base;
    ASSERT_EQ(1, base.Set(L"https://10.0.0.2/root/", 0));
    NmcURL url;
    ASSERT_EQ(1, url.Set(L"control?id=1", 0));
    // The scheme has to come over together with the port. Under http, 443 is not the default port
    // and would show up in the value.
    ASSERT_EQ(1, url.AddURLBaseToThis(&base));
    EXPECT_STREQ(L"https://10.0.0.2/root/control?id=1", url.GetValue().c_str());
    EXPECT_STREQ(L"id=1", url.GetQueryString().c_str());
}

struct CompareCase {
    const wchar_t* left;
    const wchar_t* right;
    int same;
};

// Ports and paths play no part. Two addresses are compared as addresses and two names without
// regard to case, while an address never equals a name that was not looked up.
TEST(NmcURL, CompareIPAddressComparesAddressesOrElseHostTexts)
{
    const CompareCase cases[] = {
        {L"http://10.0.0.5/a", L"http://10.0.0.5:81/b", 1},
        {L"http://10.0.0.5/", L"http://10.0.0.6/", 0},
        {L"http://alpha/", L"http://beta/", 0},
        {L"http://Alpha/", L"http://ALPHA:81/x", 1},
        {L"http://10.0.0.5/", L"http://alpha/", 0},
        {L"http://alpha/", L"http://10.0.0.5/", 0},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " vs " << c.right);
        NmcURL left;
        NmcURL right;
        ASSERT_EQ(1, left.Set(c.left, 0));
        ASSERT_EQ(1, right.Set(c.right, 0));
        EXPECT_EQ(c.same, left.CompareIPAddress(right));
    }

    NmcURL resolved;
    NmcURL unresolved;
    ASSERT_EQ(1, resolved.Set(L"http://10.0.0.5/", 0));
    ASSERT_EQ(1, unresolved.Set(L"http://alpha/", 0));
    EXPECT_EQ(1, resolved.CompareIPAddress(Address("10.0.0.5")));
    EXPECT_EQ(0, resolved.CompareIPAddress(Address("10.0.0.6")));
    EXPECT_EQ(0, unresolved.CompareIPAddress(Address("0.0.0.0")));
}

TEST(NmcURL, CopiesAreDeepAndClearEmptiesEverything)
{
    NmcURL source;
    ASSERT_EQ(1, source.Set(L"http://10.0.0.5:8080/a?x=1", 0));
    // Calling the 8-bit getters first makes the source hold converted text before it is copied.
    // The copies must still give the right text after the source is cleared.
    ASSERT_STREQ("/a?x=1", source.GetCharPath());
    ASSERT_STREQ("x=1", source.GetCharQuery());

    NmcURL copy(source);
    NmcURL assigned;
    assigned = source;
    // Self-assignment must keep the content, which the checks on assigned below would show as
    // lost.
    assigned = *&assigned;
    source.Clear();
    for (const NmcURL* url : {&copy, &assigned}) {
        EXPECT_STREQ(L"http://10.0.0.5:8080/a?x=1", url->GetValue().c_str());
        EXPECT_STREQ(L"x=1", url->GetQueryString().c_str());
        EXPECT_EQ("10.0.0.5", AddressOf(*url));
        EXPECT_EQ(8080, ntohs(url->GetSockAddrIn().sin_port));
        EXPECT_STREQ("/a?x=1", url->GetCharPath());
    }

    // Taking these addresses relies on the getters returning references to the url's own strings
    // and not temporaries.
    for (const NmcString* part : {&source.GetValue(), &source.GetProtocol(), &source.GetHostname(),
                                  &source.GetPort(), &source.GetPath(), &source.GetQueryString()})
        EXPECT_STREQ(L"", part->c_str());
    const sockaddr_in zero = {};
    // Compares the whole structure byte by byte, so Clear has to zero the family and the port
    // along with the address.
    EXPECT_EQ(0, std::memcmp(&zero, &source.GetSockAddrIn(), sizeof(zero)));
}

}  // namespace
