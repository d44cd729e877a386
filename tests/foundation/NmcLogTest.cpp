/*
 * Checks the log class from file naming to concurrent writing, mostly by starting a log and
 * reading the resulting file back. The fixture fixes the clock, the time zone, the log directory
 * and the registry store, which makes whole file names predictable. A name is built when StartLog
 * runs, from the time, an instance number and the packet settings made before it. The directory,
 * registry path and instance counter are static and shared by the logs in the process, so the
 * order in which logs are constructed and statics are set matters.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "NmcLog.h"
#include "NmcStringUtil.h"
#include "platform/NmcRegistry.h"
#include "platform/NmcWideText.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

// The registry store is a directory tree in which keys are directories; WriteLogKey puts the
// values of this key in a file inside it.
const char kLogKeyDirectory[] = "HKEY_LOCAL_MACHINE/Software/Brix Corporation/PELA Media/ClientSDK/Log";

// timegm reads the fields as UTC whatever TZ says. The fields count years from 1900 and months
// from 0, so March 2006 becomes 106 and 2.
time_t UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return timegm(&fields);
}

// Widens byte by byte, which is right for ASCII only; a UTF-8 sequence would fall apart into
// separate characters.
std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::string Narrow(const NmcString& text)
{
    std::string bytes;
    m_gStringUtil.ConvertFromUNICODE(0, bytes, text.c_str());
    return bytes;
}

std::string ReadWhole(const std::string& path)
{
    std::string content;
    m_gStringUtil.ReadFile(path.c_str(), content);
    return content;
}

// Directory iteration has no defined order, so the names are sorted to make them comparable with a
// fixed list.
std::vector<std::string> FileNames(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The log statics point at a temporary log directory and registry store, the clock
// stands at 09:05:03 UTC on 7 March 2006 and local time is UTC.
class NmcLogTest : public ::testing::Test {
protected:
    NmcLogTest()
        : m_registryRoot(kNmcRegistryRootVariable, m_store.Path()),
          m_timeZone("TZ", "UTC"),
          m_clock(boost::make_shared<NmcFakeClock>(1000000, UtcSeconds(2006, 3, 7, 9, 5, 3))),
          m_savedRegistry(NmcLog::GetRegistry())
    {
        NmcLog::SetLogDir(Wide(m_logs.Path()).c_str());
    }

    // These statics outlive the fixture, so without this a later test would inherit a directory
    // that has been removed. The instance counter is not restored; tests that need a certain
    // number set it themselves.
    ~NmcLogTest() override
    {
        NmcLog::SetLogDir(nullptr);
        NmcLog::SetRegistry(m_savedRegistry.c_str());
    }

    void WriteLogKey(const std::string& lines) { m_store.WriteFile(std::string(kLogKeyDirectory) + "/values", lines); }

    std::string LogPath(const std::string& name) const { return m_logs.Path() + "/" + name; }

    // The directories come before m_registryRoot because its initialiser uses the store's path.
    // Destruction runs in reverse, so the variable stops naming the directory before the directory
    // goes.
    NmcTempDir m_store;
    NmcTempDir m_logs;
    NmcScopedEnv m_registryRoot;
    NmcScopedEnv m_timeZone;
    NmcScopedReplacement<NmcClock, NmcFakeClock> m_clock;
    NmcString m_savedRegistry;
};

TEST_F(NmcLogTest, FileNameHoldsTimeInstanceTypeSubtypeAndAddress)
{
    NmcLog http;
    http.SetPacketFilename(L"192.168.0.10", L"80", L"HTTP", nullptr);
    // Set after the log is constructed, because each construction moves the counter.
    NmcLog::m_counter = 1;
    ASSERT_EQ(1, http.StartLog(0));
    EXPECT_EQ(LogPath("2006_03_07-09_05_03-0001-HTTP-192_168_0_10_80.log"), Narrow(http.GetFilename()));

    // With the append flag the seconds round down to ten and no instance is written.
    NmcLog ssdp;
    ssdp.SetPacketType(L"SSDP");
    ssdp.SetPacketSubType(L"recv");
    ASSERT_EQ(1, ssdp.StartLog(1));
    EXPECT_EQ(LogPath("2006_03_07-09_05_00-SSDP-recv.log"), Narrow(ssdp.GetFilename()));

    // Port and address are in network byte order here and must come out as readable text,
    // 10_0_0_1_1900, with dots turned into underscores.
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(1900);
    inet_pton(AF_INET, "10.0.0.1", &peer.sin_addr);
    NmcLog gena;
    gena.SetPacketFilename(&peer, L"GENA", nullptr);
    NmcLog::m_counter = 42;
    ASSERT_EQ(1, gena.StartLog(0));
    EXPECT_EQ(LogPath("2006_03_07-09_05_03-0042-GENA-10_0_0_1_1900.log"), Narrow(gena.GetFilename()));

    const std::vector<std::string> expected = {"2006_03_07-09_05_00-SSDP-recv.log",
                                               "2006_03_07-09_05_03-0001-HTTP-192_168_0_10_80.log",
                                               "2006_03_07-09_05_03-0042-GENA-10_0_0_1_1900.log"};
    EXPECT_EQ(expected, FileNames(m_logs.Path()));
}

// Writing through a log that was never started is allowed: it creates no file and leaves the name
// empty.
TEST_F(NmcLogTest, NothingIsWrittenBeforeTheLogStarts)
{
    NmcLog log;
    log.Log(0, 0, "text\n");
    log.wLog(0, 0, L"text\n");
    log.WriteToFile("text", 4);
    EXPECT_TRUE(FileNames(m_logs.Path()).empty());
    EXPECT_EQ(0u, log.GetFilename().size());
}

// Only the pair CR LF is folded: "a\r\nb\rc\r\n" is stored as "a\nb\rc\n" with the lone CR intact.
// Wide text is stored as UTF-8, two bytes for the first character and three for the second.
TEST_F(NmcLogTest, CrLfIsStoredAsLfWhileWriteToFileKeepsTheBytes)
{
    NmcLog log;
    log.SetPacketType(L"Text");
    ASSERT_EQ(1, log.StartLog(0));
    log.Log(0, 0, "%s", "a\r\nb\rc\r\n");
    log.WriteToFile("x\r\n", 3);
    log.wLog(0, 0, L"%ls\r\n", L"\u00E4\u20AC");
    log.Log(0, 1, "below the level\n");
    log.wLog(1, 2, L"below the level\n");
    EXPECT_EQ("a\nb\rc\nx\r\n\xC3\xA4\xE2\x82\xAC\n", ReadWhole(Narrow(log.GetFilename())));
}

// 100000 characters go through both formatting paths, so neither may rely on a fixed buffer that
// would cut the text.
TEST_F(NmcLogTest, LongMessagesAreWrittenWhole)
{
    NmcLog log;
    log.SetPacketType(L"Long");
    ASSERT_EQ(1, log.StartLog(0));
    const std::string narrow(100000, 'a');
    const std::wstring wide(100000, L'b');
    log.Log(0, 0, "%s\n", narrow.c_str());
    log.wLog(0, 0, L"%ls\n", wide.c_str());
    EXPECT_EQ(narrow + "\n" + std::string(100000, 'b') + "\n", ReadWhole(Narrow(log.GetFilename())));
}

// One character over the bound loses the whole message instead of shortening it, and the log stays
// usable for the next one.
TEST_F(NmcLogTest, MessagesBeyondTheBoundOrNotEncodableAreDropped)
{
    NmcLog log;
    log.SetPacketType(L"Bound");
    ASSERT_EQ(1, log.StartLog(0));
    const std::string huge(kNmcMaxFormattedLength + 1, 'h');
    const std::wstring wideHuge(kNmcMaxFormattedLength + 1, L'w');
    log.Log(0, 0, "%s", huge.c_str());
    log.wLog(0, 0, L"%ls", wideHuge.c_str());
    // The C library cannot encode non-ASCII wide text in 8-bit formatting.
    log.Log(0, 0, "%ls", L"\u00E4");
    log.Log(0, 0, "still logging\n");
    const std::string content = ReadWhole(Narrow(log.GetFilename()));
    // Checking the size and a prefix of at most 64 characters keeps a failure report readable even
    // if one of the huge messages got into the file.
    EXPECT_EQ(14u, content.size());
    EXPECT_EQ("still logging\n", content.substr(0, 64));
}

// The value name matches the packet type without regard to case, and only a dword of 0 turns the
// file off; the text "0" does not. SetFilename returns 1 either way.
TEST_F(NmcLogTest, RegistrySwitchNamedAfterTheTypeTurnsTheFileOff)
{
    struct Case {
        const char* values;  // null: no log key at all
        bool fileOpens;
    };
    const Case cases[] = {
        {nullptr, true},           {"", true},
        {"TEST=dword:0\n", false}, {"test=dword:1\n", true},
        {"Test=sz:0\n", true},     {"Other=dword:0\n", true},
    };
    for (const Case& c : cases) {
        // Removes the key of the previous case, so that the null case really runs without one.
        std::filesystem::remove_all(m_store.Path() + "/HKEY_LOCAL_MACHINE");
        if (c.values != nullptr)
            WriteLogKey(c.values);
        // Files pile up in the same directory from case to case, so only the difference is
        // meaningful.
        const size_t filesBefore = FileNames(m_logs.Path()).size();
        NmcLog log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, log.SetFilename(L"Test"));
        log.Log(0, 0, "echoed\n");
        // Moves text still buffered in stdout to the captured stream before it is read.
        fflush(stdout);
        // Echo is on whether or not the file opened.
        EXPECT_EQ("echoed\n", testing::internal::GetCapturedStdout()) << (c.values ? c.values : "no key");
        EXPECT_EQ(filesBefore + (c.fileOpens ? 1 : 0), FileNames(m_logs.Path()).size())
            << (c.values ? c.values : "no key");
    }
}

// Each step takes away the source that ranked higher: first the directory set in code, then the
// registry path, which leaves a bare file name in the current directory.
TEST_F(NmcLogTest, DirectoryComesFromSetLogDirElseRegistryElseCurrentDirectory)
{
    NmcTempDir fromRegistry;
    NmcTempDir current;
    WriteLogKey("$Directory=sz:" + fromRegistry.Path() + "\n");
    const std::string saved = std::filesystem::current_path().string();
    // The current directory belongs to the whole process, hence the change back at the end of the
    // test.
    ASSERT_EQ(0, chdir(current.Path().c_str()));

    NmcLog log;
    log.SetPacketType(L"Dir");
    ASSERT_EQ(1, log.StartLog(0));
    EXPECT_EQ(1u, FileNames(m_logs.Path()).size());

    NmcLog::SetLogDir(nullptr);
    ASSERT_EQ(1, log.StartLog(0));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(0u, Narrow(log.GetFilename()).rfind(fromRegistry.Path() + "/", 0));
    EXPECT_EQ(1u, FileNames(fromRegistry.Path()).size());

    // A null and an empty key path both mean that no registry value is read.
    for (const wchar_t* keyPath : {static_cast<const wchar_t*>(nullptr), L""}) {
        NmcLog::SetRegistry(keyPath);
        ASSERT_EQ(1, log.StartLog(0));
        EXPECT_EQ(std::string::npos, Narrow(log.GetFilename()).find('/'));
    }
    EXPECT_EQ(2u, FileNames(current.Path()).size());

    // A directory value that does not fit its 1024 bytes counts as not set.
    NmcLog::SetRegistry(m_savedRegistry.c_str());
    // The slash and 1023 letters make 1024 characters, which leaves no room for a terminator.
    WriteLogKey("$Directory=sz:/" + std::string(1023, 'd') + "\n");
    ASSERT_EQ(1, log.StartLog(0));
    EXPECT_EQ(std::string::npos, Narrow(log.GetFilename()).find('/'));
    EXPECT_EQ(3u, FileNames(current.Path()).size());
    ASSERT_EQ(0, chdir(saved.c_str()));
}

// The clock stands still, so the two names can differ only in the instance number. Reading both
// files at the end shows that neither message went into the other's file.
TEST_F(NmcLogTest, SecondStartClosesTheFirstFileAndTruncatesNothing)
{
    NmcLog log;
    log.SetPacketType(L"Again");
    ASSERT_EQ(1, log.StartLog(0));
    const std::string first = Narrow(log.GetFilename());
    log.Log(0, 0, "first\n");
    // Same second, no log constructed in between: the next instance number.
    ASSERT_EQ(1, log.StartLog(0));
    const std::string second = Narrow(log.GetFilename());
    log.Log(0, 0, "second\n");
    EXPECT_NE(first, second);
    EXPECT_EQ("first\n", ReadWhole(first));
    EXPECT_EQ("second\n", ReadWhole(second));
}

TEST_F(NmcLogTest, ExistingFileMakesTheStartTakeTheNextInstance)
{
    NmcLog log;
    log.SetPacketType(L"Busy");
    NmcLog::m_counter = 7;
    // The temporary stream is closed at the end of the statement, so the file and its content
    // exist before the log starts.
    std::ofstream(LogPath("2006_03_07-09_05_03-0007-Busy.log")) << "keep";
    std::ofstream(LogPath("2006_03_07-09_05_03-0008-Busy.log")) << "keep";
    // Numbers 7 and 8 are taken, so the start moves on to 9 without touching the existing files.
    ASSERT_EQ(1, log.StartLog(0));
    EXPECT_EQ(LogPath("2006_03_07-09_05_03-0009-Busy.log"), Narrow(log.GetFilename()));
    EXPECT_EQ("keep", ReadWhole(LogPath("2006_03_07-09_05_03-0007-Busy.log")));
    // The counter moved on, so the next log does not try the taken numbers again.
    EXPECT_EQ(9u, NmcLog::m_counter);
}

TEST_F(NmcLogTest, AppendingStartsShareTheFileOfTheirTenSeconds)
{
    NmcLog log;
    log.SetPacketType(L"Shared");
    ASSERT_EQ(1, log.StartLog(1));
    log.Log(0, 0, "a");
    // Advance counts in milliseconds: 09:05:03 becomes 09:05:09, which still rounds down to
    // 09:05:00. The further second below reaches 09:05:10 and with it a new file.
    m_clock->Advance(6000);
    ASSERT_EQ(1, log.StartLog(1));
    log.Log(0, 0, "b");
    EXPECT_EQ("ab", ReadWhole(LogPath("2006_03_07-09_05_00-Shared.log")));
    m_clock->Advance(1000);
    ASSERT_EQ(1, log.StartLog(1));
    EXPECT_EQ(LogPath("2006_03_07-09_05_10-Shared.log"), Narrow(log.GetFilename()));
}

TEST_F(NmcLogTest, CopyCarriesTheSettingsButNoFile)
{
    NmcLog log;
    log.SetPacketFilename(L"1.2.3.4", L"5", L"Copy", L"sub");
    ASSERT_EQ(1, log.StartLog(0));
    const std::string path = Narrow(log.GetFilename());
    {
        // The copy knows the file name but has no open file, so its message goes nowhere. Its
        // destruction must not close the original's file either, which the next message proves.
        NmcLog copy(log);
        EXPECT_EQ(0, copy.GetFilename().compare(log.GetFilename().c_str()));
        copy.Log(0, 0, "from the copy\n");
    }
    log.Log(0, 0, "after the copy\n");
    EXPECT_EQ("after the copy\n", ReadWhole(path));

    NmcLog other;
    other.SetPacketType(L"Other");
    ASSERT_EQ(1, other.StartLog(0));
    const std::string otherPath = Narrow(other.GetFilename());
    // Assignment detaches the target from its own file as well as replacing its settings, so the
    // message below reaches neither file. The next start uses the packet type, subtype and address
    // taken over.
    other = log;
    other.Log(0, 0, "nowhere\n");
    EXPECT_EQ("", ReadWhole(otherPath));
    ASSERT_EQ(1, other.StartLog(0));
    EXPECT_NE(std::string::npos, Narrow(other.GetFilename()).find("-Copy-sub-1_2_3_4_5.log"));
}

// Narrow and wide calls alternate, so both must exclude each other, not just calls of their own
// kind. Each thread writes its own letter, which makes any mixture within a line visible.
TEST_F(NmcLogTest, ConcurrentWritersNeverInterleaveInsideAMessage)
{
    NmcLog log;
    log.SetPacketType(L"Threads");
    ASSERT_EQ(1, log.StartLog(0));
    // Must stay below 10, because the check reads the thread number from a single digit.
    const int kThreads = 8;
    const int kMessages = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&log, t] {
            const std::string body(500, static_cast<char>('a' + t));
            const std::wstring wideBody(500, static_cast<wchar_t>(L'a' + t));
            for (int i = 0; i < kMessages; ++i) {
                if (i % 2 == 0)
                    log.Log(0, 0, "%d:%s\r\n", t, body.c_str());
                else
                    log.wLog(0, 0, L"%d:%ls\r\n", t, wideBody.c_str());
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    std::istringstream lines(ReadWhole(Narrow(log.GetFilename())));
    std::map<int, int> counts;
    std::string line;
    while (std::getline(lines, line)) {
        // One digit, a colon and 500 letters make 502; the CR has already been folded away and
        // getline removes the LF.
        ASSERT_EQ(502u, line.size());
        const int t = line[0] - '0';
        ASSERT_EQ(std::to_string(t) + ":" + std::string(500, static_cast<char>('a' + t)), line);
        ++counts[t];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(kMessages, counts[t]);
}

// A start must see one directory or the other as a whole, never a mixture of the two paths. The
// counter moves at the same time, yet no start may reuse a file that exists.
TEST_F(NmcLogTest, StartsWhileAnotherThreadChangesTheStaticsUseOneWholeDirectory)
{
    NmcTempDir other;
    const std::wstring directories[] = {Wide(m_logs.Path()), Wide(other.Path())};
    const int kChanges = 200;
    const int kStarts = 100;
    std::thread changer([&directories] {
        for (int i = 0; i < kChanges; ++i) {
            NmcLog::SetLogDir(directories[i % 2].c_str());
            NmcLog::SetRegistry(i % 2 == 0 ? L"Software\\Other" : nullptr);
            // Each construction moves the instance counter that the starts read.
            NmcLog counted;
        }
    });
    NmcLog log;
    log.SetPacketType(L"Statics");
    for (int i = 0; i < kStarts; ++i) {
        ASSERT_EQ(1, log.StartLog(0));
        const std::string path = Narrow(log.GetFilename());
        const bool inOne = path.rfind(m_logs.Path() + "/", 0) == 0 || path.rfind(other.Path() + "/", 0) == 0;
        EXPECT_TRUE(inOne) << path;
    }
    // The thread refers to the local directories array, so it has to finish before that goes out
    // of scope. The file counts are also final only from here on.
    changer.join();
    // One new file per start, wherever it landed, so the two directories together hold 100.
    EXPECT_EQ(static_cast<size_t>(kStarts), FileNames(m_logs.Path()).size() + FileNames(other.Path()).size());
}

TEST_F(NmcLogTest, PacketSettersIgnoreMissingParts)
{
    NmcLog log;
    log.SetAddressPort(L"1.2.3.4:5");
    log.SetPacketType(L"Packet");
    log.SetPacketFilename(L"9.9.9.9", nullptr, nullptr, nullptr);
    log.SetPacketType(nullptr);
    log.SetAddressPort(nullptr);
    ASSERT_EQ(1, log.StartLog(0));
    EXPECT_NE(std::string::npos, Narrow(log.GetFilename()).find("-Packet-1_2_3_4_5.log"));
}

// A missing directory is not treated like a name already taken: the start gives up at number 3
// instead of trying further ones. The name stays available so that a caller can tell which file
// failed.
TEST_F(NmcLogTest, UnopenableFileIsReportedAndItsNameKept)
{
    const std::string missing = m_logs.Path() + "/missing";
    NmcLog::SetLogDir(Wide(missing).c_str());
    NmcLog log;
    log.SetPacketType(L"Lost");
    NmcLog::m_counter = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, log.StartLog(0));
    fflush(stdout);
    const std::string name = missing + "/2006_03_07-09_05_03-0003-Lost.log";
    EXPECT_EQ("cannot open file " + name + "\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(name, Narrow(log.GetFilename()));
}

TEST_F(NmcLogTest, ErrorTextsReachTheGlobalLogUntilItsSwitchCloses)
{
    m_gLog.SetPacketType(L"Global");
    ASSERT_EQ(1, m_gLog.StartLog(0));
    const std::string path = Narrow(m_gLog.GetFilename());
    m_gStringUtil.PrintErrorString(ENOENT);
    // Switched off, a new start opens nothing and the earlier file is closed.
    WriteLogKey("Global=dword:0\n");
    // Returns 0 when the switch is off, unlike SetFilename, which reports 1. It also leaves the
    // global log without an open file, which matters because that log outlives this test.
    EXPECT_EQ(0, m_gLog.StartLog(0));
    m_gStringUtil.PrintErrorString(EACCES);
    // The error text ends in its own line break and the message format adds one more.
    EXPECT_EQ("No such file or directory\n\n", ReadWhole(path));
}

}  // namespace
