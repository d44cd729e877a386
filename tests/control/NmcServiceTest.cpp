/*
 * Checks how an NmcService ties event callbacks to the GENA core: which calls register a callback,
 * what ends a registration and what the callback receives. The tests pass the static
 * Calls::Callback to RegisterEvent with a Calls object as context, then look at the returned
 * status, the records the core holds, the requests the fake device got or what Calls collected.
 * The core is shared through NmcGENAManager and comes up with NmcGENACoreFixture, so the fixture
 * has to be started before a registration can succeed. Callbacks run on other threads, hence the
 * lock in Calls and the waiting before results are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NmcService.h"
#include "control/NmcGENAManager.h"
#include "support/NmcFakeGENADirectory.h"
#include "support/NmcGENACoreFixture.h"
#include "support/NmcTestSupport.h"

namespace {

struct Calls {
    std::mutex lock;  // guards the fields
    std::vector<unsigned long> counters;
    std::vector<std::wstring> volumes;

    // A plain function pointer carries no object, so the recorder travels as the context and is
    // cast back here. Each call adds one counter, but a volume is added just for a variable named
    // Volume, so the two vectors line up only if every event carries exactly one.
    static void Callback(void* context, const nmcNotifiedVariable* variables, unsigned int count, unsigned long counter)
    {
        Calls* self = static_cast<Calls*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->counters.push_back(counter);
        for (unsigned int i = 0; i < count; ++i) {
            if (variables[i].name.compare(L"Volume") == 0)
                self->volumes.push_back(variables[i].value.c_str());
        }
    }
    // Takes the lock itself and the mutex is not recursive, so it must not be called by a thread
    // that already holds the lock.
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return counters.size();
    }
};

// Zero means either that no core exists or that it holds no callback; a test that needs to tell
// them apart must check GetExistingInstance itself.
unsigned int CallbackRecords()
{
    const boost::shared_ptr<NmcGENAManager> core = NmcGENAManager::GetExistingInstance();
    return core ? core->GetNumberOfGENACallbackInfo() : 0;
}

// A service of the fake directory's device, on a started core.
class NmcStartedServiceTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can take a started core
    // for granted.
    void SetUp() override { ASSERT_EQ(1, m_fixture.Start()); }

    NmcGENACoreFixture m_fixture;
    // Constructed before SetUp starts the core, and destroyed before m_fixture because it is
    // declared after it.
    NmcService m_service{L"uuid:device", kNmcFakeServiceId};
};

TEST(NmcServiceTest, WithoutTheGENACoreNothingIsRegistered)
{
    NmcService service(L"uuid:device", kNmcFakeServiceId);
    Calls calls;
    EXPECT_EQ(NmcOpStatus::eERR_GENA_SERVICE_DELETED, service.RegisterEvent(L"*", &Calls::Callback, &calls));
    EXPECT_EQ(NmcOpStatus::eERR_GENA_SERVICE_DELETED, service.UnregisterEvent(&Calls::Callback, &calls));
}

TEST(NmcServiceTest, IDsAreCopiedButRegistrationsAreNot)
{
    NmcService empty;
    // Starts non-empty, so that a size of 0 below proves the getter overwrote it.
    NmcString id(L"x");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, empty.GetDeviceID(&id));
    EXPECT_EQ(0u, id.size());
    NmcService unnamed(nullptr, L"service");
    EXPECT_EQ(NmcOpStatus::eSUCCESS, unnamed.GetServiceID(&id));
    EXPECT_EQ(L"service", std::wstring(id.c_str()));

    NmcGENACoreFixture fixture;
    ASSERT_EQ(1, fixture.Start());
    NmcService source(L"uuid:device", kNmcFakeServiceId);
    Calls calls;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, source.RegisterEvent(L"*", &Calls::Callback, &calls));
    {
        // The inner scope destroys the copy before the records are counted; a copy that had taken
        // over the registration would bring the count to 0.
        NmcService copy(source);
        EXPECT_EQ(NmcOpStatus::eSUCCESS, copy.GetDeviceID(&id));
        EXPECT_EQ(L"uuid:device", std::wstring(id.c_str()));
    }
    // The copy went without touching the source's registration.
    EXPECT_EQ(1u, CallbackRecords());
}

TEST_F(NmcStartedServiceTest, TwoContextsAreTwoRegistrationsAndTheDestructorEndsAll)
{
    Calls calls[3];
    {
        NmcService service(m_service);
        ASSERT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"*", &Calls::Callback, &calls[0]));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"Volume", &Calls::Callback, &calls[1]));
        // The pair of function and context is the key, not the variable name: calls[1] is already
        // registered for Volume, so asking for every variable with the same pair is refused.
        EXPECT_EQ(NmcOpStatus::eERR_GENA_CALLBACKFUNC_EXISTS, service.RegisterEvent(L"*", &Calls::Callback, &calls[1]));
        EXPECT_EQ(2u, CallbackRecords());
        ASSERT_EQ(NmcOpStatus::eSUCCESS, service.UnregisterEvent(&Calls::Callback, &calls[0]));
        EXPECT_EQ(NmcOpStatus::eERR_GENA_CALLBACKFUNC_DOES_NOT_EXIST,
                  service.UnregisterEvent(&Calls::Callback, &calls[0]));
        EXPECT_EQ(1u, CallbackRecords());
        // A pair that was unregistered may be registered again. With calls[1] still in place, this
        // and the next line bring the count from 1 to 3.
        ASSERT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"*", &Calls::Callback, &calls[0]));
        ASSERT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"Mute", &Calls::Callback, &calls[2]));
        EXPECT_EQ(3u, CallbackRecords());
    }
    EXPECT_EQ(0u, CallbackRecords());
}

TEST(NmcServiceTest, AnUnknownDeviceIsNoErrorAndIsSubscribedOnceFound)
{
    NmcGENACoreFixture fixture;
    ASSERT_EQ(1, fixture.Start());
    NmcService service(L"uuid:later", kNmcFakeServiceId);
    Calls calls;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"*", &Calls::Callback, &calls));
    // Gives a wrongly sent SUBSCRIBE time to arrive before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(fixture.Device().Requests("SUBSCRIBE").empty());
    // The service is not touched again: the device's appearance in the directory is enough to
    // subscribe the waiting registration. The location is the fake device's own, so the request
    // reaches it.
    fixture.Directory().AddDevice("uuid:later", fixture.Device().Location());
    EXPECT_TRUE(NmcWaitUntil([&] { return fixture.Device().Requests("SUBSCRIBE").size() == 1; }));
}

TEST(NmcServiceTest, AssignmentEndsTheTargetsRegistrationsAndLeavesTheSources)
{
    NmcGENACoreFixture fixture;
    ASSERT_EQ(1, fixture.Start());
    Calls calls[2];
    NmcService source(L"uuid:device", kNmcFakeServiceId);
    NmcService target(L"uuid:other", kNmcFakeServiceId);
    ASSERT_EQ(NmcOpStatus::eSUCCESS, source.RegisterEvent(L"*", &Calls::Callback, &calls[0]));
    ASSERT_EQ(NmcOpStatus::eSUCCESS, target.RegisterEvent(L"*", &Calls::Callback, &calls[1]));
    // Two records exist before this line. The target's own goes and the source's is not
    // duplicated, which leaves the 1 expected below.
    target = source;
    // Self-assignment must keep the IDs, which are read back below.
    target = target;
    EXPECT_EQ(1u, CallbackRecords());
    NmcString id;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, target.GetDeviceID(&id));
    EXPECT_EQ(L"uuid:device", std::wstring(id.c_str()));
    // The target holds nothing: its own registration went, the source's stays the source's.
    EXPECT_EQ(NmcOpStatus::eSUCCESS, source.UnregisterEvent(&Calls::Callback, &calls[0]));
    EXPECT_EQ(0u, CallbackRecords());
}

TEST(NmcServiceTest, DestructionAfterTheCoreWentOrItsRecordsWentEndsAtOnce)
{
    Calls calls[2];
    {
        // Declared outside the fixture's scope, so its destructor runs when the core it registered
        // with is gone.
        NmcService service(L"uuid:device", kNmcFakeServiceId);
        {
            NmcGENACoreFixture fixture;
            ASSERT_EQ(1, fixture.Start());
            ASSERT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"*", &Calls::Callback, &calls[0]));
        }
        EXPECT_FALSE(NmcGENAManager::GetExistingInstance());
    }
    NmcGENACoreFixture fixture;
    ASSERT_EQ(1, fixture.Start());
    {
        NmcService service(L"uuid:device", kNmcFakeServiceId);
        ASSERT_EQ(NmcOpStatus::eSUCCESS, service.RegisterEvent(L"*", &Calls::Callback, &calls[1]));
        // The core's own removal of every callback: the service's pair is answered 188.
        NmcGENAManager::GetInstance()->Stop();
        NmcGENAManager::GetInstance()->UnregisterAll();
    }
    EXPECT_EQ(0u, CallbackRecords());
}

TEST_F(NmcStartedServiceTest, ARegisteredCallbackGetsTheInitialValuesAndEveryChange)
{
    Calls calls;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(NmcOpStatus::eSUCCESS, m_service.RegisterEvent(L"*", &Calls::Callback, &calls));
    NmcFakeGENADevice& device = m_fixture.Device();
    ASSERT_TRUE(NmcWaitUntil([&] { return device.Requests("SUBSCRIBE").size() == 1; }));
    EXPECT_LT(NmcMillisecondsSince(start), 1000);
    // A find result of 0 means that the answer begins with this status line; a missing match gives
    // npos and fails.
    EXPECT_EQ(0u, device.SendNotify("uuid:sid-1", "0", NmcFakeGENADevice::PropertySet({{"Volume", "4"}})).find("HTTP/1.1 200"));
    EXPECT_EQ(0u, device.SendNotify("uuid:sid-1", "1", NmcFakeGENADevice::PropertySet({{"Volume", "5"}})).find("HTTP/1.1 200"));
    ASSERT_TRUE(NmcWaitUntil([&] { return calls.Count() == 2; }));
    // Held to the end of the test, so the vectors are read directly here and not through Count.
    std::lock_guard<std::mutex> guard(calls.lock);
    // Each event has a worker of its own, so the two calls may overlap and arrive in
    // either order; their counters number them in the order of the events.
    ASSERT_EQ(calls.counters.size(), calls.volumes.size());
    std::map<unsigned long, std::wstring> volumeByCounter;
    for (size_t i = 0; i < calls.counters.size(); ++i)
        volumeByCounter[calls.counters[i]] = calls.volumes[i];
    // The notifications were sent as 0 and 1, while the counters handed to the callback start at
    // 1.
    EXPECT_EQ((std::map<unsigned long, std::wstring>{{1, L"4"}, {2, L"5"}}), volumeByCounter);
}

}  // namespace
