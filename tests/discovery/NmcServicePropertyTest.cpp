/*
 * Checks how a service property loads its service description (SCPD) and answers questions about
 * it. A stored property starts with its service entry alone; copying it triggers the HTTP fetch
 * and parse, and the outcome, good or bad, is shared by the source and its copies. The tests
 * therefore set up the server's route first, then copy, then call getters on the copy, and count
 * requests to show that one fetch served them all. Further tests call the name lookups directly on
 * a parsed model and load descriptions recorded from real peers.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NmcServiceProperty.h"
#include "NmcURL.h"
#include "discovery/NmcSCPDLoader.h"
#include "discovery/NmcServicePropertyImpl.h"
#include "support/NmcFixtureFile.h"
#include "support/NmcLoopbackServer.h"

namespace {

const char* const kSCPDPath = "/scpd.xml";

// Shaped for the edge cases below. Play appears twice, with two arguments and then with none, so
// the argument count tells which one was found. Stop has no argument list, LastChange has no
// sendEvents attribute, and Balance has a range without a step. That makes four actions and five
// state variables.
const char* const kSCPD =
    "<?xml version=\"1.0\"?>\n"
    "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">"
    "<specVersion><major>1</major><minor>1</minor></specVersion>"
    "<actionList>"
    "<action><name>Play</name><argumentList>"
    "<argument><name>InstanceID</name><direction>in</direction>"
    "<relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>"
    "<argument><name>Speed</name><direction>in</direction>"
    "<relatedStateVariable>TransportPlaySpeed</relatedStateVariable></argument>"
    "</argumentList></action>"
    "<action><name>GetVolume</name><argumentList>"
    "<argument><name>CurrentVolume</name><direction>out</direction><retval/>"
    "<relatedStateVariable>Volume</relatedStateVariable></argument>"
    "</argumentList></action>"
    "<action><name>Stop</name></action>"
    "<action><name>Play</name></action>"
    "</actionList>"
    "<serviceStateTable>"
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_InstanceID</name><dataType>ui4</dataType>"
    "</stateVariable>"
    "<stateVariable><name>LastChange</name><dataType>string</dataType></stateVariable>"
    "<stateVariable sendEvents=\"no\"><name>TransportPlaySpeed</name><dataType>string</dataType>"
    "<defaultValue>1</defaultValue><allowedValueList><allowedValue>1</allowedValue>"
    "<allowedValue>1/2</allowedValue><allowedValue>2</allowedValue></allowedValueList></stateVariable>"
    "<stateVariable sendEvents=\"no\"><name>Volume</name><dataType>ui2</dataType><allowedValueRange>"
    "<minimum>0</minimum><maximum>100</maximum><step>1</step></allowedValueRange></stateVariable>"
    "<stateVariable sendEvents=\"no\"><name>Balance</name><dataType>i2</dataType><allowedValueRange>"
    "<minimum>-50</minimum><maximum>50</maximum></allowedValueRange></stateVariable>"
    "</serviceStateTable></scpd>";

// A stored property as the description parser leaves it: the service entry filled,
// the SCPD not loaded.
void FillServiceEntry(NmcServiceProperty& property, const std::string& scpdURL)
{
    // This points into the property itself, so the assignments below change the property that was
    // passed in.
    NmcServiceElement& element = *NmcServicePropertyImpl::Of(property)->GetServiceElement();
    nmcServiceType type;
    type.value = L"urn:schemas-upnp-org:service:AVTransport:1";
    type.simpleValue = L"AVTransport";
    type.version = L"1";
    element.serviceType.SetShared(boost::make_shared<nmcServiceType>(type));
    nmcServiceId id;
    id.value = L"urn:upnp-org:serviceId:AVTransport";
    id.simpleValue = L"AVTransport";
    element.serviceId.SetShared(boost::make_shared<nmcServiceId>(id));
    boost::shared_ptr<NmcURL> url = boost::make_shared<NmcURL>();
    // Widens byte by byte, which is enough because the test URLs are plain ASCII.
    const std::wstring wide(scpdURL.begin(), scpdURL.end());
    url->Set(wide.c_str(), 1);
    element.SCPDURL.SetShared(url);
    // Copied before its path is changed, so the control URL keeps the server's host and port and
    // SCPDURL keeps its own path. No event URL is set.
    boost::shared_ptr<NmcURL> control = boost::make_shared<NmcURL>(*url);
    control->SetPath(L"/control");
    element.controlURL.SetShared(control);
}

class NmcServicePropertyTest : public ::testing::Test {
protected:
    // Filling the entry fetches nothing, so each test can still choose what the server answers
    // before it calls Copy.
    NmcServicePropertyTest() { FillServiceEntry(m_stored, m_server.URL(kSCPDPath)); }

    // The application's copy of the stored property.
    NmcServiceProperty Copy() const { return NmcServiceProperty(m_stored); }

    NmcTestHTTPServer m_server;
    NmcServiceProperty m_stored;
};

TEST_F(NmcServicePropertyTest, FirstCopyFetchesTheSCPDOnceForEveryCopy)
{
    m_server.Serve(kSCPDPath, kSCPD);
    NmcServiceProperty first = Copy();
    // This getter needs the SCPD, so its success shows that the copy already carries the loaded
    // description.
    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, first.GetNumberOfAction(&count));
    EXPECT_EQ(4u, count);

    NmcServiceProperty second = Copy();
    // The three routes to a shared description are covered: a second copy of the stored property,
    // a copy of a copy, and an assignment.
    NmcServiceProperty third(first);
    NmcServiceProperty assigned;
    assigned = second;
    for (const NmcServiceProperty* property : {&second, &third, &assigned}) {
        // Reset on each pass, so the 5 from the previous property can't stand in for a missing
        // answer.
        count = 0;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, property->GetNumberOfStateVariable(&count));
        EXPECT_EQ(5u, count);
    }
    EXPECT_EQ(1, m_server.FetchCount(kSCPDPath));
}

TEST_F(NmcServicePropertyTest, FailedFetchLeavesEveryCopyWithoutSCPDButWithItsServiceEntry)
{
    // The route exists and answers 404, so the server can count the request and the test can tell
    // one failed attempt from several.
    m_server.ServeRaw(kSCPDPath, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    NmcServiceProperty first = Copy();
    NmcServiceProperty second = Copy();
    NmcServiceProperty third(second);

    for (const NmcServiceProperty* property : {&first, &second, &third}) {
        unsigned int count = 0;
        unsigned int major = 0;
        unsigned int minor = 0;
        // Getters that need the SCPD fail with eERR_INVALID_SD, while those answered from the
        // service entry, such as GetServiceType and GetControlURL, go on working.
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_SD, property->GetNumberOfAction(&count));
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_SD, property->IsActionAvailable(L"Play"));
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_SD, property->GetSpecVersion(&major, &minor));
        nmcServiceType type;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, property->GetServiceType(&type));
        EXPECT_STREQ(L"AVTransport", type.simpleValue.c_str());
        NmcURL control;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, property->GetControlURL(&control));
        EXPECT_STREQ(L"/control", control.GetPath().c_str());
    }
    // Three copies, one request: a failed load is remembered and not tried again by the next copy.
    EXPECT_EQ(1, m_server.FetchCount(kSCPDPath));
}

// What copies of one stored property taken on several threads at once answer:
// the SCPD fetch is held open until every thread is at its copy (at most 2 s).
struct NmcConcurrentCopies {
    int requests = 0;
    // Statuses and counts are indexed by thread number, so a failure can be traced to its thread.
    std::vector<NmcOpStatus::nmcStatus> statuses;
    std::vector<unsigned int> counts;
};

NmcConcurrentCopies CopyOnThreads(int threadCount, const NmcTestHTTPResponse& response)
{
    // Shared between the copying threads and the server's handler, hence atomic.
    std::atomic<int> arrived(0);
    std::atomic<int> requests(0);
    NmcTestHTTPServer held([&](const NmcTestHTTPRequest&) {
        ++requests;
        // Holding the response keeps the first load unfinished while the other threads come in.
        // Without it the first thread could be done before the second began, and one request would
        // prove nothing about concurrent copies.
        for (int wait = 0; wait < 2000 && arrived.load() < threadCount; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A thread reports its arrival just before it copies, so this short extra wait gives the
        // last one time to get into the copy constructor.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return response;
    });
    NmcServiceProperty stored;
    FillServiceEntry(stored, held.URL(kSCPDPath));

    NmcConcurrentCopies result;
    result.counts.assign(threadCount, 0);
    // Sized before any thread starts, so the vectors don't move while threads write to them.
    // eERR_UNDEFINED matches neither status the callers expect, so a slot that was never written
    // stands out.
    result.statuses.assign(threadCount, NmcOpStatus::eERR_UNDEFINED);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value because the loop goes on changing i. Each thread writes
        // only its own two elements, so no lock is needed.
        threads.emplace_back([&, i]() {
            ++arrived;
            NmcServiceProperty copy(stored);
            result.statuses[i] = copy.GetNumberOfAction(&result.counts[i]);
        });
    }
    // Joining first makes every thread's results visible here and keeps the locals they refer to
    // alive until they are done.
    for (std::thread& thread : threads)
        thread.join();
    result.requests = requests.load();
    return result;
}

TEST_F(NmcServicePropertyTest, ConcurrentFirstCopiesShareOneFetch)
{
    const int kThreads = 8;
    const NmcConcurrentCopies copies = CopyOnThreads(kThreads, NmcTestHTTPResponse::Make(200, "OK", kSCPD));
    // With eight threads a second request would mean that a copy had started its own load instead
    // of waiting for the running one.
    EXPECT_EQ(1, copies.requests);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(NmcOpStatus::eSUCCESS, copies.statuses[i]);
        // A copy that returned before the shared load was complete would report an error or a
        // count other than 4.
        EXPECT_EQ(4u, copies.counts[i]);
    }
}

TEST_F(NmcServicePropertyTest, ConcurrentFirstCopiesShareOneFailedFetch)
{
    const int kThreads = 8;
    const NmcConcurrentCopies copies =
        CopyOnThreads(kThreads, NmcTestHTTPResponse::Make(404, "Not Found", "<error/>"));
    // Threads that wait for a load share its failure too: none of the eight starts a second
    // attempt after the 404.
    EXPECT_EQ(1, copies.requests);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(NmcOpStatus::eERR_INVALID_SD, copies.statuses[i]) << "thread " << i;
}

TEST(NmcServicePropertyDefaultTest, DefaultPropertyHasNoServiceEntryAndNoSCPD)
{
    NmcServiceProperty property;
    nmcServiceType type;
    nmcServiceId id;
    NmcURL url;
    // A value no getter would give here, so the check for 7 further down shows that a failed call
    // leaves the output alone.
    unsigned int count = 7;
    // A missing service entry and a missing SCPD have different statuses:
    // eERR_ELEMENT_DOES_NOT_EXIST for entry fields, eERR_INVALID_SD for anything read from the
    // description.
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, property.GetServiceType(&type));
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, property.GetServiceId(&id));
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, property.GetSCPDURL(&url));
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, property.GetEventsubURL(&url));
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_SD, property.GetNumberOfAction(&count));
    EXPECT_EQ(7u, count);
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, property.GetNumberOfAction(nullptr));
    EXPECT_EQ(NmcOpStatus::eERR_POINTER_IS_NULL, property.GetServiceType(nullptr));

    // A copy runs the load on the source, which without an SCPDURL fails for good.
    NmcServiceProperty copy(property);
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_SD, copy.GetNumberOfAction(&count));
    // Asked of the source, not the copy, because the load runs on the property that is copied
    // from.
    EXPECT_EQ(0, NmcServicePropertyImpl::Of(property)->IsSCPDValid());
}

TEST_F(NmcServicePropertyTest, SelfAssignmentChangesAndFetchesNothing)
{
    m_server.Serve(kSCPDPath, kSCPD);
    // The stored property hasn't been loaded yet, so an assignment that went through the usual
    // load would show as one fetch.
    m_stored = m_stored;
    EXPECT_EQ(0, m_server.FetchCount(kSCPDPath));
    nmcServiceId id;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, m_stored.GetServiceId(&id));
    EXPECT_STREQ(L"urn:upnp-org:serviceId:AVTransport", id.value.c_str());
}

TEST_F(NmcServicePropertyTest, ActionsAndArgumentsAreReadByNameAndIndex)
{
    m_server.Serve(kSCPDPath, kSCPD);
    const NmcServiceProperty property = Copy();

    NmcString name;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetActionNameByIndex(1, &name));
    EXPECT_STREQ(L"GetVolume", name.c_str());
    // With four actions the valid indexes are 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, property.GetActionNameByIndex(4, &name));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, property.IsActionAvailable(L"Stop"));
    // Names match whole and by exact case: neither "stop" nor the prefix "Sto" finds Stop.
    EXPECT_EQ(NmcOpStatus::eERR_ACTION_NOT_FOUND, property.IsActionAvailable(L"stop"));
    EXPECT_EQ(NmcOpStatus::eERR_ACTION_NOT_FOUND, property.IsActionAvailable(L"Sto"));

    // The first of two actions named Play is the one found.
    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfArgumentByActionName(L"Play", &count));
    EXPECT_EQ(2u, count);
    // An action without an argument list is a success with 0 arguments; an unknown action such as
    // Seek is an error. Callers can tell the two apart by the status alone.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfArgumentByActionName(L"Stop", &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(NmcOpStatus::eERR_ACTION_NOT_FOUND, property.GetNumberOfArgumentByActionName(L"Seek", &count));

    NmcServiceProperty::nmcDirection direction = NmcServiceProperty::eIN;
    // Starts as true so that the false expected for Speed must have been written by the call.
    bool retval = true;
    NmcString related;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetArgumentByActionNameAndIndex(L"Play", 1, &name, &direction, &retval, &related));
    EXPECT_STREQ(L"Speed", name.c_str());
    EXPECT_EQ(NmcServiceProperty::eIN, direction);
    EXPECT_FALSE(retval);
    EXPECT_STREQ(L"TransportPlaySpeed", related.c_str());
    // The empty retval element is enough to make the flag true; its presence counts, not its
    // content.
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetArgumentByActionNameAndIndex(L"GetVolume", 0, &name, &direction, &retval, &related));
    EXPECT_EQ(NmcServiceProperty::eOUT, direction);
    EXPECT_TRUE(retval);
    // Play has arguments 0 and 1, so index 2 is out of range, and Stop refuses index 0 already.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX,
              property.GetArgumentByActionNameAndIndex(L"Play", 2, &name, &direction, &retval, &related));
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX,
              property.GetArgumentByActionNameAndIndex(L"Stop", 0, &name, &direction, &retval, &related));

    unsigned int major = 0;
    unsigned int minor = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetSpecVersion(&major, &minor));
    EXPECT_EQ(1u, major);
    EXPECT_EQ(1u, minor);
}

TEST_F(NmcServicePropertyTest, StateVariablesAnswerTheirTypeEventsDefaultsAndAllowedValues)
{
    m_server.Serve(kSCPDPath, kSCPD);
    const NmcServiceProperty property = Copy();

    NmcString name;
    // Indexes follow document order, so Volume, the fourth variable, is at 3.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetStateVariableNameByIndex(3, &name));
    EXPECT_STREQ(L"Volume", name.c_str());
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, property.GetStateVariableNameByIndex(5, &name));

    bool sendEvents = false;
    // LastChange carries no sendEvents attribute, and a missing attribute counts as yes.
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetSendEventsByStateVariableName(L"LastChange", &sendEvents));
    EXPECT_TRUE(sendEvents);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetSendEventsByStateVariableName(L"Volume", &sendEvents));
    EXPECT_FALSE(sendEvents);
    EXPECT_EQ(NmcOpStatus::eERR_STATEVARIABLE_NOT_FOUND,
              property.GetSendEventsByStateVariableName(L"volume", &sendEvents));

    NmcServiceProperty::nmcDataType type = NmcServiceProperty::eSTRING;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetDataTypeByStateVariableName(L"Balance", &type));
    EXPECT_EQ(NmcServiceProperty::eI2, type);

    NmcString value;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetDefaultValueByStateVariableName(L"TransportPlaySpeed", &value));
    EXPECT_STREQ(L"1", value.c_str());
    // A variable that exists but has no default value answers eERR_ELEMENT_DOES_NOT_EXIST, which
    // differs from the status for an unknown variable.
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, property.GetDefaultValueByStateVariableName(L"Volume", &value));

    NmcString minimum;
    NmcString maximum;
    NmcString step = L"left over";
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetAllowedValueRangeByStateVariableName(L"Volume", &minimum, &maximum, &step));
    EXPECT_STREQ(L"0", minimum.c_str());
    EXPECT_STREQ(L"100", maximum.c_str());
    EXPECT_STREQ(L"1", step.c_str());
    // Step still holds "1" from Volume here. Balance has no step, and the call succeeds and
    // empties the string, so a caller never sees a value left from an earlier query.
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetAllowedValueRangeByStateVariableName(L"Balance", &minimum, &maximum, &step));
    EXPECT_STREQ(L"-50", minimum.c_str());
    EXPECT_STREQ(L"", step.c_str());
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST,
              property.GetAllowedValueRangeByStateVariableName(L"LastChange", &minimum, &maximum, &step));

    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetNumberOfAllowedValueByStateVariableName(L"TransportPlaySpeed", &count));
    EXPECT_EQ(3u, count);
    // Volume is limited by a range and not by a list, so asking for its list is an error and not a
    // count of 0.
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST,
              property.GetNumberOfAllowedValueByStateVariableName(L"Volume", &count));

    NmcString values[10];
    // The count goes in as the capacity of the array and comes out as the number of values
    // written: 10 goes in, 3 comes out, and values[3] stays empty.
    count = 10;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetAllowedValueByStateVariableName(L"TransportPlaySpeed", values, &count));
    EXPECT_EQ(3u, count);
    EXPECT_STREQ(L"1", values[0].c_str());
    EXPECT_STREQ(L"1/2", values[1].c_str());
    EXPECT_STREQ(L"2", values[2].c_str());
    EXPECT_STREQ(L"", values[3].c_str());

    NmcString two[2];
    // With room for two of the three values the call still succeeds and fills what fits. It
    // returns 2, so a caller who needs the full number must ask
    // GetNumberOfAllowedValueByStateVariableName first.
    count = 2;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetAllowedValueByStateVariableName(L"TransportPlaySpeed", two, &count));
    EXPECT_EQ(2u, count);
    EXPECT_STREQ(L"1/2", two[1].c_str());
}

TEST_F(NmcServicePropertyTest, NullArgumentsAreRefusedBeforeTheSCPDIsLookedAt)
{
    // No route: the load fails, yet a null pointer still answers eERR_POINTER_IS_NULL.
    const NmcServiceProperty property = Copy();
    NmcString text;
    unsigned int count = 0;
    bool flag = false;
    // Left without a value because the calls below are refused before anything is read from or
    // written to it.
    NmcServiceProperty::nmcDirection direction;
    NmcServiceProperty::nmcDataType type;
    const NmcOpStatus::nmcStatus kNull = NmcOpStatus::eERR_POINTER_IS_NULL;
    EXPECT_EQ(kNull, property.GetActionNameByIndex(0, nullptr));
    EXPECT_EQ(kNull, property.IsActionAvailable(nullptr));
    EXPECT_EQ(kNull, property.GetNumberOfArgumentByActionName(nullptr, &count));
    // One null output among valid ones is enough for the whole call to be refused.
    EXPECT_EQ(kNull, property.GetArgumentByActionNameAndIndex(L"Play", 0, &text, &direction, nullptr, &text));
    EXPECT_EQ(kNull, property.GetNumberOfStateVariable(nullptr));
    EXPECT_EQ(kNull, property.GetSendEventsByStateVariableName(L"V", nullptr));
    EXPECT_EQ(kNull, property.GetDataTypeByStateVariableName(nullptr, &type));
    EXPECT_EQ(kNull, property.GetDefaultValueByStateVariableName(L"V", nullptr));
    EXPECT_EQ(kNull, property.GetAllowedValueRangeByStateVariableName(L"V", &text, nullptr, &text));
    EXPECT_EQ(kNull, property.GetNumberOfAllowedValueByStateVariableName(L"V", nullptr));
    EXPECT_EQ(kNull, property.GetAllowedValueByStateVariableName(L"V", nullptr, &count));
    EXPECT_EQ(kNull, property.GetSpecVersion(&count, nullptr));
    EXPECT_EQ(kNull, property.GetSCPDURL(nullptr));
    // The same kind of call with valid pointers gets eERR_INVALID_SD, which proves that the
    // description really was unavailable during the checks above.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_SD, property.GetSendEventsByStateVariableName(L"V", &flag));
}

TEST_F(NmcServicePropertyTest, SCPDWithoutActionListHasNoActions)
{
    m_server.Serve(kSCPDPath,
                   "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><specVersion><major>1</major>"
                   "<minor>0</minor></specVersion><serviceStateTable/></scpd>");
    const NmcServiceProperty property = Copy();
    // Starts at 9 so that the expected 0 has to come from the call.
    unsigned int count = 9;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfAction(&count));
    EXPECT_EQ(0u, count);
    // An empty list keeps the usual statuses: a lookup by index answers eERR_INVALID_INDEX and a
    // lookup by name eERR_ACTION_NOT_FOUND, not eERR_INVALID_SD, since the description itself is
    // valid.
    NmcString name;
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_INDEX, property.GetActionNameByIndex(0, &name));
    EXPECT_EQ(NmcOpStatus::eERR_ACTION_NOT_FOUND, property.IsActionAvailable(L"Play"));
    count = 9;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfStateVariable(&count));
    EXPECT_EQ(0u, count);
    bool sendEvents = false;
    EXPECT_EQ(NmcOpStatus::eERR_STATEVARIABLE_NOT_FOUND,
              property.GetSendEventsByStateVariableName(L"Volume", &sendEvents));
}

TEST(NmcServicePropertyLookupTest, LookupsByNameTakeTheFirstMatchAndStopAtAnUnnamedEntry)
{
    // Parsed, not validated: an unnamed entry only exists in a model that failed
    // validation, which the getters refuse, so the lookups are asked directly.
    const boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              NmcSCPDLoader().Parse("<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><actionList>"
                                    "<action><name>Play</name></action><action><name>Stop</name></action>"
                                    "<action><name>Play</name></action><action/><action><name>Seek</name></action>"
                                    "</actionList><serviceStateTable><stateVariable><name>Volume</name>"
                                    "</stateVariable><stateVariable/></serviceStateTable></scpd>",
                                    model));
    // An index of 99 in a row means that the lookup must leave the output as it was.
    struct Case {
        const wchar_t* name;
        NmcOpStatus::nmcStatus status;
        unsigned int index;
    };
    // The model holds Play, Stop, Play, an unnamed action and Seek. Play answers 0, not 2. Seek
    // exists at index 4 but lies behind the unnamed entry, where the walk stops with
    // eERR_ELEMENT_DOES_NOT_EXIST; "stop" matches nothing before that point and ends there too.
    const Case actions[] = {
        {L"Play", NmcOpStatus::eSUCCESS, 0},
        {L"Stop", NmcOpStatus::eSUCCESS, 1},
        {L"stop", NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, 99},
        {L"Seek", NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST, 99},
    };
    for (const Case& c : actions) {
        unsigned int index = 99;
        EXPECT_EQ(c.status, NmcServicePropertyImpl::FindActionIndex(*model, c.name, &index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }
    unsigned int index = 99;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcServicePropertyImpl::FindStateVariableIndex(*model, L"Volume", &index));
    EXPECT_EQ(0u, index);
    // Mute doesn't match Volume, and the next variable has no name, so this walk ends like the
    // ones for actions.
    EXPECT_EQ(NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST,
              NmcServicePropertyImpl::FindStateVariableIndex(*model, L"Mute", &index));

    const SCPDElement empty;
    // With no entry to stop at, the lookups answer their own not-found statuses instead.
    EXPECT_EQ(NmcOpStatus::eERR_ACTION_NOT_FOUND, NmcServicePropertyImpl::FindActionIndex(empty, L"Play", &index));
    EXPECT_EQ(NmcOpStatus::eERR_STATEVARIABLE_NOT_FOUND,
              NmcServicePropertyImpl::FindStateVariableIndex(empty, L"Volume", &index));
}

TEST_F(NmcServicePropertyTest, EveryDataTypeTextMapsToItsValue)
{
    // The order matters: the position of each text must equal the numeric value of its
    // nmcDataType, from ui1 at 0 through i2 at 4 to uuid at 23. A new type needs its text at the
    // matching place and a larger loop bound below.
    const wchar_t* const texts[] = {
        L"ui1",         L"ui2",    L"ui4",        L"i1",      L"i2",         L"i4",      L"int",  L"r4",
        L"r8",          L"number", L"fixed.14.4", L"float",   L"char",       L"string",  L"date", L"dateTime",
        L"dateTime.tz", L"time",   L"time.tz",    L"boolean", L"bin.base64", L"bin.hex", L"uri",  L"uuid",
    };
    std::string variables;
    for (const wchar_t* text : texts) {
        const std::wstring wide(text);
        const std::string narrow(wide.begin(), wide.end());
        // Each variable is named after its own data type, so one text serves as both the lookup
        // key and the expected type.
        variables += "<stateVariable><name>" + narrow + "</name><dataType>" + narrow + "</dataType></stateVariable>";
    }
    m_server.Serve(kSCPDPath,
                   "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><specVersion><major>1</major>"
                   "<minor>0</minor></specVersion><serviceStateTable>" +
                       variables + "</serviceStateTable></scpd>");
    const NmcServiceProperty property = Copy();
    for (int i = 0; i < 24; ++i) {
        NmcServiceProperty::nmcDataType type = NmcServiceProperty::eUI1;
        ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetDataTypeByStateVariableName(texts[i], &type)) << i;
        EXPECT_EQ(i, static_cast<int>(type));
    }
}

// A peer's SCPD served as that peer sent it: the recorded head (each peer closes
// the connection after the body), then the recorded body.
class NmcServicePropertyPeerTest : public NmcServicePropertyTest {
protected:
    NmcServiceProperty Load(const std::string& fixture)
    {
        const std::string head = NmcReadFixture(__FILE__, fixture + ".head");
        const std::string body = NmcReadFixture(__FILE__, fixture + ".xml");
        // A fatal ASSERT can't be used in a function that returns a value, so an empty fixture is
        // recorded as a failure under its name and the load goes on.
        EXPECT_FALSE(head.empty() || body.empty()) << fixture;
        // The route has to be in place before Copy, because the copy is what fetches it.
        m_server.ServeRaw(kSCPDPath, head + body, true);
        return Copy();
    }
};

TEST_F(NmcServicePropertyPeerTest, MiniDLNAContentDirectoryReadsAsServed)
{
    const NmcServiceProperty property = Load("minidlna-ContentDir");
    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfAction(&count));
    EXPECT_EQ(6u, count);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfArgumentByActionName(L"Browse", &count));
    EXPECT_EQ(10u, count);
    NmcString name;
    NmcServiceProperty::nmcDirection direction = NmcServiceProperty::eOUT;
    bool retval = true;
    NmcString related;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetArgumentByActionNameAndIndex(L"Browse", 1, &name, &direction, &retval, &related));
    EXPECT_STREQ(L"BrowseFlag", name.c_str());
    EXPECT_EQ(NmcServiceProperty::eIN, direction);
    EXPECT_FALSE(retval);
    EXPECT_STREQ(L"A_ARG_TYPE_BrowseFlag", related.c_str());

    NmcString values[4];
    // Room for four although two are expected, so a surplus value would show in the count.
    count = 4;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetAllowedValueByStateVariableName(L"A_ARG_TYPE_BrowseFlag", values, &count));
    // Fatal, because the two comparisons below make sense only if both values were filled in.
    ASSERT_EQ(2u, count);
    EXPECT_STREQ(L"BrowseMetadata", values[0].c_str());
    EXPECT_STREQ(L"BrowseDirectChildren", values[1].c_str());
    bool sendEvents = false;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetSendEventsByStateVariableName(L"SystemUpdateID", &sendEvents));
    EXPECT_TRUE(sendEvents);
}

TEST_F(NmcServicePropertyPeerTest, GmediarenderRenderingControlReadsAsServed)
{
    const NmcServiceProperty property = Load("gmediarender-RenderingControl");
    unsigned int count = 0;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetNumberOfAction(&count));
    EXPECT_EQ(21u, count);
    NmcString minimum;
    NmcString maximum;
    NmcString step;
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetAllowedValueRangeByStateVariableName(L"Volume", &minimum, &maximum, &step));
    EXPECT_STREQ(L"0", minimum.c_str());
    EXPECT_STREQ(L"100", maximum.c_str());
    EXPECT_STREQ(L"1", step.c_str());
    // The strings are reused from Volume, so the empty step shows that a peer's range without a
    // step clears the "1" read before.
    ASSERT_EQ(NmcOpStatus::eSUCCESS,
              property.GetAllowedValueRangeByStateVariableName(L"VolumeDB", &minimum, &maximum, &step));
    EXPECT_STREQ(L"-15360", minimum.c_str());
    EXPECT_STREQ(L"", step.c_str());
    NmcServiceProperty::nmcDataType type = NmcServiceProperty::eSTRING;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, property.GetDataTypeByStateVariableName(L"Mute", &type));
    EXPECT_EQ(NmcServiceProperty::eBOOLEAN, type);
}

TEST_F(NmcServicePropertyPeerTest, EveryPeerSCPDLoadsValid)
{
    for (const char* fixture :
         {"minidlna-ContentDir", "minidlna-ConnectionMgr", "minidlna-X_MS_MediaReceiverRegistrar",
          "gmediarender-AVTransport", "gmediarender-ConnectionManager", "gmediarender-RenderingControl"}) {
        // A new stored property and a separate path for each fixture, since a property that has
        // loaded once wouldn't fetch again.
        NmcServiceProperty stored;
        FillServiceEntry(stored, m_server.URL(std::string("/") + fixture));
        // Registered after the entry is filled but before the copy two statements on, which is the
        // first moment the route is needed.
        m_server.ServeRaw(std::string("/") + fixture,
                          NmcReadFixture(__FILE__, std::string(fixture) + ".head") +
                              NmcReadFixture(__FILE__, std::string(fixture) + ".xml"),
                          true);
        const NmcServiceProperty copy(stored);
        // Starting at 9 shows that both 1 and 0 were written by the call. Its success also stands
        // for the whole description being accepted, since an invalid one would answer
        // eERR_INVALID_SD.
        unsigned int major = 9;
        unsigned int minor = 9;
        EXPECT_EQ(NmcOpStatus::eSUCCESS, copy.GetSpecVersion(&major, &minor)) << fixture;
        EXPECT_EQ(1u, major);
        EXPECT_EQ(0u, minor);
    }
}

}  // namespace
