#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/MutexLocker.h"

namespace {

// The notifier can set the flag only while the waiter sleeps, so the wait
// must give the mutex up; once it returns, the waiter holds it again and
// no other thread can take it.
TEST(ConditionVariable, WaitGivesTheMutexUpAndHoldsItAgainOnReturn)
{
    ite::Mutex mutex;
    ite::ConditionVariable signal;
    bool ready = false;
    std::atomic<bool> waiting { false };

    std::thread notifier([&] {
        while (!waiting.load())
            std::this_thread::yield();
        ite::MutexLocker lock(mutex);
        ready = true;
        signal.notifyAll();
    });

    bool otherTookIt = true;
    {
        ite::MutexLocker lock(mutex);
        waiting.store(true);
        for (int i = 0; !ready && i < 3; ++i)
            signal.waitFor(mutex, std::chrono::seconds(20));
        EXPECT_TRUE(ready);
        std::thread probe([&] {
            otherTookIt = mutex.try_lock();
            if (otherTookIt)
                mutex.unlock();
        });
        probe.join();
    }
    notifier.join();
    EXPECT_FALSE(otherTookIt);
}

} // namespace
