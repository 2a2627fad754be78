#pragma once
// A shared pointer that several threads read and replace: load() takes a
// counted copy, store() puts another object in place, each as one atomic
// step. It does what std::atomic<std::shared_ptr<T>> does; that one's
// lock-bit implementation in our standard library is invisible to
// ThreadSanitizer, which then reports every use as a race.

#include <memory>
#include <utility>

#include "platform/Mutex.h"
#include "platform/MutexLocker.h"

namespace ite {

template <typename T> class AtomicSharedPtr {
public:
    AtomicSharedPtr() = default;
    AtomicSharedPtr(const AtomicSharedPtr&) = delete;
    AtomicSharedPtr& operator=(const AtomicSharedPtr&) = delete;

    std::shared_ptr<T> load() const
    {
        MutexLocker lock(mutex_);
        return value_;
    }
    void store(std::shared_ptr<T> value)
    {
        {
            MutexLocker lock(mutex_);
            value_.swap(value);
        }
        // The previous object, if this was its last reference, is destroyed
        // here, outside the lock.
    }

private:
    // Guards value_ for one copy or swap; innermost.
    mutable Mutex mutex_;
    std::shared_ptr<T> value_ GUARDED_BY(mutex_);
};

} // namespace ite
