/*
 * Sends single SOAP actions by name to a media server and a renderer and checks the raw answers:
 * HTTP code, UPnP error code and argument text. Two levels of result are kept apart throughout.
 * The status returned by Send tells whether an answer was obtained, so it is a success even when
 * the device refuses with HTTP 500, and the refusal is then read from the response object. The
 * fixture brings up the device manager and its search for each test and removes it afterwards. The
 * remaining checks follow text through escaping and UTF-8 in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "NmcSOAPSender.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcMiniDLNAItems.h"
#include "support/NmcSOAPTestSupport.h"
#include "support/NmcTestSupport.h"

// Actions on the two real devices of the peer rig (minidlna and gmediarender),
// found by an asynchronous search that each action waits for. Run through
// "peer-rig.sh exec". The renderer keeps its transport state between runs and
// between tests; the refused Play brings it to a state it can be refused in.
namespace {

const unsigned int kMX = 1;
const wchar_t kContentDirectory[] = L"urn:upnp-org:serviceId:ContentDirectory";
const wchar_t kRenderingControl[] = L"urn:upnp-org:serviceId:RenderingControl";
const wchar_t kAVTransport[] = L"urn:upnp-org:serviceId:AVTransport";

typedef NmcSOAPArguments Arguments;

class NmcSOAPSenderPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives the name of a rig variable that is not set, or an empty string when the rig is
        // complete.
        const std::string missing = NmcMissingRigVariable();
        if (!missing.empty())
            GTEST_SKIP() << "needs peer-rig.sh exec with both peers (no " << missing << ")";
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        NmcDeviceUtil().SetMX(kMX);
        ASSERT_EQ(NmcOpStatus::eSUCCESS, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                                     NmcDeviceManager::eSEARCH_LOCAL));
    }

    void TearDown() override { NmcDeviceManager::RemoveInstance(); }

    // The peer is named by the environment variable that holds its UUID, not by the UUID itself.
    // The answer is left in response, for refused actions as well.
    static NmcOpStatus::nmcStatus Send(const char* peer, const wchar_t* serviceId, const wchar_t* action,
                                       const Arguments& arguments, NmcSOAPActionResponse& response)
    {
        return NmcSendRigAction(peer, serviceId, action, arguments, response);
    }

    // The arguments stand in the order in which the ContentDirectory service declares them. A
    // RequestedCount of 0 asks for all children, so a test sees the whole container in one answer.
    static Arguments Browse(const wchar_t* objectId)
    {
        return {{L"ObjectID", objectId}, {L"BrowseFlag", L"BrowseDirectChildren"}, {L"Filter", L"*"},
                {L"StartingIndex", L"0"}, {L"RequestedCount", L"0"}, {L"SortCriteria", L""}};
    }

    NmcCallbackRecorder m_recorder;
};

// A fresh renderer has no URI. After other tests it has one, or a track
// stopped before its end, so a short track is played to its end first; after
// that, as with no URI, Play is refused with 501 until a URI is set again.
TEST_F(NmcSOAPSenderPeerTest, GmediarenderRefusesPlayWithoutAPlayableURI)
{
    NmcSOAPActionResponse info;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Send("RIG_GMEDIARENDER_UUID", kAVTransport, L"GetMediaInfo", {{L"InstanceID", L"0"}}, info));
    const std::wstring current = NmcSOAPArgument(info, L"CurrentURI");
    // An empty CurrentURI and the text <absent> both count as having no URI; in either case Play
    // can be refused at once and the block is skipped.
    if (!current.empty() && current != L"<absent>") {
        const std::wstring shortTrack = NmcWide(NmcMiniDLNAItemURL("Deep Tone"));
        ASSERT_FALSE(shortTrack.empty());
        NmcSOAPActionResponse set, play;
        ASSERT_EQ(NmcOpStatus::eSUCCESS,
                  Send("RIG_GMEDIARENDER_UUID", kAVTransport, L"SetAVTransportURI",
                       {{L"InstanceID", L"0"}, {L"CurrentURI", shortTrack}, {L"CurrentURIMetaData", L""}}, set));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, Send("RIG_GMEDIARENDER_UUID", kAVTransport, L"Play",
                                              {{L"InstanceID", L"0"}, {L"Speed", L"1"}}, play));
        // Send succeeds for refused actions too, so the HTTP code is what shows that playback was
        // accepted.
        ASSERT_EQ(L"200", play.GetResponseCode());
        // A failed query gives an empty string, which equals neither awaited state, so the polling
        // just continues.
        const auto state = [&] {
            NmcSOAPActionResponse transport;
            return Send("RIG_GMEDIARENDER_UUID", kAVTransport, L"GetTransportInfo", {{L"InstanceID", L"0"}},
                        transport) == NmcOpStatus::eSUCCESS
                       ? NmcSOAPArgument(transport, L"CurrentTransportState")
                       : std::wstring();
        };
        // Seeing PLAYING first rules out that the STOPPED awaited next is left over from before
        // Play.
        ASSERT_TRUE(NmcWaitUntil([&] { return state() == L"PLAYING"; }, 5000, 100));
        ASSERT_TRUE(NmcWaitUntil([&] { return state() == L"STOPPED"; }, 10000, 200));
    }
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Send("RIG_GMEDIARENDER_UUID", kAVTransport, L"Play",
                                          {{L"InstanceID", L"0"}, {L"Speed", L"1"}}, response));
    // A UPnP refusal travels as HTTP 500 with the actual error code inside the fault body, so both
    // are checked: 500 for the transport, 501 for the action.
    EXPECT_EQ(L"500", response.GetResponseCode());
    EXPECT_EQ(L"501", NmcSOAPRead(response, &NmcSOAPResponse::GetErrorCode));
}

TEST_F(NmcSOAPSenderPeerTest, MinidlnaBrowsesTheRoot)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Send("RIG_MINIDLNA_UUID", kContentDirectory, L"Browse", Browse(L"0"), response));
    EXPECT_EQ(1, response.IsSuccess());
    std::wstring name;
    ASSERT_EQ(1, response.GetActionName(name));
    EXPECT_EQ(L"Browse", name);
    // TotalMatches is compared as text, just as it stands in the answer; the root of this server
    // has four children.
    EXPECT_EQ(L"4", NmcSOAPArgument(response, L"TotalMatches"));
    // Result is XML carried as escaped text inside the SOAP envelope. Starting with a plain
    // <DIDL-Lite shows that this outer escaping has been removed.
    EXPECT_EQ(0u, NmcSOAPArgument(response, L"Result").find(L"<DIDL-Lite"));
}

TEST_F(NmcSOAPSenderPeerTest, MinidlnaFaultsForAnUnknownObject)
{
    NmcSOAPActionResponse response;
    // Only the object id differs from the root browse, so the fault can be put down to that id.
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Send("RIG_MINIDLNA_UUID", kContentDirectory, L"Browse", Browse(L"no-such-object"), response));
    EXPECT_EQ(L"500", response.GetResponseCode());
    EXPECT_EQ(L"701", NmcSOAPRead(response, &NmcSOAPResponse::GetErrorCode));
}

// UTF-8 reaches a real parser and comes back: exactly one title holds "ü".
TEST_F(NmcSOAPSenderPeerTest, MinidlnaSearchesForNonASCIIText)
{
    NmcSOAPActionResponse response;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Send("RIG_MINIDLNA_UUID", kContentDirectory, L"Search",
                   {{L"ContainerID", L"0"}, {L"SearchCriteria", L"dc:title contains \"\u00fc\""}, {L"Filter", L"*"},
                    {L"StartingIndex", L"0"}, {L"RequestedCount", L"0"}, {L"SortCriteria", L""}},
                   response));
    EXPECT_EQ(L"1", NmcSOAPArgument(response, L"NumberReturned"));
    // One level of escaping is removed, not two. The title is Tone 660 & <co> ü; inside the
    // DIDL-Lite document it reads &amp; &lt;co&gt;, and the envelope escapes that once more.
    // Reading Result takes off the envelope's level and must leave the inner one.
    EXPECT_NE(std::wstring::npos, NmcSOAPArgument(response, L"Result").find(L"Tone 660 &amp; &lt;co&gt; \u00fc"));
}

TEST_F(NmcSOAPSenderPeerTest, GmediarenderKeepsTheVolume)
{
    // Set and get use separate response objects, so the value read later cannot be left over from
    // the first answer.
    NmcSOAPActionResponse set;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Send("RIG_GMEDIARENDER_UUID", kRenderingControl, L"SetVolume",
                   {{L"InstanceID", L"0"}, {L"Channel", L"Master"}, {L"DesiredVolume", L"37"}}, set));
    EXPECT_EQ(L"200", set.GetResponseCode());
    NmcSOAPActionResponse get;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, Send("RIG_GMEDIARENDER_UUID", kRenderingControl, L"GetVolume",
                                          {{L"InstanceID", L"0"}, {L"Channel", L"Master"}}, get));
    EXPECT_EQ(L"37", NmcSOAPArgument(get, L"CurrentVolume"));
    // Its header names come in capitals.
    EXPECT_NE(std::string::npos, get.GetResponseHeader().find("CONTENT-TYPE:"));
    // Shows that the length was found although the header name is in capitals, as header names are
    // compared without regard to case.
    EXPECT_GT(get.GetContentLength(), 0u);
}

// Escaping both ways through a real parser: what goes in comes back unchanged.
TEST_F(NmcSOAPSenderPeerTest, GmediarenderReturnsTheURIAndMetadataAsSet)
{
    // Holds the five characters that XML escapes, &, <, >, and both quotes, and one letter outside
    // ASCII. The address is stored and read back here, not played.
    const std::wstring uri = L"http://10.99.0.10:8200/MediaItems/none.mp3?a=1&b=<2>&c=\"3\"&d='\u00fc'";
    // This text already contains entities of its own. Its &amp; has to travel as &amp;amp; and
    // return as &amp;; unescaping twice would give a bare & and break the document. The two
    // non-ASCII characters take two and three bytes in UTF-8.
    const std::wstring metadata =
        L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><item id=\"1\" parentID=\"0\" restricted=\"1\">"
        L"<dc:title>Tone &amp; &lt;co&gt; \"\u00fc\" '\u97f3'</dc:title></item></DIDL-Lite>";
    NmcSOAPActionResponse set;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Send("RIG_GMEDIARENDER_UUID", kAVTransport, L"SetAVTransportURI",
                   {{L"InstanceID", L"0"}, {L"CurrentURI", uri}, {L"CurrentURIMetaData", metadata}}, set));
    EXPECT_EQ(L"200", set.GetResponseCode());
    NmcSOAPActionResponse info;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              Send("RIG_GMEDIARENDER_UUID", kAVTransport, L"GetMediaInfo", {{L"InstanceID", L"0"}}, info));
    // Whole strings are compared, so a lost, doubled or reordered character anywhere fails the
    // test.
    EXPECT_EQ(uri, NmcSOAPArgument(info, L"CurrentURI"));
    EXPECT_EQ(metadata, NmcSOAPArgument(info, L"CurrentURIMetaData"));
}

}  // namespace
