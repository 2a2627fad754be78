// Compiled by the LockAnalysis tests with clang's thread-safety analysis as
// errors, never linked: as it stands it uses every lock type the way the
// plug-in does and must compile clean; each FAULT_ macro adds one misuse that
// the analysis must refuse.

#include <chrono>

#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/MutexLocker.h"
#include "platform/SharedLocker.h"
#include "platform/SharedMutex.h"

namespace {

class Guarded {
public:
    int read()
    {
#ifndef FAULT_UnguardedRead
        ite::MutexLocker lock(mutex_);
#endif
        return value_;
    }

    void waitAndBump()
    {
        ite::MutexLocker lock(mutex_);
        signal_.waitFor(mutex_, std::chrono::milliseconds(1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (value_ == 0)
            if (signal_.waitUntil(mutex_, deadline) == std::cv_status::timeout)
                break;
        bumpLocked();
        lock.unlock();
#ifdef FAULT_ReleasedThenRead
        ++value_;
#endif
        lock.lock();
        ++value_;
    }

    void bump()
    {
#ifndef FAULT_RequiresUnheld
        ite::MutexLocker lock(mutex_);
#endif
        bumpLocked();
    }

    int readShared()
    {
        ite::SharedLocker lock(lifeMutex_);
        return life_;
    }

    void writeExclusive()
    {
#ifdef FAULT_WriteUnderSharedLock
        ite::SharedLocker lock(lifeMutex_);
#else
        ite::MutexLocker lock(lifeMutex_);
#endif
        ++life_;
    }

    // The declared order: mutex_ first, then innerMutex_.
    int readNested()
    {
#ifdef FAULT_AcquiredOutOfOrder
        ite::MutexLocker inner(innerMutex_);
        ite::MutexLocker lock(mutex_);
#else
        ite::MutexLocker lock(mutex_);
        ite::MutexLocker inner(innerMutex_);
#endif
        return value_ + inner_;
    }

    ite::Mutex& mutex() RETURN_CAPABILITY(mutex_)
    {
        return mutex_;
    }
    int peekLocked() const REQUIRES(mutex_)
    {
        return value_;
    }

private:
    void bumpLocked() REQUIRES(mutex_)
    {
        ++value_;
    }

    ite::Mutex mutex_;
    ite::ConditionVariable signal_;
    int value_ GUARDED_BY(mutex_) = 0;
    ite::Mutex innerMutex_ ACQUIRED_AFTER(mutex_);
    int inner_ GUARDED_BY(innerMutex_) = 0;
    ite::SharedMutex lifeMutex_;
    int life_ GUARDED_BY(lifeMutex_) = 0;
};

[[maybe_unused]] int use(Guarded& guarded)
{
    guarded.bump();
    guarded.waitAndBump();
    guarded.writeExclusive();
    guarded.readNested();
    ite::MutexLocker lock(guarded.mutex());
    return guarded.peekLocked() + guarded.readShared();
}

} // namespace
