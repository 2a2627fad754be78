#pragma once
// A reader-writer mutex that clang's thread-safety analysis knows as a
// capability, held exclusively (MutexLocker) or shared (SharedLocker).

#include <shared_mutex>

#include "platform/ThreadAnnotations.h"

namespace ite {

class CAPABILITY("mutex") SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    void lock_shared() ACQUIRE_SHARED() { mutex_.lock_shared(); }
    void unlock_shared() RELEASE_SHARED() { mutex_.unlock_shared(); }

private:
    std::shared_mutex mutex_;
};

} // namespace ite
