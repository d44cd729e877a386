/*
 * Checks how NmcSCPDLoader fills an SCPDElement from an SCPD document and which status it answers.
 * Small builder functions wrap XML fragments in an otherwise valid document, so a refusal can be
 * traced to the fragment under test. The text then goes to Build, whose status and model are
 * compared with what the case expects. Other tests call ParseDocument directly, which needs COM on
 * the calling thread, or fetch the document with Load from a loopback HTTP server. Models are made
 * afresh for each document, because a failed call can leave parsed content in the one it was
 * given.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <thread>

#include "NmcURL.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcSCPDLoader.h"
#include "support/NmcFixtureFile.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcXMLTestSupport.h"

namespace {

// The specVersion shared by the builders. Cases about the version rules write their own element or
// repeat this one, so changing it to an unsupported version would make the other cases fail for
// the wrong reason.
const std::string kVersion = "<specVersion><major>1</major><minor>0</minor></specVersion>";
// Declares the variable V, which the relatedStateVariable of kGoodArgument names.
const std::string kVariable = "<stateVariable><name>V</name><dataType>string</dataType></stateVariable>";

// An SCPD in the UPnP service namespace with the given children of scpd.
std::string Scpd(const std::string& children)
{
    // The XML declaration and the scpd start tag take 69 bytes together, which matters to the case
    // that cuts a document at 80 bytes. The declaration names no encoding, so a test about
    // encodings has to write its own.
    return "<?xml version=\"1.0\"?>\n<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">" + children + "</scpd>";
}

// A valid SCPD but for the given actionList content.
std::string WithActions(const std::string& actions)
{
    // The version and the state table are complete here, so an SCPD error from such a document
    // comes from the actions passed in.
    return Scpd(kVersion + "<actionList>" + actions + "</actionList><serviceStateTable>" + kVariable +
                "</serviceStateTable>");
}

// Puts the children into a single argument of a single action. The action has its name already,
// which leaves the argument as the one place where a rule can be broken.
std::string WithArgument(const std::string& argumentChildren)
{
    return WithActions("<action><name>A</name><argumentList><argument>" + argumentChildren +
                       "</argument></argumentList></action>");
}

// Leaves out actionList altogether, which the loader accepts, so the state table alone decides the
// status.
std::string WithVariables(const std::string& variables)
{
    return Scpd(kVersion + "<serviceStateTable>" + variables + "</serviceStateTable>");
}

// The attributes are pasted straight after the tag name and must bring their own leading blank: "
// sendEvents=\"no\"" gives <stateVariable sendEvents="no">, while text without the blank would run
// into the element name.
std::string WithVariableChildren(const std::string& children, const std::string& attributes = "")
{
    return WithVariables("<stateVariable" + attributes + ">" + children + "</stateVariable>");
}

// The three children an argument must have. Cases append to this text to test what may follow,
// such as one retval (accepted) or two (refused).
const std::string kGoodArgument =
    "<name>X</name><direction>in</direction><relatedStateVariable>V</relatedStateVariable>";

// One document and the status Build must answer for it. The body is a std::string because it is
// put together at run time, and because the UTF-16 case has NUL bytes in it.
struct BuildCase {
    const char* what;
    std::string body;
    NmcOpStatus::nmcStatus expected;
};

// GoogleTest prints a parameter through this operator when a case fails. Without it the output
// would be a dump of the bytes of the struct instead of the description.
std::ostream& operator<<(std::ostream& out, const BuildCase& c)
{
    return out << c.what;
}

class NmcSCPDBuildTest : public ::testing::TestWithParam<BuildCase> {};

// Model and loader are new for each parameter, so elements counted for one document cannot turn
// the next one into a "two of them" error. The test sets up no COM itself, unlike the tests that
// call ParseDocument.
TEST_P(NmcSCPDBuildTest, AnswersTheStatusOfTheRuleBroken)
{
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    NmcSCPDLoader loader;
    EXPECT_EQ(GetParam().expected, loader.Build(GetParam().body.c_str(), model));
}

// Short names for the table below. kSCPD is expected where the XML is readable but a rule of the
// description is broken, kXML where reading itself stops, which includes an scpd root without the
// service namespace.
const NmcOpStatus::nmcStatus kOk = NmcOpStatus::eSUCCESS;
const NmcOpStatus::nmcStatus kSCPD = NmcOpStatus::eERR_SCPD_SYNTAX_ERROR;
const NmcOpStatus::nmcStatus kXML = NmcOpStatus::eERR_XML_SYNTAX_ERROR;

// Cases stand in pairs where they can, the accepted form near the refused one. Major 4294967297 is
// 2^32 + 1 and would become an acceptable 1 if cut to 32 bits, so it must be refused. The document
// cut at 80 bytes ends 11 bytes after the scpd tag, inside "<specVersion>". The UTF-16 body needs
// its length of 14 spelled out, or the std::string would stop at the first NUL; Build gets a plain
// char pointer and so sees just "<".
INSTANTIATE_TEST_SUITE_P(
    Rules, NmcSCPDBuildTest,
    ::testing::Values(
        BuildCase{"no actionList and an empty state table", Scpd(kVersion + "<serviceStateTable/>"), kOk},
        BuildCase{"major 0 with any minor",
                  Scpd("<specVersion><major>0</major><minor>77</minor></specVersion><serviceStateTable/>"), kOk},
        BuildCase{"major with blanks and trailing text reads as 1",
                  Scpd("<specVersion><major> 1x</major><minor>0</minor></specVersion><serviceStateTable/>"), kOk},
        BuildCase{"major 2", Scpd("<specVersion><major>2</major><minor>0</minor></specVersion><serviceStateTable/>"),
                  kSCPD},
        BuildCase{"negative major",
                  Scpd("<specVersion><major>-1</major><minor>0</minor></specVersion><serviceStateTable/>"), kSCPD},
        BuildCase{"major beyond 32 bits",
                  Scpd("<specVersion><major>4294967297</major><minor>0</minor></specVersion>"
                       "<serviceStateTable/>"),
                  kSCPD},
        BuildCase{"no specVersion", Scpd("<serviceStateTable/>"), kSCPD},
        BuildCase{"two specVersions", Scpd(kVersion + kVersion + "<serviceStateTable/>"), kSCPD},
        BuildCase{"no major", Scpd("<specVersion><minor>0</minor></specVersion><serviceStateTable/>"), kSCPD},
        BuildCase{"no minor", Scpd("<specVersion><major>1</major></specVersion><serviceStateTable/>"), kSCPD},
        BuildCase{"two minors",
                  Scpd("<specVersion><major>1</major><minor>0</minor><minor>1</minor></specVersion>"
                       "<serviceStateTable/>"),
                  kSCPD},
        BuildCase{"no serviceStateTable", Scpd(kVersion + "<actionList/>"), kSCPD},
        BuildCase{"two serviceStateTables", Scpd(kVersion + "<serviceStateTable/><serviceStateTable/>"), kSCPD},
        BuildCase{"two actionLists", Scpd(kVersion + "<actionList/><actionList/><serviceStateTable/>"), kSCPD},
        BuildCase{"an action without arguments", WithActions("<action><name>A</name></action>"), kOk},
        BuildCase{"an action without name", WithActions("<action><argumentList/></action>"), kSCPD},
        BuildCase{"an action with two names", WithActions("<action><name>A</name><name>B</name></action>"), kSCPD},
        BuildCase{"two argumentLists", WithActions("<action><name>A</name><argumentList/><argumentList/></action>"),
                  kSCPD},
        BuildCase{"a good argument", WithArgument(kGoodArgument), kOk},
        BuildCase{"an argument with one retval", WithArgument(kGoodArgument + "<retval/>"), kOk},
        BuildCase{"an argument with two retvals", WithArgument(kGoodArgument + "<retval/><retval/>"), kSCPD},
        BuildCase{"direction In",
                  WithArgument("<name>X</name><direction>In</direction>"
                               "<relatedStateVariable>V</relatedStateVariable>"),
                  kSCPD},
        BuildCase{"direction with blanks",
                  WithArgument("<name>X</name><direction> in</direction>"
                               "<relatedStateVariable>V</relatedStateVariable>"),
                  kSCPD},
        BuildCase{"no direction", WithArgument("<name>X</name><relatedStateVariable>V</relatedStateVariable>"), kSCPD},
        BuildCase{"no argument name",
                  WithArgument("<direction>out</direction>"
                               "<relatedStateVariable>V</relatedStateVariable>"),
                  kSCPD},
        BuildCase{"no relatedStateVariable", WithArgument("<name>X</name><direction>out</direction>"), kSCPD},
        BuildCase{"relatedStateVariable naming no variable",
                  WithArgument("<name>X</name><direction>out</direction>"
                               "<relatedStateVariable>Nowhere</relatedStateVariable>"),
                  kOk},
        BuildCase{"a vendor element inside an action is skipped",
                  WithActions("<action><name>A</name><X_Vendor><name>B</name><name>C</name></X_Vendor></action>"), kOk},
        BuildCase{"a name in another namespace is not the action's name",
                  WithActions("<action><v:name xmlns:v=\"urn:vendor\">A</v:name></action>"), kSCPD},
        BuildCase{"sendEvents absent", WithVariableChildren("<name>V</name><dataType>ui4</dataType>"), kOk},
        BuildCase{"sendEvents Yes",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType>", " sendEvents=\"Yes\""), kSCPD},
        BuildCase{"sendEvents empty",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType>", " sendEvents=\"\""), kSCPD},
        BuildCase{"a prefixed sendEvents in another namespace is not taken",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType>",
                                       " xmlns:v=\"urn:vendor\" v:sendEvents=\"maybe\""),
                  kOk},
        BuildCase{"dataType UI4", WithVariableChildren("<name>V</name><dataType>UI4</dataType>"), kSCPD},
        BuildCase{"dataType outside the table", WithVariableChildren("<name>V</name><dataType>long</dataType>"), kSCPD},
        BuildCase{"dataType dateTime.tz", WithVariableChildren("<name>V</name><dataType>dateTime.tz</dataType>"), kOk},
        BuildCase{"no dataType", WithVariableChildren("<name>V</name>"), kSCPD},
        BuildCase{"no variable name", WithVariableChildren("<dataType>ui4</dataType>"), kSCPD},
        BuildCase{"two defaultValues",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType><defaultValue>1</defaultValue>"
                                       "<defaultValue>2</defaultValue>"),
                  kSCPD},
        BuildCase{"an empty allowedValueList",
                  WithVariableChildren("<name>V</name><dataType>string</dataType><allowedValueList/>"), kOk},
        BuildCase{"two allowedValueLists",
                  WithVariableChildren("<name>V</name><dataType>string</dataType><allowedValueList/>"
                                       "<allowedValueList/>"),
                  kSCPD},
        BuildCase{"both allowedValueList and allowedValueRange",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType><allowedValueList>"
                                       "<allowedValue>1</allowedValue></allowedValueList><allowedValueRange>"
                                       "<minimum>0</minimum><maximum>9</maximum></allowedValueRange>"),
                  kSCPD},
        BuildCase{"a range without step",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType><allowedValueRange>"
                                       "<minimum>0</minimum><maximum>9</maximum></allowedValueRange>"),
                  kOk},
        BuildCase{"a range without minimum",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType><allowedValueRange>"
                                       "<maximum>9</maximum></allowedValueRange>"),
                  kSCPD},
        BuildCase{"a range without maximum",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType><allowedValueRange>"
                                       "<minimum>0</minimum></allowedValueRange>"),
                  kSCPD},
        BuildCase{"a range with two steps",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType><allowedValueRange><minimum>0"
                                       "</minimum><maximum>9</maximum><step>1</step><step>2</step>"
                                       "</allowedValueRange>"),
                  kSCPD},
        BuildCase{"a range whose texts are not numbers",
                  WithVariableChildren("<name>V</name><dataType>ui4</dataType><allowedValueRange>"
                                       "<minimum>low</minimum><maximum>high</maximum></allowedValueRange>"),
                  kOk},
        BuildCase{"a root element other than scpd", "<root xmlns=\"urn:schemas-upnp-org:service-1-0\"/>", kSCPD},
        BuildCase{"scpd without namespace", "<scpd>" + kVersion + "<serviceStateTable/></scpd>", kXML},
        BuildCase{"scpd in the device namespace",
                  "<scpd xmlns=\"urn:schemas-upnp-org:device-1-0\">" + kVersion + "<serviceStateTable/></scpd>", kXML},
        BuildCase{"an empty body", "", kXML}, BuildCase{"plain text", "this is not XML", kXML},
        BuildCase{"a document cut short", Scpd(kVersion + "<serviceStateTable/>").substr(0, 80), kXML},
        BuildCase{"a DOCTYPE that declares an entity",
                  "<!DOCTYPE scpd [<!ENTITY a \"aaaaaaaaaa\">]>" + Scpd(kVersion + "<serviceStateTable/>"), kXML},
        BuildCase{"a UTF-16 body stops at its first NUL byte", std::string("<\0s\0c\0p\0d\0/\0>\0", 14), kXML}));

// A missing sendEvents does not stay missing: after Build the model holds one entry, "yes", the
// default UPnP gives the attribute. Code that reads the model can therefore take the value without
// a case for absence.
TEST(NmcSCPDLoaderTest, StateVariableWithoutSendEventsReadsYesAfterValidation)
{
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    ASSERT_EQ(kOk,
              NmcSCPDLoader().Build(WithVariableChildren("<name>V</name><dataType>ui4</dataType>").c_str(), model));
    // The assertion above has to end the test on failure, since this line follows pointers into
    // lists that a successful Build fills.
    const NmcStateVariableElement& variable = *model->serviceStateTable.GetLast()->At(0);
    EXPECT_EQ(1u, variable.sendEvents.GetCount());
    EXPECT_EQ(L"yes", *variable.sendEvents.GetLast());
}

// Strings and numbers are treated differently, and one document shows both. Blanks and line breaks
// inside a name or an allowed value belong to the value, whereas a number is read past them.
TEST(NmcSCPDLoaderTest, TextsAreKeptAsWrittenAndNumbersAsRead)
{
    // Each odd spot here has its check below: blanks around the minor version, a blank and a
    // newline in the action name, text inside retval, an empty defaultValue, and allowed values
    // that differ by blanks or repeat.
    const std::string body = Scpd(
        "<specVersion><major>1</major><minor> 7 </minor></specVersion>"
        "<actionList><action><name> Play\n</name><argumentList><argument><name>X</name>"
        "<direction>in</direction><retval>ignored text</retval>"
        "<relatedStateVariable>V</relatedStateVariable></argument></argumentList></action></actionList>"
        "<serviceStateTable><stateVariable sendEvents=\"no\"><name>V</name><dataType>string</dataType>"
        "<defaultValue></defaultValue><allowedValueList><allowedValue> a </allowedValue>"
        "<allowedValue>b</allowedValue><allowedValue>a</allowedValue></allowedValueList>"
        "</stateVariable></serviceStateTable>");
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    ASSERT_EQ(kOk, NmcSCPDLoader().Build(body.c_str(), model));

    // " 7 " comes out as the integer 7, so the blanks do not survive in the model.
    EXPECT_EQ(7, *model->specVersion.GetLast()->minor.GetLast());
    const NmcActionElement& action = *model->actionList.GetLast()->At(0);
    // The parser must not trim: the leading blank and the newline are still there. A caller that
    // looks up an action by name compares against this exact text.
    EXPECT_EQ(L" Play\n", *action.name.GetLast());
    const NmcArgumentElement& argument = *action.argumentList.GetLast()->At(0);
    // For retval the number of entries carries the meaning, one when the element is present. Its
    // text "ignored text" leaves no trace and the stored value is 0, so code must test the count,
    // not the value.
    EXPECT_EQ(1u, argument.retval.GetCount());
    EXPECT_EQ(0, *argument.retval.GetLast());

    const NmcStateVariableElement& variable = *model->serviceStateTable.GetLast()->At(0);
    EXPECT_EQ(L"no", *variable.sendEvents.GetLast());
    // An empty element still makes an entry, which holds an empty string. A count of 1 tells it
    // from a variable that has no defaultValue at all.
    EXPECT_EQ(1u, variable.defaultValue.GetCount());
    EXPECT_EQ(L"", *variable.defaultValue.GetLast());
    const NmcAllowedValueList& values = *variable.allowedValueList.GetLast();
    // The list keeps document order and removes nothing: " a ", "b" and "a" stay three values,
    // because the blanks make the first differ from the last.
    ASSERT_EQ(3u, values.GetCount());
    EXPECT_EQ(L" a ", *values.At(0));
    EXPECT_EQ(L"b", *values.At(1));
    EXPECT_EQ(L"a", *values.At(2));
}

// In ISO-8859-1 the bytes fc and df are the letters U+00FC and U+00DF, but together they are not
// valid UTF-8. The expected name can come out only if the declared encoding is honoured.
TEST(NmcSCPDLoaderTest, DocumentEncodingDecidesHowTextIsRead)
{
    // Written out in full because Scpd puts in a declaration without an encoding. A hex escape
    // runs on over every hex digit that follows, so the "<" right after \xdf is what ends it; a
    // letter such as "e" placed there would be swallowed.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
        "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">" +
        kVersion +
        "<actionList><action><name>Gr\xfc\xdf</name></action></actionList>"
        "<serviceStateTable/></scpd>";
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    ASSERT_EQ(kOk, NmcSCPDLoader().Build(body.c_str(), model));
    EXPECT_EQ(L"Gr\u00fc\u00df", *model->actionList.GetLast()->At(0)->name.GetLast());
}

// Parsing runs to the end before the rules are applied. The second action has no name and fails
// the document, yet both actions and the state table that comes after them are in the model. A
// caller must go by the status and not by whether the model has content.
TEST(NmcSCPDLoaderTest, FailedValidationKeepsWhatWasParsed)
{
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    ASSERT_EQ(kSCPD, NmcSCPDLoader().Build(WithActions("<action><name>A</name></action><action/>").c_str(), model));
    ASSERT_EQ(1u, model->actionList.GetCount());
    EXPECT_EQ(2u, model->actionList.GetLast()->GetCount());
    EXPECT_EQ(1u, model->serviceStateTable.GetCount());
}

// When the root is refused, the error record carries the namespace found and the one required,
// separated by a newline. The text is compared in full, so a change of wording in the loader shows
// up here.
TEST(NmcSCPDLoaderTest, RootInAnotherNamespaceIsRecordedWithBothNamespaces)
{
    // ParseDocument does not set up COM for its caller, so this object has to exist before the
    // call and stay until the test ends.
    NmcScopedCom com;
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    nmcXMLParserErrorInfo record;
    const HRESULT result =
        NmcSCPDLoader::ParseDocument("<scpd xmlns=\"urn:other\"><specVersion/></scpd>", &record, model);
    EXPECT_TRUE(FAILED(result));
    EXPECT_STREQ(L"invalid namespase = urn:other\nvalid namespace = urn:schemas-upnp-org:service-1-0",
                 record.message.c_str());
    // Lines count from 1, and the whole document is on one line.
    EXPECT_EQ(1, record.line);
    // The specVersion inside the foreign root was not stored: the refusal comes before the
    // children are taken in.
    EXPECT_EQ(0u, model->specVersion.GetCount());
}

// A null model is reported as a failed HRESULT with a message, and Validate answers 0 for it, so
// neither function needs a check by the caller first.
TEST(NmcSCPDLoaderTest, ParseWithoutTargetIsRefused)
{
    NmcScopedCom com;
    nmcXMLParserErrorInfo record;
    const HRESULT result =
        NmcSCPDLoader::ParseDocument(Scpd(kVersion).c_str(), &record, boost::shared_ptr<SCPDElement>());
    EXPECT_TRUE(FAILED(result));
    EXPECT_STREQ(L"pointer to SCPDElement is null.", record.message.c_str());
    EXPECT_EQ(0, NmcSCPDLoader::Validate(boost::shared_ptr<SCPDElement>()));
}

// A new thread has not initialised COM, whatever earlier tests did on the main thread, so the
// precondition can be tested without undoing anything.
TEST(NmcSCPDLoaderTest, ParseDocumentNeedsCOMOnTheCallingThread)
{
    // Starts as success, so a worker that never wrote its result would fail the comparison at the
    // end.
    HRESULT result = S_OK;
    std::thread worker([&result]() {
        nmcXMLParserErrorInfo record;
        result = NmcSCPDLoader::ParseDocument(Scpd(kVersion).c_str(), &record, boost::make_shared<SCPDElement>());
    });
    // The worker writes through a reference to a local variable. Joining first keeps that variable
    // alive for it and makes the written value visible to this thread.
    worker.join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, result);
}

// Widens the text byte by byte, which gives the right characters for ASCII only. Paths passed to
// this function should therefore stay plain ASCII.
NmcURL ServerURL(const NmcTestHTTPServer& server, const std::string& path)
{
    const std::string text = server.URL(path);
    const std::wstring wide(text.begin(), text.end());
    NmcURL url;
    url.Set(wide.c_str(), 1);
    return url;
}

// Four addresses lead to the four outcomes of Load: success, a wrong HTTP status, unreadable XML
// and a broken SCPD rule.
TEST(NmcSCPDLoaderTest, LoadBuildsOnlyABodyThatCameWithStatus200)
{
    const std::string valid = Scpd(kVersion + "<serviceStateTable>" + kVariable + "</serviceStateTable>");
    NmcTestHTTPServer server;
    server.Serve("/ok.xml", valid);
    // The 404 answer carries the complete valid document, with a matching Content-Length. If Load
    // built the body without looking at the status, this case would succeed.
    server.ServeRaw("/missing.xml",
                    "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(valid.size()) + "\r\n\r\n" + valid);
    // Dropping the last three bytes leaves "</sc" of the closing tag. The server sends this as a
    // complete answer, so the error is one of XML and not of transport.
    server.Serve("/broken.xml", valid.substr(0, valid.size() - 3));
    // Well-formed, but without a serviceStateTable, so it gets past the parser and fails the
    // rules.
    server.Serve("/invalid.xml", Scpd(kVersion));

    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    EXPECT_EQ(kOk, NmcSCPDLoader().Load(ServerURL(server, "/ok.xml"), eLOCATION_LOCAL, model));
    EXPECT_EQ(1u, model->serviceStateTable.GetLast()->GetCount());

    model = boost::make_shared<SCPDElement>();
    EXPECT_EQ(NmcOpStatus::eERR_HTTP_STATUS_IS_NOT_200,
              NmcSCPDLoader().Load(ServerURL(server, "/missing.xml"), eLOCATION_LOCAL, model));
    // Zero entries show that the body of the 404 was not even parsed, in contrast to the two
    // failures below, which leave the specVersion they had read.
    EXPECT_EQ(0u, model->specVersion.GetCount());

    model = boost::make_shared<SCPDElement>();
    EXPECT_EQ(kXML, NmcSCPDLoader().Load(ServerURL(server, "/broken.xml"), eLOCATION_LOCAL, model));
    EXPECT_EQ(1u, model->specVersion.GetCount());

    model = boost::make_shared<SCPDElement>();
    EXPECT_EQ(kSCPD, NmcSCPDLoader().Load(ServerURL(server, "/invalid.xml"), eLOCATION_LOCAL, model));
    EXPECT_EQ(1u, model->specVersion.GetCount());
    // One connection for each of the four loads, so a failed load is not tried again behind the
    // caller's back.
    EXPECT_EQ(4, server.Connections());
}

// Reserves the full length first so that the large documents of the limit tests grow without
// reallocating. A count of 0 gives an empty string.
std::string Repeat(const std::string& text, size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// Names a limit and how to make a document with a given count of the limited element. The plain
// function pointer accepts the lambdas below because they capture nothing; a capturing lambda
// would not compile here.
struct LimitCase {
    const char* what;
    size_t limit;
    std::string (*make)(size_t count);
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c)
{
    return out << c.what;
}

class NmcSCPDLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Fixes the limit as inclusive: with a limit of n, a document with n elements loads and one with n
// + 1 is refused. The refusal is the SCPD status, not the XML one, even though the document is
// well-formed and its elements are valid one by one.
TEST_P(NmcSCPDLimitTest, DocumentAtTheLimitLoadsAndOneMoreIsRefused)
{
    const LimitCase& c = GetParam();
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    // The string returned by make lives until the end of this full expression, so the pointer from
    // c_str stays valid for the whole call of Build.
    EXPECT_EQ(kOk, NmcSCPDLoader().Build(c.make(c.limit).c_str(), model));
    model = boost::make_shared<SCPDElement>();
    EXPECT_EQ(kSCPD, NmcSCPDLoader().Build(c.make(c.limit + 1).c_str(), model));
}

// Each maker lets one count grow and keeps the rest small, so that no other limit is reached
// first. Copies share their name, for instance n actions called A, which works because repeated
// names are accepted.
INSTANTIATE_TEST_SUITE_P(
    Limits, NmcSCPDLimitTest,
    ::testing::Values(LimitCase{"actions", kNmcSCPDMaxActions,
                                [](size_t n) { return WithActions(Repeat("<action><name>A</name></action>", n)); }},
                      LimitCase{"arguments", kNmcSCPDMaxArguments,
                                [](size_t n) {
                                    // All the arguments go into one action, so what is tried here
                                    // is a single long argumentList.
                                    return WithActions("<action><name>A</name><argumentList>" +
                                                       Repeat("<argument>" + kGoodArgument + "</argument>", n) +
                                                       "</argumentList></action>");
                                }},
                      LimitCase{"state variables", kNmcSCPDMaxStateVariables,
                                [](size_t n) { return WithVariables(Repeat(kVariable, n)); }},
                      LimitCase{"allowed values", kNmcSCPDMaxAllowedValues, [](size_t n) {
                                    // Likewise all the values belong to one variable.
                                    return WithVariableChildren(
                                        "<name>V</name><dataType>string</dataType><allowedValueList>" +
                                        Repeat("<allowedValue>x</allowedValue>", n) + "</allowedValueList>");
                                }}));

// The 300 nested elements come after a complete version and state table, so no SCPD rule is broken
// before them. The expected XML status means that the parser gives up on the depth, 301 with the
// scpd element counted, before any validation.
TEST(NmcSCPDLoaderTest, DeeplyNestedDocumentIsRefused)
{
    const std::string body = Scpd(kVersion + "<serviceStateTable/>" + Repeat("<x>", 300) + Repeat("</x>", 300));
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    EXPECT_EQ(kXML, NmcSCPDLoader().Build(body.c_str(), model));
}

// The parameter is the name of a fixture file, so another device is covered by storing its
// description and adding the name to the list below.
class NmcSCPDPeerFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NmcSCPDPeerFixtureTest, DescriptionOfARealPeerLoadsAndValidates)
{
    const std::string body = NmcReadFixture(__FILE__, GetParam());
    // An empty body would also make Build fail, with the XML status. Checking here keeps a fixture
    // that could not be read from looking like a fault of the loader.
    ASSERT_FALSE(body.empty());
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    EXPECT_EQ(kOk, NmcSCPDLoader().Build(body.c_str(), model));
}

// Covers two different UPnP implementations, so the rules tested above are also held against
// descriptions that were not written for these tests.
INSTANTIATE_TEST_SUITE_P(Peers, NmcSCPDPeerFixtureTest,
                         ::testing::Values("minidlna-ContentDir.xml", "minidlna-ConnectionMgr.xml",
                                           "minidlna-X_MS_MediaReceiverRegistrar.xml", "gmediarender-AVTransport.xml",
                                           "gmediarender-ConnectionManager.xml", "gmediarender-RenderingControl.xml"));

}  // namespace
