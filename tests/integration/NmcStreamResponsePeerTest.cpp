/*
 * Sends HTTP requests for one minidlna item through NmcStreamRequest and checks what
 * NmcStreamResponse reads back over the same connection. Exchange sends the request and reads the
 * head; only then can a test ask for the status code, headers or body. The received bytes are
 * compared with the rig's own copy of the media file. Without the peer rig the tests are skipped.
 */
#include <gtest/gtest.h>

#include <string>

#include "NmcURL.h"
#include "platform/NmcClock.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcMiniDLNAItems.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamRequest.h"
#include "vendor/NmcStreamResponse.h"

namespace {

const char kTonePath[] = "Music/Artist One/Album A/01 - Tone 440.mp3";

// Streams the rig's minidlna items through the engine.
class NmcStreamResponsePeerTest : public ::testing::Test {
protected:
    NmcStreamResponsePeerTest() : m_request(&m_connection), m_response(&m_connection) {}

    void SetUp() override
    {
        if (NmcEnvironment("RIG_CLIENT_IP").empty())
            GTEST_SKIP() << "needs the peer rig: run through peer-rig.sh exec";
        m_url = NmcMiniDLNAItemURL("Tone 440");
        ASSERT_NE(m_url, "") << "minidlna did not name the item";
    }

    // Sets the URL, builds the request, sends it and reads the response head, in that order. The
    // first step that fails ends the exchange and its status is returned, so eSUCCESS means that
    // the head has been read.
    NmcOpStatus::nmcStatus Exchange(NmcStreamRequest::nmcMethod method, const std::string& headers)
    {
        NmcOpStatus::nmcStatus status = m_request.SetURL(NmcWide(m_url).c_str(), nullptr);
        if (status == NmcOpStatus::eSUCCESS)
            status = m_request.Setup(method, 1, headers, "", "");
        if (status == NmcOpStatus::eSUCCESS)
            status = m_request.Send();
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        (void)m_response.SetStartTime(NmcClock::Get()->WallSeconds());  // only stores
        return m_response.ReadHead();
    }

    // Reads until the body ends, the connection closes or a real error comes. A receive timeout is
    // not an error here, since more data may follow; the limit of 1000 reads keeps repeated
    // timeouts from looping forever.
    std::string ReadAll()
    {
        std::string body;
        char buffer[4096];
        for (int reads = 0; reads < 1000 && !m_response.IsEndOfBody() && !m_response.IsConnectionClosed(); ++reads) {
            int count = 0;
            const NmcOpStatus::nmcStatus status = m_response.ReadBody(buffer, sizeof buffer, &count);
            // Appended before the status is checked, so bytes delivered together with an error are
            // kept. A read that delivers nothing leaves count at 0 and adds nothing.
            body.append(buffer, static_cast<size_t>(count));
            if (status != NmcOpStatus::eSUCCESS && status != NmcOpStatus::eERR_SOCK_RECV_TIMEOUT)
                break;
        }
        return body;
    }

    std::string Header(const char* name)
    {
        std::string value;
        EXPECT_EQ(m_response.GetHeaderValue(name, &value), NmcOpStatus::eSUCCESS) << name;
        return value;
    }

    std::string m_url;
    // Declared before the request and the response because both are constructed with its address;
    // members are destroyed in reverse order, so it also outlives them.
    NmcTCPConnection m_connection;
    NmcStreamRequest m_request;
    NmcStreamResponse m_response;
};

TEST_F(NmcStreamResponsePeerTest, ARangeGetGivesExactlyThoseBytes)
{
    const std::string file = NmcRigMediaFile(kTonePath);
    // The size recurs in the expected Content-Range and Content-Length, so a different tone file
    // fails here first.
    ASSERT_EQ(file.size(), 80362u);
    ASSERT_EQ(Exchange(NmcStreamRequest::eGET, "Range: bytes=100-199\r\n"), NmcOpStatus::eSUCCESS);
    std::string code;
    EXPECT_EQ(m_response.GetStatusCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(code, "206");
    EXPECT_EQ(Header("Content-Range"), "bytes 100-199/80362");
    // Both ends of an HTTP range are inclusive: 100-199 is 199 - 100 + 1 = 100 bytes, starting at
    // offset 100.
    EXPECT_EQ(ReadAll(), file.substr(100, 100));
    // ReadAll also stops on a closed connection or an error, so this confirms that the body itself
    // was complete.
    EXPECT_TRUE(m_response.IsEndOfBody());
}

TEST_F(NmcStreamResponsePeerTest, AHeadGivesTheHeadAndNoBody)
{
    ASSERT_EQ(Exchange(NmcStreamRequest::eHEAD, ""), NmcOpStatus::eSUCCESS);
    std::string code;
    EXPECT_EQ(m_response.GetStatusCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(code, "200");
    EXPECT_EQ(Header("Content-Length"), "80362");
    std::string type;
    std::string subtype;
    EXPECT_TRUE(m_response.ParseContentType(Header("Content-Type"), &type, &subtype));
    EXPECT_EQ(type + "/" + subtype, "audio/mpeg");
}

// The request asks for playback from one second on. The refusal comes back from Exchange as
// eERR_HTTP_ERROR, yet the head has been parsed by then and the status code can still be read.
TEST_F(NmcStreamResponsePeerTest, ATimeSeekIsRefusedWith406)
{
    EXPECT_EQ(Exchange(NmcStreamRequest::eGET, "TimeSeekRange.dlna.org: npt=0:0:1.000-\r\n"),
              NmcOpStatus::eERR_HTTP_ERROR);
    std::string code;
    EXPECT_EQ(m_response.GetStatusCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(code, "406");
}

}  // namespace
