/*
 * Checks four singleton holders of header values and the m_gStringUtil writers that turn the
 * stored values into HTTP header lines. A test stores a value through
 * GetInstance()->SetHeaderValue, then either reads it back with GetHeaderValue or has the fixture
 * helpers assemble the lines and compares the exact text. The holders are process-wide state, so
 * the fixture removes them around each test. They differ in length limits, in how they treat null
 * and empty input, and in whether a refused set keeps the earlier value. The last two tests put
 * concurrent creation and concurrent reading under load.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "NmcStringUtil.h"
#include "NmcVendorHeaderValues.h"

// Each test starts and ends without any of the four objects, as the device
// manager leaves them when it is destroyed.
class NmcVendorHeaderValuesTest : public ::testing::Test {
protected:
    // Removal must also work when no object exists, which is the usual state here because the
    // previous TearDown has already removed all four.
    void SetUp() override { RemoveAll(); }
    void TearDown() override { RemoveAll(); }

    static void RemoveAll()
    {
        NmcAVVersion::RemoveInstance();
        NmcAVPhysicalUnitInfo::RemoveInstance();
        NmcInnerDevInfo::RemoveInstance();
        NmcUserAgent::RemoveInstance();
    }
    static void RemoveAVVersion() { NmcAVVersion::RemoveInstance(); }
    // Looks at the instance pointers directly, because asking through GetInstance would create the
    // very objects whose absence is being checked.
    static bool AnyExists()
    {
        return NmcAVVersion::m_pSelf != nullptr || NmcAVPhysicalUnitInfo::m_pSelf != nullptr ||
               NmcInnerDevInfo::m_pSelf != nullptr || NmcUserAgent::m_pSelf != nullptr;
    }

    // Joins the 8-bit lines in a fixed order, which the expected strings depend on. The user agent
    // is not part of this set; it appears only in WideLines.
    static std::string NarrowLines()
    {
        std::string head;
        m_gStringUtil.AddAVVersionHeader(head);
        m_gStringUtil.AddAVPhysicalUnitInfoHeader(head);
        m_gStringUtil.AddInnerDevInfoHeader(head);
        return head;
    }
    // Wide counterpart of NarrowLines, with the user agent line in place of the inner device line.
    // A change to the inner device value therefore shows only in NarrowLines.
    static std::wstring WideLines()
    {
        std::wstring head;
        m_gStringUtil.AddAVVersionHeader(head);
        m_gStringUtil.AddAVPhysicalUnitInfoHeader(head);
        m_gStringUtil.AddUserAgentHeader(head);
        return head;
    }
    // Creates the object if it is absent, and expects success even when no value is set, in which
    // case the result is empty. The text is copied into the returned string before the local
    // NmcString goes away.
    static std::wstring PhysicalUnitValue()
    {
        NmcString value;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVPhysicalUnitInfo::GetInstance()->GetHeaderValue(&value));
        return value.c_str();
    }
};

TEST_F(NmcVendorHeaderValuesTest, NothingSetWritesNoLines)
{
    EXPECT_EQ("", NarrowLines());
    EXPECT_EQ(L"", WideLines());
    // The writers read the values without creating the objects.
    EXPECT_FALSE(AnyExists());
}

TEST_F(NmcVendorHeaderValuesTest, WritersAppendExactLines)
{
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L"AVClient/2.0"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcAVPhysicalUnitInfo::GetInstance()->SetHeaderValue(L"PC", L"ab"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcInnerDevInfo::GetInstance()->SetHeaderValue(L"dev-1"));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcUserAgent::GetInstance()->SetHeaderValue(L"nmc/0.1"));

    // Starting from a non-empty string shows that the writers append and leave the existing text
    // alone.
    std::string head = "GET / HTTP/1.1\r\n";
    EXPECT_EQ(1, m_gStringUtil.AddAVVersionHeader(head));
    EXPECT_EQ(1, m_gStringUtil.AddAVPhysicalUnitInfoHeader(head));
    EXPECT_EQ(1, m_gStringUtil.AddInnerDevInfoHeader(head));
    EXPECT_EQ("GET / HTTP/1.1\r\n"
              "X-AV-Client-Info: AVClient/2.0\r\n"
              "X-AV-Physical-Unit-Info: pa=\"PC\";pl=YWI=;\r\n"
              "X-INNERDEVINFO: dev-1\r\n",
              head);
    EXPECT_EQ(L"X-AV-Client-Info: AVClient/2.0\r\n"
              L"X-AV-Physical-Unit-Info: pa=\"PC\";pl=YWI=;\r\n"
              L"USER-AGENT: nmc/0.1\r\n",
              WideLines());
}

TEST_F(NmcVendorHeaderValuesTest, EightBitLinesCarryUtf8)
{
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L"caf\u00E9"));
    // A null pl leaves out the whole pl= part instead of writing an empty one.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVPhysicalUnitInfo::GetInstance()->SetHeaderValue(L"\u00FC", nullptr));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcInnerDevInfo::GetInstance()->SetHeaderValue(L"\u20AC"));
    EXPECT_EQ("X-AV-Client-Info: caf\xC3\xA9\r\n"
              "X-AV-Physical-Unit-Info: pa=\"\xC3\xBC\";\r\n"
              "X-INNERDEVINFO: \xE2\x82\xAC\r\n",
              NarrowLines());
    EXPECT_EQ(L"pa=\"\u00FC\";", PhysicalUnitValue());
}

TEST_F(NmcVendorHeaderValuesTest, AVVersionLineIsAtMost128Characters)
{
    NmcAVVersion* version = NmcAVVersion::GetInstance();
    NmcString value;
    // An unset version reads as success with an empty string, whereas the inner device info and
    // the user agent report eERR_VALUE_IS_NOT_SET.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, version->GetHeaderValue(&value));
    EXPECT_EQ(0u, value.size());
    // The limit covers the whole line: 18 characters of "X-AV-Client-Info: ", 108 of value and 2
    // for the line break make 128, so 109 is one too many.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, version->SetHeaderValue(std::wstring(108, L'v').c_str()));
    EXPECT_EQ(NmcOpStatus::eERR_STRING_TOO_LONG, version->SetHeaderValue(std::wstring(109, L'w').c_str()));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, version->GetHeaderValue(&value));
    // The two attempts use different letters, so this shows that the refused value did not replace
    // the stored one.
    EXPECT_EQ(std::wstring(108, L'v'), value.c_str());
    EXPECT_EQ("X-AV-Client-Info: " + std::string(108, 'v') + "\r\n", NarrowLines());
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, version->SetHeaderValue(nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, version->GetHeaderValue(nullptr));
    // An empty string is the way to clear the version, since null is refused as an error.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, version->SetHeaderValue(L""));
    EXPECT_EQ("", NarrowLines());
}

TEST_F(NmcVendorHeaderValuesTest, InnerDevInfoIsAtMost128Characters)
{
    NmcInnerDevInfo* info = NmcInnerDevInfo::GetInstance();
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eERR_VALUE_IS_NOT_SET, info->GetHeaderValue(&value));
    // Here the 128 applies to the value alone, without the header name or line break.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, info->SetHeaderValue(std::wstring(128, L'i').c_str()));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, info->GetHeaderValue(&value));
    EXPECT_EQ(128u, value.size());
    EXPECT_EQ(NmcOpStatus::eERR_STRING_TOO_LONG, info->SetHeaderValue(std::wstring(129, L'i').c_str()));
    // A refused set also drops the earlier value, unlike the version, which keeps it.
    EXPECT_EQ(NmcOpStatus::eERR_VALUE_IS_NOT_SET, info->GetHeaderValue(&value));
    EXPECT_EQ("", NarrowLines());
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, info->GetHeaderValue(nullptr));
}

TEST_F(NmcVendorHeaderValuesTest, InnerDevInfoSetEmptyStillWritesItsLine)
{
    NmcInnerDevInfo* info = NmcInnerDevInfo::GetInstance();
    // Empty counts as a set value and produces a line with nothing after the name; null, further
    // down, unsets it and the line disappears.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, info->SetHeaderValue(L""));
    EXPECT_EQ("X-INNERDEVINFO: \r\n", NarrowLines());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, info->SetHeaderValue(nullptr));
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eERR_VALUE_IS_NOT_SET, info->GetHeaderValue(&value));
    EXPECT_EQ("", NarrowLines());
}

TEST_F(NmcVendorHeaderValuesTest, UserAgentHasNoLengthLimitAndEmptyWritesNothing)
{
    NmcUserAgent* agent = NmcUserAgent::GetInstance();
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eERR_VALUE_IS_NOT_SET, agent->GetHeaderValue(&value));
    // Reading distinguishes empty (success, size 0) from unset (an error), but the writer produces
    // no line in either case.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, agent->SetHeaderValue(L""));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, agent->GetHeaderValue(&value));
    EXPECT_EQ(0u, value.size());
    EXPECT_EQ(L"", WideLines());
    const std::wstring longAgent(5000, L'u');
    EXPECT_EQ(NmcOpStatus::eSUCCESS, agent->SetHeaderValue(longAgent.c_str()));
    EXPECT_EQ(L"USER-AGENT: " + longAgent + L"\r\n", WideLines());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, agent->SetHeaderValue(nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_VALUE_IS_NOT_SET, agent->GetHeaderValue(&value));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, agent->GetHeaderValue(nullptr));
}

TEST_F(NmcVendorHeaderValuesTest, PhysicalUnitValueIsFoldedFromPaAndPl)
{
    struct Case {
        const wchar_t* pa;
        const wchar_t* pl;
        std::wstring value;
    };
    // In pa each backslash and double quote gets a backslash in front, while spaces and semicolons
    // stay as they are inside the quotes. Null and empty parts are both left out.
    const Case cases[] = {
        {L"PC", L"ab", L"pa=\"PC\";pl=YWI=;"},
        {L"a\\b\"c", nullptr, L"pa=\"a\\\\b\\\"c\";"},
        {nullptr, L"ab", L"pl=YWI=;"},
        {L"", L"", L""},
        {nullptr, nullptr, L""},
        {L"x", L"\u00E9", L"pa=\"x\";pl=w6k=;"},  // pl is Base64 of its UTF-8
        {L"a b;c", L"p", L"pa=\"a b;c\";pl=cA==;"},
    };
    NmcAVPhysicalUnitInfo* info = NmcAVPhysicalUnitInfo::GetInstance();
    // One object serves all rows, so the third row, which has no pa, also shows that the pa of the
    // second row is gone.
    for (const Case& c : cases) {
        EXPECT_EQ(NmcOpStatus::eSUCCESS, info->SetHeaderValue(c.pa, c.pl));
        EXPECT_EQ(c.value, PhysicalUnitValue());
    }
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, info->GetHeaderValue(nullptr));
}

TEST_F(NmcVendorHeaderValuesTest, PhysicalUnitValueIsAtMost485Bytes)
{
    NmcAVPhysicalUnitInfo* info = NmcAVPhysicalUnitInfo::GetInstance();
    // "pa=" + quotes + ";" take 6 bytes.
    const std::wstring fits(479, L'p');
    EXPECT_EQ(NmcOpStatus::eSUCCESS, info->SetHeaderValue(fits.c_str(), nullptr));
    EXPECT_EQ(485u, PhysicalUnitValue().size());
    // 480 characters plus the 6 fixed bytes make 486, one over the bound. The next check shows
    // that the value that did fit is cleared as well.
    EXPECT_EQ(NmcOpStatus::eERR_STRING_TOO_LONG, info->SetHeaderValue((fits + L"p").c_str(), nullptr));
    EXPECT_EQ(L"", PhysicalUnitValue());
    EXPECT_EQ("", NarrowLines());
    // The bound counts UTF-8 bytes and escapes: 240 two-byte characters are 480 bytes.
    EXPECT_EQ(NmcOpStatus::eERR_STRING_TOO_LONG, info->SetHeaderValue(std::wstring(240, L'\u00E9').c_str(), nullptr));
    // Each quote is escaped to two bytes, so 240 of them again give 480 + 6 = 486.
    EXPECT_EQ(NmcOpStatus::eERR_STRING_TOO_LONG, info->SetHeaderValue(std::wstring(240, L'"').c_str(), nullptr));
}

TEST_F(NmcVendorHeaderValuesTest, LineBreaksInValuesAreRefused)
{
    // Covers the pair, a lone carriage return, a lone line feed, and a value that is nothing but a
    // line feed.
    const wchar_t* values[] = {L"a\r\nX-Evil: 1", L"a\rb", L"a\nb", L"\n"};
    for (const wchar_t* bad : values) {
        // A valid value is stored before each bad one, so that the lines below reveal whether the
        // refusal kept it or cleared it.
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->SetHeaderValue(L"good"));
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, NmcAVVersion::GetInstance()->SetHeaderValue(bad));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVPhysicalUnitInfo::GetInstance()->SetHeaderValue(L"good", nullptr));
        // The pl given here is valid, yet a bad pa refuses the whole call and no pl part is left
        // behind.
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, NmcAVPhysicalUnitInfo::GetInstance()->SetHeaderValue(bad, L"p"));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcInnerDevInfo::GetInstance()->SetHeaderValue(L"good"));
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, NmcInnerDevInfo::GetInstance()->SetHeaderValue(bad));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcUserAgent::GetInstance()->SetHeaderValue(L"good"));
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, NmcUserAgent::GetInstance()->SetHeaderValue(bad));
        // The version and the user agent keep their values; the others, which are
        // cleared before each set, end up without one.
        EXPECT_EQ("X-AV-Client-Info: good\r\n", NarrowLines());
        EXPECT_EQ(L"X-AV-Client-Info: good\r\nUSER-AGENT: good\r\n", WideLines());
    }
    // pl goes out as Base64, so its line breaks cannot reach the header line.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVPhysicalUnitInfo::GetInstance()->SetHeaderValue(nullptr, L"a\r\nb"));
    // The bytes 61 0D 0A 62 encode to YQ0KYg==, so both line break characters survive inside the
    // encoded text.
    EXPECT_EQ(L"pl=YQ0KYg==;", PhysicalUnitValue());
}

TEST_F(NmcVendorHeaderValuesTest, RemovedObjectIsCreatedAfreshAndEmpty)
{
    NmcAVVersion* first = NmcAVVersion::GetInstance();
    EXPECT_EQ(first, NmcAVVersion::GetInstance());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, first->SetHeaderValue(L"1.0"));
    RemoveAVVersion();
    // The second call finds no object and must do nothing. After removal the pointer in first must
    // not be used, so the code below fetches the instance again.
    RemoveAVVersion();
    NmcString value;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcAVVersion::GetInstance()->GetHeaderValue(&value));
    EXPECT_EQ(0u, value.size());
    EXPECT_EQ("", NarrowLines());
}

TEST_F(NmcVendorHeaderValuesTest, ConcurrentFirstUseCreatesOneObject)
{
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes only its own element, which needs no lock.
    std::vector<NmcUserAgent*> seen(8, nullptr);
    std::atomic<bool> go{false};
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // Holds the threads until all have been started, so that their first GetInstance calls
            // overlap as much as possible.
            while (!go)
                std::this_thread::yield();
            seen[i] = NmcUserAgent::GetInstance();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    // Read only after the joins, which make the threads' writes visible here. A second object, or
    // a null left in a slot, would fail the comparison.
    for (NmcUserAgent* agent : seen)
        EXPECT_EQ(NmcUserAgent::GetInstance(), agent);
}

TEST_F(NmcVendorHeaderValuesTest, ReadersNeverSeeAHalfWrittenValue)
{
    // The two values differ in both letter and length, so a mixture of them, or a wrong length,
    // matches neither expected line.
    const std::wstring a(100, L'a');
    const std::wstring b(40, L'b');
    NmcUserAgent* agent = NmcUserAgent::GetInstance();
    // Set before the writer starts, so the reader cannot meet an unset value, for which no line
    // would be written.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, agent->SetHeaderValue(a.c_str()));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            EXPECT_EQ(NmcOpStatus::eSUCCESS, agent->SetHeaderValue(i % 2 ? a.c_str() : b.c_str()));
        stop = true;
    });
    int reads = 0;
    // The reads == 0 condition guarantees at least one check even if the writer finishes before
    // the loop begins.
    while (!stop || reads == 0) {
        std::wstring head;
        m_gStringUtil.AddUserAgentHeader(head);
        ASSERT_TRUE(head == L"USER-AGENT: " + a + L"\r\n" || head == L"USER-AGENT: " + b + L"\r\n");
        ++reads;
    }
    writer.join();
}
