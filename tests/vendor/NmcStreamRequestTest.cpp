/*
 * Sends requests to loopback servers and compares the exact bytes that arrive with the text the
 * request object built. The order of calls is SetURL, Setup, then Send, which connects and writes;
 * sendTo bundles the three. Further tests cover what a refused URL leaves in place, TLS chosen by
 * the scheme, folding of long header lines, and the route through a gateway in mobile mode. The
 * servers record what they read independently of the client, so the tests poll before they
 * compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "support/NmcLoopbackClient.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcStreamTestSupport.h"
#include "support/NmcTestSupport.h"
#include "support/NmcTestTLS.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamRequest.h"

namespace {

const char kOK[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// Sends one request of the method to the URL and waits until the server has read it.
NmcOpStatus::nmcStatus sendTo(NmcStreamRequest& request, const std::string& url,
                              NmcStreamRequest::nmcMethod method = NmcStreamRequest::eGET,
                              const std::string& body = std::string())
{
    std::string accepted;
    // The first failing status is returned at once, so Send runs only after both the URL and the
    // setup were accepted.
    NmcOpStatus::nmcStatus status = request.SetURL(NmcWide(url).c_str(), &accepted);
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    status = request.Setup(method, 1, "", "", body);
    return status != NmcOpStatus::eSUCCESS ? status : request.Send();
}

TEST(NmcStreamRequest, AGetWithoutHeadersIsFourLines)
{
    NmcScriptedServer server({{kOK}});
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    ASSERT_EQ(sendTo(request, server.URL("/media/a.mp3?x=1")), NmcOpStatus::eSUCCESS);
    const std::string expected =
        "GET /media/a.mp3?x=1 HTTP/1.1\r\nHost: " + server.HostPort() + "\r\nConnection: close\r\n\r\n";
    // Send can return before the server has stored the head, so an immediate comparison could see
    // an empty string.
    ASSERT_TRUE(NmcWaitUntil([&] { return !server.LastRequest().empty(); }));
    EXPECT_EQ(server.LastRequest(), expected);
    EXPECT_EQ(request.GetRequestText(), expected);
    // Starting from true proves that the call writes its result rather than leaving the variable
    // alone.
    bool gateway = true;
    EXPECT_EQ(request.IsGatewayUsed(&gateway), NmcOpStatus::eSUCCESS);
    EXPECT_FALSE(gateway);
}

TEST(NmcStreamRequest, APostCarriesTheDateFromTheClockAndItsLength)
{
    NmcTestHTTPServer server;
    server.ServeRaw("/upload", kOK, true);
    // Sunday, 6 November 1994, 08:49:37 UTC.
    NmcScopedReplacement<NmcClock, NmcFakeClock> clock(boost::make_shared<NmcFakeClock>(1000000, 784111777));
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    const std::string body = "<request>forty-one bytes</request>+++++++";
    ASSERT_EQ(body.size(), 41u);
    ASSERT_EQ(request.SetURL(NmcWide(server.URL("/upload")).c_str(), nullptr), NmcOpStatus::eSUCCESS);
    // The two header blocks come out in argument order, after the Date line and before
    // Content-Length. Each brings its own CRLF.
    ASSERT_EQ(request.Setup(NmcStreamRequest::ePOST, 1, "X-One: 1\r\n", "X-Two: 2\r\n", body), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(request.Send(), NmcOpStatus::eSUCCESS);
    ASSERT_TRUE(NmcWaitUntil([&] { return server.Requests().size() == 1; }));
    const NmcTestHTTPRequest got = server.Requests()[0];
    // The date has no comma after the weekday, and day and hour carry no leading zero: 8:49:37,
    // not 08:49:37. The clock is replaced so that this text can be compared literally.
    EXPECT_EQ(got.head, "POST /upload HTTP/1.1\r\nHost: " + server.HostPort()
                            + "\r\nConnection: close\r\nDate: Sun 6 Nov 1994 8:49:37 GMT\r\nX-One: 1\r\nX-Two: 2\r\n"
                              "Content-Length: 41\r\n\r\n");
    EXPECT_EQ(got.body, body);
}

TEST(NmcStreamRequest, APostWithAnEmptyBodyHasNoLength)
{
    NmcScopedReplacement<NmcClock, NmcFakeClock> clock(boost::make_shared<NmcFakeClock>(1000000, 784111777));
    NmcScriptedServer server({{kOK}});
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    ASSERT_EQ(sendTo(request, server.URL("/e"), NmcStreamRequest::ePOST), NmcOpStatus::eSUCCESS);
    // With an empty body the Content-Length line is left out altogether, not sent as 0, while the
    // Date line stays because the method is POST.
    EXPECT_EQ(request.GetRequestText(), "POST /e HTTP/1.1\r\nHost: " + server.HostPort()
                                            + "\r\nConnection: close\r\nDate: Sun 6 Nov 1994 8:49:37 GMT\r\n\r\n");
}

TEST(NmcStreamRequest, AHeadRequestNamesItsMethod)
{
    NmcScriptedServer server({{kOK}});
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    ASSERT_EQ(sendTo(request, server.URL("/h"), NmcStreamRequest::eHEAD), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(request.GetRequestText().compare(0, 17, "HEAD /h HTTP/1.1\r"), 0);
}

TEST(NmcStreamRequest, SendBeforeSetupConnectsNothing)
{
    NmcScriptedServer server({{kOK}});
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    // A URL alone is not enough: Send checks for the missing setup before it opens a connection,
    // which the server's count of 0 confirms.
    ASSERT_EQ(request.SetURL(NmcWide(server.URL("/a")).c_str(), nullptr), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(request.Send(), NmcOpStatus::eERR_REQUEST_INFO_NOT_SET);
    EXPECT_EQ(server.Connections(), 0);
}

TEST(NmcStreamRequest, ARefusedURLChangesNothingAndReachesNoPeer)
{
    NmcScriptedServer server({{kOK}});
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    std::string accepted;
    ASSERT_EQ(request.SetURL(NmcWide(server.URL("/old")).c_str(), &accepted), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(accepted, server.URL("/old"));
    const std::string before = accepted;
    // A line break in the path would end the request line early and let the rest pass as a header
    // or a second request. The tab shows that other control characters are refused as well.
    const char* refused[] = {"/x\r\nX-Injected: 1", "/x\nGET /y HTTP/1.1", "/x\ty"};
    for (const char* path : refused) {
        EXPECT_EQ(request.SetURL(NmcWide(server.URL(path)).c_str(), &accepted), NmcOpStatus::eERR_INVALID_URL)
            << path;
        // The output string is not written on refusal, so it still holds the URL accepted earlier.
        EXPECT_EQ(accepted, before);
    }
    EXPECT_EQ(request.SetURL(nullptr, &accepted), NmcOpStatus::eERR_INVALID_URL);
    int protocol = -1;
    EXPECT_EQ(request.GetProtocol(&protocol), NmcOpStatus::eSUCCESS);
    // The protocol from the accepted URL also survives the refusals, including the null URL.
    EXPECT_EQ(protocol, NmcStreamRequest::eHTTP);
    ASSERT_EQ(request.Setup(NmcStreamRequest::eGET, 1, "", "", ""), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(request.Send(), NmcOpStatus::eSUCCESS);
    ASSERT_TRUE(NmcWaitUntil([&] { return !server.LastRequest().empty(); }));
    EXPECT_EQ(server.LastRequest().compare(0, 19, "GET /old HTTP/1.1\r\n"), 0) << server.LastRequest();
    // One connection in total means that none of the four refused URLs reached the server; the
    // only request is the one for /old.
    EXPECT_EQ(server.Connections(), 1);
}

TEST(NmcStreamRequest, AnotherSchemeForgetsTheProtocolAndKeepsHostAndPath)
{
    NmcScriptedServer server({{kOK}});
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    std::string accepted;
    ASSERT_EQ(request.SetURL(NmcWide(server.URL("/kept")).c_str(), &accepted), NmcOpStatus::eSUCCESS);
    // This URL is well formed but has a scheme the class does not handle. Unlike a malformed URL,
    // it resets the stored protocol, while host, port and path stay those of the previous URL.
    EXPECT_EQ(request.SetURL(L"ftp://10.1.2.3/other", &accepted), NmcOpStatus::eERR_UNKNOWN_URL_SCHEME);
    EXPECT_EQ(accepted, server.URL("/kept"));
    int protocol = -1;
    EXPECT_EQ(request.GetProtocol(&protocol), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(protocol, NmcStreamRequest::ePROTOCOL_NOT_SET);
    ASSERT_EQ(request.Setup(NmcStreamRequest::eGET, 1, "", "", ""), NmcOpStatus::eSUCCESS);
    // Send still succeeds with the protocol unset, and goes to the old host with the old path in
    // plain HTTP.
    ASSERT_EQ(request.Send(), NmcOpStatus::eSUCCESS);
    ASSERT_TRUE(NmcWaitUntil([&] { return !server.LastRequest().empty(); }));
    EXPECT_EQ(server.LastRequest(),
              "GET /kept HTTP/1.1\r\nHost: " + server.HostPort() + "\r\nConnection: close\r\n\r\n");
}

TEST(NmcStreamRequest, HttpsInCapitalsSpeaksTLS)
{
    // The test CA has to be trusted before the client connects, or the server's certificate would
    // fail verification.
    NmcTrustTestCA trust;
    ASSERT_TRUE(trust.IsSet());
    // The server takes only a raw pointer to the context. Declaring the context first means it is
    // destroyed after the server.
    NmcServerContext context = NmcSharedTestCertificates().NewServerContext(NmcTestCertificates::eGOOD);
    NmcScriptedServer server({{kOK}}, false, context.get());
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    ASSERT_EQ(sendTo(request, "HTTPS://" + server.HostPort() + "/secure"), NmcOpStatus::eSUCCESS);
    int protocol = -1;
    EXPECT_EQ(request.GetProtocol(&protocol), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(protocol, NmcStreamRequest::eHTTPS);
    int ssl = 0;
    connection.IsSSL(&ssl);
    EXPECT_EQ(ssl, 1);
    ASSERT_TRUE(NmcWaitUntil([&] { return !server.LastRequest().empty(); }));
    EXPECT_EQ(server.LastRequest().compare(0, 22, "GET /secure HTTP/1.1\r\n"), 0);
}

TEST(NmcStreamRequest, AConnectFailureIsReturnedAndNothingIsBuilt)
{
    unsigned short port = 0;
    // Closing the socket frees a port that was just valid on this machine, so a connection to it
    // is refused at once instead of timing out.
    close(NmcMakeLoopbackSocket(&port));
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    EXPECT_EQ(sendTo(request, "http://127.0.0.1:" + std::to_string(port) + "/x"),
              NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
    // The request text is built only after the connection stands, so a failed connect leaves it
    // empty.
    EXPECT_EQ(request.GetRequestText(), "");
}

TEST(NmcStreamRequest, LinesOfMoreThan998CharactersAreFolded)
{
    NmcTCPConnection connection;
    const NmcStreamRequest request(&connection);
    // "Host: " has 6 characters and 992 more make 998, the longest line that stays whole. The
    // closing CRLF does not count.
    std::string line = "Host: " + std::string(992, 'h') + "\r\n";
    ASSERT_EQ(line.size() - 2, 998u);
    const std::string unchanged = line;
    EXPECT_EQ(request.FoldHeaderLine(line), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(line, unchanged);
    // One character more makes 999, so the line breaks after the 998th and the "z" moves to a
    // continuation line that starts with a space.
    line = "Host: " + std::string(992, 'h') + "z\r\n";
    EXPECT_EQ(request.FoldHeaderLine(line), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(line, unchanged.substr(0, 998) + "\r\n z\r\n");
    // 2001 characters split into 998, 998 and 5. The space that opens a continuation line is not
    // counted among its 998.
    line = std::string(998 * 2 + 5, 'x') + "\r\n";
    EXPECT_EQ(request.FoldHeaderLine(line), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(line, std::string(998, 'x') + "\r\n " + std::string(998, 'x') + "\r\n " + "xxxxx\r\n");
}

// In mobile mode the request goes to the gateway, while its Host line names the
// device: a URL without a port gets the scheme's port, a space in the path is %20.
TEST(NmcStreamRequest, InMobileModeTheHostLineNamesTheDevice)
{
    NmcMobileModeRig rig({{kOK}});
    NmcTCPConnection connection;
    NmcStreamRequest request(&connection);
    ASSERT_EQ(sendTo(request, "http://192.168.0.4/media/my file.mpg"), NmcOpStatus::eSUCCESS);
    bool gateway = false;
    EXPECT_EQ(request.IsGatewayUsed(&gateway), NmcOpStatus::eSUCCESS);
    EXPECT_TRUE(gateway);
    // The request logs in to the session by itself, once, as part of sending.
    EXPECT_EQ(rig.Session().logins, 1);
    ASSERT_TRUE(NmcWaitUntil([&] { return !rig.Gateway().LastRequest().empty(); }));
    EXPECT_EQ(rig.Gateway().LastRequest(),
              "GET /media/my%20file.mpg HTTP/1.1\r\nHost: 192.168.0.4:80\r\nConnection: close\r\n\r\n");

    ASSERT_EQ(sendTo(request, "HTTPS://192.168.0.4/x"), NmcOpStatus::eSUCCESS);
    // LastRequest still holds the first request here, so waiting for non-empty text would pass too
    // early. The test waits for the second connection and then for the new path.
    ASSERT_TRUE(NmcWaitUntil([&] { return rig.Gateway().Connections() == 2; }));
    ASSERT_TRUE(NmcWaitUntil([&] { return rig.Gateway().LastRequest().find("/x ") != std::string::npos; }));
    // The same request object is used again, and the port now follows the new scheme: 443 in place
    // of 80.
    EXPECT_EQ(rig.Gateway().LastRequest(), "GET /x HTTP/1.1\r\nHost: 192.168.0.4:443\r\nConnection: close\r\n\r\n");
}

}  // namespace
