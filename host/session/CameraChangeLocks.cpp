#include "host/session/CameraChangeLocks.h"

#include "platform/MutexLocker.h"

namespace qvhost {

ite::Mutex& CameraChangeLocks::of(const std::string& camera)
{
    if (everyCamera_)
        return *everyCamera_;
    ite::MutexLocker lock(mutex_);
    std::unique_ptr<ite::Mutex>& mutex = locks_[camera];
    if (!mutex)
        mutex = std::make_unique<ite::Mutex>();
    return *mutex;
}

} // namespace qvhost
