#pragma once
// Holds a SharedMutex shared for its scope; unlock() lets it go early.

#include "platform/SharedMutex.h"
#include "platform/ThreadAnnotations.h"

namespace ite {

class SCOPED_CAPABILITY SharedLocker {
public:
    explicit SharedLocker(SharedMutex& mutex) ACQUIRE_SHARED(mutex)
        : mutex_(mutex)
    {
        mutex_.lock_shared();
    }
    ~SharedLocker() RELEASE()
    {
        if (locked_)
            mutex_.unlock_shared();
    }

    SharedLocker(const SharedLocker&) = delete;
    SharedLocker& operator=(const SharedLocker&) = delete;

    void unlock() RELEASE()
    {
        mutex_.unlock_shared();
        locked_ = false;
    }

private:
    SharedMutex& mutex_;
    bool locked_ = true;
};

} // namespace ite
