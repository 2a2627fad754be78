#pragma once
// A condition variable for Mutex: a waiter holds the mutex, which the wait
// gives up while it sleeps and holds again when it returns.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace ite {

class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notifyOne() noexcept { signal_.notify_one(); }
    void notifyAll() noexcept { signal_.notify_all(); }

    // Waits up to timeout, or less on a notification or a spurious wake-up.
    template <typename Rep, typename Period>
    std::cv_status waitFor(Mutex& mutex, const std::chrono::duration<Rep, Period>& timeout) REQUIRES(mutex)
    {
        // The caller's hold passes into the wait and back out of it.
        std::unique_lock<std::mutex> held(mutex.native(), std::adopt_lock);
        const std::cv_status status = signal_.wait_for(held, timeout);
        held.release();
        return status;
    }

private:
    std::condition_variable signal_;
};

} // namespace ite
