#include "host/onvif/MediaControl.h"

#include "platform/MutexLocker.h"

namespace qvhost {

ite::Mutex& MediaControl::changes(const std::string& camera)
{
    ite::MutexLocker lock(mutex_);
    std::unique_ptr<ite::Mutex>& mutex = locks_[camera];
    if (!mutex)
        mutex = std::make_unique<ite::Mutex>();
    return *mutex;
}

void MediaControl::applied(const std::string& camera, int encoder, const Applied& applied)
{
    ite::MutexLocker lock(mutex_);
    Applied& kept = applied_[{ camera, encoder }];
    if (applied.frameRate)
        kept.frameRate = applied.frameRate;
    if (applied.bitrateKbps)
        kept.bitrateKbps = applied.bitrateKbps;
}

MediaControl::Applied MediaControl::applied(const std::string& camera, int encoder) const
{
    ite::MutexLocker lock(mutex_);
    const auto found = applied_.find({ camera, encoder });
    return found == applied_.end() ? Applied {} : found->second;
}

} // namespace qvhost
