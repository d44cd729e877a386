/*
 * Fetches device descriptions over HTTP from a loopback server and checks the status, the body and
 * the request that NmcDescriptionFetch::Get produces. The parameterized test feeds it raw
 * responses, while the others look at the request line and headers, a refused connection, the size
 * limit and the choice of connection. The location type passed to Get decides that choice: a
 * remote device goes over the shared gateway control connection, a local one over a connection of
 * its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcHTTPMessage.h"
#include "NmcURL.h"
#include "NmcVendorHeaderValues.h"
#include "discovery/NmcDescriptionFetch.h"
#include "support/NmcLoopbackServer.h"

namespace {

// Widens character by character, which is right for the plain ASCII URLs used here.
NmcURL MakeURL(const std::string& text)
{
    const std::wstring wide(text.begin(), text.end());
    NmcURL url;
    url.Set(wide.c_str(), 1);
    return url;
}

// One raw response and the status it must lead to. The body is compared only when success is
// expected, so the failing cases leave it blank.
struct FetchCase {
    const char* what;
    std::string response;
    bool close;
    NmcOpStatus::nmcStatus expected;
    const char* body;
};

// Lets the test framework print a failing case by its description instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const FetchCase& c)
{
    return out << c.what;
}

class NmcDescriptionFetchStatusTest : public ::testing::TestWithParam<FetchCase> {};

TEST_P(NmcDescriptionFetchStatusTest, OnlyStatus200HandsTheBodyOn)
{
    const FetchCase& c = GetParam();
    NmcTestHTTPServer server;
    server.ServeRaw("/desc.xml", c.response, c.close);
    NmcHTTPMessage message;
    std::string body;
    EXPECT_EQ(c.expected, NmcDescriptionFetch::Get(message, MakeURL(server.URL("/desc.xml")), eLOCATION_LOCAL, body));
    if (c.expected == NmcOpStatus::eSUCCESS) {
        EXPECT_EQ(c.body, body);
    }
}

// The two 404 cases with different results show the order of judgement: with a Content-Length the
// response is complete and its status is refused, but without one the close of the connection is
// reported first, as eERR_SOCK_DISCONNECTED. The 2000 case shows that the whole code is compared,
// not its first three digits.
INSTANTIATE_TEST_SUITE_P(
    Responses, NmcDescriptionFetchStatusTest,
    ::testing::Values(FetchCase{"200 with a length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n<a/>", false,
                                NmcOpStatus::eSUCCESS, "<a/>"},
                      FetchCase{"200 read until the device closes", "HTTP/1.1 200 OK\r\nCONNECTION: close\r\n\r\n<a/>",
                                true, NmcOpStatus::eSUCCESS, "<a/>"},
                      FetchCase{"404 with an XML body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n<a/>",
                                false, NmcOpStatus::eERR_HTTP_STATUS_IS_NOT_200, ""},
                      FetchCase{"500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", false,
                                NmcOpStatus::eERR_HTTP_STATUS_IS_NOT_200, ""},
                      FetchCase{"a status code that only begins with 200",
                                "HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n", false,
                                NmcOpStatus::eERR_HTTP_STATUS_IS_NOT_200, ""},
                      FetchCase{"404 read until the device closes", "HTTP/1.1 404 Not Found\r\n\r\ngone", true,
                                NmcOpStatus::eERR_SOCK_DISCONNECTED, ""}));

TEST(NmcDescriptionFetchTest, RequestCarriesThePathHostAndVendorHeaders)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L"2.0"));
    NmcTestHTTPServer server;
    server.Serve("/dir/desc.xml?x=1", "<a/>");
    NmcHTTPMessage message;
    std::string body;
    // The path is normalized before it is sent: /dir/../dir/desc.xml becomes /dir/desc.xml, and
    // the query stays.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcDescriptionFetch::Get(message, MakeURL(server.URL("/dir/../dir/desc.xml?x=1")),
                                                              eLOCATION_LOCAL, body));
    // The value lives in a shared instance, so it is set back before the checks; otherwise later
    // requests of the process would carry it too.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L""));

    const std::vector<NmcTestHTTPRequest> requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/dir/desc.xml?x=1", requests[0].target);
    EXPECT_EQ("HTTP/1.1", requests[0].version);
    EXPECT_EQ(server.HostPort(), requests[0].Header("HOST"));
    EXPECT_EQ("2.0", requests[0].Header("X-AV-Client-Info"));
    EXPECT_EQ("", requests[0].body);
}

TEST(NmcDescriptionFetchTest, NoConnectionGivesTheTransportStatus)
{
    std::string url;
    {
        // The server is destroyed with this scope, which leaves a URL whose port no longer has a
        // listener.
        NmcTestHTTPServer gone;
        url = gone.URL("/desc.xml");
    }
    NmcHTTPMessage direct;
    NmcHTTPMessage fetch;
    std::string body;
    const NmcURL target = MakeURL(url);
    direct.SetRequest("GET", "HTTP/1.1", &target, "\r\n", nullptr, nullptr);
    // The expected status comes from a bare request to the same URL, so the test asks that Get
    // pass the transport's status on unchanged, whichever it is.
    const NmcOpStatus::nmcStatus expected = direct.Go(nullptr);
    ASSERT_NE(NmcOpStatus::eSUCCESS, expected);
    EXPECT_EQ(expected, NmcDescriptionFetch::Get(fetch, target, eLOCATION_LOCAL, body));
}

TEST(NmcDescriptionFetchTest, OversizedBodyIsRefusedByTheMessageLimit)
{
    NmcTestHTTPServer server;
    // One byte over the limit: 2^20 + 1 = 1048577 bytes.
    server.Serve("/big.xml", std::string((1u << 20) + 1, 'x'));
    NmcHTTPMessage message;
    std::string body;
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_MAX_RESPONSE_SIZE,
              NmcDescriptionFetch::Get(message, MakeURL(server.URL("/big.xml")), eLOCATION_LOCAL, body));
    EXPECT_LE(body.size(), 1u << 20);
}

TEST(NmcDescriptionFetchTest, RemoteDeviceIsAskedOverTheGatewayControlConnection)
{
    // Without a gateway address the control connection goes straight to the host,
    // and it stays open for its next user: both fetches share one connection.
    NmcTestHTTPServer server;
    server.Serve("/desc.xml", "<a/>");
    for (int i = 0; i < 2; ++i) {
        // A new message in each round, so the connection that both rounds share cannot belong to
        // the message.
        NmcHTTPMessage message;
        std::string body;
        ASSERT_EQ(NmcOpStatus::eSUCCESS,
                  NmcDescriptionFetch::Get(message, MakeURL(server.URL("/desc.xml")), eLOCATION_REMOTE, body));
        EXPECT_EQ("<a/>", body);
    }
    EXPECT_EQ(2, server.FetchCount("/desc.xml"));
    EXPECT_EQ(1, server.Connections());

    NmcHTTPMessage local;
    std::string body;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              NmcDescriptionFetch::Get(local, MakeURL(server.URL("/desc.xml")), eLOCATION_LOCAL, body));
    // The local fetch does not use the open control connection but adds a second one.
    EXPECT_EQ(2, server.Connections());
}

TEST(NmcDescriptionFetchTest, LoopbackIsTheResolvedAddress127001)
{
    EXPECT_EQ(1, NmcDescriptionFetch::IsLoopback(MakeURL("http://127.0.0.1:8200/desc.xml")));
    EXPECT_EQ(0, NmcDescriptionFetch::IsLoopback(MakeURL("http://127.0.0.2:8200/desc.xml")));
    EXPECT_EQ(0, NmcDescriptionFetch::IsLoopback(MakeURL("http://10.0.0.1/desc.xml")));
    // A URL without a host is answered with 0.
    EXPECT_EQ(0, NmcDescriptionFetch::IsLoopback(MakeURL("/desc.xml")));
}

}  // namespace
