#include "host/onvif/MediaControl.h"

#include "platform/MutexLocker.h"

namespace qvhost {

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
