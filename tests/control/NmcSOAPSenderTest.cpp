/*
 * Runs a SOAP action sender against a scripted loopback HTTP server and checks both what it sends
 * and how it reads the answers. The fixture starts the device manager on a fake adapter source,
 * AddDevice puts a device into the root device table, and Script sets what the control path
 * answers. Browse or BrowseInBackground then runs an action on the shared m_sender, and
 * ControlRequests shows what reached the server. Tests of cancelling use that sender from two
 * threads and first wait until the action has reached a known point. An action needs its device in
 * the table, or a search still running that may bring it.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NmcDeviceManager.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcSOAPSender.h"
#include "NmcStringUtil.h"
#include "NmcVendorHeaderValues.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcLogCapture.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

// Holds a sender between a POST answered 405 and its M-POST.
class NmcSOAPSenderTestAccess {
public:
    // Install the hook before the thread that runs the action starts: it is stored without taking
    // the sender's lock. It is called after a 405 to the POST and before the M-POST goes out, so a
    // hook that blocks holds the action there.
    static void SetBeforeMPOST(NmcSOAPSender& sender, const std::function<void()>& hook)
    {
        sender.m_beforeMPOST = hook;
    }
    // Reads the flag under the sender's own lock, so it can be polled from another thread while an
    // action runs. The result is a snapshot and may be out of date once the lock is released.
    static bool IsActionRunning(NmcSOAPSender& sender)
    {
        std::lock_guard<std::mutex> guard(sender.m_lock);
        return sender.m_actionRunning;
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// AddDevice files the device under this UDN and FillBrowse asks for it, so the two have to stay
// the same.
const wchar_t kUDN[] = L"uuid:root";
// The narrow form goes into the description XML and the wide form into the request. The lookup
// succeeds only while both spell the same id.
const char kServiceId[] = "urn:upnp-org:serviceId:ContentDirectory";
const wchar_t kWideServiceId[] = L"urn:upnp-org:serviceId:ContentDirectory";
// Has to equal the control URL that the description gives the service, since answers are scripted
// for this path and ControlRequests filters on it.
const char kControlPath[] = "/control/urn:upnp-org:serviceId:ContentDirectory";
const char kServiceType[] = "urn:schemas-upnp-org:service:ContentDirectory:1";
const unsigned int kTickMs = 20;

// A complete answer whose TotalMatches of 4 shows that values really come from the body. Prefixes
// of it serve as broken answers: the XML declaration and its line end take 23 bytes, so the first
// 60 end inside the namespace URI of the Envelope tag.
const std::string kBrowseAnswer =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:BrowseResponse "
    "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>&lt;DIDL-Lite/&gt;</Result>"
    "<NumberReturned>0</NumberReturned><TotalMatches>4</TotalMatches><UpdateID>1</UpdateID>"
    "</u:BrowseResponse></s:Body></s:Envelope>\r\n";
// A well-formed envelope that holds a fault instead of a BrowseResponse. The same text is
// therefore a success under code 500 and a SOAP syntax error under code 200.
const std::string kFaultAnswer =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault><faultcode>s:Client"
    "</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
    "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode><errorDescription>No such object"
    "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n";

// A raw answer with the given head lines (each ending in CR LF) and a
// Content-Length body.
NmcTestHTTPResponse Raw(const std::string& statusLine, const std::string& headers, const std::string& body,
                        bool close = false)
{
    // No Content-Type is added here, so a caller can leave it out entirely, which Answer does not
    // allow for. Headers may be empty; otherwise its last line needs its own CR LF, or
    // Content-Length would be glued to it.
    NmcTestHTTPResponse response;
    response.bytes = statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                     body;
    response.close = close;
    return response;
}

NmcTestHTTPResponse Answer(int code, const std::string& body, const std::string& contentType = "text/xml; "
                                                                                               "charset=\"utf-8\"")
{
    return NmcTestHTTPResponse::Make(code, code == 200 ? "OK" : "Error", body, contentType);
}

// The request of a Browse of the root's children.
void FillBrowse(NmcSOAPActionRequest& request)
{
    // The arguments appear in the body in the order they are set here, and
    // PostsTheEnvelopeAndReadsTheAnswer compares that body byte for byte.
    request.SetUUID(kUDN);
    request.SetServiceId(kWideServiceId);
    request.SetActionName(L"Browse");
    request.SetArgument(L"ObjectID", L"0");
    request.SetArgument(L"BrowseFlag", L"BrowseDirectChildren");
}

// The device manager on loopback only, with a fake device on a loopback HTTP server:
// its description names one ContentDirectory whose control URL is a scripted
// endpoint of the same server.
class NmcSOAPSenderTest : public ::testing::Test {
protected:
    // The adapter source is replaced during construction, before SetUp initializes the device
    // manager, so the manager starts with the fake one.
    NmcSOAPSenderTest() : m_adapters(boost::make_shared<NmcFakeAdapterSource>()) {}

    void SetUp() override
    {
        ASSERT_EQ(NmcOpStatus::eSUCCESS,
                  NmcDeviceManager::GetInstance()->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        // A short interval lets notifications arrive well within the waits of the tests.
        NmcDeviceManagerImpl::GetInstance()->GetNotificationThread().SetInterval(kTickMs);
    }

    void TearDown() override
    {
        // The manager was given the address of m_recorder, so it has to go before the fixture's
        // members are destroyed. The gateway mode lives in a singleton that outlasts the test and
        // is put back for the next one.
        NmcDeviceManager::RemoveInstance();
        // Always eSUCCESS.
        (void)NmcGatewayConnectionManager::GetInstance()->SetMode(NmcGatewayConnectionManager::eNORMAL);
    }

    // Adds the device to the table; its description is served from location.
    void AddDevice(const std::string& location, const std::string& serviceType = kServiceType,
                   NmcDeviceLocationType locationType = eLOCATION_LOCAL)
    {
        boost::shared_ptr<NmcRootDevice> root;
        ASSERT_EQ(NmcOpStatus::eSUCCESS,
                  NmcBuildDescription(
                      NmcSmallDescription("<serviceList>" + NmcServiceXML(serviceType, kServiceId) + "</serviceList>"),
                      root, location.c_str(), nullptr, locationType));
        // The table takes the location as an NmcURL, so it is read back from the device that was
        // just built. A result of 1 means that the device was added.
        NmcURL url;
        (void)root->GetLocation(&url);  // fails only for a null pointer
        ASSERT_EQ(1, NmcRootDeviceTable::GetInstance()->AddRootDevice(1800, &url, kUDN, root,
                                                                      boost::shared_ptr<NmcSSDPPacket>()));
    }
    void AddDevice() { AddDevice(m_device.URL("/desc.xml")); }

    // The endpoint answers only after the time, or when the client has gone.
    void ScriptStalledAnswer(int milliseconds)
    {
        // Tests pass 3000 or 5000 ms, far beyond the time limits they check, so an action that
        // ends early was cancelled and not answered.
        NmcTestHTTPResponse stalled = Answer(200, kBrowseAnswer);
        stalled.delayMilliseconds = milliseconds;
        m_device.Script(kControlPath, {stalled});
    }

    // The requests that reached the control endpoint.
    std::vector<NmcTestHTTPRequest> ControlRequests() const
    {
        // Requests for other paths are left out, so the counts cover the POSTs and M-POSTs of
        // actions only. The list keeps growing through a test, also when Script is called again.
        std::vector<NmcTestHTTPRequest> requests;
        for (const NmcTestHTTPRequest& request : m_device.Requests()) {
            if (request.target == kControlPath)
                requests.push_back(request);
        }
        return requests;
    }

    // An asynchronous search of a second or so: the table is empty while it runs.
    void StartSearch()
    {
        // Keeps the search short, as AnActionGivesUpWhenTheSearchEndsWithoutItsDevice sits through
        // all of it. A test that needs both a search and a device calls AddDevice after this.
        NmcDeviceManagerImpl::GetInstance()->SetMX(1);
        ASSERT_EQ(NmcOpStatus::eSUCCESS,
                  NmcDeviceManager::GetInstance()->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                      NmcDeviceManager::eSEARCH_LOCAL));
    }

    // A Browse on another thread; status holds -1 until it returns.
    std::thread BrowseInBackground(std::atomic<int>& status)
    {
        // The thread keeps a reference to status and uses the fixture, so the caller has to join
        // it before status goes out of scope. The response stays inside the thread; only the
        // status comes back.
        return std::thread([this, &status] {
            NmcSOAPActionResponse response;
            status = Browse(response);
        });
    }

    NmcOpStatus::nmcStatus Browse(NmcSOAPActionResponse& response)
    {
        // The request is built anew for each call, but the sender is the fixture's own. That is
        // what lets CancelAction or a second Browse on another thread meet the action started
        // here.
        NmcSOAPActionRequest request;
        FillBrowse(request);
        return m_sender.SendActionRequest(&request, &response);
    }

    // Members are destroyed in reverse order, so the sender goes first and the replaced adapter
    // source is held until last.
    NmcScopedReplacement<NmcAdapterSource> m_adapters;
    NmcCallbackRecorder m_recorder;
    NmcTestHTTPServer m_device;
    NmcSOAPSender m_sender;
};

TEST_F(NmcSOAPSenderTest, PostsTheEnvelopeAndReadsTheAnswer)
{
    AddDevice();
    m_device.Script(kControlPath, {Answer(200, kBrowseAnswer)});
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Browse(response));
    std::wstring value;
    ASSERT_EQ(1, response.GetArgumentValue(L"TotalMatches", value));
    EXPECT_EQ(L"4", value);
    EXPECT_EQ(L"200", response.GetResponseCode());

    const std::vector<NmcTestHTTPRequest> requests = ControlRequests();
    ASSERT_EQ(1u, requests.size());
    // Written out in full because the comparison is exact: CR LF line ends, one tab for each level
    // and the arguments in the order they were set.
    const std::string body =
        "<?xml version=\"1.0\"?>\r\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
        " s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
        "\t<s:Body>\r\n"
        "\t\t<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">\r\n"
        "\t\t\t<ObjectID>0</ObjectID>\r\n"
        "\t\t\t<BrowseFlag>BrowseDirectChildren</BrowseFlag>\r\n"
        "\t\t</u:Browse>\r\n"
        "\t</s:Body>\r\n"
        "</s:Envelope>\r\n";
    EXPECT_EQ(body, requests[0].body);
    // The whole head is compared, so the order of the lines, their capitals and the closing blank
    // line count too. The length comes from the expected body, which was checked just before.
    EXPECT_EQ(std::string("POST ") + kControlPath + " HTTP/1.1\r\nHOST: " + m_device.HostPort() +
                  "\r\nCONTENT-LENGTH: " + std::to_string(body.size()) +
                  "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n"
                  "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"\r\n\r\n",
              requests[0].head);
}

TEST_F(NmcSOAPSenderTest, ExtraAndVendorLinesFollowTheSOAPAction)
{
    AddDevice();
    m_device.Script(kControlPath, {Answer(200, kBrowseAnswer)});
    // Both values sit in singletons and would show up in the requests of later tests if they were
    // left set.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L"AV/1.0"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcUserAgent::GetInstance()->SetHeaderValue(L"Agent/2"));
    NmcSOAPActionRequest request;
    FillBrowse(request);
    request.SetArgument(L"Filter", L"\u00fc\u00e9");
    request.SetAdditionalHeaders("Authorization: X-AV-CAS-Basic OmFi\r\n");
    NmcSOAPActionResponse response;
    // The status is kept and asserted only after the two header values are reset, because a
    // failing ASSERT leaves the test at once and would skip the reset.
    const NmcOpStatus::nmcStatus status = m_sender.SendActionRequest(&request, &response);
    (void)NmcAVVersion::GetInstance()->SetHeaderValue(L"");     // back to no line
    (void)NmcUserAgent::GetInstance()->SetHeaderValue(nullptr);  // likewise
    ASSERT_EQ(NmcOpStatus::eSUCCESS, status);
    const std::vector<NmcTestHTTPRequest> requests = ControlRequests();
    ASSERT_EQ(1u, requests.size());
    const std::string& head = requests[0].head;
    const size_t action = head.find("SOAPACTION: ");
    ASSERT_NE(std::string::npos, action);
    // Comparing everything from SOAPACTION to the end of the head fixes the order, with the
    // request's own lines first and the vendor lines after them, and shows that nothing else
    // follows.
    EXPECT_EQ("SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"\r\n"
              "Authorization: X-AV-CAS-Basic OmFi\r\nX-AV-Client-Info: AV/1.0\r\nUSER-AGENT: Agent/2\r\n\r\n",
              head.substr(action));
    // Two characters of two bytes each in UTF-8.
    const std::string& body = requests[0].body;
    EXPECT_NE(std::string::npos, body.find("<Filter>\xc3\xbc\xc3\xa9</Filter>"));
    EXPECT_EQ(std::to_string(body.size()), requests[0].Header("CONTENT-LENGTH"));
    std::wstring wide;
    m_gStringUtil.ConvertToUNICODE(65001, wide, body.c_str());
    // Proves that the body has fewer characters than bytes, so that the length check above can
    // tell the two apart. The two accented characters take four bytes, and a length counted in
    // characters would be two short.
    EXPECT_GT(body.size(), wide.size());
}

// Only a derived request can choose Shift_JIS; its body is then written in that
// code page, to match the declaration it carries.
class ShiftJISActionRequest : public NmcSOAPActionRequest {
public:
    ShiftJISActionRequest() { SetEncoding(2); }
};

TEST_F(NmcSOAPSenderTest, AShiftJISRequestIsWrittenInShiftJIS)
{
    AddDevice();
    m_device.Script(kControlPath, {Answer(200, kBrowseAnswer)});
    ShiftJISActionRequest request;
    FillBrowse(request);
    // These two characters are 89 B9 8A 79 in Shift_JIS, four bytes, while UTF-8 would take six.
    // The body and length checks below would both notice the wrong code page.
    request.SetArgument(L"Filter", L"\u97f3\u697d");
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, m_sender.SendActionRequest(&request, &response));
    const std::vector<NmcTestHTTPRequest> requests = ControlRequests();
    ASSERT_EQ(1u, requests.size());
    // Position 0 matters: the declaration has to be the very first thing in the body.
    EXPECT_EQ(0u, requests[0].body.find("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"));
    EXPECT_NE(std::string::npos, requests[0].body.find("<Filter>\x89\xb9\x8a\x79</Filter>"));
    EXPECT_EQ("text/xml; charset=Shift_JIS", requests[0].Header("CONTENT-TYPE"));
    EXPECT_EQ(std::to_string(requests[0].body.size()), requests[0].Header("CONTENT-LENGTH"));
}

TEST_F(NmcSOAPSenderTest, A405IsAskedAgainAsMPost)
{
    AddDevice();
    m_device.Script(kControlPath, {Answer(405, ""), Answer(200, kBrowseAnswer)});
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Browse(response));
    EXPECT_EQ(L"200", response.GetResponseCode());
    const std::vector<NmcTestHTTPRequest> requests = ControlRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("M-POST", requests[1].method);
    EXPECT_EQ(requests[0].body, requests[1].body);
    // The ns=01 given here is the prefix of the 01-SOAPACTION line checked next, so the two have
    // to change together. The plain SOAPACTION line must be gone from the M-POST.
    EXPECT_EQ("\"http://schemas.xmlsoap.org/soap/envelope/\"; ns=01", requests[1].Header("MAN"));
    EXPECT_EQ("\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", requests[1].Header("01-SOAPACTION"));
    EXPECT_EQ("", requests[1].Header("SOAPACTION"));
    EXPECT_NE(std::string::npos, requests[1].head.find("CONTENT-LENGTH: " + std::to_string(requests[1].body.size())));
}

TEST_F(NmcSOAPSenderTest, A405ToTheMPostEndsTheAction)
{
    AddDevice();
    // One scripted answer is enough for both requests because the last one in the script is
    // repeated. The action asks twice, POST and then M-POST, and a second 405 is handed back as a
    // completed exchange with its code.
    m_device.Script(kControlPath, {Answer(405, "")});
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Browse(response));
    EXPECT_EQ(L"405", response.GetResponseCode());
    EXPECT_EQ(2u, ControlRequests().size());

    // Without a length the answer runs to the close.
    NmcTestHTTPResponse closing;
    closing.bytes = "HTTP/1.1 405 Method Not Allowed\r\nConnection: close\r\n\r\n";
    closing.close = true;
    m_device.Script(kControlPath, {closing});
    // The status now reports the closed connection, yet the code from the status line is still
    // there.
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_DISCONNECTED, Browse(response));
    EXPECT_EQ(L"405", response.GetResponseCode());
    // Two requests from the first Browse and two from this one, since the server's list is not
    // cleared between scripts. The 405 that closes the connection is therefore also followed by an
    // M-POST.
    EXPECT_EQ(4u, ControlRequests().size());
}

// One scripted answer with the status and the response code expected from it. The code is empty
// where the answer is given up before it is complete, and is otherwise set even when the status is
// an error.
struct AnswerCase {
    const char* name;
    NmcTestHTTPResponse answer;
    NmcOpStatus::nmcStatus status;
    const wchar_t* code;
};

class NmcSOAPSenderAnswerTest : public NmcSOAPSenderTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(NmcSOAPSenderAnswerTest, StatusFollowsCodeAndContentType)
{
    AddDevice();
    m_device.Script(kControlPath, {GetParam().answer});
    NmcSOAPActionResponse response;
    EXPECT_EQ(GetParam().status, Browse(response));
    EXPECT_EQ(GetParam().code, response.GetResponseCode());
}

NmcTestHTTPResponse CutBody()
{
    // Promises 500 bytes, sends 40 and closes, so the end of the connection comes while 460 bytes
    // are still due.
    NmcTestHTTPResponse cut;
    cut.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 500\r\n\r\n" + kBrowseAnswer.substr(0, 40);
    cut.close = true;
    return cut;
}

// The content type is judged for codes 200 and 500 but not for 404, where an HTML page still
// counts as a completed exchange. A missing Content-Type is accepted. The oversized body is
// 1,048,577 bytes, one more than 1 MiB. The names become part of the test names, so googletest
// needs them unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, NmcSOAPSenderAnswerTest,
    ::testing::Values(
        AnswerCase{"XMLWithCharset", Answer(200, kBrowseAnswer), NmcOpStatus::eSUCCESS, L"200"},
        AnswerCase{"XMLInCapitals", Answer(200, kBrowseAnswer, "TEXT/XML"), NmcOpStatus::eSUCCESS, L"200"},
        AnswerCase{"ApplicationXML", Answer(200, kBrowseAnswer, "application/xml"), NmcOpStatus::eSUCCESS, L"200"},
        AnswerCase{"HTML", Answer(200, kBrowseAnswer, "text/html"), NmcOpStatus::eERR_INVALID_CONTENT_TYPE, L"200"},
        AnswerCase{"NoContentType", Raw("HTTP/1.1 200 OK", "", kBrowseAnswer), NmcOpStatus::eSUCCESS, L"200"},
        AnswerCase{"NotFound", Answer(404, "<html>gone</html>", "text/html"), NmcOpStatus::eSUCCESS, L"404"},
        AnswerCase{"CompleteFault", Answer(500, kFaultAnswer), NmcOpStatus::eSUCCESS, L"500"},
        AnswerCase{"FaultAsHTML", Answer(500, kFaultAnswer, "text/html"), NmcOpStatus::eERR_INVALID_CONTENT_TYPE,
                   L"500"},
        AnswerCase{"NotWellFormed", Answer(200, kBrowseAnswer.substr(0, 60)), NmcOpStatus::eERR_XML_SYNTAX_ERROR,
                   L"200"},
        AnswerCase{"WrongShape", Answer(200, kFaultAnswer), NmcOpStatus::eERR_SOAP_SYNTAX_ERROR, L"200"},
        AnswerCase{"CutShort", CutBody(), NmcOpStatus::eERR_TCP_CONN_CUT, L""},
        AnswerCase{"LargerThanTheResponseLimit", Answer(200, std::string((1u << 20) + 1, ' ')),
                   NmcOpStatus::eERR_SOCK_MAX_RESPONSE_SIZE, L""}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(NmcSOAPSenderTest, A401AsksForAuthorizationAndIsNotParsed)
{
    AddDevice();
    // The body is a valid Browse answer on purpose: had it been parsed, GetActionName at the end
    // would find a name instead of returning 0.
    m_device.Script(kControlPath,
                    {Raw("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: X-AV-CAS-Basic realm=\"box\"\r\n"
                                                      "Content-Type: text/xml\r\n",
                         kBrowseAnswer)});
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcOpStatus::eERR_AUTH_REQD, Browse(response));
    EXPECT_EQ(L"401", response.GetResponseCode());
    NmcString challenge;
    ASSERT_EQ(1, response.GetWWWAuthenticate(challenge));
    EXPECT_STREQ(L"X-AV-CAS-Basic realm=\"box\"", challenge.c_str());
    std::wstring name;
    EXPECT_EQ(0, response.GetActionName(name));
}

TEST_F(NmcSOAPSenderTest, AShiftJISAnswerIsReadAsShiftJIS)
{
    AddDevice();
    // "音楽" in Shift_JIS, in a body that declares UTF-8 and in one that declares
    // nothing; the Content-Type is what counts.
    const std::string value = "\x89\xb9\x8a\x79";
    const std::string envelope =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:BrowseResponse "
        "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>" +
        value + "</Result></u:BrowseResponse></s:Body></s:Envelope>";
    // The first body carries a declaration that contradicts the Content-Type and the second has
    // none. Both have to give the same value, and in both the stored response body starts with a
    // Shift_JIS declaration.
    for (const std::string& body : {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + envelope, envelope}) {
        // The charset is quoted and in capitals, so the match has to cope with both.
        m_device.Script(kControlPath, {Answer(200, body, "text/xml; charset=\"SHIFT_JIS\"")});
        NmcSOAPActionResponse response;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, Browse(response)) << body;
        std::wstring result;
        ASSERT_EQ(1, response.GetArgumentValue(L"Result", result));
        EXPECT_EQ(L"\u97f3\u697d", result);
        EXPECT_EQ(0u, response.GetResponseBody().find("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
    }
}

// The names to send and the status expected. The service type is narrow because it is written into
// the description XML, while the other two go directly into the request.
struct NameCase {
    const char* name;
    const wchar_t* actionName;
    const wchar_t* argumentName;
    const char* serviceType;
    NmcOpStatus::nmcStatus status;
};

class NmcSOAPSenderNameTest : public NmcSOAPSenderTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NmcSOAPSenderNameTest, MarkupInNamesIsRefusedBeforeSending)
{
    AddDevice(m_device.URL("/desc.xml"), GetParam().serviceType);
    m_device.Script(kControlPath, {Answer(200, kBrowseAnswer)});
    NmcSOAPActionRequest request;
    request.SetUUID(kUDN);
    request.SetServiceId(kWideServiceId);
    request.SetActionName(GetParam().actionName);
    // The value holds markup in every case, also in those that succeed: values are escaped, and
    // only names are refused.
    request.SetArgument(GetParam().argumentName, L"<value & \"quoted\">");
    NmcSOAPActionResponse response;
    EXPECT_EQ(GetParam().status, m_sender.SendActionRequest(&request, &response));
    const std::vector<NmcTestHTTPRequest> requests = ControlRequests();
    // A refusal has to come before anything is sent, so the endpoint must have seen no request at
    // all.
    if (GetParam().status != NmcOpStatus::eSUCCESS) {
        EXPECT_TRUE(requests.empty());
        return;
    }
    ASSERT_EQ(1u, requests.size());
    // Also covers the type with white space around it: the header and the namespace both hold the
    // trimmed type.
    EXPECT_EQ("\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", requests[0].Header("SOAPACTION"));
    EXPECT_NE(std::string::npos, requests[0].body.find("<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:"
                                                       "ContentDirectory:1\">"));
    EXPECT_NE(std::string::npos, requests[0].body.find("&lt;value &amp; &quot;quoted&quot;&gt;"));
}

// An action name ends up inside the quoted SOAPACTION header and as an element name, so a quote, a
// line end or markup in it would change the request around it. The type in TypeWithQuote is
// written with an entity because it passes through the description's XML, and only the parsed type
// contains the quote.
INSTANTIATE_TEST_SUITE_P(
    Names, NmcSOAPSenderNameTest,
    ::testing::Values(
        NameCase{"Plain", L"Browse", L"ObjectID", kServiceType, NmcOpStatus::eSUCCESS},
        NameCase{"TypeWithWhiteSpace", L"Browse", L"ObjectID",
                 "\n   urn:schemas-upnp-org:service:ContentDirectory:1\n  ", NmcOpStatus::eSUCCESS},
        NameCase{"ActionWithLessThan", L"Browse<x", L"ObjectID", kServiceType, NmcOpStatus::eERR_INVALID_PARAM},
        NameCase{"ActionWithQuote", L"Browse\"", L"ObjectID", kServiceType, NmcOpStatus::eERR_INVALID_PARAM},
        NameCase{"ActionWithLineEnd", L"Browse\r\nX-Evil: 1", L"ObjectID", kServiceType,
                 NmcOpStatus::eERR_INVALID_PARAM},
        NameCase{"ArgumentWithGreaterThan", L"Browse", L"Object>ID", kServiceType, NmcOpStatus::eERR_INVALID_PARAM},
        NameCase{"ArgumentWithAmpersand", L"Browse", L"A&B", kServiceType, NmcOpStatus::eERR_INVALID_PARAM},
        NameCase{"ArgumentWithTab", L"Browse", L"A\tB", kServiceType, NmcOpStatus::eERR_INVALID_PARAM},
        NameCase{"TypeWithQuote", L"Browse", L"ObjectID", "urn:schemas-upnp-org:service:Content&quot;Directory:1",
                 NmcOpStatus::eERR_INVALID_PARAM}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(NmcSOAPSenderTest, NullPointersAreRefused)
{
    NmcSOAPActionRequest request;
    NmcSOAPActionResponse response;
    // No device has been added, so the null pointer status, and not a failed lookup, shows that
    // the pointers are checked first.
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_sender.SendActionRequest(nullptr, &response));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_sender.SendActionRequest(&request, nullptr));
    NmcURL url;
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL,
              m_sender.SendReceive("POST", url, "\r\n", "", 5, nullptr, eLOCATION_LOCAL, nullptr, nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL,
              m_sender.SendReceive(nullptr, url, "\r\n", "", 5, nullptr, eLOCATION_LOCAL, nullptr, &response));
}

TEST_F(NmcSOAPSenderTest, LookupFailuresComeBackAsTheyAre)
{
    NmcSOAPActionResponse response;
    // The table is still empty here and no search is running, so the action fails without waiting.
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, Browse(response));
    AddDevice();
    NmcSOAPActionRequest request;
    FillBrowse(request);
    // Replaces the id set by FillBrowse. The device is now found but has no such service, which
    // gives a status of its own.
    request.SetServiceId(L"urn:upnp-org:serviceId:AVTransport");
    EXPECT_EQ(NmcOpStatus::eERR_SERVICE_ID_NOT_FOUND, m_sender.SendActionRequest(&request, &response));
    EXPECT_TRUE(ControlRequests().empty());
}

// The application hears of the removal as it hears of every change: after it has
// started a search.
TEST_F(NmcSOAPSenderTest, AnUnreachableLocalDeviceIsRemoved)
{
    StartSearch();
    AddDevice("http://127.0.0.1:1/desc.xml");
    // Drops what the setup may have recorded, so that only messages from the failing action
    // onwards count.
    m_recorder.Clear();
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_CONNECT_FAILED, Browse(response));
    boost::shared_ptr<NmcRootDevice> root;
    EXPECT_EQ(0, NmcRootDeviceTable::GetInstance()->GetRootDeviceByUDN(kUDN, root));
    EXPECT_TRUE(m_recorder.WaitForCount(static_cast<NmcCallbackMessage>(1), 1, 2000, kUDN));
}

// The same failure shows only that the gateway cannot be reached now.
TEST_F(NmcSOAPSenderTest, AnUnreachableGatewayDeviceStays)
{
    // Apart from the missing search, only the location type differs from the test above, and it
    // decides that the device is kept after a failed connect.
    AddDevice("http://127.0.0.1:1/desc.xml", kServiceType, eLOCATION_REMOTE);
    m_recorder.Clear();
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcOpStatus::eERR_SOCK_CONNECT_FAILED, Browse(response));
    boost::shared_ptr<NmcRootDevice> root;
    EXPECT_EQ(1, NmcRootDeviceTable::GetInstance()->GetRootDeviceByUDN(kUDN, root));
    // Waits five notification intervals, 5 * 20 = 100 ms, before counting, because a message need
    // not have arrived by the time Browse returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kTickMs));
    EXPECT_EQ(0u, m_recorder.Count(static_cast<NmcCallbackMessage>(1), kUDN));
}

TEST_F(NmcSOAPSenderTest, CancelWithoutAnActionReturnsAtOnce)
{
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_sender.CancelAction());
    // A cancel that finds no action must neither wait nor leave a mark behind, or the Browse below
    // would come back as cancelled.
    EXPECT_LT(NmcMillisecondsSince(start), 50);
    // The next action is not affected.
    AddDevice();
    m_device.Script(kControlPath, {Answer(200, kBrowseAnswer)});
    NmcSOAPActionResponse response;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, Browse(response));
}

TEST_F(NmcSOAPSenderTest, CancelBreaksOffAStalledAnswer)
{
    AddDevice();
    ScriptStalledAnswer(5000);
    std::atomic<int> status(-1);
    std::atomic<long long> returnedAt(0);
    const Clock::time_point start = Clock::now();
    std::thread sending([&] {
        NmcSOAPActionResponse response;
        status = Browse(response);
        returnedAt = NmcMillisecondsSince(start);
    });
    // The request has reached the server but its answer is held back, so the cancel meets an
    // action that is blocked on receiving.
    ASSERT_TRUE(NmcWaitUntil([&] { return ControlRequests().size() == 1; }, 2000));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_sender.CancelAction());
    // Taken before the join, so it measures CancelAction alone. The limit of 1500 ms is far below
    // the 5000 ms stall.
    const long long cancelledAt = NmcMillisecondsSince(start);
    sending.join();
    EXPECT_LT(cancelledAt, 1500);
    EXPECT_NE(NmcOpStatus::eSUCCESS, status.load());
    // The action has to be over by about the time CancelAction returns; 100 ms are allowed for the
    // two threads to take their times.
    EXPECT_LE(returnedAt.load(), cancelledAt + 100);
}

TEST_F(NmcSOAPSenderTest, CancelBetweenPostAndMPostSendsNoMPost)
{
    AddDevice();
    // The second answer would make an M-POST succeed, so an action that missed the cancel would
    // return eSUCCESS instead of the cancelled status.
    m_device.Script(kControlPath, {Answer(405, ""), Answer(200, kBrowseAnswer)});
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool cancelled = false;
    // Runs on the sending thread: it reports that the action is between the two requests and
    // blocks until the test lets it go. The flags make the waits hold against early wake-ups and
    // notifications sent before the wait, and five seconds bound a failing run. It refers to
    // locals of this test, so no action may run on the sender after the test ends.
    NmcSOAPSenderTestAccess::SetBeforeMPOST(m_sender, [&] {
        std::unique_lock<std::mutex> guard(lock);
        held = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return cancelled; });
    });
    std::atomic<int> status(-1);
    std::thread sending = BrowseInBackground(status);
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return held; }));
    }
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_sender.CancelAction());
    // The action is still blocked in the hook at this point, so CancelAction has to return without
    // waiting for the action to end.
    EXPECT_LT(NmcMillisecondsSince(start), 50);
    {
        // The hook is released only after CancelAction has returned, so the cancel is certain to
        // be in place when the action goes on to its M-POST.
        std::lock_guard<std::mutex> guard(lock);
        cancelled = true;
    }
    changed.notify_all();
    sending.join();
    EXPECT_EQ(NmcSOAPSender::kCancelledStatus, status.load());
    const std::vector<NmcTestHTTPRequest> requests = ControlRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
}

TEST_F(NmcSOAPSenderTest, ASecondActionOnTheSameSenderFailsAtOnce)
{
    AddDevice();
    ScriptStalledAnswer(3000);
    std::atomic<int> status(-1);
    std::thread first = BrowseInBackground(status);
    ASSERT_TRUE(NmcWaitUntil([&] { return ControlRequests().size() == 1; }, 2000));
    const Clock::time_point start = Clock::now();
    NmcSOAPActionResponse response;
    // One sender runs one action at a time. A second call is refused, not queued, and SendReceive
    // below is held to the same rule.
    EXPECT_EQ(NmcOpStatus::eERR_UNDEFINED, Browse(response));
    NmcURL url;
    EXPECT_EQ(NmcOpStatus::eERR_UNDEFINED,
              m_sender.SendReceive("POST", url, "\r\n", "", 5, nullptr, eLOCATION_LOCAL, nullptr, &response));
    EXPECT_LT(NmcMillisecondsSince(start), 50);
    // Still reaches the first action, so the refused calls have not taken over or cleared its
    // state.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_sender.CancelAction());
    first.join();
    EXPECT_NE(NmcOpStatus::eSUCCESS, status.load());
    EXPECT_EQ(1u, ControlRequests().size());
}

TEST_F(NmcSOAPSenderTest, AnActionWaitsForTheSearchToFindItsDevice)
{
    m_device.Script(kControlPath, {Answer(200, kBrowseAnswer)});
    StartSearch();
    std::atomic<int> status(-1);
    std::thread sending = BrowseInBackground(status);
    // 300 ms is well inside the search of about a second, so a status of -1 shows that the action
    // is waiting and has not failed on the empty table.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(-1, status.load());
    // Added while the search still runs, so the waiting action finds the device and posts to it.
    AddDevice();
    sending.join();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, status.load());
}

TEST_F(NmcSOAPSenderTest, AnActionGivesUpWhenTheSearchEndsWithoutItsDevice)
{
    StartSearch();
    NmcSOAPActionResponse response;
    // Browse blocks until the search is over and then gives the same status as a lookup with no
    // search at all.
    EXPECT_EQ(NmcOpStatus::eERR_DEVICE_NOT_FOUND, Browse(response));
}

TEST_F(NmcSOAPSenderTest, ACancelWhileWaitingForTheDeviceSendsNothing)
{
    m_device.Script(kControlPath, {Answer(200, kBrowseAnswer)});
    StartSearch();
    std::atomic<int> status(-1);
    std::thread sending = BrowseInBackground(status);
    // A cancel before the action has begun would not concern it.
    EXPECT_TRUE(NmcWaitUntil([&] { return NmcSOAPSenderTestAccess::IsActionRunning(m_sender); }, 10000));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_sender.CancelAction());
    EXPECT_LT(NmcMillisecondsSince(start), 50);
    // Added after the cancel on purpose: an action that ignored the cancel would now find its
    // device and send the POST, and both checks below would fail.
    AddDevice();
    sending.join();
    EXPECT_EQ(NmcSOAPSender::kCancelledStatus, status.load());
    EXPECT_TRUE(ControlRequests().empty());
}

TEST_F(NmcSOAPSenderTest, PrintResultWritesTheEnvelope)
{
    AddDevice();
    m_device.Script(kControlPath, {Answer(500, kFaultAnswer)});
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Browse(response));
    // Capturing starts after the Browse, so the text holds what PrintResult writes and nothing
    // logged by the action itself.
    NmcLogCapture log;
    EXPECT_EQ(1, m_sender.PrintResult(&response));
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("1, <Body>"));
    EXPECT_NE(std::string::npos, text.find("\t@encodingStyle = http://schemas.xmlsoap.org/soap/encoding/"));
    // The tabs give the depth below Body: Fault is at one, faultcode and detail at two, UPnPError
    // at three, and errorCode with errorDescription at four.
    EXPECT_NE(std::string::npos, text.find("1,\t\t<faultcode> = s:Client"));
    EXPECT_NE(std::string::npos, text.find("1,\t\t\t\t<errorCode> = 701"));
    EXPECT_NE(std::string::npos, text.find("1,\t\t\t\t<errorDescription> = No such object"));
}

}  // namespace
