#pragma once
// A non-recursive mutex that clang's thread-safety analysis knows as a
// capability; a std::mutex underneath, so lock() throws std::system_error as
// that one does.

#include <mutex>

#include "platform/ThreadAnnotations.h"

namespace ite {

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    // For ConditionVariable, which waits on the mutex underneath.
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

} // namespace ite
