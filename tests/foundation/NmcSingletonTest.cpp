/*
 * Checks that a singleton is made on first use, that removal destroys it and permits a fresh one,
 * and that racing threads share one instance. Constructor and destructor count lives in static
 * atomics, which outlast the instance and may be touched from several threads. The instance
 * belongs to the whole process, so the fixture removes it around each test to keep the tests
 * independent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "NmcSingleton.h"
#include "foundation/NmcSingletonMembers.h"

// A singleton of the test's own that counts its lives.
class NmcCountedSingleton : public NmcSingleton<NmcCountedSingleton> {
public:
    using NmcSingleton<NmcCountedSingleton>::GetExistingInstance;
    using NmcSingleton<NmcCountedSingleton>::RemoveInstance;

    static std::atomic<int> s_constructed;
    static std::atomic<int> s_destroyed;

private:
    // Constructor and destructor are private, so the base template needs friendship to create and
    // delete the instance.
    friend class NmcSingleton<NmcCountedSingleton>;

    NmcCountedSingleton() { ++s_constructed; }
    ~NmcCountedSingleton() { ++s_destroyed; }
};

std::atomic<int> NmcCountedSingleton::s_constructed{0};
std::atomic<int> NmcCountedSingleton::s_destroyed{0};

// Generates the template's members for this class in this translation unit; the class has to be
// complete by here.
template class NmcSingleton<NmcCountedSingleton>;

namespace {

class NmcSingletonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removal comes before the reset, because destroying a leftover instance would itself
        // raise the destroyed count.
        NmcCountedSingleton::RemoveInstance();
        NmcCountedSingleton::s_constructed = 0;
        NmcCountedSingleton::s_destroyed = 0;
    }
    void TearDown() override { NmcCountedSingleton::RemoveInstance(); }
};

TEST_F(NmcSingletonTest, RemovalDestroysTheInstanceAndALaterGetInstanceMakesAFreshOne)
{
    EXPECT_EQ(nullptr, NmcCountedSingleton::GetExistingInstance());
    NmcCountedSingleton* first = NmcCountedSingleton::GetInstance();
    EXPECT_EQ(first, NmcCountedSingleton::GetInstance());
    EXPECT_EQ(first, NmcCountedSingleton::GetExistingInstance());
    EXPECT_EQ(1, NmcCountedSingleton::s_constructed.load());

    NmcCountedSingleton::RemoveInstance();
    EXPECT_EQ(1, NmcCountedSingleton::s_destroyed.load());
    EXPECT_EQ(nullptr, NmcCountedSingleton::GetExistingInstance());
    // A second removal finds nothing to destroy.
    NmcCountedSingleton::RemoveInstance();
    EXPECT_EQ(1, NmcCountedSingleton::s_destroyed.load());

    EXPECT_NE(nullptr, NmcCountedSingleton::GetInstance());
    EXPECT_EQ(2, NmcCountedSingleton::s_constructed.load());
}

TEST_F(NmcSingletonTest, ThreadsRacingToTheFirstGetInstanceShareOneInstance)
{
    const int kThreads = 8;
    std::atomic<bool> go{false};
    // Sized in advance and written by each thread at its own index, so no lock is needed.
    std::vector<NmcCountedSingleton*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&go, &seen, i] {
            // Holds the threads back until all have been started, so that their first calls
            // overlap.
            while (!go.load())
                std::this_thread::yield();
            seen[i] = NmcCountedSingleton::GetInstance();
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, NmcCountedSingleton::s_constructed.load());
    for (NmcCountedSingleton* instance : seen)
        EXPECT_EQ(seen[0], instance);
}

}  // namespace
