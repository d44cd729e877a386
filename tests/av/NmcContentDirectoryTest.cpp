/*
 * Runs the content directory calls against a fake SOAP device and checks requests, out-values,
 * statuses and the object list kept by the handle. A table describes eighteen actions, and each
 * row runs twice, once with a success and once with a fault. Both runs start with one object
 * already in the list, so the final count shows whether an action kept, replaced or emptied it.
 * Other tests cover HTTP codes, authorization, timeout, abort, shared copies, refused arguments
 * and the getters. A device answer must be scripted before the call that uses it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NmcCDSBaseObject.h"
#include "NmcCDSBrixGetSchemaResponse.h"
#include "NmcContentDirectory.h"
#include "NmcDIDLLiteParser.h"
#include "NmcPasswordSetting.h"
#include "NmcStringUtil.h"
#include "av/NmcDIDLLiteWriter.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeHostLookup.h"
#include "support/NmcFakeSOAPDevice.h"
#include "support/NmcScopedReplacement.h"
#include "support/NmcTestSupport.h"

namespace {

const char kCDS[] = "ContentDirectory";
const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;

std::string Narrow(const std::wstring& text)
{
    // Uses the library's global string utility, so it must not run during static initialisation. A
    // negative result marks the test as failed, but the bytes are still returned.
    std::string bytes;
    EXPECT_LE(0, m_gStringUtil.ConvertFromUNICODE(65001, bytes, text.c_str()));
    return bytes;
}

// The ampersand is escaped inside the document, so the title reads back as "Seven & more".
const char kOneItem[] =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<item id=\"7\"><dc:title>Seven &amp; more</dc:title></item></DIDL-Lite>";

std::wstring Didl(const std::wstring& objects)
{
    return L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
           L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
           objects + L"</DIDL-Lite>";
}

// Holds one record, which is why the rendered outputs of a successful X_GetSchema end in 1.
const char kSchema[] =
    "<av:PropertiesInfo xmlns:av=\"urn:schemas-brix-com:av\"><av:PropertyInfo><av:PropertyName>dc:title"
    "</av:PropertyName></av:PropertyInfo></av:PropertiesInfo>";

// An item to create, and the Elements text it goes out as.
NmcCDSBaseObject NewItem()
{
    NmcCDSBaseObject object;
    // The type is required for writing: an object without it is refused with eERR_INVALID_PARAM
    // before anything is sent.
    EXPECT_EQ(kOK, object.SetHolderType(NmcCDSBaseObject::eITEM));
    EXPECT_EQ(kOK, object.SetNewPropertyAndValue(L"dc:title", L"New"));
    return object;
}

std::string Elements()
{
    const NmcCDSBaseObject object = NewItem();
    std::wstring document;
    // The expected text comes from the library's own writer. The rows that use it therefore check
    // that the document is passed on and escaped, not how the writer lays it out.
    EXPECT_EQ(kOK, makeDIDLLite(&object, document));
    return NmcFakeSOAPDevice::Escape(Narrow(document));
}

// Every kind of out-value an action may fill, preset to values no action gives.
struct Outs {
    // Each slot then shows one of three outcomes: filled by the answer, cleared to "" or 0, or
    // untouched as "old" or 7.
    Outs()
    {
        for (NmcString& text : texts)
            text.assign(L"old");
        for (unsigned int& number : numbers)
            number = 7;
    }
    // Joins the four texts, the three numbers and the schema's record count with bars, so one
    // string comparison covers every slot. Untouched outputs give "old|old|old|old|7|7|7|0".
    std::string Render() const
    {
        std::string rendered;
        for (const NmcString& text : texts)
            rendered += Narrow(text.c_str()) + "|";
        for (unsigned int number : numbers)
            rendered += std::to_string(number) + "|";
        unsigned int records = 0;
        EXPECT_EQ(kOK, schema.GetNumberOfPropertyInfo(&records));
        return rendered + std::to_string(records);
    }

    NmcString texts[4];
    unsigned int numbers[3];
    NmcCDSBrixGetSchemaResponse schema;
};

// One row of the action table. The action name both labels the scripted answer and is compared
// with what the device received.
struct ActionCase {
    const char* action;
    // Wraps the call in a common signature, so one test body can run methods with different
    // parameters.
    std::function<NmcOpStatus::nmcStatus(NmcContentDirectory&, Outs&)> call;
    std::vector<NmcSOAPWireArgument> sent;
    std::vector<NmcSOAPWireArgument> answered;
    // Marks the six actions whose failure empties the object list; after a failure of any other,
    // the preloaded object is still there.
    bool documentAction;
    // A 1 is either the preloaded object, kept, or the item read from Result. X_GetSchema and
    // X_CreateObjectAnywhereAndReference end with 0.
    unsigned int objectsAfterSuccess;
    std::string afterSuccess;  // Outs::Render once the answer is read
    std::string afterFailure;  // Outs::Render after a 500 with errorCode 701
};

std::ostream& operator<<(std::ostream& out, const ActionCase& c)
{
    return out << c.action;
}

using CDS = NmcContentDirectory;
// The item and the table are made on first use, not while the program loads: their
// documents go through the library's global string utility, which another file constructs.
const NmcCDSBaseObject* TheNewItem()
{
    // Built once and kept until the program ends, so the pointer stays valid for every call that
    // uses it.
    static const NmcCDSBaseObject item = NewItem();
    return &item;
}

// The eighteen actions in the order of their numbers.
const std::vector<ActionCase>& Actions()
{
    // The sent values are wire text and still escaped, as in "&lt;dc:title&gt;", while the
    // answered values are given unescaped.
    static const std::vector<ActionCase> cases = {
        {"GetSearchCapabilities", [](CDS& cds, Outs& o) { return cds.GetSearchCapabilities(&o.texts[0]); }, {},
         {{"SearchCaps", "dc:title,upnp:class"}}, false, 1u, "dc:title,upnp:class|old|old|old|7|7|7|0", "|old|old|old|7|7|7|0"},
        {"GetSortCapabilities", [](CDS& cds, Outs& o) { return cds.GetSortCapabilities(&o.texts[0]); }, {},
         {{"SortCaps", "dc:date"}}, false, 1u, "dc:date|old|old|old|7|7|7|0", "|old|old|old|7|7|7|0"},
        {"GetSystemUpdateID", [](CDS& cds, Outs& o) { return cds.GetSystemUpdateID(&o.numbers[0]); }, {},
         {{"Id", "4294967295"}}, false, 1u, "old|old|old|old|4294967295|7|7|0", "old|old|old|old|0|7|7|0"},
        {"Browse",
         [](CDS& cds, Outs& o) {
             // The counts are unsigned both ways: 4294967295 goes out in full, 3000000000 comes
             // back intact although it exceeds a signed int, and "-1" reads as 4294967295.
             return cds.Browse(L"0", L"BrowseDirectChildren", L"*", 0, 4294967295u, L"+dc:title", &o.numbers[0],
                               &o.numbers[1], &o.numbers[2]);
         },
         {{"ObjectID", "0"}, {"BrowseFlag", "BrowseDirectChildren"}, {"Filter", "*"}, {"StartingIndex", "0"},
          {"RequestedCount", "4294967295"}, {"SortCriteria", "+dc:title"}},
         {{"Result", kOneItem}, {"NumberReturned", "1"}, {"TotalMatches", "3000000000"}, {"UpdateID", "-1"}}, true, 1u,
         "old|old|old|old|1|3000000000|4294967295|0", "old|old|old|old|0|0|0|0"},
        {"Search",
         [](CDS& cds, Outs& o) {
             // Quotes and the ampersand in the criteria are escaped on the wire. In the answer "
             // 1x" reads as 1, and the absent TotalMatches gives 0 instead of the preset 7.
             return cds.Search(L"0", L"dc:title = \"a&b\"", L"", 5, 0, L"", &o.numbers[0], &o.numbers[1],
                               &o.numbers[2]);
         },
         {{"ContainerID", "0"}, {"SearchCriteria", "dc:title = &quot;a&amp;b&quot;"}, {"Filter", ""},
          {"StartingIndex", "5"}, {"RequestedCount", "0"}, {"SortCriteria", ""}},
         {{"Result", kOneItem}, {"NumberReturned", " 1x"}, {"UpdateID", "9"}}, true, 1u, "old|old|old|old|1|0|9|0",
         "old|old|old|old|0|0|0|0"},
        {"CreateObject", [](CDS& cds, Outs& o) { return cds.CreateObject(L"12", TheNewItem(), &o.texts[0]); },
         {{"ContainerID", "12"}, {"Elements", Elements()}}, {{"ObjectID", "77"}, {"Result", kOneItem}}, true, 1u,
         "77|old|old|old|7|7|7|0", "|old|old|old|7|7|7|0"},
        {"DestroyObject", [](CDS& cds, Outs&) { return cds.DestroyObject(L"5"); }, {{"ObjectID", "5"}}, {}, false, 1u,
         "old|old|old|old|7|7|7|0", "old|old|old|old|7|7|7|0"},
        {"UpdateObject", [](CDS& cds, Outs&) { return cds.UpdateObject(L"5", L"<dc:title>A</dc:title>", L""); },
         {{"ObjectID", "5"}, {"CurrentTagValue", "&lt;dc:title&gt;A&lt;/dc:title&gt;"}, {"NewTagValue", ""}}, {},
         false, 1u, "old|old|old|old|7|7|7|0", "old|old|old|old|7|7|7|0"},
        {"DeleteResource", [](CDS& cds, Outs&) { return cds.DeleteResource(L"http://127.0.0.1:80/a/./b/../c"); },
         {{"ResourceURI", "http://127.0.0.1/a/c"}}, {}, false, 1u, "old|old|old|old|7|7|7|0", "old|old|old|old|7|7|7|0"},
        {"CreateReference", [](CDS& cds, Outs& o) { return cds.CreateReference(L"3", L"4", &o.texts[0]); },
         {{"ContainerID", "3"}, {"ObjectID", "4"}}, {{"NewID", "R1"}}, false, 1u, "R1|old|old|old|7|7|7|0",
         "|old|old|old|7|7|7|0"},
        {"X_GetSchema", [](CDS& cds, Outs& o) { return cds.X_BrixGetSchema(L"object.item", L"*", &o.schema); },
         {{"ClassName", "object.item"}, {"Filter", "*"}}, {{"Properties", kSchema}}, true, 0u, "old|old|old|old|7|7|7|1",
         "old|old|old|old|7|7|7|0"},
        {"X_CreateObjectAnywhere", [](CDS& cds, Outs& o) { return cds.X_BrixCreateObjectAnywhere(TheNewItem(), &o.texts[0]); },
         {{"Elements", Elements()}}, {{"Result", kOneItem}, {"ObjectID", "88"}}, true, 1u, "88|old|old|old|7|7|7|0",
         "|old|old|old|7|7|7|0"},
        {"X_CreateObjectAnywhereAndReference",
         [](CDS& cds, Outs& o) {
             // The reference id comes first and the entity id second, rendered as "R|E". The
             // answer carries an item in Result, yet the list ends empty.
             return cds.X_BrixCreateObjectAnywhereAndReference(L"9", TheNewItem(), &o.texts[0], &o.texts[1]);
         },
         {{"ContainerID", "9"}, {"Elements", Elements()}},
         {{"ReferenceObjectID", "R"}, {"EntityObjectID", "E"}, {"Result", kOneItem}}, true, 0u, "R|E|old|old|7|7|7|0",
         "||old|old|7|7|7|0"},
        {"X_AbsoluteDestroyObject", [](CDS& cds, Outs&) { return cds.X_BrixAbsoluteDestroyObject(L"6"); },
         {{"ObjectID", "6"}}, {}, false, 1u, "old|old|old|old|7|7|7|0", "old|old|old|old|7|7|7|0"},
        {"X_MoveObject", [](CDS& cds, Outs& o) { return cds.X_BrixMoveObject(L"1", L"2", &o.texts[0]); },
         {{"SourceObjectID", "1"}, {"DestinationContainerID", "2"}}, {{"MovedObjectID", "M"}}, false, 1u,
         "M|old|old|old|7|7|7|0", "|old|old|old|7|7|7|0"},
        {"X_CopyObject", [](CDS& cds, Outs& o) { return cds.X_BrixCopyObject(L"1", L"2", &o.texts[0]); },
         {{"SourceObjectID", "1"}, {"DestinationContainerID", "2"}}, {{"CopiedObjectID", "C"}}, false, 1u,
         "C|old|old|old|7|7|7|0", "|old|old|old|7|7|7|0"},
        {"X_CopyTree", [](CDS& cds, Outs& o) { return cds.X_BrixCopyTree(L"1", L"2", &o.texts[0]); },
         {{"SourceObjectID", "1"}, {"DestinationContainerID", "2"}}, {{"CopiedObjectID", "T"}}, false, 1u,
         "T|old|old|old|7|7|7|0", "|old|old|old|7|7|7|0"},
        {"X_GetContainerStorageCapacity",
         [](CDS& cds, Outs& o) {
             // The quality level goes out as the text "3". The four results stay text, so " 4096 "
             // keeps its blanks where a numeric out-value would lose them.
             return cds.X_BrixGetContainerStorageCapacity(L"0", L"MPEG2", 3, &o.texts[0], &o.texts[1], &o.texts[2],
                                                          &o.texts[3]);
         },
         {{"ContainerID", "0"}, {"CodecInfo", "MPEG2"}, {"RecordQualityLevel", "3"}},
         {{"FreeDuration", "01:00:00"}, {"FreeSize", "1024"}, {"MaxDuration", "10:00:00"}, {"MaxSize", " 4096 "}}, false, 1u,
         "01:00:00|1024|10:00:00| 4096 |7|7|7|0", "||||7|7|7|0"},
    };
    return cases;
}

// A ContentDirectory handle on the fake device, with one object read into its
// list before each case.
class NmcContentDirectoryTest : public ::testing::Test {
protected:
    NmcContentDirectoryTest()
        : m_device({kCDS}), m_cds(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kCDS).c_str())
    {
    }

    void SetUp() override { ASSERT_TRUE(m_device.Ready()); }

    void Preload()
    {
        // Fills the list through the parser without a request, so tests that expect no traffic can
        // still preload.
        ASSERT_EQ(kOK, NmcDIDLLiteParser().ParseUNICODE(&m_cds, NmcWide(kOneItem).c_str()));
        // A failed ASSERT in a helper leaves the helper and not the calling test, so the test goes
        // on and its own checks fail as well.
        ASSERT_EQ(1u, Total());
    }

    unsigned int Total()
    {
        unsigned int count = 99;
        EXPECT_EQ(kOK, m_cds.GetTotalNumberOfObjects(&count));
        return count;
    }

    // Must stay ahead of the handle: members are destroyed in reverse order, so the device lasts
    // until the handle is gone.
    NmcFakeSOAPDevice m_device;
    NmcContentDirectory m_cds;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class NmcContentDirectoryActionTest : public NmcContentDirectoryTest,
                                      public ::testing::WithParamInterface<ActionCase> {};

TEST_P(NmcContentDirectoryActionTest, SendsItsArgumentsInOrderAndReadsItsOutValues)
{
    const ActionCase& c = GetParam();
    Preload();
    m_device.Script(kCDS, {NmcFakeSOAPDevice::Answer(kCDS, c.action, c.answered)});
    Outs outs;
    EXPECT_EQ(kOK, c.call(m_cds, outs));
    EXPECT_EQ(c.action, m_device.LastAction(kCDS));
    EXPECT_EQ(c.sent, m_device.LastArguments(kCDS));
    // Slots that belong to other actions must keep their presets, so a write to the wrong slot is
    // caught too.
    EXPECT_EQ(c.afterSuccess, outs.Render());
    // A document action holds only what it read of its answer's Result; the others keep the list.
    EXPECT_EQ(c.objectsAfterSuccess, Total());
}

TEST_P(NmcContentDirectoryActionTest, AFailureClearsItsOutValuesAndEmptiesTheListOfTheSix)
{
    const ActionCase& c = GetParam();
    Preload();
    m_device.Script(kCDS, {NmcFakeSOAPDevice::Fault("701")});
    Outs outs;
    EXPECT_EQ(NmcOpStatus::eERR_701_NO_SUCH_OBJ, c.call(m_cds, outs));
    // What is cleared is just what the action owns: a failed Browse zeroes its three numbers and
    // leaves the four texts at "old".
    EXPECT_EQ(c.afterFailure, outs.Render());
    EXPECT_EQ(c.documentAction ? 0u : 1u, Total());
}

// gtest evaluates this generator when it registers the tests in InitGoogleTest, after static
// initialisation, so the string utility exists by the time the table is built.
INSTANTIATE_TEST_SUITE_P(Actions, NmcContentDirectoryActionTest, ::testing::ValuesIn(Actions()));

// A complete device response with the status a call must turn it into.
struct RunnerCase {
    const char* what;
    NmcTestHTTPResponse answer;
    NmcOpStatus::nmcStatus status;
};

std::ostream& operator<<(std::ostream& out, const RunnerCase& c)
{
    return out << c.what;
}

class NmcContentDirectoryRunnerTest : public NmcContentDirectoryTest,
                                      public ::testing::WithParamInterface<RunnerCase> {};

TEST_P(NmcContentDirectoryRunnerTest, MapsTheHTTPCodeAndTheUPnPError)
{
    m_device.Script(kCDS, {GetParam().answer});
    // The action has a single numeric out-value, which is enough to see whether the answer was
    // read.
    unsigned int id = 7;
    EXPECT_EQ(GetParam().status, m_cds.GetSystemUpdateID(&id));
    // The id is 12 only when the call succeeds and the answer contains an Id element. The cases
    // "500 200" and "204" succeed without one, so they give 0, not the preset 7.
    EXPECT_EQ(GetParam().status == kOK && GetParam().answer.bytes.find("<Id>") != std::string::npos ? 12u : 0u, id);
}

// A 500 is judged by its errorCode: 701 has its own status, 999 and an empty code are undefined,
// 200 counts as success, and a fault without the element is a SOAP syntax error. Codes 401 and 403
// have their own statuses; the other refused codes in the table share eERR_HTTP_ERROR.
INSTANTIATE_TEST_SUITE_P(
    Codes, NmcContentDirectoryRunnerTest,
    ::testing::Values(RunnerCase{"200", NmcFakeSOAPDevice::Answer(kCDS, "GetSystemUpdateID", {{"Id", "12"}}), kOK},
                      RunnerCase{"500 701", NmcFakeSOAPDevice::Fault("701"), NmcOpStatus::eERR_701_NO_SUCH_OBJ},
                      RunnerCase{"500 999", NmcFakeSOAPDevice::Fault("999"), NmcOpStatus::eERR_UNDEFINED},
                      RunnerCase{"500 200", NmcFakeSOAPDevice::Fault("200"), kOK},
                      RunnerCase{"500 with an empty errorCode", NmcFakeSOAPDevice::Fault(""), NmcOpStatus::eERR_UNDEFINED},
                      RunnerCase{"500 without errorCode is no UPnP fault", NmcFakeSOAPDevice::Fault("", false),
                                 NmcOpStatus::eERR_SOAP_SYNTAX_ERROR},
                      RunnerCase{"403", NmcFakeSOAPDevice::Status(403), NmcOpStatus::eERR_ACCESS_FORBIDDEN},
                      RunnerCase{"404", NmcFakeSOAPDevice::Status(404), NmcOpStatus::eERR_HTTP_ERROR},
                      RunnerCase{"417", NmcFakeSOAPDevice::Status(417), NmcOpStatus::eERR_HTTP_ERROR},
                      RunnerCase{"505", NmcFakeSOAPDevice::Status(505), NmcOpStatus::eERR_HTTP_ERROR},
                      RunnerCase{"418", NmcFakeSOAPDevice::Status(418), NmcOpStatus::eERR_HTTP_ERROR},
                      RunnerCase{"506", NmcFakeSOAPDevice::Status(506), NmcOpStatus::eERR_HTTP_ERROR},
                      RunnerCase{"599", NmcFakeSOAPDevice::Status(599), NmcOpStatus::eERR_HTTP_ERROR},
                      RunnerCase{"204 keeps the sender's status", NmcFakeSOAPDevice::Status(204), kOK},
                      RunnerCase{"401", NmcFakeSOAPDevice::Status(401), NmcOpStatus::eERR_AUTH_REQD}));

TEST_F(NmcContentDirectoryTest, AChallengeIsKeptForARetryWithPasswords)
{
    NmcString text;
    text.assign(L"old");
    // Before any challenge the getter fails and still clears the text it was given.
    EXPECT_EQ(NmcOpStatus::eERR_NO_HTTP_CHALLENGE, m_cds.GetAuthChallengeText(&text));
    EXPECT_STREQ(L"", text.c_str());

    // The three answers are used in order, one for each GetSortCapabilities call below: a
    // challenge, a success, then a challenge without the header.
    m_device.Script(kCDS, {NmcFakeSOAPDevice::Status(401, "WWW-Authenticate: X-AV-CAS-Basic realm=\"media\"\r\n"),
                           NmcFakeSOAPDevice::Answer(kCDS, "GetSortCapabilities", {}),
                           NmcFakeSOAPDevice::Status(401)});
    NmcString caps;
    EXPECT_EQ(NmcOpStatus::eERR_AUTH_REQD, m_cds.GetSortCapabilities(&caps));
    EXPECT_EQ(kOK, m_cds.GetAuthChallengeText(&text));
    // The text is the header's value, without its name and without the line end.
    EXPECT_STREQ(L"X-AV-CAS-Basic realm=\"media\"", text.c_str());
    // Another outcome keeps it; a challenge without the header empties it.
    EXPECT_EQ(kOK, m_cds.GetSortCapabilities(&caps));
    EXPECT_EQ(kOK, m_cds.GetAuthChallengeText(&text));
    EXPECT_EQ(NmcOpStatus::eERR_AUTH_REQD, m_cds.GetSortCapabilities(&caps));
    EXPECT_EQ(NmcOpStatus::eERR_NO_HTTP_CHALLENGE, m_cds.GetAuthChallengeText(&text));
    EXPECT_STREQ(L"", text.c_str());
}

TEST_F(NmcContentDirectoryTest, TheAuthorizationLineGoesOnlyWhilePasswordsAreOn)
{
    m_device.Script(kCDS, {NmcFakeSOAPDevice::Answer(kCDS, "GetSortCapabilities", {})});
    NmcString caps;
    // Sends a request and returns the Authorization header of that request; an empty string stands
    // for no header. The single scripted answer serves all four calls.
    const auto authorization = [&] {
        EXPECT_EQ(kOK, m_cds.GetSortCapabilities(&caps));
        return m_device.Requests(kCDS).back().Header("Authorization");
    };
    EXPECT_EQ("", authorization());
    // A setting without passwords is accepted but adds no header.
    NmcPasswordSetting empty;
    EXPECT_EQ(kOK, m_cds.SetPasswordInfo(&empty));
    EXPECT_EQ("", authorization());

    NmcPasswordSetting setting;
    ASSERT_EQ(kOK, setting.AddPassword(eAUTH_READ, "user", "secret"));
    EXPECT_EQ(kOK, m_cds.SetPasswordInfo(&setting));
    // The stored copy is independent of the caller's setting.
    ASSERT_EQ(kOK, setting.ClearAllPasswords());
    const std::string line = authorization();
    // A position of 0 means the line starts with the scheme name. The password itself must not
    // appear in the line as plain text.
    EXPECT_EQ(0u, line.find("X-AV-CAS-Basic ")) << line;
    EXPECT_EQ(std::string::npos, line.find("secret"));
    EXPECT_EQ(kOK, m_cds.CancelPasswordInfo());
    EXPECT_EQ("", authorization());
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, m_cds.SetPasswordInfo(nullptr));
}

TEST_F(NmcContentDirectoryTest, TheTimeoutIsStoredAsGiven)
{
    // Zero is taken literally and not as "no limit" or a default, so a pause of 300 milliseconds
    // is already too long.
    EXPECT_EQ(kOK, m_cds.SetUPnPActionTimeoutValue(0));
    NmcTestHTTPResponse slow = NmcFakeSOAPDevice::Answer(kCDS, "GetSortCapabilities", {});
    slow.delayMilliseconds = 300;
    m_device.Script(kCDS, {slow});
    NmcString caps;
    // A response timeout of 0 seconds does not wait for a device that pauses.
    EXPECT_NE(kOK, m_cds.GetSortCapabilities(&caps));
}

TEST_F(NmcContentDirectoryTest, AnAbortFromAnotherThreadEndsAStalledAction)
{
    // Aborting with nothing in progress succeeds and does not carry over: the Browse below still
    // reaches the device.
    EXPECT_EQ(kOK, m_cds.AbortUPnPAction());
    NmcTestHTTPResponse stalled = NmcFakeSOAPDevice::Answer(kCDS, "Browse", {{"Result", kOneItem}});
    // The stall is twice the 5000 milliseconds allowed below, so an early end must come from the
    // abort and not from the answer arriving.
    stalled.delayMilliseconds = 10000;
    m_device.Script(kCDS, {stalled});
    // Atomic because the action thread writes it; the starting -1 is replaced when Browse returns.
    std::atomic<int> status(-1);
    unsigned int counts[3] = {7, 7, 7};
    const auto start = std::chrono::steady_clock::now();
    std::thread action([&] {
        status = m_cds.Browse(L"0", L"BrowseDirectChildren", L"*", 0, 0, L"", &counts[0], &counts[1], &counts[2]);
    });
    // Waits until the device has the request, so that the abort meets a running action. An abort
    // sent earlier could pass before the action starts.
    ASSERT_TRUE(NmcWaitUntil([&] { return m_device.Requests(kCDS).size() == 1; }));
    // The abort goes through a copy, which works because copies share the implementation that runs
    // the action.
    NmcContentDirectory copy(m_cds);
    EXPECT_EQ(kOK, copy.AbortUPnPAction());
    // The counts are plain integers written by the other thread, so they may be read only after
    // the join.
    action.join();
    EXPECT_LT(NmcMillisecondsSince(start), 5000);
    EXPECT_NE(kOK, status.load());
    EXPECT_EQ(0u, counts[0] + counts[1] + counts[2]);
}

TEST_F(NmcContentDirectoryTest, ACopySharesTheImplementationAndOutlivesItsSource)
{
    m_device.Script(kCDS, {NmcFakeSOAPDevice::Answer(kCDS, "Browse", {{"Result", kOneItem}})});
    // Created on the heap so that it can be destroyed halfway through while its copies stay in
    // use.
    NmcContentDirectory* source = new NmcContentDirectory(NmcFakeSOAPDevice::kUDN,
                                                          NmcFakeSOAPDevice::ServiceId(kCDS).c_str());
    NmcContentDirectory copy(*source);
    NmcContentDirectory assigned;
    assigned = *source;
    unsigned int n = 0, total = 0, update = 0;
    ASSERT_EQ(kOK, source->Browse(L"0", L"BrowseDirectChildren", L"*", 0, 0, L"", &n, &total, &update));
    unsigned int count = 0;
    // The Browse ran on source, yet its object is visible through copy.
    EXPECT_EQ(kOK, copy.GetTotalNumberOfObjects(&count));
    EXPECT_EQ(1u, count);
    delete source;
    // The copy still sends after its source is deleted, so it must hold the ids and the connection
    // state itself.
    ASSERT_EQ(kOK, copy.Browse(L"0", L"BrowseDirectChildren", L"*", 0, 0, L"", &n, &total, &update));
    EXPECT_EQ(kOK, assigned.GetTotalNumberOfObjects(&count));
    // The second Browse replaced the list: adding to it would give 2.
    EXPECT_EQ(1u, count);
    EXPECT_EQ(2u, m_device.Requests(kCDS).size());
    // Self-assignment must keep the shared implementation alive; the delete that follows then
    // empties the list for copy as well.
    assigned = assigned;
    EXPECT_EQ(kOK, assigned.DeleteAllItemsAndContainers());
    EXPECT_EQ(kOK, copy.GetTotalNumberOfObjects(&count));
    EXPECT_EQ(0u, count);
}

TEST_F(NmcContentDirectoryTest, ObjectsThatCannotBeWrittenAreRefusedBeforeSending)
{
    Preload();
    NmcCDSBaseObject untyped;
    EXPECT_EQ(kOK, untyped.SetNewPropertyAndValue(L"dc:title", L"x"));
    NmcCDSBaseObject badName = NewItem();
    // The blank makes the property name unusable as an element name, so the writer fails although
    // the object has a type.
    EXPECT_EQ(kOK, badName.SetNewPropertyAndValue(L"dc:ti tle", L"x"));
    NmcString id, other;
    for (const NmcCDSBaseObject* object : {&untyped, &badName}) {
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, m_cds.CreateObject(L"0", object, &id));
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, m_cds.X_BrixCreateObjectAnywhere(object, &id));
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM,
                  m_cds.X_BrixCreateObjectAnywhereAndReference(L"0", object, &id, &other));
    }
    EXPECT_TRUE(m_device.Requests(kCDS).empty());
    // The preloaded object survives, although these are document actions that empty the list when
    // the device returns a fault. The refusal comes before that step.
    EXPECT_EQ(1u, Total());
}

TEST_F(NmcContentDirectoryTest, NullPointersAreRefusedBeforeSending)
{
    NmcString text;
    unsigned int n = 0;
    const NmcCDSBaseObject object = NewItem();
    // Each call passes one null among otherwise usable arguments. All of them run before the first
    // check, so the test for an empty request list covers the whole set.
    const NmcOpStatus::nmcStatus statuses[] = {
        m_cds.GetSearchCapabilities(nullptr),
        m_cds.GetSystemUpdateID(nullptr),
        m_cds.Browse(nullptr, L"BrowseMetadata", L"*", 0, 0, L"", &n, &n, &n),
        m_cds.Search(L"0", L"*", L"*", 0, 0, L"", &n, nullptr, &n),
        m_cds.CreateObject(L"0", nullptr, &text),
        m_cds.CreateObject(L"0", &object, nullptr),
        m_cds.UpdateObject(L"0", L"", nullptr),
        m_cds.DeleteResource(nullptr),
        m_cds.X_BrixGetSchema(L"a", L"b", nullptr),
        m_cds.X_BrixCreateObjectAnywhereAndReference(L"0", &object, &text, nullptr),
        m_cds.X_BrixGetContainerStorageCapacity(L"0", L"", 0, &text, &text, nullptr, &text),
        m_cds.GetTotalNumberOfObjects(nullptr),
        m_cds.GetItem(0, nullptr),
        m_cds.GetAuthChallengeText(nullptr),
    };
    for (NmcOpStatus::nmcStatus status : statuses)
        EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, status);
    EXPECT_TRUE(m_device.Requests(kCDS).empty());
}

TEST_F(NmcContentDirectoryTest, AResultThatDoesNotParseKeepsTheCounts)
{
    // The first item is complete and the second is never closed, so parsing fails after one object
    // has been read.
    m_device.Script(kCDS, {NmcFakeSOAPDevice::Answer(
                              kCDS, "Browse", {{"Result", "<DIDL-Lite><item/><item>"}, {"NumberReturned", "2"},
                                               {"TotalMatches", "5"}, {"UpdateID", "3"}})});
    unsigned int n = 0, total = 0, update = 0;
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR,
              m_cds.Browse(L"0", L"BrowseDirectChildren", L"*", 0, 0, L"", &n, &total, &update));
    // The numbers come from the SOAP answer and not from the Result document, so they are filled
    // in although the call reports a syntax error.
    EXPECT_EQ(2u, n);
    EXPECT_EQ(5u, total);
    EXPECT_EQ(3u, update);
    // The item read before the error stays in the list.
    EXPECT_EQ(1u, Total());
}

TEST_F(NmcContentDirectoryTest, TheResourceURIIsNormalisedWhenItsHostResolves)
{
    // Names resolve from this table while the replacement is in place, so "unknown.local" fails
    // the same way on any machine.
    NmcScopedReplacement<NmcHostLookup, NmcFakeHostLookup> names;
    names->names["media.local"] = "127.0.0.1";
    m_device.Script(kCDS, {NmcFakeSOAPDevice::Answer(kCDS, "DeleteResource", {})});
    // For a host that resolves, the scheme becomes lower case, port 80 is dropped and dot segments
    // are folded: "/a/./b/../c.mp3" becomes "/a/c.mp3". Port 8200 and the query stay. An unknown
    // host or port 0 leaves the text as given.
    const struct {
        const wchar_t* given;
        const char* sent;
    } cases[] = {
        {L"http://media.local:80/a/./b/../c.mp3", "http://media.local/a/c.mp3"},
        {L"HTTP://media.local:8200/x?y=1", "http://media.local:8200/x?y=1"},
        {L"http://unknown.local:80/a/../b", "http://unknown.local:80/a/../b"},
        {L"http://media.local:0/a", "http://media.local:0/a"},
    };
    for (const auto& c : cases) {
        // A URI that cannot be normalised is no error; it is sent unchanged and the action
        // succeeds.
        EXPECT_EQ(kOK, m_cds.DeleteResource(c.given));
        const std::vector<NmcSOAPWireArgument> sent = {{"ResourceURI", c.sent}};
        EXPECT_EQ(sent, m_device.LastArguments(kCDS)) << c.sent;
    }
}

TEST_F(NmcContentDirectoryTest, AHandleWithoutIDsFailsAtTheDeviceLookup)
{
    NmcContentDirectory anonymous;
    NmcString caps;
    caps.assign(L"old");
    // Accepts any failure status but still requires the out-text to be cleared.
    EXPECT_NE(kOK, anonymous.GetSearchCapabilities(&caps));
    EXPECT_STREQ(L"", caps.c_str());
}

// The list [item, container, item, container].
TEST_F(NmcContentDirectoryTest, GettersCountByTypeInListOrder)
{
    NmcCDSBaseObject object;
    unsigned int count = 9;
    // On an empty list the counts succeed with 0, while GetObjectA reports a bad index and
    // GetContainer reports that no container was found.
    EXPECT_EQ(kOK, m_cds.GetNumberOfItems(&count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX, m_cds.GetObjectA(0, &object));
    EXPECT_EQ(NmcOpStatus::eERR_CONTAINER_NOT_FOUND, m_cds.GetContainer(0, &object));

    ASSERT_EQ(kOK, NmcDIDLLiteParser().ParseUNICODE(
                       &m_cds, Didl(L"<item id=\"1\"/><container id=\"2\"/><item id=\"3\"/><container id=\"4\"/>")
                                   .c_str()));
    EXPECT_EQ(kOK, m_cds.GetNumberOfContainers(&count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(kOK, m_cds.GetNumberOfItems(&count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(4u, Total());
    NmcString id;
    // The index counts containers only: number 1 is the second container, which is the fourth
    // object in the list and has id 4.
    EXPECT_EQ(kOK, m_cds.GetContainer(1, &object));
    EXPECT_EQ(kOK, object.GetPropertyValue(L"@id", 0, &id));
    EXPECT_STREQ(L"4", id.c_str());
    EXPECT_EQ(kOK, m_cds.GetItem(1, &object));
    EXPECT_EQ(kOK, object.GetPropertyValue(L"@id", 0, &id));
    EXPECT_STREQ(L"3", id.c_str());
    // The list has 4 objects and 2 items. Indexes 2 and 4 are within the bound checked first,
    // which includes the total itself, but match no item; 5 is above the total and is an invalid
    // index.
    EXPECT_EQ(NmcOpStatus::eERR_ITEM_NOT_FOUND, m_cds.GetItem(2, &object));
    EXPECT_EQ(NmcOpStatus::eERR_ITEM_NOT_FOUND, m_cds.GetItem(4, &object));
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX, m_cds.GetItem(5, &object));
    EXPECT_EQ(kOK, m_cds.GetObjectA(3, &object));
    EXPECT_EQ(kOK, object.GetPropertyValue(L"@id", 0, &id));
    EXPECT_STREQ(L"4", id.c_str());
    // GetObjectA takes a position in the whole list, so here 4 is already past the end.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX, m_cds.GetObjectA(4, &object));
    // Starts as the other type, so the check below passes only if the call writes it.
    NmcCDSBaseObject::nmcCdsHolderType type = NmcCDSBaseObject::eITEM;
    EXPECT_EQ(kOK, object.IsItemOrContainer(&type));
    EXPECT_EQ(NmcCDSBaseObject::eCONTAINER, type);
}

TEST(NmcDIDLLiteParserTest, ReadsIntoAContentDirectoryAndRefusesANullTarget)
{
    NmcContentDirectory cds;
    NmcDIDLLiteParser parser;
    // A null target gives the syntax error status here, not eERR_POINTER_IS_NULL as the
    // directory's own methods do.
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, parser.ParseUNICODE(nullptr, NmcWide(kOneItem).c_str()));
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, parser.ParseUNICODE(&cds, nullptr));
    EXPECT_EQ(kOK, parser.ParseUNICODE(&cds, NmcWide(kOneItem).c_str()));
    // A direct parse adds to the list instead of replacing it, so after two runs the item at index
    // 1 exists. Code that wants just the new objects has to empty the list first.
    EXPECT_EQ(kOK, parser.ParseUNICODE(&cds, NmcWide(kOneItem).c_str()));
    NmcCDSBaseObject item;
    NmcString title;
    EXPECT_EQ(kOK, cds.GetItem(1, &item));
    EXPECT_EQ(kOK, item.GetPropertyValue(L"dc:title", 0, &title));
    EXPECT_STREQ(L"Seven & more", title.c_str());
}

}  // namespace
