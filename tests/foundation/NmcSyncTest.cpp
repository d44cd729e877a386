/*
 * Checks the lock that NmcSync gives its subclasses: it nests on one thread, a copied object does
 * not share it, and it keeps a second thread out until it is released. Counter makes the inherited
 * Lock and Unlock callable from the tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NmcSync.h"

namespace {

class Counter : public NmcSync {
public:
    void Hold() { Lock(); }
    void Release() { Unlock(); }
    // The lock is recursive: a method may call another that locks again.
    int Nested()
    {
        NmcScopedLock outer(&m_sync);
        NmcScopedLock inner(&m_sync);
        return 1;
    }
};

TEST(NmcSync, LockIsRecursive)
{
    Counter c;
    EXPECT_EQ(1, c.Nested());
}

TEST(NmcSync, CopyHasItsOwnLock)
{
    Counter original;
    original.Hold();
    Counter copy(original);
    std::atomic<bool> locked{false};
    std::thread other([&] {
        copy.Hold();
        locked = true;
        copy.Release();
    });
    // The original is still held here, so if the copy shared its lock, Hold would block and this
    // join would never return.
    other.join();
    EXPECT_TRUE(locked);
    original.Release();
}

TEST(NmcSync, LockExcludesOtherThreads)
{
    Counter c;
    c.Hold();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        c.Hold();
        entered = true;
        c.Release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    c.Release();
    other.join();
    EXPECT_TRUE(entered);
}

}  // namespace
