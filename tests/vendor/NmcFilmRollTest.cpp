/*
 * Drives a film roll client against a fake device over real connections, on its two paths. For the
 * index, a URL is set, Subscribe starts a reader on a thread of its own, and records and the end
 * of the stream reach m_recorder through the callback; Unsubscribe stops this and drops the URL.
 * For the image, the caller fetches piece after piece with GetImageData, and StopDataReception
 * ends a waiting call. The tests change what the device serves between calls and compare statuses,
 * bytes, requests and connection counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "NmcFilmRoll.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeVendorDevice.h"
#include "support/NmcLineRecorder.h"
#include "support/NmcTestSupport.h"
#include "support/NmcUnreachableDevice.h"

namespace {

const char kIndexType[] = "application/x-content-index";
const char kImageType[] = "image/x-filmroll";
const char kRecord1[] = "id=\"1\",time=\"0:00:05.000\",offset=\"100\",type=\"2\",level=\"3\",audiomode=\"1\"\r\n";
const char kRecord2[] = "id=\"2\",time=\"0:00:10.000\",type=\"0\",level=\"1\",audiomode=\"0\"\r\n";

// The pattern repeats every 251 bytes, which does not divide 4096: the second piece of 4096 starts
// at value 80 (4096 = 16 * 251 + 80), so lost, repeated or swapped pieces show in a comparison.
std::string imageBytes(size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(i % 251);
    return bytes;
}

class NmcFilmRollTest : public ::testing::Test {
protected:
    // Sets the URL on every call because Unsubscribe drops it, and without one Subscribe answers
    // eERR_URL_NOT_SET.
    NmcOpStatus::nmcStatus Subscribe(const std::string& path = "/index")
    {
        const NmcOpStatus::nmcStatus status = m_roll.SetIndexFileURL(NmcWide(m_device.URL(path)).c_str());
        if (status != NmcOpStatus::eSUCCESS)
            return status;
        return m_roll.Subscribe(&NmcRecordFilmRoll, &m_recorder);
    }

    // Makes one GetImageData call and returns just the bytes it counted. The count starts at -1
    // and a negative count gives an empty string, so a call that leaves it unwritten does not turn
    // into a huge length.
    std::string Read(int size, NmcOpStatus::nmcStatus* status)
    {
        std::vector<char> buffer(static_cast<size_t>(size));
        int count = -1;
        *status = m_roll.GetImageData(buffer.data(), size, &count, 0);
        return std::string(buffer.data(), static_cast<size_t>(count < 0 ? 0 : count));
    }

    NmcFakeVendorDevice m_device;
    NmcFilmRollRecorder m_recorder;
    // Declared last and so destroyed first: the recorder its callback is given and the device it
    // talks to are still there while it shuts down.
    NmcFilmRoll m_roll;
};

// Records, the end marker and the record after it in the same piece; then the
// reader has ended, so the closed connection brings no further callback.
TEST_F(NmcFilmRollTest, HandsOutTheIndexRecordByRecord)
{
    m_device.Serve("/index", {{NmcFakeVendorDevice::FileAnswer(kIndexType, std::string(kRecord1) + "\r\n" + kRecord2)}});
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    ASSERT_TRUE(m_recorder.WaitForCount(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<NmcFilmRollCall> calls = m_recorder.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(calls[0].record.id, 1);
    EXPECT_EQ(calls[0].time, L"0:00:05.000");
    EXPECT_EQ(calls[0].record.offset, 100);
    EXPECT_EQ(calls[0].record.type, 2);
    EXPECT_EQ(calls[0].record.level, 3);
    EXPECT_EQ(calls[0].record.audiomode, 1);
    // The empty line between the two records is the end marker; it comes as a callback of its own
    // with an emptied record.
    EXPECT_EQ(calls[1].status, NmcOpStatus::eERR_FOUND_END_OF_FILMROLL_INFO);
    EXPECT_EQ(calls[1].record.id, 0);
    EXPECT_EQ(calls[1].time, L"");
    EXPECT_EQ(calls[2].status, NmcOpStatus::eSUCCESS);
    EXPECT_EQ(calls[2].record.id, 2);
    EXPECT_EQ(calls[2].record.offset, INT32_MIN);
    const std::vector<NmcTestHTTPRequest> requests = m_device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-content-index; charset=UTF-8");
    NmcString code;
    EXPECT_EQ(m_roll.GetIndexFile_HTTPResultCode(&code), NmcOpStatus::eSUCCESS);
    EXPECT_STREQ(code.c_str(), L"200");
    NmcString value;
    EXPECT_EQ(m_roll.GetHTTPHeaderValue(L"content-length", &value), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_roll.GetHTTPHeaderValue(L"X-None", &value), NmcOpStatus::eERR_HTTP_HEADER_NOT_FOUND);
    // The reader has ended, but the subscription stands until Unsubscribe. That also drops the
    // URL, so the last Subscribe fails for want of one.
    EXPECT_EQ(m_roll.Subscribe(&NmcRecordFilmRoll, &m_recorder), NmcOpStatus::eERR_FILMROLL_ALREADY_SUBSCRIBED);
    EXPECT_EQ(m_roll.Unsubscribe(), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(m_roll.Unsubscribe(), NmcOpStatus::eERR_FILMROLL_NOT_YET_SUBSCRIBED);
    EXPECT_EQ(m_roll.Subscribe(&NmcRecordFilmRoll, &m_recorder), NmcOpStatus::eERR_URL_NOT_SET);
}

TEST_F(NmcFilmRollTest, TheServerClosingEndsTheIndex)
{
    m_device.Serve("/index", {{NmcFakeVendorDevice::StreamHead(kIndexType) + kRecord1}});
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    ASSERT_TRUE(m_recorder.WaitForCount(2));
    const std::vector<NmcFilmRollCall> calls = m_recorder.Calls();
    EXPECT_EQ(calls[1].status, NmcOpStatus::eERR_TCP_CONN_CUT);
    EXPECT_EQ(calls[1].record.id, 0);
}

TEST_F(NmcFilmRollTest, RefusesAnIndexTypeWithParameters)
{
    // Parameters after the type are refused in the answer, although the client's own request
    // carries the same charset parameter.
    m_device.Serve("/index", {{NmcFakeVendorDevice::StreamHead("application/x-content-index; charset=UTF-8")}}, true);
    EXPECT_EQ(Subscribe(), NmcOpStatus::eERR_INVALID_CONTENT_TYPE);
    // Nothing was closed: the URL is still set.
    NmcString code;
    EXPECT_EQ(m_roll.GetIndexFile_HTTPResultCode(&code), NmcOpStatus::eSUCCESS);
}

TEST_F(NmcFilmRollTest, TheSeekPositionGoesWithTheNextRequest)
{
    m_device.Serve("/index", {{NmcFakeVendorDevice::FileAnswer(kIndexType, "\r\n")}});
    const positionInTime_t wrong = {0, 60, 0, 0};
    EXPECT_EQ(m_roll.SeekByTime(&wrong), NmcOpStatus::eERR_INVALID_TIME_VALUE);
    const positionInTime_t position = {1, 2, 3, 4};
    ASSERT_EQ(m_roll.SeekByTime(&position), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(m_roll.Unsubscribe(), NmcOpStatus::eSUCCESS);
    // The good head cleared it.
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    const std::vector<NmcTestHTTPRequest> requests = m_device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The refused position with 60 minutes left no trace. Hours, minutes and seconds go out
    // unpadded and milliseconds as three digits, so {1, 2, 3, 4} becomes 1:2:3.004, with the end
    // left open.
    EXPECT_EQ(requests[0].Header("X-Seek-Range"), "npt=1:2:3.004-");
    EXPECT_EQ(requests[1].head.find("X-Seek-Range"), std::string::npos);
}

TEST_F(NmcFilmRollTest, DeliversTheImagePieceByPiece)
{
    const std::string image = imageBytes(10000);
    m_device.Serve("/roll", {{NmcFakeVendorDevice::FileAnswer(kImageType, image)}});
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_UNDEFINED;
    EXPECT_EQ(Read(4096, &status), "");
    EXPECT_EQ(status, NmcOpStatus::eERR_URL_NOT_SET);
    ASSERT_EQ(m_roll.SetFilmRollFileURL(NmcWide(m_device.URL("/roll")).c_str()), NmcOpStatus::eSUCCESS);
    std::string read;
    // 10000 bytes through a 4096-byte buffer make 4096 + 4096 + 1808; the calls carry on from one
    // another over a single connection.
    for (size_t expected : {4096u, 4096u, 1808u}) {
        const std::string piece = Read(4096, &status);
        EXPECT_EQ(status, NmcOpStatus::eSUCCESS);
        EXPECT_EQ(piece.size(), expected);
        read += piece;
    }
    EXPECT_EQ(read, image);
    EXPECT_EQ(Read(4096, &status), "");
    // With the image used up, the call may either succeed with nothing or see the connection cut.
    // A cut drops the URL, so the result code expected below depends on this status.
    EXPECT_TRUE(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_TCP_CONN_CUT) << status;
    NmcString code;
    EXPECT_EQ(m_roll.GetFilmRollFile_HTTPResultCode(&code), status == NmcOpStatus::eSUCCESS
                                                               ? NmcOpStatus::eSUCCESS
                                                               : NmcOpStatus::eERR_URL_NOT_SET);
    EXPECT_EQ(m_device.Connections(), 1);
}

TEST_F(NmcFilmRollTest, StopDataReceptionEndsAWaitingRead)
{
    // Promises 10000 bytes, sends 100 and stays open, so a read of 4096 has to wait for more.
    m_device.Serve("/roll", {{"HTTP/1.1 200 OK\r\nContent-Type: image/x-filmroll\r\nContent-Length: 10000\r\n\r\n"
                              + imageBytes(100)}},
                   true);
    ASSERT_EQ(m_roll.SetFilmRollFileURL(NmcWide(m_device.URL("/roll")).c_str()), NmcOpStatus::eSUCCESS);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)m_roll.StopDataReception();  // always succeeds
    });
    const auto start = std::chrono::steady_clock::now();
    NmcOpStatus::nmcStatus status = NmcOpStatus::eERR_UNDEFINED;
    // The bytes that came before the stop are still handed over, with eERR_SOCK_RECV_TIMEOUT as
    // the status. The time limit below includes the 300 ms before the stop.
    EXPECT_EQ(Read(4096, &status), imageBytes(100));
    EXPECT_EQ(status, NmcOpStatus::eERR_SOCK_RECV_TIMEOUT);
    EXPECT_LT(NmcMillisecondsSince(start), 1800);
    stopper.join();
    // The stop came while no call ran: the next call sends anew and returns at once.
    m_device.Serve("/roll", {{NmcFakeVendorDevice::FileAnswer(kImageType, "abc")}});
    (void)m_roll.StopDataReception();  // always succeeds
    EXPECT_EQ(Read(4096, &status), "");
    EXPECT_EQ(m_device.Connections(), 2);
}

TEST_F(NmcFilmRollTest, ChecksTheBufferAndTheImageType)
{
    m_device.Serve("/roll", {{NmcFakeVendorDevice::FileAnswer("image/jpeg", "abc")}});
    ASSERT_EQ(m_roll.SetFilmRollFileURL(NmcWide(m_device.URL("/roll")).c_str()), NmcOpStatus::eSUCCESS);
    int count = -1;
    char buffer[16];
    // Buffer and size are checked before anything is sent: the device has seen no connection after
    // both refusals.
    EXPECT_EQ(m_roll.GetImageData(nullptr, 16, &count, 0), NmcOpStatus::eERR_NULL_BUFFER_POINTER);
    EXPECT_EQ(m_roll.GetImageData(buffer, 0, &count, 0), NmcOpStatus::eERR_INVALID_PARAM);
    EXPECT_EQ(m_device.Connections(), 0);
    EXPECT_EQ(m_roll.GetImageData(buffer, 16, &count, 0), NmcOpStatus::eERR_INVALID_CONTENT_TYPE);
    EXPECT_EQ(count, 0);
    // Nothing was read; the next call sends a new request.
    m_device.Serve("/roll", {{NmcFakeVendorDevice::FileAnswer(kImageType, "abc")}});
    EXPECT_EQ(m_roll.GetImageData(buffer, 16, &count, 0), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "abc");
    EXPECT_EQ(m_device.Connections(), 2);
}

TEST_F(NmcFilmRollTest, SuspendDropsRecordsUntilResume)
{
    m_device.Serve("/index", {{NmcFakeVendorDevice::StreamHead(kIndexType)}}, true);
    // A suspend made before subscribing does not carry over to the reader that Subscribe starts,
    // as the first record shows.
    EXPECT_EQ(m_roll.SuspendURLInfo(), NmcOpStatus::eSUCCESS);
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    // A new thread calls back at once.
    m_device.Push(kRecord1);
    ASSERT_TRUE(m_recorder.WaitForCount(1));
    EXPECT_EQ(m_roll.SuspendURLInfo(), NmcOpStatus::eSUCCESS);
    m_device.Push(kRecord2);
    // Lets the reader receive and drop the second record while still suspended; after an early
    // resume it could be delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_roll.ResumeURLInfo(), NmcOpStatus::eSUCCESS);
    m_device.Push(kRecord1);
    ASSERT_TRUE(m_recorder.WaitForCount(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<NmcFilmRollCall> calls = m_recorder.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].record.id, 1);
}

TEST_F(NmcFilmRollTest, UnsubscribeFromTheCallbackIsRefusedAtOnce)
{
    m_device.Serve("/index", {{NmcFakeVendorDevice::StreamHead(kIndexType) + kRecord1}}, true);
    // Written from the callback and read by the test thread, so it is atomic; -1 means that the
    // callback has not run yet.
    std::atomic<int> status(-1);
    m_recorder.hook = [&] { status = m_roll.Unsubscribe(); };
    ASSERT_EQ(Subscribe(), NmcOpStatus::eSUCCESS);
    EXPECT_TRUE(NmcWaitUntil([&] { return status.load() != -1; }));
    // Unsubscribe cannot wait for the reader thread to end while running on it, so it gives an
    // error and leaves the subscription in place. The call from the test thread below then
    // succeeds.
    EXPECT_EQ(status.load(), NmcOpStatus::eERR_STOPPING_FILMROLL_INFO_THREAD);
    m_recorder.hook = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_roll.Unsubscribe(), NmcOpStatus::eSUCCESS);
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
    EXPECT_TRUE(NmcWaitUntil([&] { return m_device.ClosedByClient() == 1; }));
}

TEST(NmcFilmRoll, ARefusedConnectOnTheLocalNetworkRemovesTheDevice)
{
    NmcUnreachableDevice device;
    NmcFilmRoll roll(L"uuid:a");
    NmcFilmRollRecorder recorder;
    ASSERT_EQ(roll.SetIndexFileURL(NmcWide(device.URL("/index")).c_str()), NmcOpStatus::eSUCCESS);
    EXPECT_EQ(roll.Subscribe(&NmcRecordFilmRoll, &recorder), NmcOpStatus::eERR_SOCK_CONNECT_FAILED);
    // The failed connect has two effects: the device leaves the table, and the roll loses its URL,
    // so a second Subscribe stops at eERR_URL_NOT_SET.
    EXPECT_EQ(device.TableCount(), 0u);
    EXPECT_TRUE(device.Removed());
    EXPECT_EQ(roll.Subscribe(&NmcRecordFilmRoll, &recorder), NmcOpStatus::eERR_URL_NOT_SET);
}

}  // namespace
