#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/MutexLocker.h"

namespace {

// A notifier that sets the flag under the mutex once the waiter is about to
// wait: it can get the mutex only while the waiter sleeps, so a wait that did
// not give the mutex up never sees the flag.
class ConditionVariableTest : public testing::Test {
protected:
    ConditionVariableTest()
        : notifier_([this] {
            while (!waiting_.load())
                std::this_thread::yield();
            ite::MutexLocker lock(mutex_);
            ready_ = true;
            signal_.notifyAll();
        })
    {
    }
    ~ConditionVariableTest() override { notifier_.join(); }

    // Whether another thread is kept from taking the mutex now.
    bool othersLockedOut()
    {
        bool took = true;
        std::thread probe([&] {
            took = mutex_.try_lock();
            if (took)
                mutex_.unlock();
        });
        probe.join();
        return !took;
    }

    ite::Mutex mutex_;
    ite::ConditionVariable signal_;
    bool ready_ = false; // written under mutex_
    std::atomic<bool> waiting_ { false };
    std::thread notifier_;
};

// Once the wait returns, the waiter holds the mutex again and no other thread
// can take it.
TEST_F(ConditionVariableTest, WaitGivesTheMutexUpAndHoldsItAgainOnReturn)
{
    ite::MutexLocker lock(mutex_);
    waiting_.store(true);
    for (int i = 0; !ready_ && i < 3; ++i)
        signal_.waitFor(mutex_, std::chrono::seconds(20));
    EXPECT_TRUE(ready_);
    EXPECT_TRUE(othersLockedOut());
}

// The callers loop on their own condition until a deadline: a notification
// ends the wait before it, a deadline already past ends it at once, and
// either way the waiter holds the mutex again.
TEST_F(ConditionVariableTest, WaitUntilEndsOnNotificationOrAtThePassedDeadline)
{
    ite::MutexLocker lock(mutex_);
    waiting_.store(true);
    const auto far = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready_)
        if (signal_.waitUntil(mutex_, far) == std::cv_status::timeout)
            break;
    EXPECT_TRUE(ready_);
    EXPECT_TRUE(othersLockedOut());

    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(signal_.waitUntil(mutex_, past), std::cv_status::timeout);
    EXPECT_TRUE(othersLockedOut());
}

} // namespace
