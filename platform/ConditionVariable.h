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
        return waitUntil(
            mutex, std::chrono::steady_clock::now() + std::chrono::ceil<std::chrono::steady_clock::duration>(timeout));
    }

    // Waits until deadline, or less on a notification or a spurious wake-up.
    // No form takes a predicate: the analysis cannot carry the caller's hold
    // into a lambda, so callers loop on their condition themselves, which it
    // then checks against the mutex.
    template <typename Clock, typename Duration>
    std::cv_status waitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline) REQUIRES(mutex)
    {
        // The caller's hold passes into the wait and back out of it.
        std::unique_lock<std::mutex> held(mutex.native(), std::adopt_lock);
        const std::cv_status status = signal_.wait_until(held, deadline);
        held.release();
        return status;
    }

private:
    std::condition_variable signal_;
};

} // namespace ite
