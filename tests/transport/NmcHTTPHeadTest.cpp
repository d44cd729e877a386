/*
 * Tests the parsing of HTTP heads, the header map it fills, and the two strict readers for content
 * lengths and chunk sizes. Most cases sit in tables that are run in a loop, with the input or case
 * name printed on failure. Outputs are preset to recognisable values, so a result left untouched
 * can be told from one that was written. A head counts as complete only with its empty line;
 * without it the parser returns 0 and changes nothing.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "NmcStringUtil.h"
#include "transport/NmcHTTPHead.h"

namespace {

typedef std::map<std::string, std::string> HeaderMap;

struct StatusLineCase {
    const char* head;
    const char* version;  // null: left unwritten
    const char* code;
    const char* reason;
};

TEST(NmcHTTPHead, SplitsStatusLinesOfHttp10And11)
{
    // Runs of spaces separate the first two parts, and the rest of the line is the reason, with
    // its inner and trailing spaces: "HTTP/1.1   200   OK  " gives "OK  ". A missing reason is
    // written as an empty string.
    const StatusLineCase cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1", "200", "OK"},
        {"HTTP/1.0 404 Not Found\r\n\r\n", "HTTP/1.0", "404", "Not Found"},
        {"HTTP/1.1 500 Internal Server Error\r\nServer: x\r\n\r\n", "HTTP/1.1", "500", "Internal Server Error"},
        {"HTTP/1.1   200   OK  \r\n\r\n", "HTTP/1.1", "200", "OK  "},
        {"HTTP/1.1 200 \r\n\r\n", "HTTP/1.1", "200", ""},
        {"HTTP/1.1 200\r\n\r\n", "HTTP/1.1", "200", ""},
        // SSDP sends requests over the same parser.
        {"NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n\r\n", "NOTIFY", "*", "HTTP/1.1"},
        {"M-SEARCH * HTTP/1.1\r\n\r\n", "M-SEARCH", "*", "HTTP/1.1"},
        // Without a space the whole line is the code and the version stays unwritten.
        {"HTTP/1.1\r\nServer: a b\r\n\r\n", nullptr, "HTTP/1.1", ""},
        {"\r\n\r\n", nullptr, "", ""},
    };
    for (const StatusLineCase& c : cases) {
        // Tells an output the parser skipped from one it set to an empty string.
        std::string version = "unset";
        std::string code = "unset";
        std::string reason = "unset";
        // The null map shows that the status line can be read without collecting headers.
        EXPECT_EQ(1, m_gStringUtil.ParseHTTPResponseHeader(c.head, &version, &code, &reason, nullptr)) << c.head;
        EXPECT_EQ(c.version == nullptr ? "unset" : c.version, version) << c.head;
        EXPECT_EQ(c.code, code) << c.head;
        EXPECT_EQ(c.reason, reason) << c.head;
    }
}

struct HeaderCase {
    const char* name;
    const char* lines;  // between the status line and the empty line
    HeaderMap expected;
};

TEST(NmcHTTPHead, FillsTheMapUnderUpperCasedNames)
{
    // In a continuation the line break becomes one space and the next line keeps its own leading
    // white space. So "one", a tab with "two", and two spaces with "three" join to "one \ttwo
    // three", with three spaces before the last word. Trimming then applies to the ends of the
    // joined value only.
    const HeaderCase cases[] = {
        {"names in any case", "Content-Type: text/xml\r\nCONTENT-LENGTH: 12\r\nserver: Linux UPnP/1.0\r\n",
         {{"CONTENT-TYPE", "text/xml"}, {"CONTENT-LENGTH", "12"}, {"SERVER", "Linux UPnP/1.0"}}},
        {"values trimmed of spaces and tabs", "A:   1  \r\nB:\t2\t\r\nC:3\r\n", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"empty values", "EXT:\r\nST: \r\n", {{"EXT", ""}, {"ST", ""}}},
        {"the last of repeated names wins", "Content-Length: 5\r\ncontent-length: 7\r\n", {{"CONTENT-LENGTH", "7"}}},
        {"a colon in the value", "LOCATION: http://192.168.0.2:49152/desc.xml\r\n",
         {{"LOCATION", "http://192.168.0.2:49152/desc.xml"}}},
        {"a line without a colon is skipped alone", "A: 1\r\ngarbage line\r\nB: 2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"several lines without a colon", "junk\r\nmore junk\r\nB: 2\r\n", {{"B", "2"}}},
        {"continuation lines are joined", "A: one\r\n\ttwo\r\n  three \r\nB: 2\r\n",
         {{"A", "one \ttwo   three"}, {"B", "2"}}},
        {"a value made only of a continuation", "A:\r\n  b\r\n", {{"A", "b"}}},
        {"continuations of a skipped line go with it", "junk\r\n x: y\r\nB: 2\r\n", {{"B", "2"}}},
        {"a space before the colon stays in the name", "Server : x\r\n", {{"SERVER ", "x"}}},
    };
    for (const HeaderCase& c : cases) {
        // The lines of a case each end in CR LF, so one more CR LF makes the empty line that
        // completes the head.
        const std::string head = std::string("HTTP/1.1 200 OK\r\n") + c.lines + "\r\n";
        HeaderMap headers;
        EXPECT_EQ(1, m_gStringUtil.ParseHTTPResponseHeader(head.c_str(), nullptr, nullptr, nullptr, &headers))
            << c.name;
        EXPECT_EQ(c.expected, headers) << c.name;
    }
}

TEST(NmcHTTPHead, IncompleteHeadWritesNothing)
{
    // The last head is a single byte short of complete, and the third has whole header lines but
    // no empty line.
    const char* heads[] = {
        "", "HTTP/1.1 200 OK", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n",
        "HTTP/1.1 200 OK\n\n",  // line ends must be CR LF
        "HTTP/1.1 200 OK\r\n\r",
    };
    for (const char* head : heads) {
        std::string version = "v";
        std::string code = "c";
        std::string reason = "r";
        HeaderMap headers = {{"KEEP", "1"}};
        EXPECT_EQ(0, m_gStringUtil.ParseHTTPResponseHeader(head, &version, &code, &reason, &headers)) << head;
        EXPECT_EQ("v", version);
        EXPECT_EQ("c", code);
        EXPECT_EQ("r", reason);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ((HeaderMap{{"KEEP", "1"}}), headers);
    }
    EXPECT_EQ(0, m_gStringUtil.ParseHTTPResponseHeader(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(NmcHTTPHead, StopsAtTheEmptyLineAndKeepsEarlierEntries)
{
    // The parser adds to the map without clearing it: OLD stays, A is overwritten, and B is not
    // read because it comes after the empty line.
    HeaderMap headers = {{"OLD", "kept"}, {"A", "replaced"}};
    const char* text = "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nB: body\r\n\r\n";
    EXPECT_EQ(1, m_gStringUtil.ParseHTTPResponseHeader(text, nullptr, nullptr, nullptr, &headers));
    EXPECT_EQ((HeaderMap{{"OLD", "kept"}, {"A", "1"}}), headers);
}

TEST(NmcHTTPHead, ParsesATypicalDeviceResponse)
{
    const char* text =
        "HTTP/1.1 200 OK\r\n"
        "CONTENT-LENGTH: 3187\r\n"
        "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n"
        "DATE: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
        "LAST-MODIFIED: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
        "SERVER: Linux/6.1 UPnP/1.0 Portable SDK for UPnP devices/1.14\r\n"
        "X-User-Agent: redsonic\r\n"
        "CONNECTION: close\r\n"
        "\r\n"
        "<?xml version=\"1.0\"?>";
    std::string version;
    std::string code;
    std::string reason;
    HeaderMap headers;
    ASSERT_EQ(1, m_gStringUtil.ParseHTTPResponseHeader(text, &version, &code, &reason, &headers));
    EXPECT_EQ("200", code);
    // Seven header lines give seven entries; the XML after the empty line adds none.
    EXPECT_EQ(7u, headers.size());
    EXPECT_EQ("3187", m_gStringUtil.GetHeaderValue("Content-Length", &headers));
    EXPECT_EQ("text/xml; charset=\"utf-8\"", m_gStringUtil.GetHeaderValue("content-type", &headers));
    EXPECT_EQ("redsonic", m_gStringUtil.GetHeaderValue("X-USER-AGENT", &headers));
}

TEST(NmcHTTPHead, LookupsIgnoreCaseAndMissNamesWithoutAdding)
{
    HeaderMap headers = {{"CONTENT-TYPE", "text/xml"}};
    EXPECT_EQ("text/xml", m_gStringUtil.GetHeaderValue("content-type", &headers));
    EXPECT_EQ("text/xml", m_gStringUtil.GetHeaderValue("Content-Type", &headers));
    EXPECT_EQ("", m_gStringUtil.GetHeaderValue("Server", &headers));
    EXPECT_EQ(1, m_gStringUtil.IsValidHeader("content-TYPE", &headers));
    EXPECT_EQ(0, m_gStringUtil.IsValidHeader("SERVER", &headers));
    // Looking up the absent "Server" must not insert it, as operator[] of std::map would.
    EXPECT_EQ(1u, headers.size());
    // A null name or a null map reads as "not found" instead of being an error.
    EXPECT_EQ("", m_gStringUtil.GetHeaderValue(nullptr, &headers));
    EXPECT_EQ("", m_gStringUtil.GetHeaderValue("CONTENT-TYPE", nullptr));
    EXPECT_EQ(0, m_gStringUtil.IsValidHeader(nullptr, &headers));
    EXPECT_EQ(0, m_gStringUtil.IsValidHeader("CONTENT-TYPE", nullptr));
}

TEST(NmcHTTPHead, HeaderMapsOnTheLibraryHeap)
{
    std::map<std::string, std::string>* headers = m_gStringUtil.GetNewHTTPHeaderMap();
    // The calls below use the pointer, so the test stops here if it is null.
    ASSERT_NE(nullptr, headers);
    EXPECT_TRUE(headers->empty());
    EXPECT_EQ(1, m_gStringUtil.ParseHTTPResponseHeader("HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", nullptr, nullptr, nullptr,
                                                       headers));
    EXPECT_EQ(1, m_gStringUtil.IsValidHeader("a", headers));
    // A map from GetNewHTTPHeaderMap is given back through its counterpart rather than deleted
    // here; a null pointer is accepted as well.
    m_gStringUtil.ReleaseHTTPHeaderMap(headers);
    m_gStringUtil.ReleaseHTTPHeaderMap(nullptr);
}

}  // namespace

namespace {

// The bound is inclusive: 4294967295 passes with a maximum of 0xFFFFFFFF and 4294967296 does not.
// Only decimal digits are accepted, so a sign, a trailing space or a "0x" prefix fails. The
// 23-digit number does not fit in 64 bits and must be refused, not wrapped round to a smaller
// value.
TEST(NmcHTTPHead, ReadsContentLengthsStrictlyWithinTheirBound)
{
    const struct {
        const char* text;
        uint64_t maximum;
        bool parsed;
        uint64_t value;
    } cases[] = {
        {"0", 10, true, 0},
        {"41", 100, true, 41},
        {"4294967295", 0xFFFFFFFFu, true, 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu, false, 0},
        {"9223372036854775807", INT64_MAX, true, INT64_MAX},
        {"9223372036854775808", INT64_MAX, false, 0},
        {"99999999999999999999999", UINT64_MAX, false, 0},
        {"", 10, false, 0},
        {"-5", 10, false, 0},
        {"+5", 10, false, 0},
        {"5 ", 10, false, 0},
        {"0x10", 100, false, 0},
    };
    for (const auto& c : cases) {
        // No accepted case yields 7, so finding 7 afterwards means that a refused text left the
        // output alone.
        uint64_t value = 7;
        EXPECT_EQ(NmcParseContentLength(c.text, c.maximum, &value), c.parsed) << c.text;
        EXPECT_EQ(value, c.parsed ? c.value : 7) << c.text;
    }
}

// Sizes are hexadecimal: "1a" is 1 * 16 + 10 = 26. An extension after a semicolon is ignored, also
// with spaces or tabs before the semicolon, but other text after the digits fails the line. The
// limit applies to the value and not to the number of digits: leading zeros are fine, sixteen f
// digits just fit, and a 1 followed by sixteen zeros is 2^64 and is refused.
TEST(NmcHTTPHead, ReadsChunkSizeLinesWithinTheirBound)
{
    const struct {
        const char* line;
        uint64_t maximum;
        bool parsed;
        uint64_t value;
    } cases[] = {
        {"1a", 0xFFFFFFFFu, true, 26},
        {"1A;name=x", 0xFFFFFFFFu, true, 26},
        {"5 \t; ext", 0xFFFFFFFFu, true, 5},
        {"0", 0xFFFFFFFFu, true, 0},
        {"00000000000000005", UINT64_MAX, true, 5},
        {"ffffffffffffffff", UINT64_MAX, true, UINT64_MAX},
        {"10000000000000000", UINT64_MAX, false, 0},
        {"100000000", 0xFFFFFFFFu, false, 0},
        {"", UINT64_MAX, false, 0},
        {";x", UINT64_MAX, false, 0},
        {"5x", UINT64_MAX, false, 0},
        {"5 x", UINT64_MAX, false, 0},
    };
    for (const auto& c : cases) {
        uint64_t value = 7;
        EXPECT_EQ(NmcParseChunkSize(c.line, c.maximum, &value), c.parsed) << c.line;
        // As with content lengths, a refused line must leave the preset 7 in place.
        EXPECT_EQ(value, c.parsed ? c.value : 7) << c.line;
    }
}

}  // namespace
