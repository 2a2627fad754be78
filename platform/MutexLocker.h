#pragma once
// Holds a Mutex (or a SharedMutex exclusively) for its scope; unlock() lets
// it go early, lock() takes it again.

#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace ite {

template <typename M = Mutex> class SCOPED_CAPABILITY MutexLocker {
public:
    explicit MutexLocker(M& mutex) ACQUIRE(mutex)
        : mutex_(mutex)
    {
        mutex_.lock();
    }
    ~MutexLocker() RELEASE()
    {
        if (locked_)
            mutex_.unlock();
    }

    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

    void unlock() RELEASE()
    {
        mutex_.unlock();
        locked_ = false;
    }
    void lock() ACQUIRE()
    {
        mutex_.lock();
        locked_ = true;
    }

private:
    M& mutex_;
    bool locked_ = true;
};

} // namespace ite
