/*
 * Drives the line reader over a real loopback connection and records each line, each overlong line
 * and the final status it reports. Read scripts the server's pieces, sends a request to set them
 * off, then calls ReadStep on the test's own thread until it returns false. The tests choose where
 * the pieces split, since line ends, NUL bytes and the end verdict all depend on piece borders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NmcLoopbackServer.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamLineReader.h"
#include "vendor/NmcStreamResponse.h"
#include "vendor/NmcVendorLimits.h"

namespace {

// Records what the reader hands out; "end" after the given line.
class RecordingReader : public NmcStreamLineReader {
public:
    RecordingReader(NmcTCPConnection* connection, NmcStreamResponse* response, const std::string& leftover,
                    const std::wstring& endLine = L"")
        : NmcStreamLineReader(connection, response, leftover), m_endLine(endLine)
    {
    }
    // Stop has to run here, while the overrides and the recorded members still exist; in the base
    // destructor, virtual calls would no longer reach this class.
    ~RecordingReader() override { Stop(); }

    std::vector<std::wstring> lines;
    int tooLong = 0;
    NmcOpStatus::nmcStatus end = NmcOpStatus::eSUCCESS;

protected:
    nmcLineVerdict HandleLine(const std::wstring& line) override
    {
        lines.push_back(line);
        // Lines arrive with their CRLF, so the empty default for m_endLine matches none of them
        // and reading goes on until the connection ends.
        return line == m_endLine ? eEND_AFTER_PIECE : eNEXT_LINE;
    }
    void HandleTooLongLine() override { ++tooLong; }
    void HandleEnd(NmcOpStatus::nmcStatus status) override { end = status; }

private:
    std::wstring m_endLine;
};

// The script's bytes as a body read until the server closes, through the steps
// alone (no thread).
class NmcStreamLineReaderTest : public ::testing::Test {
protected:
    void Read(std::vector<NmcScriptStep> steps, const std::string& leftover = "", const std::wstring& endLine = L"")
    {
        NmcScriptedServer server(std::move(steps));
        NmcTCPConnection connection;
        // The script goes out once the server has read a request head.
        ASSERT_EQ(connection.Connect(server.HostPort().c_str(), nullptr), NmcOpStatus::eSUCCESS);
        ASSERT_EQ(connection.Send("GET / HTTP/1.1\r\n\r\n", 18), NmcOpStatus::eSUCCESS);
        NmcStreamResponse response(&connection);
        m_reader.reset(new RecordingReader(&connection, &response, leftover, endLine));
        // The bound of 1000 steps makes a reader that never finishes fail the expectations instead
        // of hanging the test.
        for (int steps = 0; steps < 1000 && m_reader->ReadStep(); ++steps) {
        }
    }

    std::unique_ptr<RecordingReader> m_reader;
};

TEST_F(NmcStreamLineReaderTest, SplitsOnTheBytesOfCRLFAcrossPieces)
{
    // The pieces split a CRLF and the three bytes of the euro sign, so decoding has to wait for
    // the whole line. The literal is broken after \xAC because the hex escape would otherwise
    // swallow the "ee". The unfinished "rest" is not delivered when the server closes.
    Read({{"one\r"}, {"\ntwo\r\n", 100}, {"th\xE2\x82", 100}, {"\xAC" "ee\r\nrest", 100}}, "zero\r\n");
    const std::vector<std::wstring> expected = {L"zero\r\n", L"one\r\n", L"two\r\n", L"th\u20acee\r\n"};
    EXPECT_EQ(m_reader->lines, expected);
    EXPECT_EQ(m_reader->end, NmcOpStatus::eERR_TCP_CONN_CUT);
}

TEST_F(NmcStreamLineReaderTest, ANulEndsWhatCountsOfAPiece)
{
    // The explicit length of 8 keeps the NUL inside the string. The "c\r\n" behind it is dropped,
    // while the "b" before it stays pending and joins the next piece as "bd\r\n".
    Read({{std::string("a\r\nb\0c\r\n", 8)}, {"d\r\n", 100}});
    const std::vector<std::wstring> expected = {L"a\r\n", L"bd\r\n"};
    EXPECT_EQ(m_reader->lines, expected);
}

TEST_F(NmcStreamLineReaderTest, DropsALineBeyondTheBoundOnce)
{
    const std::string longLine(kNmcMaxStreamLineBytes + 1, 'x');
    // The first overlong line exceeds the bound by one byte within a single piece. The second is
    // three times the bound and ends only two pieces later, yet it counts once, and "c" after it
    // is read normally.
    Read({{"a\r\n" + longLine + "\r\nb\r\n"}, {std::string(3 * kNmcMaxStreamLineBytes, 'y'), 100}, {"\r", 100},
          {"\nc\r\n", 100}});
    const std::vector<std::wstring> expected = {L"a\r\n", L"b\r\n", L"c\r\n"};
    EXPECT_EQ(m_reader->lines, expected);
    EXPECT_EQ(m_reader->tooLong, 2);
}

TEST_F(NmcStreamLineReaderTest, AnEndAfterThePieceLetsItsOtherLinesThrough)
{
    // "b" shares a piece with the END line and is still delivered; "c" comes in a later piece and
    // is not.
    Read({{"a\r\nEND\r\nb\r\n"}, {"c\r\n", 100}}, "", L"END\r\n");
    const std::vector<std::wstring> expected = {L"a\r\n", L"END\r\n", L"b\r\n"};
    EXPECT_EQ(m_reader->lines, expected);
    EXPECT_EQ(m_reader->end, NmcOpStatus::eSUCCESS);
}

}  // namespace
